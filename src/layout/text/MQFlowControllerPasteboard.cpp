// Pasteboard, highlight and formatting of the flow controller: copy, cut and
// paste of the whole selection across text views in our own clipboard
// flavour and the desktop's (MQFlowPasteboard), a drop on a text view as a
// paste there, the font panel (a non-modal QFontDialog whose change applies
// only what the user changed, run by run), the font pasteboard, the colour
// panel, highlighting, text colour and the formatting actions the text views
// hand over, each applied to every selected content with undo.

#include "layout/text/MQFlowController.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/MQFlowPasteboard.h"
#include "layout/text/MQFlowTextView.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QGraphicsView>
#include <QMimeData>

using kit::AttributedString;
using kit::Range;

namespace {

// The attributes pasted plain text takes: those of the character before the
// insertion point (the first one at the start), without what belongs to one
// character or one link only.
QVariantMap typingAttributes(const kit::TextStorage *storage, qsizetype at)
{
    // An empty text has no character to take attributes from, so the pasted text gets none.
    if (!storage || storage->length() == 0)
        return {};
    // The clamp covers both ends: with 5 characters, an insertion point at 5 reads character 4,
    // and one at 0 reads character 0, as nothing stands before it.
    QVariantMap attributes = storage->attributesAtIndex(std::clamp<qsizetype>(at - 1, 0, storage->length() - 1));
    attributes.remove(kit::AttachmentAttributeName);
    attributes.remove(kit::LinkAttributeName);
    attributes.remove(MQAnchorAttributeName);
    attributes.remove(MQTableAttributeName);
    return attributes;
}

} // namespace

// ---- Pasteboard ----------------------------------------------------------------

AttributedString MQFlowController::selectionForPasteboard() const
{
    // Gathers the selected pieces in the order of mElements, with their attributes. Only active
    // head views with a non-empty range add a piece; with none the result is empty.
    kit::MutableAttributedString selection;
    for (const MQFlowTextView *element : mElements) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        const kit::TextStorage *storage = element->textStorage();
        if (range.length == 0 || !storage)
            continue;
        selection.append(storage->attributedString().attributedSubstring(range));
        // A selection that reaches the end of its content gets a line break, so that the next
        // content's text does not run on from it. With "abc" and "def" both selected whole, the
        // result is "abc\ndef\n"; with only "de" of the second it is "abc\nde".
        if (range.end() == storage->length())
            selection.append(QStringLiteral("\n"));
    }
    return selection;
}

// Writes a single flavour. False means that the pasteboard was left as it was, either because it
// is null or because the selection gave no data in that flavour.
bool MQFlowController::writeSelectionToPasteboard(QMimeData *pasteboard, MQFlowPasteboard::Flavour flavour) const
{
    if (!pasteboard)
        return false;
    const QByteArray data =
        MQFlowPasteboard::dataForFlavour(MQFlowPasteboard::textForPasteboard(selectionForPasteboard()), flavour);
    if (data.isEmpty())
        return false;
    // Plain text goes through setText so that Qt files it under its own text type; the bytes are
    // UTF-8 and must be decoded as such.
    if (flavour == MQFlowPasteboard::Flavour::PlainText)
        pasteboard->setText(QString::fromUtf8(data));
    else
        pasteboard->setData(MQFlowPasteboard::mimeType(flavour), data);
    return true;
}

void MQFlowController::flowCopy(MQFlowTextView *)
{
    const unsigned selected = numberOfSelectedChars();
    if (selected == 0) {
        beep();
        return;
    }
    // The clipboard takes ownership of the mime data, so it must not be deleted here. The sender
    // does not matter, since the selection is gathered from the whole flow.
    QGuiApplication::clipboard()->setMimeData(MQFlowPasteboard::mimeDataForText(selectionForPasteboard(), selected));
}

void MQFlowController::flowCut(MQFlowTextView *sender)
{
    // Without this return a bare insertion point would reach deleteBackward, which is meant here
    // for a selection only.
    if (numberOfSelectedChars() == 0)
        return;
    // The copy must come first, as the deletion takes away the text it reads.
    flowCopy(sender);
    deleteBackward(sender);
}

