/*
 * Builds a document's window in code and keeps its parts in step while the document works in it.
 * The constructor makes the menu bar, the toolbar, a stack with a browser page and an editor page,
 * and the drawer; plain widgets hold the places that the setters later fill with real views
 * through one shared replacement routine. Stack pages carry an identifier, so callers choose tabs
 * by identifier rather than by index. What the user does leaves as signals, while menu commands
 * look for a target along a chain from the focus widget outward to the application. Two splitter
 * classes decide which pane gains or loses height, and the layout pane's minimum height has to be
 * recomputed when its fixed parts change.
 */
#include "document/PFDocumentWindow.h"

#include "document/PFDocumentImages.h"

#include "kit/strings/LocalizedStrings.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The dynamic property under which a page keeps its identifier. identifiedPage writes it and both
// lookups below read it, so a page made any other way reads as an empty identifier.
const char *const identifierProperty = "pfIdentifier";

// One target shared by the windows of the process. The QPointer turns null when the target is
// destroyed, so menuTargetChain can simply test it.
QPointer<QObject> &applicationTargetSlot()
{
    static QPointer<QObject> target;
    return target;
}

QWidget *identifiedPage(const QString &identifier, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setProperty(identifierProperty, identifier);
    page->setObjectName(identifier);
    return page;
}

// The button starts disabled and takes no clicks until other code enables it.
QToolButton *editBarButton(const QString &toolTipKey, const QString &image, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(PFDocumentWindow::imageNamed(image));
    button->setToolTip(kit::localizedString(toolTipKey));
    button->setAutoRaise(true);
    button->setEnabled(false);
    return button;
}

// Linear search; the first match wins if an identifier occurs twice, and -1 means that no page has
// it.
int indexOfIdentifier(const QStackedWidget *stack, const QString &identifier)
{
    for (int i = 0; i < stack->count(); ++i)
        if (stack->widget(i)->property(identifierProperty).toString() == identifier)
            return i;
    return -1;
}

// QStackedWidget::widget gives null for an index out of range, including the -1 of an empty stack,
// and the answer is then an empty string.
QString identifierAt(const QStackedWidget *stack, int index)
{
    QWidget *page = stack->widget(index);
    return page ? page->property(identifierProperty).toString() : QString();
}

} // namespace

// PFAddressField ---------------------------------------------------------------

PFAddressField::PFAddressField(QWidget *parent) : QLineEdit(parent)
{
    setClearButtonEnabled(false);
    endButton_m = addAction(QIcon(), QLineEdit::TrailingPosition);
    // The end button and the Return key both lead to accepted, so a listener needs one connection
    // for the two.
    connect(endButton_m, &QAction::triggered, this, &PFAddressField::accepted);
    connect(this, &QLineEdit::returnPressed, this, &PFAddressField::accepted);
}

void PFAddressField::setEndButtonImage(const QString &imageName)
{
    // The same name again costs nothing: the icon is not fetched a second time.
    if (imageName == endImage_m)
        return;
    endImage_m = imageName;
    endButton_m->setIcon(PFDocumentWindow::imageNamed(imageName));
    update();
}

// Only remembers the name; the icon on show stays the one given to setEndButtonImage.
void PFAddressField::setEndButtonAlternateImage(const QString &imageName)
{
    if (imageName == endAlternateImage_m)
        return;
    endAlternateImage_m = imageName;
}

// PFDrawerSplitView ------------------------------------------------------------

PFDrawerSplitView::PFDrawerSplitView(QWidget *parent) : QSplitter(Qt::Vertical, parent)
{
    // setSuppressSecondView gives the second view a size of 0. QSplitter would raise that to the
    // view's minimum height if collapsing were not allowed.
    setChildrenCollapsible(true);
}

int PFDrawerSplitView::dividerThickness() const
{
    return suppressSecondView_m ? 0 : handleWidth();
}

// Hides the second view by giving its room to the first, or brings it back with a third of the
// height. The split that the user had before is not remembered.
void PFDrawerSplitView::setSuppressSecondView(bool suppress)
{
    // Without two views there is nothing to resize, so only the flag is kept; resizeEvent acts on
    // it once both views are there.
    if (count() < 2) {
        suppressSecondView_m = suppress;
        return;
    }
    // A negative value means the normal handle width has not been read yet. It has to be read
    // before the handle is first set to 0, or there would be no width to go back to.
    if (baseHandleWidth_m < 0)
        baseHandleWidth_m = handleWidth();
    // Read before the flag changes, because dividerThickness depends on it. With views of 300 and
    // 120 and a divider of 5, the first view is asked to take 425. A second call to suppress finds
    // a thickness of 0 and a second height of 0, so it adds nothing.
    const int thickness = dividerThickness();
    QList<int> heights = sizes();
    if (suppress) {
        // The first view takes the second's height and the divider's.
        heights[0] += heights[1] + thickness;
        heights[1] = 0;
        suppressSecondView_m = true;
        setHandleWidth(0);
        // Handle 1 is the divider between the two views; disabled and hidden, it cannot be dragged
        // to pull the second view out again.
        handle(1)->setEnabled(false);
        handle(1)->hide();
        setSizes(heights);
    } else {
        suppressSecondView_m = false;
        setHandleWidth(baseHandleWidth_m);
        handle(1)->setEnabled(true);
        handle(1)->show();
        // The third is rounded down and the first view gets the remainder, so no pixel is lost: a
        // total of 425 gives 284 and 141.
        const int total = heights[0] + heights[1];
        setSizes({total - total / 3, total / 3});
    }
}

