// PFDocument: the window's interface. The two main tabs and what follows
// from each switch, the drawer's tabs, the find tab, the focus order, the
// sizing and centring of the document view, the scale slider and button, the
// accessors and the editor's split view.

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFToolbarController.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"

#include <QAction>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>

// Tabs ----------------------------------------------------------------------------

bool PFDocument::browserTabActive() const
{
    // Without a window this is false, so callers then take the same branch as for the editor tab.
    return mWindow && mWindow->selectedTabIdentifier() == QLatin1String("browser");
}

void PFDocument::browserActivate(QObject *sender)
{
    Q_UNUSED(sender);
    if (mWindow && mWindow->selectedTabIdentifier() != QLatin1String("browser"))
        mWindow->selectTabWithIdentifier(QStringLiteral("browser"));
}

void PFDocument::editorActivate(QObject *sender)
{
    Q_UNUSED(sender);
    if (mWindow && mWindow->selectedTabIdentifier() != QLatin1String("editor"))
        mWindow->selectTabWithIdentifier(QStringLiteral("editor"));
}

// Whatever tab other than the browser is selected, the toggle goes to the browser. Without a
// window both branches do nothing.
void PFDocument::browseEditToggle(QObject *sender)
{
    if (browserTabActive())
        editorActivate(sender);
    else
        browserActivate(sender);
}

// Switches everything that follows the tab first, then retitles the print and PDF export menu
// items for the mode now showing.
void PFDocument::tabViewDidSelectTabViewItem(const QString &identifier)
{
    activateTab(identifier);
    if (!mWindow)
        return;
    // Asked of the window rather than read from the identifier, so an identifier of a drawer tab
    // still leaves the titles matching the main tab.
    const bool browser = browserTabActive();
    if (QAction *print = mWindow->menuActionForTag(10001))
        print->setText(kit::localizedString(browser ? QStringLiteral("PrintMenuBrowseMode")
                                                    : QStringLiteral("PrintMenuEditMode")));
    if (QAction *pdf = mWindow->menuActionForTag(10002))
        pdf->setText(kit::localizedString(browser ? QStringLiteral("ExportPDFMenuBrowseMode")
                                                  : QStringLiteral("ExportPDFMenuEditMode")));
}

