#pragma once

// The text view that shows one flowed box of a cell's text on a page: a scene
// item over one text container of a layout manager. The text of a cell runs
// through a chain of such views; the layout's concrete views are its subclass
// PFTextElement.
//
// Beyond plain text-view behaviour (drawing, a caret, typing, moving and
// selecting with the keyboard and the mouse, the clipboard, formatting the
// selection) the view keeps the flow flags the selection controller sets,
// hands editing, moving, pasteboard and formatting actions to that
// controller (MQFlowController) so one selection and one edit can run
// across many views, draws text backgrounds, highlights, the selection and
// an optional frame itself (also off the scene, at any origin, as a parent's
// lightweight child), and can hide text colours for printing.
//
// The views of one layout manager share one selection, kept by the first of
// them (the view of the layout manager's first container).
//
// Coordinates: the frame is in the parent item's coordinates; the bounds,
// the text container and everything drawn are in the view's own, origin at
// the top-left corner, y down, one unit per point.

#include "kit/core/Range.h"
#include "kit/text/TextContainer.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextViewSignals.h"

#include <QColor>
#include <QGraphicsItem>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <QVariant>

namespace kit {
class LayoutManager;
class TextStorage;
} // namespace kit

class MQRulerView;

// Marks highlighted text; drawn as a yellow background. Its value is the
// number 1; only its presence matters.
inline const QString MQHighlightAttributeName = QStringLiteral("MQHighlightAttribute");

class MQFlowTextView : public QGraphicsItem, public kit::TextView, public MQFlowElement, public MQChildView
{
public:
    // A view of `frame` over `container` (which it does not own; the view
    // becomes the container's text view).
    MQFlowTextView(const QRectF &frame, kit::TextContainer *container, QGraphicsItem *parent = nullptr);
    ~MQFlowTextView() override;

protected:
    // A view made to be placed as a parent view's lightweight child starts
    // as one (clipped to its frame, taking neither clicks nor focus), so
    // that placing it changes no flags. A PFTextElement says it is one.
    enum class Start { Real, Lightweight };
    MQFlowTextView(const QRectF &frame, kit::TextContainer *container, Start start, bool isTextElement = false);

public:
    // The view that shows the container (null for none).
    static MQFlowTextView *ofContainer(const kit::TextContainer *container)
    {
        // Only text views show containers.
        return container ? static_cast<MQFlowTextView *>(container->textView()) : nullptr;
    }
    // The item as a text view, or null.
    static MQFlowTextView *fromItem(QGraphicsItem *item) { return dynamic_cast<MQFlowTextView *>(item); }
    // Whether the view is a PFTextElement: asked of every container of a
    // chain, many times a pass, where a cast would walk the class chain.
    bool isTextElement() const { return m_isTextElement; }

    // The view's signals, and the guard of the pointers held to it: made
    // when first asked for.
    MQFlowTextViewSignals *viewSignals();

    // Whether selections (and frames) are drawn, for every view; the page
    // turns it off while it renders a thumbnail.
    static void setShouldDrawSelection(bool flag);
    static bool shouldDrawSelection();
    // Whether insertion points are drawn, for every view; the selection
    // controller turns it off while the mouse is down.
    static void setShouldDrawInsertionPoints(bool flag);
    static bool shouldDrawInsertionPoints();

    // The text system.
    kit::TextContainer *textContainer() const { return m_container; }
    void setTextContainer(kit::TextContainer *container);
    kit::LayoutManager *layoutManager() const;
    kit::TextStorage *textStorage() const;
    // The views over the layout manager's containers, in chain order.
    QList<MQFlowTextView *> textViewsOfLayoutManager() const;
    // The view of the layout manager's first container that has a view
    // (this view when it has no layout manager).
    MQFlowTextView *firstTextView() const;
    // The characters this view's container holds.
    kit::Range visibleCharacterRange() const;

