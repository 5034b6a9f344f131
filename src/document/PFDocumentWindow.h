#pragma once

// A document's window: the widgets the document reaches by name (its
// "outlets"), built in code in one place. The document sets them up and
// reacts to them (the window set-up, interface and actions of PFDocument);
// the window itself only lays them out, dispatches its menu bar and reports
// what happens to it.
//
//   toolbar "pf_toolbar":   modeSwitchView (browseEditButton), addURLView
//                           (addURLField), then the document's items
//   central: theTabs        "browser": the browser pane
//                           "editor":  theSplitView
//                                        0: theEntriesTable
//                                        1: layoutPane = subToolbarBackground
//                                           (the edit bar), horizontalRuler,
//                                           theDocumentView
//   right dock: theDrawer   drawerSplitView: drawerModeControl + drawerTabs
//                           ("thumb", "search"), drawerSecondView
//
// The document view is the layout controller's QGraphicsView; until the
// document hands it over (setDocumentView) an empty view stands in. The
// entries table and the browser pane are placeholders until their owners
// hand theirs over (setEntriesTable, setBrowserView).

#include "document/PFMenuTable.h"

#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QString>

#include <functional>

class MQFlowTextView;
class MQRulerView;
class QAbstractButton;
class QCloseEvent;
class QDockWidget;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabBar;
class QTableView;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// The address field: a line edit with a button at its end that accepts the
// address (the "add" or "go" image by tab). Return and the end button both
// emit accepted().
class PFAddressField : public QLineEdit
{
    Q_OBJECT

public:
    explicit PFAddressField(QWidget *parent = nullptr);

    // The same image again is ignored.
    void setEndButtonImage(const QString &imageName);
    // Kept for the pressed state; the desktop's line edit draws its own.
    void setEndButtonAlternateImage(const QString &imageName);
    QString endButtonImage() const { return endImage_m; }
    QString endButtonAlternateImage() const { return endAlternateImage_m; }
    QAction *endButton() const { return endButton_m; }

signals:
    void accepted();

private:
    QAction *endButton_m = nullptr;
    QString endImage_m;
    QString endAlternateImage_m;
};

// The drawer's split view, whose second view can be put out of sight: then
// its divider has no thickness and cannot be dragged.
class PFDrawerSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit PFDrawerSplitView(QWidget *parent = nullptr);

    void setSuppressSecondView(bool suppress);
    bool suppressSecondView() const { return suppressSecondView_m; }
    // 0 while the second view is suppressed, else the splitter's own.
    int dividerThickness() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool suppressSecondView_m = false;
    int baseHandleWidth_m = -1;
};

