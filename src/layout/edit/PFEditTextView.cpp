#include "layout/edit/PFEditTextView.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextDocumentConverter.h"
#include "page/table/MQImageDataCell.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

using kit::TextDocumentConverter;

// The margin around the text: the pages' line padding, so that the editor's
// lines break where the page's did.
constexpr qreal TextMargin_k = 5.0;

MQImageDataCell *imageCellOfFormat(const QTextFormat &format)
{
    if (format.objectType() != TextDocumentConverter::AttachmentObjectType)
        return nullptr;
    const QVariantMap attributes = format.property(TextDocumentConverter::AttributesProperty).toMap();
    const auto attachment = attributes.value(kit::AttachmentAttributeName).value<kit::TextAttachmentRef>();
    if (!attachment)
        return nullptr;
    return dynamic_cast<MQImageDataCell *>(attachment->attachmentCell().get());
}

} // namespace

PFEditTextView::PFEditTextView(QWidget *parent) : QTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setAcceptRichText(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The view paints its own background and caret.
    viewport()->setAutoFillBackground(false);
    setAttributedString(kit::AttributedString());
    connect(this, &QTextEdit::cursorPositionChanged, this, &PFEditTextView::selectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &PFEditTextView::selectionMoved);

    const int flash = QApplication::cursorFlashTime();
    mCaretTimer.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&mCaretTimer, &QTimer::timeout, this, [this] { setInsertionPointVisible(!mCaretOn); });
}

PFEditTextView::~PFEditTextView() = default;

void PFEditTextView::setAttributedString(const kit::AttributedString &text)
{
    // A new document, filled before the view knows it: filling it lays
    // nothing out, and the view then lays it out lazily, as far as it shows
    // it first and the rest while the user types (a long text opens fast).
    // (The document gets its layout, with the attachments' handler, only
    // once it is filled: a layout would lay everything out at each step.)
    auto *document = new QTextDocument(this);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(TextMargin_k);
    TextDocumentConverter::setDocumentText(document, text);
    // No page yet: the layout lays nothing out until the view gives it its
    // width.
    document->setPageSize(QSizeF(0, 0));
    TextDocumentConverter::registerAttachmentHandler(document);
    // (The view deletes a document of its own making itself.)
    const QPointer<QTextDocument> old = QTextEdit::document();
    const bool logging = mLogging;
    mLogging = false;
    setDocument(document);
    // The caret width lives in the document's layout: Qt's caret stays off.
    setCursorWidth(0);
    mLogging = logging;
    connect(QTextEdit::document(), &QTextDocument::contentsChange, this, &PFEditTextView::logChange);
    if (old && old->parent() == this)
        old->deleteLater();
    mImageSelection = kit::Range();
    mLastCaretRect = QRect();
}

kit::AttributedString PFEditTextView::attributedString() const
{
    return TextDocumentConverter::attributedStringFromDocument(document());
}

qsizetype PFEditTextView::textLength() const
{
    // The document counts one paragraph separator more than the text has.
    return std::max(0, document()->characterCount() - 1);
}

kit::Range PFEditTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return kit::Range(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

void PFEditTextView::setSelectedRange(kit::Range range)
{
    const qsizetype length = textLength();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    selectionMoved();
}

void PFEditTextView::beginEditing()
{
    mEdits.clear();
    mLogging = true;
}

void PFEditTextView::logChange(int position, int charsRemoved, int charsAdded)
{
    if (!mLogging)
        return;
    // The document's final paragraph separator is no character of the text;
    // a change that reaches it reports it as removed and added again.
    const qsizetype lengthBefore = textLength() - (charsAdded - charsRemoved);
    qsizetype removed = charsRemoved;
    qsizetype added = charsAdded;
    const qsizetype excess = position + removed - lengthBefore;
    if (excess > 0 && added >= excess) {
        removed -= excess;
        added -= excess;
    }
    mEdits.append(Edit{kit::Range(position, removed), added});
}

void PFEditTextView::deleteBackward()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else
        cursor.deletePreviousChar();
    setTextCursor(cursor);
}

void PFEditTextView::deleteForward()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else
        cursor.deleteChar();
    setTextCursor(cursor);
}