void MQFlowController::flowPaste(MQFlowTextView *)
{
    pasteFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void MQFlowController::pasteFromMimeData(const QMimeData *mime)
{
    // A paste replaces the selection. The selection goes on the undo stack before the deletion
    // changes it.
    if (hasSelection()) {
        putCurrentSelectionOnUndoStack();
        deleteSelectionAndPreserveFirstElement(true);
    }
    // Responder and insertion point are read only now, after the deletion, so that the index fits
    // the text as it stands.
    MQFlowTextView *responder = this->responder();
    if (responder) {
        setElement(responder, true);
        MQFlowTextView *head = headView(responder);
        kit::TextStorage *storage = responder->textStorage();
        const qsizetype at = responder->selectedRange().location;
        MQFlowPasteboard::Flavour used = MQFlowPasteboard::Flavour::Private;
        // Also reports which flavour was used, because plain text needs the extra step below.
        std::optional<AttributedString> pasted = MQFlowPasteboard::textFromMimeData(mime, &used);
        if (!pasted || !storage) {
            beep();
        } else {
            // Plain text brings no attributes of its own and takes those around the insertion
            // point; the other flavours keep what they carry.
            if (used == MQFlowPasteboard::Flavour::PlainText)
                pasted = AttributedString(pasted->string(), typingAttributes(storage, at));
            // Pasted images become image cells whose bytes the document's store holds.
            kit::MutableAttributedString piece(*pasted);
            MQImageDataCell::specializeCellsInMutableAttributedString(
                &piece, QSizeF(0, 0), mDelegate ? mDelegate->sharedDataController() : nullptr);
            // Measured after the cells are converted, so that the insertion, the delegate, the
            // undo record and the new insertion point all use the same length. For 3 characters
            // pasted at 4, the record covers 4 to 7 and the insertion point ends at 7.
            const qsizetype length = piece.length();
            storage->insert(piece, at);
            // The delegate gets the head view, the place of the edit and the number of characters
            // added; the attribute changes further down pass 0 there.
            if (mDelegate)
                mDelegate->didEditInElement(head, unsigned(at), int(length));
            setUndoActionName(QStringLiteral("Paste"));
            registerTextInsertion(head, Range(at, length));
            responder->setSelectedRange(Range(at + length, 0));
            // The responder's selection was just moved directly, so the controller's own selection
            // variables are read from it again.
            getSelectionVarsFromFirstResponder();
            dirtyElement(responder);
        }
    }
    // Sent even when nothing was pasted, as the deletion above may already have changed the text.
    fireDirtyNotification();
}

bool MQFlowController::canPasteMimeData(const QMimeData *mime)
{
    // Looks only at the formats on offer and decodes nothing, so a true answer does not promise
    // that the paste succeeds: pasteFromMimeData still beeps if no text comes out. Null data gives
    // false.
    return mime
        && (mime->hasFormat(PFSerializedAttribStringType) || mime->hasHtml() || mime->hasFormat(QStringLiteral("text/rtf"))
            || mime->hasFormat(QStringLiteral("application/rtf")) || mime->hasText());
}

void MQFlowController::flowDrop(MQFlowTextView *view, QPointF viewPoint, const QMimeData *mime)
{
    // Only an active view that belongs to this flow takes a drop; otherwise nothing is touched,
    // the selection included.
    if (!view || indexOfElement(view) < 0 || !view->flowIsActive())
        return;
    // The character boundary nearest the drop point, as a click there gives.
    kit::LayoutManager *manager = view->layoutManager();
    const qsizetype found = manager ? manager->characterIndexForPoint(viewPoint, view->textContainer()) : kit::NotFound;
    // With no layout manager, or no character found for the point, the text goes in at the start
    // of what the view shows.
    const qsizetype at = found == kit::NotFound ? view->visibleCharacterRange().location : found;
    // The steps from here turn the drop into an ordinary paste. The view must be the responder
    // before the others are deselected, and the empty range at the drop point leaves
    // pasteFromMimeData nothing to delete, so text selected before the drop stays in place.
    forceNewResponder(view);
    flowDeselectAllButFirstResponder();
    view->setSelectedRange(Range(at, 0));
    view->flowSetSelected(false);
    getSelectionVarsFromFirstResponder();
    pasteFromMimeData(mime);
}

// ---- Fonts -----------------------------------------------------------------------

QFont MQFlowController::convertFont(const QFont &font, const QFont &from, const QFont &to)
{
    // Starts from the run's own font and takes over only what differs between from and to. If the
    // panel goes from Arial 12 to Arial 14, a bold Times 12 run becomes bold Times 14.
    QFont converted = font;
    if (to.family() != from.family())
        converted.setFamily(to.family());
    // Qt gives a point size of -1 for a font sized in pixels; such a size is not carried over.
    if (to.pointSizeF() > 0 && to.pointSizeF() != from.pointSizeF())
        converted.setPointSizeF(to.pointSizeF());
    if (to.weight() != from.weight())
        converted.setWeight(to.weight());
    if (to.italic() != from.italic())
        converted.setItalic(to.italic());
    return converted;
}

QFont MQFlowController::firstSelectedFont() const
{
    for (const MQFlowTextView *element : mElements) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const kit::TextStorage *storage = element->textStorage();
        const Range range = element->selectedRange();
        // A bare insertion point counts only in the content that holds the selection responder;
        // elsewhere a content needs selected characters to be asked.
        if (!storage || storage->length() == 0 || (range.length == 0 && element != headView(mSelectionResponder)))
            continue;
        // An insertion point at the end has no character after it, so the last one is read: with 5
        // characters, location 5 becomes 4.
        const qsizetype at = std::min(range.location, storage->length() - 1);
        const QVariant value = storage->attribute(kit::FontAttributeName, at);
        if (value.canConvert<QFont>())
            return value.value<QFont>();
    }
    // Reached when no content qualifies, or when those that do have no font at the place looked
    // at.
    return kit::defaultFont();
}

