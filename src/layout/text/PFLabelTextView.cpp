/*
 * Turns a graphics text item into one that only shows text: the constructor switches off mouse,
 * hover, focus and selection, and the setters for text, alignment and frame then shape what is
 * drawn.
 */
#include "layout/text/PFLabelTextView.h"

#include <QGraphicsSceneMouseEvent>
#include <QTextDocument>
#include <QTextOption>

PFLabelTextView::PFLabelTextView(QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFlag(QGraphicsItem::ItemIsFocusable, false);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    document()->setDocumentMargin(0.0);
}

PFLabelTextView::~PFLabelTextView() = default;

void PFLabelTextView::setLabelText(const QString &text, const QFont &font)
{
    QFont pointFont = font;
    // Qt gives -1 for whichever size a font was not set with, so the other one is used: 11.6
    // points become 12 pixels, and a font set to 9 pixels stays at 9.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    if (points > 0)
        pointFont.setPixelSize(qMax(1, qRound(points)));
    pointFont.setHintingPreference(QFont::PreferNoHinting);
    setFont(pointFont);
    setPlainText(text);
    setAlignment(alignment_m);
}

void PFLabelTextView::setAlignment(Qt::Alignment alignment)
{
    alignment_m = alignment;
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    option.setWrapMode(QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
}

void PFLabelTextView::setFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    // A text width of -1 means no fixed width, which leaves the alignment no room to work in.
    setTextWidth(frame.width() > 0 ? frame.width() : -1.0);
    frameHeight_m = frame.height();
}

QRectF PFLabelTextView::frame() const
{
    const QRectF bounds = boundingRect();
    return QRectF(pos(), QSizeF(bounds.width(), frameHeight_m > 0 ? frameHeight_m : bounds.height()));
}

void PFLabelTextView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only reached when a caller turned mouse buttons back on: the page
    // under the label still gets the click.
    event->ignore();
}

void PFLabelTextView::focusInEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusInEvent(event);
    // Focus that arrives in spite of the flags is given up at once.
    clearFocus();
}