void PFDrawerSplitView::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    // Applied after QSplitter has shared out the new size, so that the second view stays at 0
    // however the drawer grows. The total is taken along the splitting direction.
    if (suppressSecondView_m && count() >= 2) {
        const int total = orientation() == Qt::Vertical ? height() : width();
        setSizes({total, 0});
    }
}

// PFDocumentSplitView ----------------------------------------------------------

PFDocumentSplitView::PFDocumentSplitView(QWidget *parent) : QSplitter(Qt::Vertical, parent)
{
    // Neither pane can be dragged shut, so the divider stops at a pane's minimum height. The
    // minimum set in updateLayoutPaneMinimum relies on this.
    setChildrenCollapsible(false);
}

void PFDocumentSplitView::resizeEvent(QResizeEvent *event)
{
    // Taken before the base class runs, since QSplitter redistributes the heights on a resize and
    // the old upper height would be lost.
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    // An upper height of 0 means there is no earlier division worth keeping, so QSplitter's own
    // result stands.
    if (count() < 2 || before.size() < 2 || before[0] <= 0)
        return;
    // The upper pane keeps its height unless that leaves the lower pane less
    // than its fixed parts; all the rest goes to the lower pane.
    int upper = before[0];
    // maxCoordinate is an optional callback that gets the full height and returns the largest
    // upper height allowed; a negative answer counts as 0.
    if (maxCoordinate)
        upper = std::min(upper, std::max(0, maxCoordinate(height())));
    // With a height of 700, an upper pane of 160 and a handle of 5, the lower pane gets 535. If
    // maxCoordinate answers 100 instead, the panes get 100 and 595.
    const int lower = std::max(0, height() - upper - handleWidth());
    // Sizes that already fit are left alone, which spares another layout pass.
    if (sizes() != QList<int>{upper, lower})
        setSizes({upper, lower});
}

// PFDocumentWindow -------------------------------------------------------------

PFDocumentWindow::PFDocumentWindow(QObject *controller, QWidget *parent) :
    QMainWindow(parent), controller_m(controller)
{
    // Closing hides the window but does not delete it, so it stays usable until its owner destroys
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("PFDocumentWindow"));
    setDockOptions(QMainWindow::AnimatedDocks);

    menuBar_m = new PFMenuBar(this, this);
    setMenuBar(menuBar_m);

    buildToolbar();

    theTabs = new QStackedWidget(this);
    theTabs->setObjectName(QStringLiteral("theTabs"));
    browserTab = identifiedPage(QStringLiteral("browser"), theTabs);
    browserLayout_m = new QVBoxLayout(browserTab);
    browserLayout_m->setContentsMargins(0, 0, 0, 0);
    auto *browserPlaceholder = new QLabel(kit::localizedString(QStringLiteral("BrowserPlaceholder")), browserTab);
    browserPlaceholder->setAlignment(Qt::AlignCenter);
    browserPlaceholder->setWordWrap(true);
    browserView = browserPlaceholder;
    browserLayout_m->addWidget(browserView);
    theTabs->addWidget(browserTab);

    editorTab = identifiedPage(QStringLiteral("editor"), theTabs);
    buildEditorTab();
    theTabs->addWidget(editorTab);
    setCentralWidget(theTabs);
    // Connected once both pages are in, because adding the first page to an empty stack already
    // changes the current index. Changes made by selectTabWithIdentifier are reported here too,
    // not only those of the user.
    connect(theTabs, &QStackedWidget::currentChanged, this,
            [this](int index) { emit tabSelected(tabIdentifierAt(index)); });

    buildDrawer();
    resize(1180, 820);
}