void MQFlowController::flowChangeFont(const QVariant &argument)
{
    // The font panel's signal ends here too, wrapped in a QVariant; an argument that holds no font
    // is ignored before anything is recorded.
    if (!argument.canConvert<QFont>())
        return;
    const QFont chosen = argument.value<QFont>();
    // What the font panel showed before the user's change; only what differs
    // from it is applied, so each run keeps what the user left alone.
    const QFont from = mHasFontPanelBase ? mFontPanelBase : firstSelectedFont();
    // The base moves on with each change, so the next one is compared with what the panel showed
    // last. Going from 12 to 14 and then 16 points, the second step compares 16 with 14.
    mFontPanelBase = chosen;
    mHasFontPanelBase = true;

    putCurrentSelectionOnUndoStack();
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        kit::TextStorage *storage = element->textStorage();
        if (range.length == 0 || !storage)
            continue;
        setUndoActionName(QStringLiteral("Change Font"));
        // This copy serves twice: it is the undo record, and the loop walks its runs while the
        // storage itself is being changed.
        const AttributedString before = storage->attributedString().attributedSubstring(range);
        storage->beginEditing();
        before.enumerateAttribute(kit::FontAttributeName, Range(0, before.length()),
                                  [&](const QVariant &value, Range run, bool *) {
                                      if (!value.canConvert<QFont>())
                                          return;
                                      // Runs are counted from the start of the copy, so the
                                      // selection's location is added: a run at 3 in a selection
                                      // that starts at 10 lies at 13 in the storage.
                                      storage->addAttribute(kit::FontAttributeName,
                                                            convertFont(value.value<QFont>(), from, chosen),
                                                            Range(range.location + run.location, run.length));
                                  });
        storage->endEditing();
        registerTextReplacement(element, range, before);
        redrawSiblingTextViewsOf(element, range);
        if (mDelegate)
            mDelegate->didEditInElement(element, unsigned(range.location), 0);
        dirtyElement(element);
    }
}

QMimeData *MQFlowController::fontPasteboard()
{
    // The font pasteboard is our own, apart from the clipboard: copying a
    // font must not throw away the text the user copied.
    static QMimeData *pasteboard = new QMimeData;
    // A single object, made on first use and kept for the life of the process, serves all
    // controllers, so a font copied in one flow can be pasted in another.
    return pasteboard;
}

void MQFlowController::flowCopyFont(const QVariant &)
{
    const MQFlowTextView *first = firstElementWithSelection();
    const kit::TextStorage *storage = first ? first->textStorage() : nullptr;
    const Range range = first ? first->selectedRange() : Range(0, 0);
    QByteArray data;
    if (storage && range.length > 0) {
        // The first selected character speaks for the whole selection, even if other fonts follow
        // it.
        const QVariantMap all = storage->attributesAtIndex(range.location);
        QVariantMap font;
        for (const QString &name : MQFlowPasteboard::fontAttributeNames()) {
            if (all.contains(name))
                font.insert(name, all.value(name));
        }
        data = MQFlowPasteboard::fontData(font);
    }
    // Checked before the font pasteboard is cleared, so a failed copy keeps the font copied
    // earlier.
    if (data.isEmpty()) {
        beep();
        return;
    }
    fontPasteboard()->clear();
    fontPasteboard()->setData(PFFontPboardType, data);
}