void PFEditTextView::insertText(const QString &text)
{
    // The empty string only places the insertion point (a double click):
    // it must not take a selection away.
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

void PFEditTextView::breakLine()
{
    // The new paragraph is opened by a line feed, whatever opened the one it
    // splits (a form feed there would be a page break).
    QTextCursor cursor = textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(TextDocumentConverter::TerminatorProperty);
    cursor.insertBlock(format, cursor.charFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PFEditTextView::sizeToFit()
{
    // Lays out through the block the caret is in (the rest follows lazily).
    if (QAbstractTextDocumentLayout *layout = document()->documentLayout())
        layout->blockBoundingRect(textCursor().block());
}

QRectF PFEditTextView::lineFragmentRectForCharacterAtIndex(qsizetype index) const
{
    const qsizetype length = textLength();
    if (length == 0)
        return QRectF();
    index = std::clamp<qsizetype>(index, 0, length - 1);
    const QTextBlock block = document()->findBlock(int(index));
    if (!block.isValid())
        return QRectF();
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout)
        return blockRect;
    const QTextLine line = layout->lineForTextPosition(int(index - block.position()));
    if (!line.isValid())
        return blockRect;
    return line.rect().translated(blockRect.topLeft());
}

void PFEditTextView::scrollToPoint(QPointF point)
{
    // The scroll range follows the laid-out text, which may not reach the
    // point yet.
    QScrollBar *bar = verticalScrollBar();
    const int y = int(std::lround(point.y()));
    if (y > bar->maximum()) {
        if (QAbstractTextDocumentLayout *layout = document()->documentLayout()) {
            const QTextBlock block = document()->findBlock(int(document()->documentLayout()->hitTest(
                QPointF(0, point.y() + viewport()->height()), Qt::FuzzyHit)));
            if (block.isValid())
                layout->blockBoundingRect(block);
            bar->setMaximum(std::max(bar->maximum(),
                                     int(std::ceil(layout->documentSize().height())) - viewport()->height()));
        }
    }
    bar->setValue(y);
    horizontalScrollBar()->setValue(int(std::lround(point.x())));
}

QPointF PFEditTextView::scrollPosition() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PFEditTextView::setBackgroundColor(const QColor &color)
{
    mBackgroundColor = color;
    viewport()->update();
}

void PFEditTextView::setBackgroundImage(const QImage &image)
{
    mBackgroundImage = image;
    viewport()->update();
}

void PFEditTextView::setInsertionPointColor(const QColor &color)
{
    mInsertionPointColor = color;
    viewport()->update(insertionPointRect());
}

void PFEditTextView::setInsertionPointVisible(bool on)
{
    if (mCaretOn == on)
        return;
    mCaretOn = on;
    viewport()->update(insertionPointRect());
}

QRect PFEditTextView::insertionPointRect() const
{
    const QRect rect = cursorRect();
    return QRect(rect.x(), rect.y(), 1, rect.height());
}

bool PFEditTextView::shouldDrawInsertionPoint() const
{
    return mCaretOn && hasFocus() && isEnabled() && !textCursor().hasSelection();
}

void PFEditTextView::clickedOnLink(const QString &, qsizetype)
{
}

void PFEditTextView::selectionMoved()
{
    updateImageSelection(selectedRange());
    // The caret shows at once where it went, then blinks again.
    viewport()->update(mLastCaretRect);
    mCaretOn = true;
    mLastCaretRect = insertionPointRect();
    viewport()->update(mLastCaretRect);
    if (mCaretTimer.isActive())
        mCaretTimer.start();
}

void PFEditTextView::updateImageSelection(kit::Range selection)
{
    const kit::Range before = mImageSelection;
    mImageSelection = selection;
    if (before == selection || (before.isEmpty() && selection.isEmpty()))
        return;
    // Only the characters whose state can change: those in either range.
    const kit::Range visit = before.isEmpty()      ? selection
                             : selection.isEmpty() ? before
                                                   : kit::unionRange(before, selection);
    bool changed = false;
    for (QTextBlock block = document()->findBlock(int(visit.location)); block.isValid(); block = block.next()) {
        if (block.position() >= visit.end())
            break;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.position() + fragment.length() <= visit.location)
                continue;
            if (fragment.position() >= visit.end())
                break;
            if (MQImageDataCell *cell = imageCellOfFormat(fragment.charFormat())) {
                const bool selected = selection.contains(qsizetype(fragment.position()));
                if (cell->isSelected() != selected) {
                    cell->setIsSelected(selected);
                    changed = true;
                }
            }
        }
    }
    if (changed)
        viewport()->update();
}

void PFEditTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter) {
        event->accept();
        emit approveRequested();
        return;
    }
    if (event->key() == Qt::Key_Return && !(event->modifiers() & ~Qt::KeypadModifier) && !isReadOnly()) {
        event->accept();
        breakLine();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void PFEditTextView::drawBackground(QPainter *painter, const QRect &dirty)
{
    if (mBackgroundColor.isValid())
        painter->fillRect(dirty, mBackgroundColor);
    if (mBackgroundImage.isNull())
        return;
    const int w = mBackgroundImage.width();
    const int h = mBackgroundImage.height();
    if (w <= 0 || h <= 0)
        return;
    // The tiles are laid from the top-left corner of the whole text, so they
    // scroll with it; the text covers at least the viewport.
    const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QSizeF documentSize = document()->documentLayout()->documentSize();
    const QRect bounds(origin, QSize(std::max(viewport()->width(), int(std::ceil(documentSize.width()))),
                                     std::max(viewport()->height() - origin.y(), int(std::ceil(documentSize.height())))));
    // The first row and column that reach into the dirty rectangle.
    const int firstRow = std::max(0, (dirty.top() - origin.y()) / h - 1);
    const int firstColumn = std::max(0, (dirty.left() - origin.x()) / w - 1);
    for (int y = origin.y() + firstRow * h; y < bounds.bottom() + 1 && y <= dirty.bottom(); y += h) {
        if (y + h <= dirty.top())
            continue;
        for (int x = origin.x() + firstColumn * w; x < bounds.right() + 1 && x <= dirty.right(); x += w) {
            if (x + w <= dirty.left())
                continue;
            painter->drawImage(QPoint(x, y), mBackgroundImage);
        }
    }
}

void PFEditTextView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setClipRect(event->rect());
        drawBackground(&painter, event->rect());
    }
    QTextEdit::paintEvent(event);
    const QRect caret = insertionPointRect();
    if (shouldDrawInsertionPoint() && caret.intersects(event->rect())) {
        QPainter painter(viewport());
        painter.fillRect(caret, mInsertionPointColor);
    }
}

void PFEditTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    mCaretOn = true;
    if (mCaretTimer.interval() > 0)
        mCaretTimer.start();
    viewport()->update(insertionPointRect());
}

void PFEditTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    mCaretTimer.stop();
    viewport()->update(insertionPointRect());
}