PFDocumentWindow::~PFDocumentWindow()
{
    // The children go after this destructor and report as they go (the
    // drawer hides, the tabs lose their pages): nobody hears of it, not
    // the window, which is no longer one, nor the document.
    disconnect(this, nullptr, nullptr, nullptr);
    // The disconnect above cuts what the window sends; this loop cuts what its parts send to the
    // window.
    for (QObject *child : {static_cast<QObject *>(theDrawer), static_cast<QObject *>(theTabs),
                           static_cast<QObject *>(drawerModeControl), static_cast<QObject *>(addURLField)})
        if (child)
            child->disconnect(this);
    if (!theDocumentView)
        return;
    // The view is deleted later, in the base class destructor; without the filters its last events
    // no longer pass through the window.
    theDocumentView->viewport()->removeEventFilter(this);
    theDocumentView->removeEventFilter(this);
    // The scene keeps its ruler as a plain pointer: it must not outlive
    // the ruler, which goes with the window.
    if (QGraphicsScene *scene = theDocumentView->scene(); scene && MQRulerView::rulerOfScene(scene) == horizontalRuler)
        scene->setProperty("pfRulerView", QVariant());
}

void PFDocumentWindow::buildToolbar()
{
    theToolbar = new QToolBar(kit::localizedString(QStringLiteral("ToolbarTitle")), this);
    // QMainWindow's saveState and restoreState know toolbars and docks by object name, so a
    // changed name would no longer match a saved layout.
    theToolbar->setObjectName(QStringLiteral("pf_toolbar"));
    theToolbar->setMovable(false);
    theToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    theToolbar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, theToolbar);

    // This view and addURLView are children of the window, not items of the toolbar; they get a
    // place there only when they are added to it.
    modeSwitchView = new QWidget(this);
    modeSwitchView->setObjectName(QStringLiteral("modeSwitchView"));
    auto *modeLayout = new QHBoxLayout(modeSwitchView);
    modeLayout->setContentsMargins(2, 0, 2, 0);
    browseEditButton = new QToolButton(modeSwitchView);
    browseEditButton->setObjectName(QStringLiteral("browseEditButton"));
    // Pushes in while pressed, as a switch.
    browseEditButton->setCheckable(false);
    browseEditButton->setIconSize(QSize(24, 24));
    browseEditButton->setAutoRaise(true);
    browseEditButton->setToolTip(kit::localizedString(QStringLiteral("ModeSwitchToolTip")));
    modeLayout->addWidget(browseEditButton);
    // Measured after the button is in the layout. The size is then fixed and does not follow a
    // later change of the button.
    modeSwitchView->setFixedSize(modeSwitchView->sizeHint());

    addURLView = new QWidget(this);
    addURLView->setObjectName(QStringLiteral("addURLView"));
    auto *urlLayout = new QHBoxLayout(addURLView);
    urlLayout->setContentsMargins(4, 0, 4, 0);
    addURLField = new PFAddressField(addURLView);
    addURLField->setObjectName(QStringLiteral("addURLField"));
    addURLField->setPlaceholderText(kit::localizedString(QStringLiteral("AddressPlaceholder")));
    addURLField->setMinimumWidth(240);
    urlLayout->addWidget(addURLField);
    // With the expanding policy below, the address view takes spare width between 260 and 4096
    // pixels, while its height stays at the size hint.
    addURLView->setMinimumWidth(260);
    addURLView->setMaximumWidth(4096);
    addURLView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PFDocumentWindow::buildEditorTab()
{
    auto *layout = new QVBoxLayout(editorTab);
    layout->setContentsMargins(0, 0, 0, 0);
    theSplitView = new PFDocumentSplitView(editorTab);
    theSplitView->setObjectName(QStringLiteral("theSplitView"));
    layout->addWidget(theSplitView);

    auto *entriesPane = new QWidget(theSplitView);
    entriesPane->setObjectName(QStringLiteral("entriesPane"));
    // The layout is kept as a member because setEntriesTable needs it to put the real table
    // exactly where this one stands.
    entriesPaneLayout_m = new QVBoxLayout(entriesPane);
    entriesPaneLayout_m->setContentsMargins(0, 0, 0, 0);
    // Until the entries table arrives: a plain table view in its place.
    theEntriesTable = new QTableView(entriesPane);
    theEntriesTable->setObjectName(QStringLiteral("theEntriesTable"));
    theEntriesTable->horizontalHeader()->setStretchLastSection(true);
    theEntriesTable->verticalHeader()->hide();
    theEntriesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    entriesPaneLayout_m->addWidget(theEntriesTable);
    theSplitView->addWidget(entriesPane);

    layoutPane = new QWidget(theSplitView);
    layoutPane->setObjectName(QStringLiteral("layoutPane"));
    layoutPaneLayout_m = new QVBoxLayout(layoutPane);
    layoutPaneLayout_m->setContentsMargins(0, 0, 0, 0);
    layoutPaneLayout_m->setSpacing(0);
    // Needs layoutPane as the parent and leaves its result in subToolbarBackground, which is added
    // first so that the bar sits above the ruler and the pages.
    buildEditBar();
    layoutPaneLayout_m->addWidget(subToolbarBackground);
    horizontalRuler = new MQRulerView(layoutPane);
    horizontalRuler->setObjectName(QStringLiteral("horizontalRuler"));
    // Starts hidden, and layoutPaneFixedHeight leaves a hidden ruler out of its sum.
    // PFDocument::applyRulerVisibility shows it.
    horizontalRuler->hide();
    layoutPaneLayout_m->addWidget(horizontalRuler);
    theDocumentView = new QGraphicsView(layoutPane);
    theDocumentView->setObjectName(QStringLiteral("theDocumentView"));
    // Resizes of the viewport reach eventFilter, which turns them into documentViewResized.
    theDocumentView->viewport()->installEventFilter(this);
    layoutPaneLayout_m->addWidget(theDocumentView, 1);
    theSplitView->addWidget(layoutPane);

    // Height changes of the window go to the layout pane.
    theSplitView->setStretchFactor(0, 0);
    theSplitView->setStretchFactor(1, 1);
    theSplitView->setSizes({160, 600});
    // Comes last, since it adds up the bar, the ruler and the document view, which all have to
    // exist by now.
    updateLayoutPaneMinimum();
}