QFontDialog *MQFlowController::fontPanel()
{
    // Made on first use and then kept. Closing must only hide the dialog, since its connections
    // and mFontPanel are used again the next time it is shown.
    if (!mFontPanel) {
        QWidget *window = mReferenceView ? mReferenceView->window() : nullptr;
        mFontPanel = new QFontDialog(window);
        mFontPanel->setAttribute(Qt::WA_DeleteOnClose, false);
        mFontPanel->setModal(false);
        // With no OK or Cancel button, each change in the dialog applies at once through
        // currentFontChanged.
        mFontPanel->setOption(QFontDialog::NoButtons);
        connect(this, &MQFlowController::selectedFontChanged, mFontPanel, [this](const QVariant &font, bool) {
            if (!mFontPanel || !font.canConvert<QFont>())
                return;
            // The selection's font becomes the new base, so the user's next change is measured
            // against the text now selected and not against an earlier selection.
            mFontPanelBase = font.value<QFont>();
            mHasFontPanelBase = true;
            // setCurrentFont would otherwise emit currentFontChanged and run flowChangeFont, which
            // would put undo records on the stack for a mere change of selection.
            const QSignalBlocker blocker(mFontPanel);
            mFontPanel->setCurrentFont(mFontPanelBase);
        });
        connect(mFontPanel, &QFontDialog::currentFontChanged, this,
                [this](const QFont &font) { flowChangeFont(QVariant::fromValue(font)); });
    }
    return mFontPanel;
}

void MQFlowController::orderFrontFontPanel()
{
    QFontDialog *panel = fontPanel();
    updateFontPanel();
    panel->show();
    panel->raise();
}

QColorDialog *MQFlowController::colorPanel()
{
    if (!mColorPanel) {
        QWidget *window = mReferenceView ? mReferenceView->window() : nullptr;
        mColorPanel = new QColorDialog(window);
        mColorPanel->setModal(false);
        mColorPanel->setOption(QColorDialog::NoButtons);
        // The colour goes to the selected ranges only and asks for no new layout, since a colour
        // does not change the size of text.
        connect(mColorPanel, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            flowElementsPerformSelector(MQTextAction::ChangeColor, color, true, false);
        });
    }
    return mColorPanel;
}

void MQFlowController::orderFrontColorPanel()
{
    QColorDialog *panel = colorPanel();
    panel->show();
    panel->raise();
}

// ---- Highlight and colour --------------------------------------------------------

void MQFlowController::setAttributeOfSelectedRanges(const QString &name, const QVariant &value)
{
    // Callers put the current selection on the undo stack first; this loop then registers one
    // replacement for each content it changes.
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        kit::TextStorage *storage = element->textStorage();
        if (range.length == 0 || !storage)
            continue;
        const AttributedString before = storage->attributedString().attributedSubstring(range);
        storage->beginEditing();
        // Setting and clearing share this path: the old value is always removed, and an invalid
        // value simply leaves the attribute absent.
        storage->removeAttribute(name, range);
        if (value.isValid())
            storage->addAttribute(name, value, range);
        storage->endEditing();
        registerTextReplacement(element, range, before);
        redrawSiblingTextViewsOf(element, range);
        if (mDelegate)
            mDelegate->didEditInElement(element, unsigned(range.location), 0);
        // Only a repaint is asked for; the contents are not marked dirty here, unlike in
        // flowChangeFont.
        element->setNeedsDisplay(true);
    }
}

void MQFlowController::setHighlightOfSelectionTo(bool on)
{
    putCurrentSelectionOnUndoStack();
    // The first content with a selection becomes the responder, because it is the one that
    // flowDeselectAllButFirstResponder spares at the end.
    if (MQFlowTextView *first = firstElementWithSelection())
        forceNewResponder(first);
    // Off passes an invalid QVariant, which removes the attribute instead of storing a zero;
    // hasHighlightedTextSelected relies on this, as it tests for presence and not for a value.
    setAttributeOfSelectedRanges(MQHighlightAttributeName, on ? QVariant(1) : QVariant());
    // Nothing stays selected over the highlight, so it shows at once.
    if (MQFlowTextView *responder = this->responder()) {
        // This must follow the highlighting, which needs the ranges still selected. A selection of
        // 4 characters at 3 collapses to an insertion point at 7.
        responder->setSelectedRange(Range(responder->selectedRange().end(), 0));
        responder->flowSetSelected(false);
    }
    flowDeselectAllButFirstResponder();
}