// Accepts identifiers of both kinds of tab. For "editor" and "browser" it does not select the tab
// but brings the button, address field and controllers into line with it; for "thumb" and "search"
// it also selects the drawer tab. In a main switch the side being left is deactivated before the
// other is activated, so what the new side claims stands last.
void PFDocument::activateTab(const QString &identifier)
{
    PFDocumentWindow *window = mWindow;
    if (!window)
        return;
    const auto relabelAddressItem = [this, window](const char *label, const char *tip, const char *placeholder) {
        // The toolbar item, once made, is relabelled with the tab.
        if (PFToolbarItem *item = existingToolbarItem(QStringLiteral("EditorAddOrGoToURL"))) {
            item->setLabel(kit::localizedString(QString::fromLatin1(label)));
            // The palette key is derived from the label key: "AddURLLabel" becomes
            // "AddURLPaletteLabel". A new label key must contain "Label" exactly once and have
            // such a partner among the strings.
            item->setPaletteLabel(kit::localizedString(QString::fromLatin1(label).replace("Label", "PaletteLabel")));
            item->setToolTip(kit::localizedString(QString::fromLatin1(tip)));
        }
        window->addURLField->setPlaceholderText(kit::localizedString(QString::fromLatin1(placeholder)));
        window->addURLView->setToolTip(kit::localizedString(QString::fromLatin1(tip)));
        window->addURLField->setToolTip(kit::localizedString(QString::fromLatin1(tip)));
        window->addURLField->setAccessibleName(kit::localizedString(QString::fromLatin1(label)));
    };
    if (identifier == QLatin1String("editor")) {
        // Unforced sizing is skipped while the browser tab shows, so the document view catches up
        // here with any resize it missed.
        sizeAndPositionDocumentViewsForced(true);
        window->browseEditButton->setIcon(PFDocumentWindow::imageNamed(QStringLiteral("edit_up")));
        window->browseEditButton->setProperty("pfAlternateImage", QStringLiteral("edit_down"));
        window->addURLField->setEndButtonImage(QStringLiteral("urlfield_add_up"));
        window->addURLField->setEndButtonAlternateImage(QStringLiteral("urlfield_add_down"));
        relabelAddressItem("AddURLLabel", "AddURLToolTip", "AddressPlaceholder");
        // The browser lets go first, since tabActivated() then takes the thumbnail strip and fills
        // the links view with this document's entries.
        if (mBrowser)
            mBrowser->tabDeactivated();
        tabActivated();
        searchSourceFollowsTab();
    } else if (identifier == QLatin1String("browser")) {
        window->browseEditButton->setIcon(PFDocumentWindow::imageNamed(QStringLiteral("browse_up")));
        window->browseEditButton->setProperty("pfAlternateImage", QStringLiteral("browse_down"));
        window->addURLField->setEndButtonImage(QStringLiteral("urlfield_go_up"));
        window->addURLField->setEndButtonAlternateImage(QStringLiteral("urlfield_go_down"));
        relabelAddressItem("GoToURLLabel", "GoToURLToolTip", "GoToAddressPlaceholder");
        // Hands the thumbnail strip to the browser before the browser activates, the reverse of
        // the editor case.
        tabDeactivated();
        if (mBrowser)
            mBrowser->tabActivated();
        searchSourceFollowsTab();
    } else if (identifier == QLatin1String("thumb")) {
        window->selectDrawerTabWithIdentifier(QStringLiteral("thumb"));
        thumbnailsVisibilityChanged();
    } else if (identifier == QLatin1String("search")) {
        window->selectDrawerTabWithIdentifier(QStringLiteral("search"));
        thumbnailsVisibilityChanged();
        // Runs each time "search" is activated, even when that drawer tab was already showing.
        searchPanelShown();
    }
    // For every identifier, known or not.
    window->addURLField->update();
    // Comes after the drawer tab is selected, because the document's own chain includes the search
    // field only while the find panel is visible.
    if (browserTabActive() && mBrowser)
        mBrowser->setUpKeyViewChain();
    else
        setUpKeyViewChain();
}

// Takes over the panels shared with the browser. It also runs when the document becomes current
// with its editor tab showing, so it may run again with no tabDeactivated() in between.
void PFDocument::tabActivated()
{
    takeThumbnailStrip();
    updateShowRulerMenuItem();
    updateFontMenuItem();
    applyRulerVisibility();
    thumbnailsVisibilityChanged();
    // The entries go in before the index is set, as the index refers to a position in that list.
    putEntriesInLinksViewForced(true);
    setLinksViewIndexToSelection();
}

void PFDocument::tabDeactivated()
{
    updateFontMenuItem();
    giveThumbnailStripToBrowser();
}

// Drawer --------------------------------------------------------------------------

void PFDocument::changedDrawerMode(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mWindow)
        return;
    // The control's index is used directly as the page index, so both must keep the same order. A
    // tab bar with no current tab gives -1, which the range test drops.
    const int segment = mWindow->drawerModeControl->currentIndex();
    if (segment >= 0 && segment < mWindow->drawerTabs->count())
        mWindow->drawerTabs->setCurrentIndex(segment);
}

// The window is used here without a test of its own, so drawerVisible() must be false when there
// is none; the order of the two conditions matters.
bool PFDocument::searchPanelVisible() const
{
    return drawerVisible() && mWindow->selectedDrawerTabIdentifier() == QLatin1String("search");
}

// Also false while the browser tab shows, even with the thumbnail page open, because the strip
// then belongs to the browser.
bool PFDocument::documentThumbnailsVisible() const
{
    return !browserTabActive() && drawerVisible() && mWindow->selectedDrawerTabIdentifier() == QLatin1String("thumb");
}

// Find ----------------------------------------------------------------------------

