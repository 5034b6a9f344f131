// Which commands the document can perform now: one predicate per command,
// by the tab shown (the browser answers for its tab, the selected entries
// and the layout's text for the editor), the enabling of the menu items
// found by tag and of the toolbar's items, and the edit bar's buttons that
// follow the selection.

#include "document/PFDocument.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QToolButton>

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFMenuTable.h"
#include "document/PFSearchController.h"
#include "document/PFToolbarController.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/PFTextElement.h"

namespace {

// One provider for the whole process, empty until one is set.
PFDocument::TextSelectionProvider &textSelectionProvider()
{
    static PFDocument::TextSelectionProvider provider;
    return provider;
}

} // namespace

// What the editor's text offers -----------------------------------------------------

void PFDocument::setTextSelectionProvider(TextSelectionProvider provider)
{
    // Takes effect for every document. Setting an empty provider brings back the answers from the
    // layout.
    textSelectionProvider() = std::move(provider);
}

// A provider, if set, answers alone. Otherwise the state is filled in only when the document view
// has the window's focus and the flow's responder is a text element; failing that, it is returned
// untouched.
PFDocument::TextSelectionState PFDocument::textSelectionState() const
{
    if (textSelectionProvider())
        return textSelectionProvider()(this);
    TextSelectionState state;
    QGraphicsView *view = mLayout ? mLayout->docView() : nullptr;
    if (!mWindow || !view || mWindow->focusWidget() != view || !mLayout->scene())
        return state;
    // Focus on the view is not enough, since the responder in the flow may be something other than
    // text.
    MQFlowController *flow = mLayout->flowController();
    if (!flow || !PFTextElement::fromView(flow->responder()))
        return state;
    // The layout answers from what it last asked the flow, until the
    // selection changes.
    state.textViewIsFirstResponder = true;
    state.hasSelection = mLayout->hasSelection();
    // The text and its highlighting are asked for only when there is a selection, while the page
    // break is asked about either way.
    if (state.hasSelection) {
        state.plainTextSelection = mLayout->plainTextSelection();
        state.hasHighlightedTextSelected = mLayout->hasHighlightedTextSelected();
    }
    state.canInsertPageBreak = mLayout->canInsertPageBreak();
    return state;
}

bool PFDocument::isBrowserShown() const
{
    // Without a window the answer is false, so the predicates below then answer for the editor.
    return mWindow && mWindow->selectedTabIdentifier() == QLatin1String("browser");
}

bool PFDocument::isSelectedTextUsableAsEntryName(const QString &selectedText)
{
    // White space and line ends at either end do not count; what is left
    // must be a short name.
    const qsizetype length = selectedText.trimmed().size();
    // Counted after trimming: " Title " counts 5 and passes, blanks alone count 0 and fail, and 80
    // characters are one too many.
    return length >= 1 && length <= 79;
}

// Predicates ------------------------------------------------------------------------

bool PFDocument::canDeleteItems()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canDeleteFromSelectedHistory();
    return numberOfSelectedEntries() > 0;
}

bool PFDocument::canReloadItems()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canReload();
    // One loading entry in the selection is enough to refuse: three reloadable entries with one of
    // them loading give false.
    return numberOfSelectedReloadableEntries() > 0 && numberOfSelectedLoadingEntries() == 0;
}

bool PFDocument::canAutoBrowse()
{
    return isBrowserShown() && mBrowser && mBrowser->canAutoBrowse();
}

bool PFDocument::canDisplayInfo()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canDoInfoSheet();
    // Needs a selection with nothing in it still loading.
    return numberOfSelectedEntries() > 0 && numberOfSelectedLoadingEntries() == 0;
}

bool PFDocument::canStopLoadingItems()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canStopLoading();
    // A single loading entry suffices. As the same entry blocks reloading, Stop and Reload are
    // never both enabled in the editor.
    return numberOfSelectedLoadingEntries() > 0;
}

bool PFDocument::canSelectPrevious()
{
    // Follows the browser's history, so it is false in the editor. It serves both the
    // PreviousEntry button and the Back menu item.
    return isBrowserShown() && mBrowser && mBrowser->canGoBackward();
}

bool PFDocument::canSelectNext()
{
    return isBrowserShown() && mBrowser && mBrowser->canGoForward();
}

bool PFDocument::canPrint()
{
    // The browser prints exactly one selected page; the editor needs only some entry in the
    // document, selected or not.
    if (isBrowserShown())
        return mBrowser && mBrowser->numberOfSelectedWebPages() == 1;
    return !mEntries.isEmpty();
}

bool PFDocument::canCrop()
{
    // Reads the state that validateInterfaceForCurrentSelection last gave the button, so that
    // method must run after a selection change for the menu to be right.
    return !isBrowserShown() && mWindow && mWindow->isolateButton && mWindow->isolateButton->isEnabled();
}

bool PFDocument::canHighlight()
{
    // The tab has to be tested here because the highlight button is enabled from the text
    // selection alone, without regard to the tab.
    return !isBrowserShown() && mWindow && mWindow->highlightBackgroundButton
        && mWindow->highlightBackgroundButton->isEnabled();
}

bool PFDocument::canFindNext()
{
    // The same for both tabs, as the panel's source follows the tab shown. False until the search
    // controller has been set up.
    return mSearchController && mSearchController->canFindNext();
}

bool PFDocument::canFindPrevious()
{
    return mSearchController && mSearchController->canFindPrevious();
}