bool MQFlowController::hasHighlightedTextSelected() const
{
    for (const MQFlowTextView *element : mElements) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        const Range range = element->selectedRange();
        const kit::TextStorage *storage = element->textStorage();
        if (range.length == 0 || !storage || storage->length() == 0)
            continue;
        bool found = false;
        storage->attributedString().enumerateAttribute(MQHighlightAttributeName, range,
                                                       [&](const QVariant &value, Range, bool *stop) {
                                                           if (value.isValid()) {
                                                               found = true;
                                                               *stop = true;
                                                           }
                                                       });
        // One highlighted run in any selected content is enough, so the remaining contents are not
        // searched.
        if (found)
            return true;
    }
    return false;
}

void MQFlowController::setSelectionToColor(const QColor &color)
{
    putCurrentSelectionOnUndoStack();
    setAttributeOfSelectedRanges(kit::ForegroundColorAttributeName, color);
}

// ---- Formatting actions ------------------------------------------------------------

void MQFlowController::flowElementsPerformSelector(MQTextAction action, const QVariant &argument, bool selectedOnly,
                                                   bool relayout)
{
    QVariant value = argument;
    // Turned into ChangeAttributes once, before the loop, so the text views never see PasteFont.
    // An empty font pasteboard beeps and returns before anything reaches the undo stack.
    if (action == MQTextAction::PasteFont) {
        // The font pasteboard's font, set like any attributes.
        const QVariantMap font =
            MQFlowPasteboard::fontAttributesFromData(fontPasteboard()->data(PFFontPboardType));
        if (font.isEmpty()) {
            beep();
            return;
        }
        action = MQTextAction::ChangeAttributes;
        value = font;
    }
    // Alignment and paragraph styles reach beyond the selected characters: with one letter
    // selected in a paragraph, the undo record must hold the whole paragraph to restore it.
    const bool paragraphs = action == MQTextAction::AlignLeft || action == MQTextAction::AlignRight
        || action == MQTextAction::AlignCenter || action == MQTextAction::AlignJustified
        || (action == MQTextAction::ChangeAttributes && value.toMap().contains(kit::ParagraphStyleAttributeName));

    putCurrentSelectionOnUndoStack();
    for (MQFlowTextView *element : std::as_const(mElements)) {
        if (!element->flowIsActive() || !isHeadView(element))
            continue;
        kit::TextStorage *storage = element->textStorage();
        if (!storage)
            continue;
        Range range = selectedOnly ? element->selectedRange() : Range(0, storage->length());
        // A bare insertion point in a text with characters is skipped, but a selected content with
        // no characters at all still gets the action.
        if (range.length == 0 && !(storage->length() == 0 && element->flowIsSelected()))
            continue;
        // An action on paragraphs changes whole paragraphs: the record keeps them.
        const Range recorded = paragraphs ? storage->attributedString().paragraphRange(range) : range;
        const AttributedString before = storage->attributedString().attributedSubstring(recorded);
        // The view is detached while it acts, so that it carries out the action itself and does
        // not hand it back to this controller. Nothing may leave the loop body before the
        // controller is set again below.
        element->setFlowController(nullptr);
        const Range selection = element->selectedRange();
        // The action works on the view's selection, so for a whole content the selection is
        // widened for the moment and put back afterwards.
        if (!selectedOnly)
            element->setSelectedRange(range);
        element->applyTextAction(action, value);
        if (!selectedOnly)
            element->setSelectedRange(selection);
        element->setFlowController(this);
        // An empty text has nothing to restore, so no replacement is registered for it.
        if (recorded.length > 0)
            registerTextReplacement(element, recorded, before);
        redrawSiblingTextViewsOf(element, recorded);
        if (mDelegate)
            mDelegate->didEditInElement(element, unsigned(range.location), 0);
        if (relayout)
            dirtyElement(element);
    }
    // Sent once after the loop, when all changed contents have been marked, and not once for each.
    if (relayout)
        fireDirtyNotification();
}

// ---- Beep --------------------------------------------------------------------------

void MQFlowController::beep()
{
    // A hook, when set, takes the place of the system beep.
    if (mBeepHook)
        mBeepHook();
    else
        QApplication::beep();
}