    // Geometry.
    QRectF frame() const { return QRectF(m_origin, m_size); }
    // The position, kept beside the size as a parent view keeps it (see
    // MQParentView::pos); the item's own setPos and moveBy are hidden.
    QPointF pos() const { return m_origin; }
    void setPos(const QPointF &origin)
    {
        // The same position exactly is one Qt leaves alone too: it is not
        // handed on, sparing a read of Qt's record of the item (a block of
        // its own, a miss at nearly every frame set in a pass).
        if (origin.x() == m_origin.x() && origin.y() == m_origin.y())
            return;
        m_origin = origin;
        QGraphicsItem::setPos(origin);
    }
    void setPos(qreal x, qreal y) { setPos(QPointF(x, y)); }
    void moveBy(qreal dx, qreal dy) { setPos(m_origin + QPointF(dx, dy)); }
    virtual void setFrame(const QRectF &frame);
    void setFrameSize(QSizeF size);
    void setFrameOrigin(QPointF origin) { setPos(origin); }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_size); }

    // The selection, shared by the views of one layout manager; clipped to
    // the text. Views of the same layout manager redraw.
    kit::Range selectedRange() const;
    virtual void setSelectedRange(kit::Range range, bool stillSelecting = false);
    // Whether the view shows a focused selection: with a flow controller,
    // while that controller has a responder; without, while the view has
    // the scene's focus.
    bool hasSelectionFocus() const;
    // The colour the selection is drawn in now: the palette's highlight when
    // focused, grey 0.83 otherwise.
    QColor selectionColor() const;

    // Background and frame.
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool flag);
    QColor backgroundColor() const { return m_extras ? m_extras->backgroundColor : QColor(Qt::white); }
    void setBackgroundColor(const QColor &color);
    void setFrameVisible(bool visible);
    bool drawsFrame() const { return mDrawsFrame; }
    // The ruler state the view takes when it next becomes the responder.
    void setRulerVisibleLazy(bool visible) { mLazyRulerVisibility = visible; }
    bool rulerVisibleLazy() const { return mLazyRulerVisibility; }
    // Links in the text live or not; changing it converts the text's anchors.
    void setLinksActive(bool active);
    bool linksActive() const { return mActiveLinks; }
    // Text colours drawn or not (printing without colours). Only the drawing
    // changes: the text and its attributes stay as they are.
    void setShowTextColors(bool show);
    bool showTextColors() const { return showTextColors_m; }

    // The caret: drawn only while insertion points are drawn, the view's flow
    // is active, it has a caret (an empty selection inside its range and the
    // keyboard) and the view is shown unscaled. It blinks at the
    // application's cursor flash time; tests drive the blink through
    // setInsertionPointVisible.
    bool shouldDrawInsertionPoint() const;
    bool isZoomed() const;
    bool insertionPointVisible() const { return m_caretOn; }
    void setInsertionPointVisible(bool on);
    // The timer that blinks the caret, made when first asked for (most
    // views never hold the caret).
    QTimer *caretTimer();
    // The caret's rectangle in view coordinates (null when not in this view).
    QRectF insertionPointRect() const;

    // Redraw requests; in the scene they update the item.
    void setNeedsDisplay(bool flag);
    void setNeedsDisplayInRect(const QRectF &rect);
    bool needsDisplay() const { return mNeedsDisplay; }

    // Drag types: the first registration counts; later calls and
    // unregistering change nothing while the view lives.
    void registerForDraggedTypes(const QStringList &types);
    void unregisterDraggedTypes() {}
    QStringList registeredDraggedTypes() const { return m_extras ? m_extras->dragTypes : QStringList(); }
    // Cursor rectangles come from the selection controller.
    void resetCursorRects() {}

    // The keyboard.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return hasFocus(); }
    // Tells the font panel of the selection's font, only without a flow
    // controller (the signals' fontPanelUpdate).
    void updateFontPanel();
    // The ruler above the pages whose client this view is (null when the
    // scene has none): set with MQRulerView::attachToScene.
    MQRulerView *rulerView() const;
    bool isRulerVisible() const;
    void toggleRuler();

    // The view's serial number: unique in the process and never reused, so
    // that selections and undo records can name a view that may be gone.
    quint64 flowSerialNumber() const { return m_serialNumber; }

    // MQFlowElement.
    void setFlowController(MQFlowController *controller) override { flowController_m = controller; }
    MQFlowController *flowController() const override { return flowController_m.data(); }
    void flowSetSelected(bool selected) override { flowSelected_m = selected; }
    bool flowIsSelected() const override { return flowSelected_m; }
    void flowSetActive(bool active) override { flowActive_m = active; }
    bool flowIsActive() const override { return flowActive_m; }
    void flowSetDirty(bool dirty) override { flowDirty_m = dirty; }
    bool flowIsDirty() const override { return flowDirty_m; }

    // MQChildView. drawRect draws the part of the view inside `rect` (view
    // coordinates) with the view's origin at `origin` of the painter.
    void setParentView(MQParentView *parent) override { mParentView = parent; }
    MQParentView *parentView() const override { return mParentView; }
    void drawRect(QPainter *painter, const QRectF &rect, const QPointF &origin) override;

    // Messages forwarded to the flow controller; without one, the view's own
    // behaviour as a plain text view.
    void deleteBackward();
    void deleteForward();
    void moveBackward();
    void moveForward();
    void moveUp();
    void moveDown();
    void selectAll();
    void insertText(const QString &text);
    void copy();
    void cut();
    void paste();
    void changeFont(const QVariant &argument);
    void copyFont(const QVariant &argument);
    void performTextAction(MQTextAction action, const QVariant &argument = QVariant());
    // Whether a text action relays the text out (kerning, ligatures,
    // baselines, fonts do; colour, alignment... do not).
    static bool textActionRelaysOut(MQTextAction action);
    // What a text action does to this view's own selection: the platform
    // behaviour, used without a controller and by the controller on each
    // view it applies the action to.
    void applyTextAction(MQTextAction action, const QVariant &argument);
    // Shift and an arrow: the selection grows or shrinks within this text.
    void moveBackwardAndModifySelection();
    void moveForwardAndModifySelection();
    void moveUpAndModifySelection();
    void moveDownAndModifySelection();

    // QGraphicsItem.
    QRectF boundingRect() const override { return bounds(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A drop is a paste at the drop point: through the flow controller when
    // there is one; a view without one takes dropped plain text there.
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    // A view moved under another item by the scene's own call forgets the
    // parent view it left, which drops it from its lists and may go first.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void redrawViewsOfLayoutManager();
    void replaceSelection(const QString &text);
    void moveCaret(int direction, bool extend);
    void moveVertically(int direction, bool extend);
    kit::Range selectionFor(qsizetype anchor, qsizetype head) const;
    qsizetype characterIndexAt(QPointF point) const;
    MQFlowTextView *viewHoldingCharacter(qsizetype index) const;

    // What few views use, made the first time one of them is asked for:
    // of the many views a layout makes, only the few a user works in take
    // the caret, are connected to or watched, and the layout sets no view
    // a background colour or drag types.
    struct Extras
    {
        // Goes first in the destructor.
        std::unique_ptr<MQFlowTextViewSignals> signalObject;
        std::unique_ptr<QTimer> caretTimer;
        QStringList dragTypes;
        bool dragTypesRegistered = false;
        QColor backgroundColor = Qt::white;
    };
    Extras &extras();
    std::unique_ptr<Extras> m_extras;
    // Flow flags and state, as the selection controller sees them.
    quint64 m_serialNumber = 0;
    // Guarded: a controller may go before the views it was given.
    QPointer<MQFlowController> flowController_m;
    bool flowActive_m = true;
    bool flowSelected_m = false;
    bool flowDirty_m = false;
    bool showTextColors_m = true;
    // Beside the flow's flags: the walks over a text's views (is the text
    // active, the flow's list) read them together.
    const bool m_isTextElement = false;
    MQParentView *mParentView = nullptr;
    bool mNeedsDisplay = false;
    bool mDrawsFrame = false;
    bool mLazyRulerVisibility = false;
    bool mActiveLinks = false;

    kit::TextContainer *m_container = nullptr;
    QPointF m_origin;
    QSizeF m_size;
    bool m_drawsBackground = false;
    // The shared selection lives in the first view: its anchor and head.
    qsizetype m_anchor = 0;
    qsizetype m_head = 0;
    // The x a run of up and down moves keeps to.
    qreal m_goalX = -1.0;
    bool m_caretOn = true;
    bool m_mouseSelecting = false;
};