void PFDocumentWindow::buildEditBar()
{
    subToolbarBackground = new QWidget(layoutPane);
    subToolbarBackground->setObjectName(QStringLiteral("subToolbarBackground"));
    subToolbarBackground->setAutoFillBackground(true);
    subToolbarBackground->setBackgroundRole(QPalette::Button);
    auto *bar = new QHBoxLayout(subToolbarBackground);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setSpacing(4);

    showFramesButton = new QToolButton(subToolbarBackground);
    showFramesButton->setObjectName(QStringLiteral("showFramesButton"));
    showFramesButton->setCheckable(true);
    showFramesButton->setAutoRaise(true);
    showFramesButton->setIcon(imageNamed(QStringLiteral("edit_frames")));
    showFramesButton->setToolTip(kit::localizedString(QStringLiteral("ShowFramesToolTip")));
    bar->addWidget(showFramesButton);

    isolateButton = editBarButton(QStringLiteral("CropToolTip"), QStringLiteral("edit_crop"), subToolbarBackground);
    isolateButton->setObjectName(QStringLiteral("isolateButton"));
    bar->addWidget(isolateButton);
    stripColorButton =
        editBarButton(QStringLiteral("StripColorToolTip"), QStringLiteral("edit_strip_color"), subToolbarBackground);
    stripColorButton->setObjectName(QStringLiteral("stripColorButton"));
    bar->addWidget(stripColorButton);
    highlightBackgroundButton =
        editBarButton(QStringLiteral("AddHighlightToolTip"), QStringLiteral("edit_highlight"), subToolbarBackground);
    highlightBackgroundButton->setObjectName(QStringLiteral("highlightBackgroundButton"));
    bar->addWidget(highlightBackgroundButton);

    bar->addStretch(1);
    pageCounterField = new QLabel(subToolbarBackground);
    pageCounterField->setObjectName(QStringLiteral("pageCounterField"));
    bar->addWidget(pageCounterField);
    bar->addSpacing(12);

    scaleSlider = new QSlider(Qt::Horizontal, subToolbarBackground);
    scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    scaleSlider->setRange(25, 200);
    // Agrees with the 100% on the button below, so the two controls match before any scale has
    // been applied.
    scaleSlider->setValue(100);
    scaleSlider->setFixedWidth(140);
    scaleSlider->setToolTip(kit::localizedString(QStringLiteral("ScaleSliderToolTip")));
    bar->addWidget(scaleSlider);
    scaleButton = new QPushButton(QStringLiteral("100%"), subToolbarBackground);
    scaleButton->setObjectName(QStringLiteral("scaleButton"));
    scaleButton->setFlat(true);
    scaleButton->setMinimumWidth(52);
    // Holds until PFDocument::applyDocumentViewScale first runs, which puts the percentage a click
    // would switch to in its place.
    scaleButton->setToolTip(kit::localizedString(QStringLiteral("ScaleButtonToolTip")));
    bar->addWidget(scaleButton);
    // Measured after the controls are in. layoutPaneFixedHeight counts the bar as a part that does
    // not shrink.
    subToolbarBackground->setFixedHeight(subToolbarBackground->sizeHint().height());
}