bool PFDocument::canReplace()
{
    return mSearchController && mSearchController->canReplace();
}

bool PFDocument::canRenameEntryAsSelectedText()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canRenameCurrentPageAsSelectedText();
    // The selected text can name only one entry, so exactly one must be selected.
    if (numberOfSelectedEntries() != 1)
        return false;
    const TextSelectionState text = textSelectionState();
    return text.textViewIsFirstResponder && text.hasSelection
        && isSelectedTextUsableAsEntryName(text.plainTextSelection);
}

bool PFDocument::canUseSelectionForFind()
{
    if (isBrowserShown())
        return mBrowser && mBrowser->canUseSelectionForFind();
    const TextSelectionState text = textSelectionState();
    // The text is tested as well as the selection, because useSelectionForFind does nothing with
    // an empty string.
    return text.textViewIsFirstResponder && text.hasSelection && !text.plainTextSelection.isEmpty();
}

bool PFDocument::canCheckFreshness()
{
    return isBrowserShown() && mBrowser && mBrowser->canCheckFreshness();
}

// Menu items ------------------------------------------------------------------------

bool PFDocument::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const bool browser = isBrowserShown();
    // An item without this property reads as 0. Tags with no case of their own go to the default
    // below.
    switch (item->property("pfTag").toInt()) {
    case PFMenuTag::Print:
    case PFMenuTag::ExportPDF:
        return canPrint();
    case PFMenuTag::Crop:
        return canCrop();
    case PFMenuTag::BeginEditing:
        return browser && mBrowser && mBrowser->canEditBrowserContents();
    case PFMenuTag::Highlight:
        return canHighlight();
    case PFMenuTag::InsertPageBreak:
        return !browser && textSelectionState().canInsertPageBreak;
    case PFMenuTag::FindNext:
        return canFindNext();
    case PFMenuTag::FindPrevious:
        return canFindPrevious();
    case PFMenuTag::UseSelectionForFind:
        return canUseSelectionForFind();
    case PFMenuTag::Replace:
        return canReplace();
    case PFMenuTag::EntryStop:
        return canStopLoadingItems();
    case PFMenuTag::EntryReload:
        return canReloadItems();
    case PFMenuTag::EntryGetInfo:
        return canDisplayInfo();
    case PFMenuTag::EntryRename:
        return canRenameEntryAsSelectedText();
    case PFMenuTag::CheckFreshness:
        return canCheckFreshness();
    case PFMenuTag::HistoryBack:
        return canSelectPrevious();
    case PFMenuTag::HistoryForward:
        return canSelectNext();
    case PFMenuTag::HistoryMarkSnapBack:
        return browser && mBrowser && mBrowser->canMarkCurrentPageForSnapBack();
    case PFMenuTag::HistorySnapBack:
        // Unlike marking a page, snapping back does not require the browser tab to be shown.
        return mBrowser && mBrowser->canSnapBack();
    case PFMenuTag::MarkAsReadUnread:
        return browser && mBrowser && mBrowser->canMarkSelectedPages();
    case PFMenuTag::RulerToggle:
        // The comparison is exact: the ruler is offered only in the editor at a scale of exactly
        // 1, not at one merely close to it.
        return !browser && mViewScale == 1.0f;
    default:
        // Here the item is judged by the command name it carries as its data.
        return validateEditingCommand(item->data().toByteArray());
    }
}

// Selection-driven controls ---------------------------------------------------------

void PFDocument::validateInterfaceForCurrentSelection()
{
    // Read once and used for all the controls below, so that they agree with each other.
    const TextSelectionState text = textSelectionState();
    const bool isText = text.textViewIsFirstResponder;
    setLinksViewIndexToSelection();
    // Done before the window is tested; it copes with a missing toolbar by itself.
    forceValidateToolbar();
    if (!mWindow)
        return;
    const bool editor = !isBrowserShown();
    if (mWindow->isolateButton)
        mWindow->isolateButton->setEnabled(editor && isText && text.hasSelection);
    // With the focus in text, only selected text counts; otherwise selected entries do. A bare
    // caret in the text therefore disables the button even while two entries are selected.
    if (mWindow->stripColorButton)
        mWindow->stripColorButton->setEnabled(editor
                                              && (isText ? text.hasSelection : !selectedEntryIndices().isEmpty()));
    const bool highlight = isText && text.hasSelection;
    // True only together with highlight, so the button never offers removal while it is disabled.
    const bool removing = highlight && text.hasHighlightedTextSelected;
    if (QToolButton *button = mWindow->highlightBackgroundButton) {
        button->setEnabled(highlight);
        const QString image = removing ? QStringLiteral("edit_highlight_remove") : QStringLiteral("edit_highlight");
        button->setIcon(PFDocumentWindow::imageNamed(image));
        // The image names are kept beside the icon: edit_highlight is stored with
        // edit_highlight_hilite as its alternate.
        button->setProperty("imageName", image);
        button->setProperty("alternateImageName", image + QStringLiteral("_hilite"));
        button->setToolTip(kit::localizedString(removing ? QStringLiteral("RemoveHighlightToolTip")
                                                         : QStringLiteral("AddHighlightToolTip")));
    }
    // Only the title is set here, to match the button. Whether the item is enabled is decided by
    // validateMenuItem through canHighlight.
    if (QAction *item = mWindow->menuActionForTag(PFMenuTag::Highlight))
        item->setText(kit::localizedString(removing ? QStringLiteral("EditRemoveHighlight")
                                                    : QStringLiteral("EditHighlight")));
}