void PFDocument::findTabActivate(QObject *sender)
{
    if (!mWindow)
        return;
    // The drawer has to open first: searchPanelVisible() is false for a closed drawer whichever
    // page is selected in it.
    if (!drawerVisible())
        doToggleDrawer(sender);
    if (!searchPanelVisible())
        mWindow->selectDrawerTabWithIdentifier(QStringLiteral("search"));
    // Called even when the panel was already visible, so that searchPanelShown() and the focus
    // chain are brought up to date every time.
    activateTab(QStringLiteral("search"));
    mWindow->raise();
    mWindow->activateWindow();
    // Focus is given after the window is activated, so that typing goes to the field; with its
    // text selected, the first key replaces the previous search.
    if (QLineEdit *field = mWindow->searchStringField) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

// Keyboard focus ------------------------------------------------------------------

void PFDocument::setUpKeyViewChain()
{
    // Builds the chain anew on each call, with two fields or three depending on the find panel, so
    // it has to be called again when that panel comes or goes.
    PFDocumentWindow *window = mWindow;
    if (!window || !window->theEntriesTable)
        return;
    // Address field, entries table, (the search field while the find panel
    // shows,) back to the address field.
    QList<QWidget *> chain{window->addURLField, window->theEntriesTable};
    if (searchPanelVisible() && window->searchStringField)
        chain.append(window->searchStringField);
    window->setKeyViewChain(chain);
}

void PFDocument::entriesTableBecomeFirstResponder()
{
    if (mWindow && mWindow->theEntriesTable)
        mWindow->theEntriesTable->setFocus(Qt::OtherFocusReason);
}

// Document view sizing ------------------------------------------------------------

void PFDocument::documentFrameChanged()
{
    // Unforced, so nothing happens while the browser tab shows; activateTab() makes up for it on
    // the way back to the editor.
    sizeAndPositionDocumentViewsForced(false);
}

void PFDocument::windowDidResize()
{
    sizeAndPositionDocumentViewsForced(false);
}

// Works from its arguments alone. With a page of 600, a printable width of 500, scale 1 and a clip
// of 800, the container is 800 wide and x is 100. With a clip of 400 the container is 500 + 8 =
// 508 and x is (508 - 600) / 2 = -46, so the page margins are cut equally on both sides while the
// printable width stays reachable.
PFDocument::DocumentViewPlacement PFDocument::documentViewPlacement(double pageAndPaddingWidth, double displayWidth,
                                                                   double scale, double clipWidth)
{
    const double pageW = pageAndPaddingWidth * scale;
    // The 8 is added after scaling, so it stays the same on screen at every scale.
    const double needW = displayWidth * scale + 8.0;
    DocumentViewPlacement placement;
    placement.containerWidth = clipWidth > needW ? clipWidth : needW;
    // Cut to a whole pixel towards zero: 100.5 gives 100 and -45.5 gives -45.
    placement.x = std::trunc((placement.containerWidth - pageW) * 0.5);
    return placement;
}

void PFDocument::sizeAndPositionDocumentViewsForced(bool force)
{
    PFDocumentWindow *window = mWindow;
    if (!window || !window->theDocumentView)
        return;
    // A forced call goes ahead even if the window still reports the browser tab.
    if (!force && browserTabActive())
        return;
    QGraphicsView *view = window->theDocumentView;
    // The scale divides further down, so a value of zero or less is replaced by 1.
    const double scale = mViewScale > 0 ? mViewScale : 1.0;
    // The clip: the view's room less the vertical scroll bar when the pages
    // are taller than the view. (The viewport itself lags behind while a
    // scroll bar comes or goes.)
    const QSize room = view->maximumViewportSize();
    double clipWidth = room.width();
    if (mLayout->scene()->sceneRect().height() * scale > room.height())
        clipWidth -= view->verticalScrollBar()->sizeHint().width();
    const DocumentViewPlacement placement = documentViewPlacement(
        mLayout->pageAndPadding().width(), mLayout->displayArea().width(), scale, clipWidth);
    // The view shows the container: as wide as the clip or the scaled
    // printable width plus 8, with the pages' left edge at x, as tall as the
    // pages. In scene units, before the view's scale.
    const QRectF pages = mLayout->scene()->sceneRect();
    // Dividing by the scale turns view pixels back into scene units. At scale 2, with x at 100 and
    // a container of 800, the rectangle starts at -50 and is 400 wide, which leaves 50 units on
    // each side of a page of 300.
    const QRectF container(-placement.x / scale, pages.top(), placement.containerWidth / scale, pages.height());
    // Setting the same rectangle again would only make the view recompute its scroll bars.
    if (view->sceneRect() != container)
        view->setSceneRect(container);
    // Done last, because a new scene rectangle can move the scroll bar read here. With x at 100, a
    // padding of 30, scale 2 and a scroll of 20, the ruler's origin is 100 + 60 - 20 = 140.
    if (window->horizontalRuler)
        window->horizontalRuler->setMapping(placement.x + PFPage::pageFramePadding().width() * scale
                                                - view->horizontalScrollBar()->value(),
                                            scale);
}

// Scale ---------------------------------------------------------------------------

int PFDocument::snappedScaleValue(int value)
{
    // Makes the two common scales easy to hit: 91 to 109 become 100 and 46 to 54 become 50, while
    // 90, 110, 45 and 55 stay as they are.
    if (value >= 91 && value <= 109)
        return 100;
    if (value >= 46 && value <= 54)
        return 50;
    return value;
}

void PFDocument::sliderSetScale(QObject *sender)
{
    // A sender that is not a slider, such as a menu action or null, falls back to the window's own
    // slider.
    auto *slider = qobject_cast<QSlider *>(sender);
    if (!slider && mWindow)
        slider = mWindow->scaleSlider;
    if (!slider)
        return;
    const int value = snappedScaleValue(slider->value());
    if (value != slider->value()) {
        // Signals are held back so that moving the knob to the snapped value does not call this
        // method again through them.
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
    const float scale = float(value) / 100.0f;
    // An exact comparison works because the same whole percentage always divides to the same
    // float.
    if (scale != mViewScale) {
        mViewScale = scale;
        applyDocumentViewScale();
    }
}

// Switches between 100 % and the last other scale. From 75 it remembers 0.75 and goes to 100; the
// next call returns to 75 and clears the memory. At 100 with nothing remembered it stays at 100.
void PFDocument::sliderSetDefault(QObject *sender)
{
    Q_UNUSED(sender);
    if (!mWindow)
        return;
    QSlider *slider = mWindow->scaleSlider;
    const float current = float(slider->value()) / 100.0f;
    float target = 1.0f;
    if (current == 1.0f && mLastViewScale > 0.0f) {
        target = mLastViewScale;
        // Zero means that no scale is remembered.
        mLastViewScale = 0.0f;
    } else if (current != 1.0f) {
        mLastViewScale = current;
    }
    {
        const QSignalBlocker blocker(slider);
        // Rounded rather than cut, since a fraction such as 0.57 is not exact in a float and its
        // product may fall just below the whole number.
        slider->setValue(int(std::lround(target * 100.0f)));
    }
    slider->update();
    // Needed because the blocked signals told nobody of the new slider value.
    sliderSetScale(slider);
    // The button's titles follow even when the scale itself stayed.
    applyDocumentViewScale();
}

// Accessors -----------------------------------------------------------------------

QGraphicsView *PFDocument::docView() const
{
    return mWindow ? mWindow->theDocumentView : nullptr;
}

QDockWidget *PFDocument::theDrawer() const
{
    return mWindow ? mWindow->theDrawer : nullptr;
}

QObject *PFDocument::autoBrowseController()
{
    // Automatic browsing has no interface here: no controller, asked once.
    mHasAutoBrowse = false;
    return nullptr;
}

bool PFDocument::isEmpty() const
{
    // A document without entries still counts as filled when its browser has history; having no
    // browser counts as having no history.
    return mEntries.isEmpty() && (!mBrowser || mBrowser->numberOfHistoryURLs() <= 0);
}

// Split views ---------------------------------------------------------------------

int PFDocument::splitViewConstrainMaxCoordinate(int splitHeight) const
{
    if (!mWindow)
        return splitHeight;
    const int fixed = mWindow->layoutPaneFixedHeight();
    // Keeps room for the divider and the layout pane's fixed height: a split height of 600 with a
    // pane of 200 and a divider of 6 gives 394. Without a window the full height is returned, so
    // nothing is limited.
    return splitHeight - (fixed + mWindow->theSplitView->dividerThickness());
}