// The drawer holds a splitter: above, a tab bar with the stack it controls; below,
// drawerSecondView, which PFDrawerSplitView can suppress.
void PFDocumentWindow::buildDrawer()
{
    theDrawer = new QDockWidget(kit::localizedString(QStringLiteral("DrawerTitle")), this);
    theDrawer->setObjectName(QStringLiteral("theDrawer"));
    // Closable only: the user can shut the drawer but neither drag it to the other side nor float
    // it.
    theDrawer->setFeatures(QDockWidget::DockWidgetClosable);
    theDrawer->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    drawerSplitView = new PFDrawerSplitView(theDrawer);
    drawerSplitView->setObjectName(QStringLiteral("drawerSplitView"));

    auto *first = new QWidget(drawerSplitView);
    auto *firstLayout = new QVBoxLayout(first);
    firstLayout->setContentsMargins(4, 4, 4, 4);
    drawerModeControl = new QTabBar(first);
    drawerModeControl->setObjectName(QStringLiteral("drawerModeControl"));
    drawerModeControl->setDocumentMode(true);
    drawerModeControl->setExpanding(true);
    // The tabs must stay in the order in which the pages are added to drawerTabs, thumbnails first
    // and search second, because the handler below uses the tab's index as the page's index.
    drawerModeControl->addTab(kit::localizedString(QStringLiteral("DrawerThumbnails")));
    drawerModeControl->addTab(kit::localizedString(QStringLiteral("DrawerFind")));
    firstLayout->addWidget(drawerModeControl);

    drawerTabs = new QStackedWidget(first);
    drawerTabs->setObjectName(QStringLiteral("drawerTabs"));
    QWidget *thumbPage = identifiedPage(QStringLiteral("thumb"), drawerTabs);
    thumbLayout_m = new QVBoxLayout(thumbPage);
    thumbLayout_m->setContentsMargins(0, 0, 0, 0);
    thumbnailView = new QWidget(thumbPage);
    thumbnailView->setObjectName(QStringLiteral("thumbnailView"));
    thumbLayout_m->addWidget(thumbnailView);
    drawerTabs->addWidget(thumbPage);

    QWidget *searchPage = identifiedPage(QStringLiteral("search"), drawerTabs);
    searchLayout_m = new QVBoxLayout(searchPage);
    searchLayout_m->setContentsMargins(0, 0, 0, 0);
    searchPanel = new QWidget(searchPage);
    searchPanel->setObjectName(QStringLiteral("searchPanel"));
    auto *panelLayout = new QVBoxLayout(searchPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    searchStringField = new QLineEdit(searchPanel);
    searchStringField->setObjectName(QStringLiteral("searchStringField"));
    searchStringField->setPlaceholderText(kit::localizedString(QStringLiteral("SearchPlaceholder")));
    searchStringField->setClearButtonEnabled(true);
    panelLayout->addWidget(searchStringField);
    panelLayout->addStretch(1);
    searchLayout_m->addWidget(searchPanel);
    drawerTabs->addWidget(searchPage);
    firstLayout->addWidget(drawerTabs, 1);
    drawerSplitView->addWidget(first);

    drawerSecondView = new QWidget(drawerSplitView);
    drawerSecondView->setObjectName(QStringLiteral("drawerSecondView"));
    drawerSplitView->addWidget(drawerSecondView);

    theDrawer->setWidget(drawerSplitView);
    theDrawer->setMinimumWidth(180);
    addDockWidget(Qt::RightDockWidgetArea, theDrawer);

    // The segmented control only selects the drawer's tab; the document hears
    // of it through drawerTabSelected.
    connect(drawerModeControl, &QTabBar::currentChanged, this, [this](int index) {
        // The range test drops the -1 of a bar without a current tab. The last test drops a tab
        // whose page already shows, so drawerTabSelected is emitted only when the page really
        // changes.
        if (index >= 0 && index < drawerTabs->count() && drawerTabs->currentIndex() != index) {
            drawerTabs->setCurrentIndex(index);
            emit drawerTabSelected(drawerTabIdentifierAt(index));
        }
    });
    connect(theDrawer, &QDockWidget::visibilityChanged, this, &PFDocumentWindow::drawerVisibilityChanged);
}

// The document answers menu commands after the window itself, see menuTargetChain, and is the
// target for which validateMenuAction asks the validator.
void PFDocumentWindow::setDocument(QObject *document)
{
    document_m = document;
}

void PFDocumentWindow::setApplicationTarget(QObject *target)
{
    applicationTargetSlot() = target;
}

QObject *PFDocumentWindow::applicationTarget()
{
    return applicationTargetSlot().data();
}

void PFDocumentWindow::setDisplayName(const QString &name)
{
    // Qt replaces [*] with its mark for unsaved changes while the window is modified, and leaves
    // it out otherwise.
    setWindowTitle(name + QStringLiteral("[*]"));
}

// Puts a widget in the place of another and updates the caller's pointer. A null replacement, or
// the widget already there, changes nothing. If the old widget is not in the layout, the new one
// is appended with stretch 1.
void PFDocumentWindow::replaceWidget(QWidget *&slot, QWidget *replacement, QVBoxLayout *layout)
{
    if (!replacement || replacement == slot)
        return;
    QWidget *old = slot;
    if (old && layout->indexOf(old) >= 0) {
        // The old widget's layout item comes back to be deleted here.
        delete layout->replaceWidget(old, replacement);
    } else {
        layout->addWidget(replacement, 1);
    }
    replacement->setParent(layout->parentWidget());
    // A widget is hidden when it moves to another parent, so it has to be shown again.
    replacement->show();
    slot = replacement;
    if (old) {
        old->hide();
        // Deleted from the event loop, not at once, so a replacement made from within one of the
        // old widget's own events does not destroy it under its feet.
        old->deleteLater();
    }
}

void PFDocumentWindow::setDocumentView(QGraphicsView *view)
{
    if (!view || view == theDocumentView)
        return;
    // The old view lives on until the event loop deletes it; its resizes must not reach the window
    // any more.
    if (theDocumentView) {
        theDocumentView->viewport()->removeEventFilter(this);
        theDocumentView->removeEventFilter(this);
    }
    // replaceWidget takes a reference to a QWidget pointer, which a QGraphicsView pointer cannot
    // bind to. Hence the local copy, and the member set by hand afterwards.
    QWidget *slot = theDocumentView;
    replaceWidget(slot, view, layoutPaneLayout_m);
    layoutPaneLayout_m->setStretchFactor(view, 1);
    theDocumentView = view;
    theDocumentView->setObjectName(QStringLiteral("theDocumentView"));
    theDocumentView->viewport()->installEventFilter(this);
    theDocumentView->installEventFilter(this);
    // The frame width and scroll bar of the new view may differ from those of the old one, and
    // both count in the minimum.
    updateLayoutPaneMinimum();
}

void PFDocumentWindow::setEntriesTable(QTableView *table)
{
    QWidget *slot = theEntriesTable;
    replaceWidget(slot, table, entriesPaneLayout_m);
    theEntriesTable = table;
}

void PFDocumentWindow::setBrowserView(QWidget *view)
{
    replaceWidget(browserView, view, browserLayout_m);
}

void PFDocumentWindow::setThumbnailView(QWidget *view)
{
    replaceWidget(thumbnailView, view, thumbLayout_m);
}

// The field comes along with the panel because the first field is a child of the first panel and
// is deleted with it.
void PFDocumentWindow::setSearchPanel(QWidget *panel, QLineEdit *searchField)
{
    replaceWidget(searchPanel, panel, searchLayout_m);
    if (searchField)
        searchStringField = searchField;
}

QString PFDocumentWindow::selectedTabIdentifier() const
{
    return tabIdentifierAt(theTabs->currentIndex());
}

// An unknown identifier leaves the current tab as it is.
void PFDocumentWindow::selectTabWithIdentifier(const QString &identifier)
{
    const int index = indexOfTabWithIdentifier(identifier);
    if (index >= 0)
        theTabs->setCurrentIndex(index);
}

QString PFDocumentWindow::tabIdentifierAt(int index) const
{
    return identifierAt(theTabs, index);
}

int PFDocumentWindow::indexOfTabWithIdentifier(const QString &identifier) const
{
    return indexOfIdentifier(theTabs, identifier);
}

QString PFDocumentWindow::selectedDrawerTabIdentifier() const
{
    return drawerTabIdentifierAt(drawerTabs->currentIndex());
}

// Selects the page and the tab together without emitting drawerTabSelected; that signal is kept
// for changes that start at the tab bar.
void PFDocumentWindow::selectDrawerTabWithIdentifier(const QString &identifier)
{
    const int index = indexOfDrawerTabWithIdentifier(identifier);
    if (index < 0)
        return;
    drawerTabs->setCurrentIndex(index);
    // The bar's currentChanged is held back until the end of the function, so this selection does
    // not come back through the handler in buildDrawer.
    const QSignalBlocker blocker(drawerModeControl);
    drawerModeControl->setCurrentIndex(index);
}

QString PFDocumentWindow::drawerTabIdentifierAt(int index) const
{
    return identifierAt(drawerTabs, index);
}

int PFDocumentWindow::indexOfDrawerTabWithIdentifier(const QString &identifier) const
{
    return indexOfIdentifier(drawerTabs, identifier);
}

bool PFDocumentWindow::isDrawerVisible() const
{
    // isHidden tells the drawer's own state, so the answer also holds while the window itself is
    // not on screen; isVisible would be false then.
    return !theDrawer->isHidden();
}

void PFDocumentWindow::setDrawerVisible(bool visible)
{
    theDrawer->setVisible(visible);
}

// The height the pane needs with a document view shrunk to nothing. A bar of 30, a frame of 1 on
// both edges and a scroll bar of 14 make 46; a visible ruler of 24 raises that to 70.
int PFDocumentWindow::layoutPaneFixedHeight() const
{
    int fixed = subToolbarBackground->height();
    if (theDocumentView) {
        fixed += 2 * theDocumentView->frameWidth();
        fixed += theDocumentView->horizontalScrollBar()->sizeHint().height();
    }
    if (horizontalRuler && !horizontalRuler->isHidden())
        fixed += horizontalRuler->sizeHint().height();
    return fixed;
}

// To be called again whenever the ruler is shown or hidden, as PFDocument::applyRulerVisibility
// does, or the divider would stop at an outdated height.
void PFDocumentWindow::updateLayoutPaneMinimum()
{
    if (!layoutPane)
        return;
    // The document view itself may shrink to nothing.
    if (theDocumentView)
        theDocumentView->setMinimumHeight(0);
    layoutPane->setMinimumHeight(layoutPaneFixedHeight());
}

// Sets the order in which Tab visits widgets. Null entries are dropped here, and widgets deleted
// later are skipped by keyViewChain, so callers need not keep the list up to date.
void PFDocumentWindow::setKeyViewChain(const QList<QWidget *> &chain)
{
    keyViewChain_m.clear();
    for (QWidget *widget : chain)
        if (widget)
            keyViewChain_m.append(widget);
}

QList<QWidget *> PFDocumentWindow::keyViewChain() const
{
    QList<QWidget *> chain;
    for (const QPointer<QWidget> &widget : keyViewChain_m)
        if (widget)
            chain.append(widget.data());
    return chain;
}

bool PFDocumentWindow::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = keyViewChain();
    QWidget *focus = QApplication::focusWidget();
    // The field editor of a widget of the chain counts as that widget.
    qsizetype at = -1;
    for (qsizetype i = 0; i < chain.size() && at < 0; ++i)
        if (focus && (focus == chain.at(i) || chain.at(i)->isAncestorOf(focus)))
            at = i;
    // With the focus outside the chain, or with no chain set, Qt's own tab order applies.
    if (at < 0)
        return QMainWindow::focusNextPrevChild(next);
    for (qsizetype step = 1; step < chain.size(); ++step) {
        // Going back adds the size less the step, so the index never turns negative: in a chain of
        // four, back from 0 gives (0 + 3) % 4 = 3, and forward from 3 gives 0.
        const qsizetype i = (at + (next ? step : chain.size() - step)) % chain.size();
        QWidget *candidate = chain.at(i);
        if (candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // No other widget can take the focus, so it stays put; returning true keeps Qt from looking
    // outside the chain.
    return true;
}

QAction *PFDocumentWindow::menuActionForTag(int tag) const
{
    return menuBar_m ? menuBar_m->actionForTag(tag) : nullptr;
}

// Lists the objects that may answer a menu command, nearest first, so the order decides who is
// asked before whom. The document, the controller and the application target are left out when
// they are null.
QList<QObject *> PFDocumentWindow::menuTargetChain() const
{
    QList<QObject *> chain;
    // The focus widget and its parents, when the focus is in this window.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == this) {
        // Stops short of the window, which is appended once below whether or not it holds the
        // focus.
        for (QWidget *w = focus; w && w != this; w = w->parentWidget())
            chain.append(w);
    }
    chain.append(const_cast<PFDocumentWindow *>(this));
    if (document_m)
        chain.append(document_m.data());
    if (controller_m)
        chain.append(controller_m.data());
    if (QObject *application = applicationTarget())
        chain.append(application);
    return chain;
}

bool PFDocumentWindow::validateMenuAction(QAction *action, QObject *answering)
{
    // The check mark is refreshed at validation, so it is right even if the toolbar was shown or
    // hidden by other means than the menu.
    if (action->data().toByteArray() == "toggleToolbarShown")
        action->setChecked(!theToolbar->isHidden());
    if (validator_m && answering == document_m.data())
        return validator_m(action);
    // Other targets (the controller, the application) may validate their
    // own commands.
    if (answering && answering->metaObject()->indexOfMethod("validateCommand(QByteArray,QObject*)") >= 0) {
        // The method is looked up by its exact signature, so a target without it falls through to
        // the true below. The call is direct because a queued one could not bring back a result.
        bool valid = true;
        QMetaObject::invokeMethod(answering, "validateCommand", Qt::DirectConnection, Q_RETURN_ARG(bool, valid),
                                  Q_ARG(QByteArray, action->data().toByteArray()), Q_ARG(QObject *, action));
        return valid;
    }
    return true;
}

void PFDocumentWindow::fillDynamicMenu(int tag, QMenu *menu)
{
    PFMenuTable::fillMenu(tag, menu, this);
}

QIcon PFDocumentWindow::imageNamed(const QString &name)
{
    return PFDocumentImage(name);
}

// Null unless the document view itself has the keyboard focus and a text item is focused in its
// scene. Typing in the search field, for example, leaves the text commands without a view.
MQFlowTextView *PFDocumentWindow::focusTextView() const
{
    if (!theDocumentView || !theDocumentView->scene() || QApplication::focusWidget() != theDocumentView)
        return nullptr;
    QGraphicsItem *focus = theDocumentView->scene()->focusItem();
    return focus ? MQFlowTextView::fromItem(focus) : nullptr;
}

// Commands of the font menu need a focused text view. Others pass, including those the table does
// not know, for which spec is null.
bool PFDocumentWindow::validateCommand(const QByteArray &command, QObject *sender) const
{
    Q_UNUSED(sender);
    const PFMenuItemSpec *spec = PFMenuTable::itemForCommand(command);
    const bool fontCommand = spec && PFMenuTable::menuOfItem(spec) == QByteArrayLiteral("FontMenu");
    return !fontCommand || focusTextView() != nullptr;
}

// Looks up the view at the moment of the call and does nothing when no text has the focus.
void PFDocumentWindow::performTextAction(int action)
{
    if (MQFlowTextView *view = focusTextView())
        view->performTextAction(MQTextAction(action));
}

// From here to alignRight, each function only picks its text action; performTextAction finds the
// view to apply it to.
void PFDocumentWindow::underline(QObject *) { performTextAction(int(MQTextAction::Underline)); }
void PFDocumentWindow::outline(QObject *) { performTextAction(int(MQTextAction::Outline)); }
void PFDocumentWindow::useStandardKerning(QObject *) { performTextAction(int(MQTextAction::UseStandardKerning)); }
void PFDocumentWindow::turnOffKerning(QObject *) { performTextAction(int(MQTextAction::TurnOffKerning)); }
void PFDocumentWindow::tightenKerning(QObject *) { performTextAction(int(MQTextAction::TightenKerning)); }
void PFDocumentWindow::loosenKerning(QObject *) { performTextAction(int(MQTextAction::LoosenKerning)); }
void PFDocumentWindow::useStandardLigatures(QObject *) { performTextAction(int(MQTextAction::UseStandardLigatures)); }
void PFDocumentWindow::turnOffLigatures(QObject *) { performTextAction(int(MQTextAction::TurnOffLigatures)); }
void PFDocumentWindow::useAllLigatures(QObject *) { performTextAction(int(MQTextAction::UseAllLigatures)); }
void PFDocumentWindow::unscript(QObject *) { performTextAction(int(MQTextAction::Unscript)); }
void PFDocumentWindow::superscript(QObject *) { performTextAction(int(MQTextAction::Superscript)); }
void PFDocumentWindow::subscript(QObject *) { performTextAction(int(MQTextAction::Subscript)); }
void PFDocumentWindow::raiseBaseline(QObject *) { performTextAction(int(MQTextAction::RaiseBaseline)); }
void PFDocumentWindow::lowerBaseline(QObject *) { performTextAction(int(MQTextAction::LowerBaseline)); }
void PFDocumentWindow::alignLeft(QObject *) { performTextAction(int(MQTextAction::AlignLeft)); }
void PFDocumentWindow::alignCenter(QObject *) { performTextAction(int(MQTextAction::AlignCenter)); }
void PFDocumentWindow::alignJustified(QObject *) { performTextAction(int(MQTextAction::AlignJustified)); }
void PFDocumentWindow::alignRight(QObject *) { performTextAction(int(MQTextAction::AlignRight)); }

void PFDocumentWindow::performClose(QObject *sender)
{
    Q_UNUSED(sender);
    // Goes through closeEvent, so the close handler can still refuse.
    close();
}

void PFDocumentWindow::performMiniaturize(QObject *sender)
{
    Q_UNUSED(sender);
    showMinimized();
}

void PFDocumentWindow::performZoom(QObject *sender)
{
    Q_UNUSED(sender);
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void PFDocumentWindow::toggleToolbarShown(QObject *sender)
{
    Q_UNUSED(sender);
    // Flips the toolbar's own state: setVisible gets true exactly when the toolbar is hidden.
    theToolbar->setVisible(theToolbar->isHidden());
}

void PFDocumentWindow::closeEvent(QCloseEvent *event)
{
    // A handler that returns false keeps the window open, and windowClosing is not emitted.
    // Without a handler the window closes.
    if (closeHandler_m && !closeHandler_m()) {
        event->ignore();
        return;
    }
    event->accept();
    emit windowClosing();
}

void PFDocumentWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    emit windowResized();
}

void PFDocumentWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Qt sends this event both when the window becomes active and when it stops being so; the
    // argument tells which.
    if (event->type() == QEvent::ActivationChange)
        emit activationChanged(isActiveWindow());
}

// Watches without consuming: the event goes on to the base class. It runs before the watched
// widget handles the resize, and since both the view and its viewport can be watched, one change
// of size may emit the signal twice.
bool PFDocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (theDocumentView && (watched == theDocumentView->viewport() || watched == theDocumentView)
        && event->type() == QEvent::Resize)
        emit documentViewResized();
    return QMainWindow::eventFilter(watched, event);
}