// The editor's split view: entries above, the layout pane below. Changes of
// its height go to the layout pane; the layout pane never gets smaller than
// its fixed parts (its minimum height, kept by the document), so shrinking
// the window further cuts the entries table and dragging the divider stops
// there.
class PFDocumentSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit PFDocumentSplitView(QWidget *parent = nullptr);

    // The largest divider position allowed for a height of the splitter.
    std::function<int(int height)> maxCoordinate;
    int dividerThickness() const { return handleWidth(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class PFDocumentWindow : public QMainWindow, public PFMenuTargets
{
    Q_OBJECT

public:
    // `controller` is the document controller (the menu chain's step after
    // the document); it may be null.
    explicit PFDocumentWindow(QObject *controller = nullptr, QWidget *parent = nullptr);
    ~PFDocumentWindow() override;

    // The document the menu bar dispatches to; may be null.
    void setDocument(QObject *document);
    QObject *document() const { return document_m.data(); }
    QObject *controller() const { return controller_m.data(); }
    // The object after the controller in the menu chain (the application).
    static void setApplicationTarget(QObject *target);
    static QObject *applicationTarget();

    // The title shown, with the platform's modified mark.
    void setDisplayName(const QString &name);

    // Hand-overs of the owners' widgets; the window takes ownership and the
    // placeholder goes.
    void setDocumentView(QGraphicsView *view);
    void setEntriesTable(QTableView *table);
    void setBrowserView(QWidget *view);
    void setThumbnailView(QWidget *view);
    void setSearchPanel(QWidget *panel, QLineEdit *searchField);

    // Main tabs: "browser" and "editor". Selecting an unknown identifier
    // does nothing.
    QString selectedTabIdentifier() const;
    void selectTabWithIdentifier(const QString &identifier);
    QString tabIdentifierAt(int index) const;
    int indexOfTabWithIdentifier(const QString &identifier) const;
    // Drawer tabs: "thumb" and "search".
    QString selectedDrawerTabIdentifier() const;
    void selectDrawerTabWithIdentifier(const QString &identifier);
    QString drawerTabIdentifierAt(int index) const;
    int indexOfDrawerTabWithIdentifier(const QString &identifier) const;

    // Whether the drawer is open (or opening).
    bool isDrawerVisible() const;
    void setDrawerVisible(bool visible);

    // The fixed parts of the layout pane: the edit bar, the document view's
    // frame and scroll bar and the ruler while it shows. The layout pane
    // keeps at least this height.
    int layoutPaneFixedHeight() const;
    void updateLayoutPaneMinimum();

    // The focus order Tab follows while the focus is in it, round again at
    // its end (hidden or disabled widgets are passed over); elsewhere the
    // window's own order.
    void setKeyViewChain(const QList<QWidget *> &chain);
    QList<QWidget *> keyViewChain() const;

    // Menu bar.
    PFMenuBar *menuBarTable() const { return menuBar_m; }
    QAction *menuActionForTag(int tag) const;
    // The document's validation of menu items; none enables everything.
    void setMenuValidator(std::function<bool(QAction *)> validator) { validator_m = std::move(validator); }
    // The question asked before the window closes; none lets it close.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_m = std::move(handler); }

    // PFMenuTargets.
    QList<QObject *> menuTargetChain() const override;
    bool validateMenuAction(QAction *action, QObject *answering) override;
    void fillDynamicMenu(int tag, QMenu *menu) override;

    // Image lookup by the names the document uses ("edit_up",
    // "Drawer_open", ...): the desktop's icon theme, else the style's.
    static QIcon imageNamed(const QString &name);

    // Outlets -------------------------------------------------------------
    QToolBar *theToolbar = nullptr;
    QWidget *modeSwitchView = nullptr;
    QToolButton *browseEditButton = nullptr;
    QWidget *addURLView = nullptr;
    PFAddressField *addURLField = nullptr;

    QStackedWidget *theTabs = nullptr;
    QWidget *browserTab = nullptr;
    QWidget *editorTab = nullptr;
    QWidget *browserView = nullptr;

    PFDocumentSplitView *theSplitView = nullptr;
    QTableView *theEntriesTable = nullptr;
    QWidget *layoutPane = nullptr;
    QWidget *subToolbarBackground = nullptr;
    QSlider *scaleSlider = nullptr;
    QPushButton *scaleButton = nullptr;
    QToolButton *showFramesButton = nullptr;
    QToolButton *isolateButton = nullptr;
    QToolButton *stripColorButton = nullptr;
    QToolButton *highlightBackgroundButton = nullptr;
    QLabel *pageCounterField = nullptr;
    MQRulerView *horizontalRuler = nullptr;
    QGraphicsView *theDocumentView = nullptr;

    QDockWidget *theDrawer = nullptr;
    PFDrawerSplitView *drawerSplitView = nullptr;
    QTabBar *drawerModeControl = nullptr;
    QStackedWidget *drawerTabs = nullptr;
    QWidget *thumbnailView = nullptr;
    QWidget *searchPanel = nullptr;
    QLineEdit *searchStringField = nullptr;
    QWidget *drawerSecondView = nullptr;

    // The text view of the layout that has the keyboard, or null.
    MQFlowTextView *focusTextView() const;
    // The window's own commands: the Font menu's need a text view of the
    // layout with the keyboard.
    Q_INVOKABLE bool validateCommand(const QByteArray &command, QObject *sender) const;

public slots:
    // Menu commands the window answers itself.
    void performClose(QObject *sender = nullptr);
    void performMiniaturize(QObject *sender = nullptr);
    void performZoom(QObject *sender = nullptr);
    void toggleToolbarShown(QObject *sender = nullptr);
    // The Font menu, applied to the selection of the text view that has the
    // keyboard (through the layout's flow, so every view of a selection
    // across pages changes).
    void underline(QObject *sender = nullptr);
    void outline(QObject *sender = nullptr);
    void useStandardKerning(QObject *sender = nullptr);
    void turnOffKerning(QObject *sender = nullptr);
    void tightenKerning(QObject *sender = nullptr);
    void loosenKerning(QObject *sender = nullptr);
    void useStandardLigatures(QObject *sender = nullptr);
    void turnOffLigatures(QObject *sender = nullptr);
    void useAllLigatures(QObject *sender = nullptr);
    void unscript(QObject *sender = nullptr);
    void superscript(QObject *sender = nullptr);
    void subscript(QObject *sender = nullptr);
    void raiseBaseline(QObject *sender = nullptr);
    void lowerBaseline(QObject *sender = nullptr);
    void alignLeft(QObject *sender = nullptr);
    void alignCenter(QObject *sender = nullptr);
    void alignJustified(QObject *sender = nullptr);
    void alignRight(QObject *sender = nullptr);

signals:
    // The main tab changed (by the user or by code).
    void tabSelected(const QString &identifier);
    // The drawer's tab changed through its segmented control.
    void drawerTabSelected(const QString &identifier);
    void drawerVisibilityChanged(bool visible);
    // The window or the document view's visible area changed size.
    void windowResized();
    void documentViewResized();
    // The window became (true) or stopped being (false) the active window.
    void activationChanged(bool active);
    // The window is closing for good (after the close question).
    void windowClosing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildToolbar();
    void buildEditorTab();
    void buildEditBar();
    void buildDrawer();
    void replaceWidget(QWidget *&slot, QWidget *replacement, QVBoxLayout *layout);
    void performTextAction(int action);

    QPointer<QObject> document_m;
    QPointer<QObject> controller_m;
    PFMenuBar *menuBar_m = nullptr;
    QVBoxLayout *layoutPaneLayout_m = nullptr;
    QVBoxLayout *entriesPaneLayout_m = nullptr;
    QVBoxLayout *browserLayout_m = nullptr;
    QVBoxLayout *thumbLayout_m = nullptr;
    QVBoxLayout *searchLayout_m = nullptr;
    std::function<bool(QAction *)> validator_m;
    std::function<bool()> closeHandler_m;
    QList<QPointer<QWidget>> keyViewChain_m;
};
