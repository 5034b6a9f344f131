// The flow text view: forwarding to the selection controller, plain text-view
// behaviour without one, drawing (backgrounds, highlights, selection strips,
// caret, zoom) and hiding colours for printing; and the ruler.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/elements/MQParentView.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"
#include "page/table/MQTableAttributes.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

using kit::Range;

namespace {

// Records every message a view hands on.
class RecordingController : public MQFlowController
{
public:
    // Message log in arrival order. The tests compare the whole list, so an extra or repeated call
    // fails just as a missing one does.
    QStringList calls;
    // What responder() answers. It follows flowResponderChangedTo, but a test may also set it
    // directly to make a view count as focused without any focus event.
    MQFlowTextView *current = nullptr;

    MQFlowTextView *responder() const override { return current; }
    void flowResponderChangedTo(MQFlowTextView *view) override
    {
        current = view;
        calls << (view ? QStringLiteral("flowResponderChangedTo:view") : QStringLiteral("flowResponderChangedTo:nil"));
    }
    void flowScrollHome() override { calls << QStringLiteral("flowScrollHome"); }
    void flowScrollEnd() override { calls << QStringLiteral("flowScrollEnd"); }
    // The three mouse methods log only their names and drop the view and the event, so a test can
    // check the order of a gesture but not its position.
    void mouseDown(MQFlowTextView *, QGraphicsSceneMouseEvent *) override { calls << QStringLiteral("mouseDown"); }
    void mouseDragged(MQFlowTextView *, QGraphicsSceneMouseEvent *) override { calls << QStringLiteral("mouseDragged"); }
    void mouseUp(MQFlowTextView *, QGraphicsSceneMouseEvent *) override { calls << QStringLiteral("mouseUp"); }
    void deleteBackward(MQFlowTextView *v) override { record("deleteBackward", v); }
    void deleteForward(MQFlowTextView *v) override { record("deleteForward", v); }
    void moveBackward(MQFlowTextView *v) override { record("moveBackward", v); }
    void moveForward(MQFlowTextView *v) override { record("moveForward", v); }
    void moveUp(MQFlowTextView *v) override { record("moveUp", v); }
    void moveDown(MQFlowTextView *v) override { record("moveDown", v); }
    void selectAll(MQFlowTextView *v) override { record("selectAll", v); }
    void flowInsertText(const QString &text) override { calls << QStringLiteral("flowInsertText:") + text; }
    void flowCopy(MQFlowTextView *v) override { record("flowCopy", v); }
    void flowCut(MQFlowTextView *v) override { record("flowCut", v); }
    void flowPaste(MQFlowTextView *v) override { record("flowPaste", v); }
    // Logs the type the variant carries, not its value: a QFont gives "flowChangeFont:QFont", so
    // the check holds for whichever font was passed.
    void flowChangeFont(const QVariant &a) override { calls << QStringLiteral("flowChangeFont:") + a.typeName(); }
    void flowCopyFont(const QVariant &) override { calls << QStringLiteral("flowCopyFont"); }
    // The flags print as 1 or 0, so an action numbered 3 with selectedOnly true and relayout false
    // gives "perform:3:1:0". The value argument is not logged.
    void flowElementsPerformSelector(MQTextAction action, const QVariant &, bool selectedOnly, bool relayout) override
    {
        calls << QStringLiteral("perform:%1:%2:%3").arg(int(action)).arg(selectedOnly).arg(relayout);
    }
    // The view that record() expects as the sender. Set it before sending a message, or a real
    // view is logged as "(other)".
    MQFlowTextView *sender = nullptr;

private:
    // Compares the view by address with sender, so a message handed on for the wrong view shows up
    // in the log text and fails the comparison there.
    void record(const char *name, MQFlowTextView *view)
    {
        calls << QString::fromLatin1(name) + (view == sender ? QStringLiteral("(view)") : QStringLiteral("(other)"));
    }
};

// A fixed font at a fixed size. Tests that look at single pixels or line positions rely on the
// glyphs measuring the same on each run.
QVariantMap sans()
{
    return {{kit::FontAttributeName, pftest::liberationSans(12)}};
}

// A text through `count` views of the given size, one container each.
struct Flow
{
    // Declaration order matters: members are destroyed from the last to the first, so the views go
    // before the containers, and those before the layout manager and the storage.
    kit::TextStorage storage;
    kit::LayoutManager layout;
    // Held by pointer because the layout manager and the views are given raw addresses, which must
    // stay valid while the vector grows.
    std::vector<std::unique_ptr<kit::TextContainer>> containers;
    std::vector<std::unique_ptr<MQFlowTextView>> views;

    // Views are stacked downwards, each starting at i * (height + gap): with height 60 and gap 10
    // they begin at y = 0, 70 and 140. One layout manager serves all containers, so text that does
    // not fit in one runs on into the next.
    Flow(const kit::AttributedString &text, int count, QSizeF size, qreal gap = 10.0) : storage(text)
    {
        storage.addLayoutManager(&layout);
        for (int i = 0; i < count; ++i) {
            containers.push_back(std::make_unique<kit::TextContainer>(size));
            // The container joins the layout manager before a view is built on it, and in index
            // order, which is the order in which the text fills them.
            layout.addTextContainer(containers.back().get());
            views.push_back(std::make_unique<MQFlowTextView>(QRectF(QPointF(0, i * (size.height() + gap)), size),
                                                             containers.back().get()));
        }
    }
    ~Flow()
    {
        // The views go first, while the containers, layout and storage they work on still exist. A
        // test that has cleared them already loses nothing, as clearing an empty vector does
        // nothing.
        views.clear();
    }
    // There is no range check: i must be below the count given to the constructor, and the views
    // must not have been cleared.
    MQFlowTextView *view(int i) { return views[size_t(i)].get(); }
};

// Calls drawRect directly, so no scene or window is needed. The image grows by the origin to hold
// the shifted view: a 60 by 20 view at (30, 40) gives a 90 by 60 image.
QImage render(MQFlowTextView *view, QPointF origin = QPointF())
{
    QImage image(view->bounds().size().toSize() + QSize(int(origin.x()), int(origin.y())), QImage::Format_ARGB32);
    // A new QImage has undefined contents. The white fill is also what the tests expect wherever
    // the view draws nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawRect(&painter, view->bounds(), origin);
    return image;
}

// Blank means one single colour, whichever it is: an image filled with grey counts as blank too.
// The image must have at least one pixel, since the first is the one all others are compared with.
bool isBlank(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

// Sends each message to the view and expects exactly one matching controller call, with the stored
// text left alone.
TEST(MQFlowTextView, ForwardsMessagesToItsController)
{
    Flow flow(kit::AttributedString(QStringLiteral("some text"), sans()), 1, QSizeF(200, 100));
    MQFlowTextView *view = flow.view(0);
    RecordingController controller;
    controller.sender = view;
    view->setFlowController(&controller);
    struct Row
    {
        std::function<void()> message;
        QString call;
    };
    // Captures by value: the closure is kept in the table and runs long after the loop variable it
    // was made from has gone.
    auto perform = [view](MQTextAction action) { return [view, action] { view->performTextAction(action); }; };
    // The 1 in the middle is selectedOnly, expected for all actions listed below. Only relayout
    // differs between the two groups.
    auto expected = [](MQTextAction action, bool relayout) {
        return QStringLiteral("perform:%1:1:%2").arg(int(action)).arg(relayout);
    };
    std::vector<Row> rows = {
        {[view] { view->deleteBackward(); }, QStringLiteral("deleteBackward(view)")},
        {[view] { view->deleteForward(); }, QStringLiteral("deleteForward(view)")},
        {[view] { view->moveBackward(); }, QStringLiteral("moveBackward(view)")},
        {[view] { view->moveForward(); }, QStringLiteral("moveForward(view)")},
        {[view] { view->moveUp(); }, QStringLiteral("moveUp(view)")},
        {[view] { view->moveDown(); }, QStringLiteral("moveDown(view)")},
        {[view] { view->selectAll(); }, QStringLiteral("selectAll(view)")},
        {[view] { view->insertText(QStringLiteral("xy")); }, QStringLiteral("flowInsertText:xy")},
        {[view] { view->copy(); }, QStringLiteral("flowCopy(view)")},
        {[view] { view->cut(); }, QStringLiteral("flowCut(view)")},
        {[view] { view->paste(); }, QStringLiteral("flowPaste(view)")},
        {[view] { view->changeFont(QFont()); }, QStringLiteral("flowChangeFont:QFont")},
        {[view] { view->copyFont(QVariant()); }, QStringLiteral("flowCopyFont")},
    };
    // This group must ask for a new layout (relayout true). Moving an action between this list and
    // the next changes what the view has to tell its controller.
    for (MQTextAction action : {MQTextAction::ChangeAttributes, MQTextAction::TightenKerning,
                                MQTextAction::LoosenKerning, MQTextAction::UseStandardKerning,
                                MQTextAction::TurnOffKerning, MQTextAction::UseAllLigatures,
                                MQTextAction::UseStandardLigatures, MQTextAction::TurnOffLigatures,
                                MQTextAction::LowerBaseline, MQTextAction::RaiseBaseline, MQTextAction::Subscript,
                                MQTextAction::Superscript, MQTextAction::Unscript, MQTextAction::Outline,
                                MQTextAction::PasteFont})
        rows.push_back({perform(action), expected(action, true)});
    // This group must be passed on with relayout false, the alignment actions included.
    for (MQTextAction action : {MQTextAction::SetSelectedTextAttributes, MQTextAction::SetMarkedTextAttributes,
                                MQTextAction::ChangeColor, MQTextAction::AlignLeft, MQTextAction::AlignRight,
                                MQTextAction::AlignCenter, MQTextAction::AlignJustified, MQTextAction::Underline})
        rows.push_back({perform(action), expected(action, false)});
    // The log is emptied before each row, so the one-element comparison covers that row's message
    // alone.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.call.toStdString());
        controller.calls.clear();
        row.message();
        EXPECT_EQ(controller.calls, QStringList{row.call});
    }
    // The text itself never changed: the controller does the work.
    EXPECT_EQ(flow.storage.string(), QStringLiteral("some text"));
}

TEST(MQFlowTextView, KeysAndMouseGoToTheController)
{
    Flow flow(kit::AttributedString(QStringLiteral("some text"), sans()), 1, QSizeF(200, 100));
    MQFlowTextView *view = flow.view(0);
    QGraphicsScene scene;
    // The scene owns the items added to it, yet Flow owns this view as well. It has to be taken
    // out again at the end of the test, or both would delete it.
    scene.addItem(view);
    RecordingController controller;
    controller.sender = view;
    view->setFlowController(&controller);
    struct Row
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QStringList calls;
    };
    // The view turns key events into controller calls. Return arrives as a carriage return but
    // must be inserted as a newline, and the letters with Control must not be inserted as text.
    const std::vector<Row> rows = {
        {Qt::Key_Home, Qt::NoModifier, QString(), {QStringLiteral("flowScrollHome")}},
        {Qt::Key_End, Qt::NoModifier, QString(), {QStringLiteral("flowScrollEnd")}},
        {Qt::Key_Left, Qt::NoModifier, QString(), {QStringLiteral("moveBackward(view)")}},
        {Qt::Key_Right, Qt::NoModifier, QString(), {QStringLiteral("moveForward(view)")}},
        {Qt::Key_Up, Qt::NoModifier, QString(), {QStringLiteral("moveUp(view)")}},
        {Qt::Key_Down, Qt::NoModifier, QString(), {QStringLiteral("moveDown(view)")}},
        {Qt::Key_Backspace, Qt::NoModifier, QString(), {QStringLiteral("deleteBackward(view)")}},
        {Qt::Key_Delete, Qt::NoModifier, QString(), {QStringLiteral("deleteForward(view)")}},
        {Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"), {QStringLiteral("flowCopy(view)")}},
        {Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"), {QStringLiteral("flowCut(view)")}},
        {Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"), {QStringLiteral("flowPaste(view)")}},
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"), {QStringLiteral("selectAll(view)")}},
        {Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"), {QStringLiteral("flowInsertText:q")}},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), {QStringLiteral("flowInsertText:\n")}},
        // Shift and an arrow extend the selection within the content: nothing is handed on.
        {Qt::Key_Right, Qt::ShiftModifier, QString(), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        controller.calls.clear();
        // The event is delivered through the scene straight to the view, so neither a window nor
        // keyboard focus is needed here.
        QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, row.text);
        scene.sendEvent(view, &event);
        EXPECT_EQ(controller.calls, row.calls);
    }
    // An input method's commit is typed text.
    controller.calls.clear();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    scene.sendEvent(view, &commit);
    EXPECT_EQ(controller.calls, QStringList{QStringLiteral("flowInsertText:é")});
    // Mouse gestures.
    controller.calls.clear();
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseMove,
                              QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        // buttons() tells which buttons are still down after the event, so it is empty on release,
        // while button() names the one that caused it.
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        scene.sendEvent(view, &event);
    }
    EXPECT_EQ(controller.calls,
              (QStringList{QStringLiteral("mouseDown"), QStringLiteral("mouseDragged"), QStringLiteral("mouseUp")}));
    scene.removeItem(view);
}

// One running edit in which each step starts from the text and selection the last one left, so
// steps cannot be reordered or dropped without new expected values.
TEST(MQFlowTextView, WithoutControllerItIsAPlainTextView)
{
    Flow flow(kit::AttributedString(QStringLiteral("abc def"), sans()), 1, QSizeF(200, 100));
    MQFlowTextView *view = flow.view(0);
    QGraphicsScene scene;
    scene.addItem(view);
    view->setSelectedRange(Range(3, 0));
    view->insertText(QStringLiteral("X"));
    EXPECT_EQ(flow.storage.string(), QStringLiteral("abcX def"));
    EXPECT_EQ(view->selectedRange(), Range(4, 0));
    // From the caret at 4, the first delete removes the X and the second the c, which leaves "ab
    // def" with the caret at 2.
    view->deleteBackward();
    view->deleteBackward();
    EXPECT_EQ(flow.storage.string(), QStringLiteral("ab def"));
    // The caret steps from 2 to 3, over the space. The two extending moves then keep 3 as the
    // start and reach 5, which selects "de".
    view->moveForward();
    view->moveForwardAndModifySelection();
    view->moveForwardAndModifySelection();
    EXPECT_EQ(view->selectedRange(), Range(3, 2));
    view->performTextAction(MQTextAction::ChangeColor, QColor(Qt::red));
    EXPECT_EQ(flow.storage.attribute(kit::ForegroundColorAttributeName, 3).value<QColor>(), QColor(Qt::red));
    // Alignment belongs to the paragraph, not to the selected characters: it is read at index 0,
    // outside the selection that starts at 3.
    view->performTextAction(MQTextAction::AlignCenter);
    EXPECT_EQ(flow.storage.attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>().alignment(),
              kit::TextAlignment::Center);
    view->performTextAction(MQTextAction::Underline);
    EXPECT_EQ(flow.storage.attribute(kit::UnderlineStyleAttributeName, 4).toInt(), int(kit::UnderlineStyleSingle));
    // The actions above must have left the selection alone, as the clipboard is expected to hold
    // just "de".
    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("de"));
    view->selectAll();
    EXPECT_EQ(view->selectedRange(), Range(0, 6));
    // Home and End without a controller go to the ends of the text.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    scene.sendEvent(view, &home);
    // Home must also collapse the selection: had the whole text stayed selected, typing z would
    // have replaced it instead of giving "zab def".
    EXPECT_EQ(view->selectedRange(), Range(0, 0));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    scene.sendEvent(view, &typed);
    EXPECT_EQ(flow.storage.string(), QStringLiteral("zab def"));
    scene.removeItem(view);
}

// The anchors cover "here" (4 to 7) and "there" (13 to 17). The switch is made on the second view
// but must change the shared storage, so both anchors turn whichever view shows them.
TEST(MQFlowTextView, LinksTurnActiveAndBackOnTheWholeText)
{
    const QUrl url(QStringLiteral("http://example.org/next.html"));
    kit::MutableAttributedString text(QStringLiteral("see here and there"), sans());
    for (const Range anchor : {Range(4, 4), Range(13, 5)})
        text.addAttribute(MQAnchorAttributeName, QVariantMap{{MQAnchorHRefKey, url}}, anchor);
    Flow flow(text, 2, QSizeF(60, 20), 0.0);
    MQFlowTextView *view = flow.view(1);
    ASSERT_FALSE(view->linksActive());

    struct Row
    {
        bool active;
        bool link;   // the anchors are live links, not anchor records
    } rows[] = {{true, true}, {true, true}, {false, false}, {false, false}, {true, true}};
    // The rows run in order on the same view: on, on, off, off, on. The repeats show that setting
    // the present state again changes nothing, and the last row that the anchors survive a full
    // round trip.
    for (const Row &row : rows) {
        view->setLinksActive(row.active);
        EXPECT_EQ(view->linksActive(), row.active);
        // One index inside each anchor. At both, exactly one of the two attributes may be present:
        // the link while active, the anchor record otherwise.
        for (qsizetype at : {qsizetype(5), qsizetype(15)}) {
            EXPECT_EQ(flow.storage.attribute(kit::LinkAttributeName, at).isValid(), row.link) << at;
            EXPECT_EQ(flow.storage.attribute(MQAnchorAttributeName, at).isValid(), !row.link) << at;
            if (row.link) {
                EXPECT_EQ(flow.storage.attribute(kit::LinkAttributeName, at).toUrl(), url);
            }
        }
        // Text outside the anchors gets neither.
        EXPECT_FALSE(flow.storage.attribute(kit::LinkAttributeName, 1).isValid());
        EXPECT_FALSE(flow.storage.attribute(MQAnchorAttributeName, 1).isValid());
        EXPECT_EQ(flow.storage.string(), QStringLiteral("see here and there"));
    }
}

// The text is "small LARGE plain", 17 characters: the sans font on 0 to 5, the large one on 6 to
// 10, and no font attribute from 11 on.
TEST(MQFlowTextView, FontPanelHearsTheSelectionsFontOnlyWithoutAController)
{
    kit::MutableAttributedString text(QStringLiteral("small LARGE"), sans());
    const QFont large = pftest::dejaVuSans(18);
    text.addAttribute(kit::FontAttributeName, large, Range(6, 5));
    // Appended without attributes, so the last two rows have to fall back on the default font.
    text.append(kit::AttributedString(QStringLiteral(" plain")));
    Flow flow(text, 1, QSizeF(300, 40));
    MQFlowTextView *view = flow.view(0);
    QList<QFont> heard;
    QObject::connect(view->viewSignals(), &MQFlowTextViewSignals::fontPanelUpdate, [&heard](const QFont &font) { heard << font; });

    struct Row
    {
        const char *name;
        Range selection;
        QFont font;
    } rows[] = {
        {"caret in the first word", Range(2, 0), pftest::liberationSans(12)},
        {"selection starting in the second", Range(7, 3), large},
        {"caret after the end takes the last character", Range(17, 0), kit::defaultFont()},
        {"text without a font", Range(13, 2), kit::defaultFont()},
    };
    for (const Row &row : rows) {
        // Cleared before the selection is set, so the count of one covers both calls: setting the
        // selection must not send a font update of its own.
        heard.clear();
        view->setSelectedRange(row.selection);
        view->updateFontPanel();
        ASSERT_EQ(heard.size(), 1) << row.name;
        EXPECT_EQ(heard.first(), row.font) << row.name;
    }

    // With a controller the controller answers the font panel.
    RecordingController controller;
    view->setFlowController(&controller);
    heard.clear();
    view->updateFontPanel();
    EXPECT_TRUE(heard.isEmpty());
    // Detached again so that the silence checked below comes from the empty text and not from the
    // controller.
    view->setFlowController(nullptr);

    // An empty text tells nothing.
    flow.storage.setAttributedString(kit::AttributedString());
    view->updateFontPanel();
    EXPECT_TRUE(heard.isEmpty());
}

// Hiding colours must affect only the drawing, and showing them again must not bring back an older
// text without the edit made in between.
TEST(MQFlowTextView, HidingColoursLosesNoEdit)
{
    kit::MutableAttributedString text(QStringLiteral("red text"), sans());
    text.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), Range(0, 3));
    text.addAttribute(kit::BackgroundColorAttributeName, QColor(Qt::green), Range(4, 4));
    Flow flow(text, 1, QSizeF(200, 40));
    MQFlowTextView *view = flow.view(0);
    // Taken before hiding. It proves that the red and green counts find something when colours are
    // shown, without which the zero counts below would mean little.
    const QImage shown = render(view);
    view->setShowTextColors(false);
    view->setShowTextColors(false);   // twice: nothing more happens
    // Edits while colours are hidden stay in the text.
    view->setSelectedRange(Range(8, 0));
    // Typed at index 8, the end of "red text", while colours are hidden. It must still be there
    // once they are shown again.
    view->insertText(QStringLiteral("!"));
    const QImage hidden = render(view);
    view->setShowTextColors(true);
    EXPECT_EQ(flow.storage.string(), QStringLiteral("red text!"));
    EXPECT_EQ(flow.storage.attribute(kit::ForegroundColorAttributeName, 1).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(flow.storage.attribute(kit::BackgroundColorAttributeName, 5).value<QColor>(), QColor(Qt::green));
    // Hidden, no red glyph and no green background is drawn.
    auto count = [](const QImage &image, auto predicate) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += predicate(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // A range rather than an exact match, because antialiased glyph edges blend red with what lies
    // behind them. The background is a flat fill, so green can be compared exactly.
    auto reddish = [](const QColor &c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto green = [](const QColor &c) { return c == QColor(Qt::green); };
    EXPECT_GT(count(shown, reddish), 0);
    EXPECT_GT(count(shown, green), 0);
    EXPECT_EQ(count(hidden, reddish), 0);
    EXPECT_EQ(count(hidden, green), 0);
    // The text itself must still be drawn, or an empty image would pass both zero counts.
    EXPECT_FALSE(isBlank(hidden));
}

TEST(MQFlowTextView, DrawsHighlightsAndSelection)
{
    kit::MutableAttributedString text(QStringLiteral("one two three four five six seven eight nine ten"), sans());
    text.addAttribute(MQHighlightAttributeName, 1, Range(0, 3));
    Flow flow(text, 1, QSizeF(120, 80));
    MQFlowTextView *view = flow.view(0);
    flow.containers[0]->setLineFragmentPadding(5);
    // With a padding of 5 the first line's text starts near x = 5, so the pixel at (7, 3) lies in
    // the highlight over "one".
    const QImage plain = render(view);
    EXPECT_EQ(plain.pixelColor(7, 3), QColor(Qt::yellow));
    // Unfocused selection: grey 0.83; it starts at the view's first character
    // on an indented line and runs on: the strip before it from the padding,
    // the rest of the last line and everything below are filled.
    kit::MutableParagraphStyle indented;
    // The first line now starts 30 to the right of the padding. That leaves an empty strip from
    // about x = 5 to 35, which the pixels at x = 10 look into.
    indented.setFirstLineHeadIndent(30);
    flow.storage.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(indented)),
                              Range(0, flow.storage.length()));
    flow.containers[0]->setSize(QSizeF(120, 30));   // about two lines; the rest goes nowhere (one container)
    // Asked for after the indent and the smaller container are set, since both change how many
    // characters fit.
    const Range shown = view->visibleCharacterRange();
    view->setSelectedRange(Range(0, flow.storage.length()));
    // Pixels are compared through rgb(): QColor keeps 16 bits a channel and 0.83 falls between two
    // 8-bit steps (0.83 * 255 = 211.65), so a colour read back from the image would not equal this
    // one.
    const QColor grey = QColor::fromRgbF(0.83f, 0.83f, 0.83f);
    const QImage unfocused = render(view);
    EXPECT_EQ(view->selectionColor(), grey);
    // Whole text selected in this view: the whole bounds are filled.
    EXPECT_EQ(unfocused.pixel(1, 1), grey.rgb());
    // The container is only 30 high but the view is still 80, so this corner lies far below the
    // text and is grey only if the whole bounds are filled.
    EXPECT_EQ(unfocused.pixel(118, 78), grey.rgb());
    // A selection from the first character into the next view.
    view->setSelectedRange(Range(0, shown.length - 1));
    // The selection stops one character short of what the view shows, so the whole-bounds fill
    // does not apply: the strip at x = 10 is filled, while the padding at x = 2 stays white.
    const QImage part = render(view);
    EXPECT_EQ(part.pixel(10, 5), grey.rgb());      // the indentation strip, from the padding
    EXPECT_EQ(part.pixelColor(2, 5), QColor(Qt::white));   // the padding itself is not
    // With a controller that has a responder the selection is focused.
    RecordingController controller;
    // Set directly, without a focus event: the view must take its selection colour from what the
    // controller's responder() answers.
    controller.current = view;
    view->setFlowController(&controller);
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(view->selectionColor(), highlight);
    EXPECT_EQ(render(view).pixel(10, 5), highlight.rgb());
    // The controller stays attached but has no responder now, and that alone must turn the colour
    // back to grey.
    controller.current = nullptr;
    EXPECT_EQ(view->selectionColor(), grey);
    // Selections not drawn (thumbnails): nothing of it shows.
    MQFlowTextView::setShouldDrawSelection(false);
    EXPECT_EQ(render(view).pixelColor(10, 5), QColor(Qt::white));
    // The switch is static and so shared by all views. It has to be turned on again, or later
    // tests in the same process would draw no selection.
    MQFlowTextView::setShouldDrawSelection(true);
    // The controller is declared after the flow and so is destroyed first. Detaching it keeps the
    // view from holding a pointer to it.
    view->setFlowController(nullptr);
}

// An empty text has no characters to select, so the selected state comes from flowSetSelected
// instead. It fills the bounds with the unfocused grey and rules out a caret.
TEST(MQFlowTextView, EmptyTextFlowSelectedFillsItsBounds)
{
    Flow flow(kit::AttributedString(QString(), sans()), 1, QSizeF(50, 20));
    MQFlowTextView *view = flow.view(0);
    EXPECT_EQ(render(view).pixelColor(25, 10), QColor(Qt::white));
    view->flowSetSelected(true);
    EXPECT_EQ(render(view).pixel(25, 10), QColor::fromRgbF(0.83f, 0.83f, 0.83f).rgb());
    EXPECT_FALSE(view->shouldDrawInsertionPoint());
}

TEST(MQFlowTextView, DrawsAtAnOriginAsALightweightChild)
{
    Flow flow(kit::AttributedString(QStringLiteral("Hello"), sans()), 1, QSizeF(60, 20));
    MQFlowTextView *view = flow.view(0);
    view->setFrameVisible(true);
    // The image is 90 by 60. The area left of x = 30 and above y = 40 must stay white, and the
    // frame's left edge is looked for at (30, 45).
    const QImage image = render(view, QPointF(30, 40));
    // Nothing drawn above-left of the origin; the frame drawn at the origin.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(30, 45), QColor(Qt::white));
    // Drag types register once.
    view->registerForDraggedTypes({QStringLiteral("a")});
    // The second list is ignored because types are already registered, and unregistering does not
    // empty the list, so "a" is what remains.
    view->registerForDraggedTypes({QStringLiteral("b")});
    view->unregisterDraggedTypes();
    EXPECT_EQ(view->registeredDraggedTypes(), QStringList{QStringLiteral("a")});
}

// A view draws its background in its own colour (white unless set), and
// the parts it makes on demand (signals, the caret's timer, the guard of the
// pointers held to it) behave the same whichever is made first.
TEST(MQFlowTextView, BackgroundAndTheOnDemandPartsWhicheverComesFirst)
{
    struct Row
    {
        const char *name;
        std::function<void(MQFlowTextView *)> first;
    };
    // Each row makes a different part first. The same checks then run for all rows, so none of
    // them may depend on which part existed before.
    const QList<Row> rows = {
        {"nothing asked first", [](MQFlowTextView *) {}},
        {"the caret's timer", [](MQFlowTextView *v) { v->caretTimer(); }},
        {"the signals", [](MQFlowTextView *v) { v->viewSignals(); }},
        {"drag types", [](MQFlowTextView *v) { v->registerForDraggedTypes({QStringLiteral("a")}); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new flow for each row, as parts made in one row would otherwise already exist in the
        // next.
        Flow flow(kit::AttributedString(QString(), sans()), 1, QSizeF(50, 20));
        MQFlowTextView *view = flow.view(0);
        row.first(view);
        view->setDrawsBackground(true);
        EXPECT_EQ(view->backgroundColor(), QColor(Qt::white));
        EXPECT_EQ(render(view).pixelColor(25, 10), QColor(Qt::white));
        view->setBackgroundColor(QColor(0, 0, 255));
        EXPECT_EQ(render(view).pixelColor(25, 10), QColor(0, 0, 255));
        int heard = 0;
        QObject::connect(view->viewSignals(), &MQFlowTextViewSignals::selectionChanged, [&heard] { ++heard; });
        view->setSelectedRange(kit::Range(0, 0));
        // One signal is expected even though the text is empty and the range is (0, 0).
        EXPECT_EQ(heard, 1);
        // Two calls must give the same timer: it is made once and then kept.
        EXPECT_EQ(view->caretTimer(), view->caretTimer());
        MQFlowTextViewPointer<MQFlowTextView> watched(view);
        EXPECT_EQ(watched.data(), view);
        // Deletes the view, which must clear the guarded pointer. From here on the plain view
        // pointer dangles, so nothing may use it.
        flow.views.clear();
        EXPECT_TRUE(watched.isNull());
    }
}

TEST(MQFlowTextView, MovedByTheSceneItForgetsTheParentViewItLeft)
{
    Flow flow(kit::AttributedString(QStringLiteral("Hello"), sans()), 1, QSizeF(60, 20));
    MQFlowTextView *view = flow.view(0);
    QGraphicsRectItem other(QRectF(0, 0, 100, 100));
    // On the heap because the test deletes it halfway. The view must have moved to the other item
    // by then, since a graphics item deletes its children with itself.
    auto *parent = new MQParentView(QRectF(0, 0, 100, 100));
    parent->addChildView(view);
    ASSERT_EQ(view->parentView(), parent);
    // Moved by the scene's own call; the view it left then goes first.
    view->setParentItem(&other);
    delete parent;
    // The view must have dropped its record of the parent view when the scene's call moved it, or
    // this would be a pointer to the deleted parent.
    EXPECT_EQ(view->parentView(), nullptr);
    EXPECT_EQ(MQParentView::superview(view), &other);
    // Also needed for ownership: the rectangle item is destroyed before the flow, and would delete
    // the view if it were still its child.
    view->setParentItem(nullptr);
    EXPECT_EQ(MQParentView::superview(view), nullptr);
    // With no superview left there is nothing to leave.
    MQParentView::removeFromSuperview(view);
    EXPECT_EQ(view->parentItem(), nullptr);
}

TEST(MQFlowTextView, ThreeViewsOnScreen)
{
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    Flow flow(kit::AttributedString(words, sans()), 3, QSizeF(150, 60), 10.0);
    // The window below has the same 170 by 220 size, no frame and no scroll bars, so the scene
    // shows at its own scale and in full.
    QGraphicsScene scene(0, 0, 170, 220);
    scene.setBackgroundBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
        // The views start at y = 5, 75 and 145 and are 60 high, so the last ends at 205, inside
        // the scene.
        flow.view(i)->setPos(10, 5 + i * 70);
        scene.addItem(flow.view(i));
    }
    QGraphicsView window(&scene);
    window.setFrameShape(QFrame::NoFrame);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.resize(170, 220);
    window.show();
    // Stops the test if the window does not appear, as the clicks, keys and grabs below need it on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Each view holds its own part of the text.
    const Range first = flow.view(0)->visibleCharacterRange();
    const Range second = flow.view(1)->visibleCharacterRange();
    EXPECT_EQ(first.location, 0);
    // The second view must begin exactly where the first ends, with no character lost or shown
    // twice.
    EXPECT_EQ(second.location, first.end());
    EXPECT_GT(second.length, 0);

    // A click in the second view gives it the keyboard and a caret.
    const QPoint inSecond = window.mapFromScene(flow.view(1)->mapToScene(QPointF(2, 8)));
    QTest::mouseClick(window.viewport(), Qt::LeftButton, Qt::NoModifier, inSecond);
    EXPECT_TRUE(flow.view(1)->hasFocus());
    EXPECT_EQ(flow.view(1)->selectedRange(), Range(second.location, 0));
    EXPECT_TRUE(flow.view(1)->shouldDrawInsertionPoint());
    // Shift+Down selects on into the third view: all views share the selection.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(window.viewport(), Qt::Key_Down, Qt::ShiftModifier);
    // Read from the first view although the keys went to the second, which shows that the
    // selection is shared.
    const Range selected = flow.view(0)->selectedRange();
    EXPECT_EQ(selected.location, second.location);
    EXPECT_GT(selected.end(), flow.view(2)->visibleCharacterRange().location);

    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(isBlank(shot));
    const QColor highlight = flow.view(1)->selectionColor();
    // Any colour but the unfocused grey shows that the click really gave focus. Without this the
    // comparison below could pass with the wrong colour.
    EXPECT_NE(highlight, QColor::fromRgbF(0.83f, 0.83f, 0.83f));
    // The second view's selection runs on into the third: the band below its
    // last line is filled up to its bottom, in the focused colour.
    const QPoint bottomOfSecond = window.mapFromScene(flow.view(1)->mapToScene(QPointF(140, 58)));
    // The point (140, 58) in a 150 by 60 view is near the bottom right corner. In the scene it is
    // (150, 133), as the second view starts at (10, 75).
    EXPECT_EQ(shot.pixel(bottomOfSecond), highlight.rgb());
    // Nothing of the first view is selected.
    const QPoint inFirst = window.mapFromScene(flow.view(0)->mapToScene(QPointF(140, 58)));
    EXPECT_EQ(shot.pixelColor(inFirst), QColor(Qt::white));

    // The focus goes elsewhere: the selection turns grey.
    flow.view(1)->clearFocus();
    const QImage unfocused = window.grab().toImage();
    EXPECT_EQ(unfocused.pixel(bottomOfSecond), QColor::fromRgbF(0.83f, 0.83f, 0.83f).rgb());

    // Zoomed, no caret is drawn.
    flow.view(1)->setFocus();
    // An empty selection is needed for a caret, so this also ends the long selection made with
    // Shift and Down.
    flow.view(1)->setSelectedRange(Range(second.location + 1, 0));
    EXPECT_TRUE(flow.view(1)->shouldDrawInsertionPoint());
    window.scale(2.0, 2.0);
    EXPECT_TRUE(flow.view(1)->isZoomed());
    EXPECT_FALSE(flow.view(1)->shouldDrawInsertionPoint());
    // The caret must come back at once, so the zoom has to be judged from the window's present
    // transform and not remembered.
    window.resetTransform();
    EXPECT_TRUE(flow.view(1)->shouldDrawInsertionPoint());
    // The caret blinks on the application's flash time, driven here by hand.
    EXPECT_GT(flow.view(1)->caretTimer()->interval(), 0);
    flow.view(1)->setInsertionPointVisible(false);
    EXPECT_FALSE(flow.view(1)->insertionPointVisible());
    // The scene is destroyed before the flow and would delete these items, which the flow's unique
    // pointers own.
    for (int i = 0; i < 3; ++i)
        scene.removeItem(flow.view(i));
}

// Drives the ruler with mouse events and reads the result from the storage. Text positions 0 to 10
// are the first paragraph with its newline, and "next" starts at 11.
TEST(MQRulerView, ShowsAndDragsIndentsAndTabs)
{
    kit::MutableParagraphStyle style;
    style.setHeadIndent(20);
    style.setFirstLineHeadIndent(10);
    style.setTabStops({kit::TextTab{kit::TextTab::Left, 100.0f}});
    QVariantMap attributes = sans();
    attributes.insert(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(style)));
    Flow flow(kit::AttributedString(QStringLiteral("ruled text\nnext"), attributes), 1, QSizeF(300, 100));
    MQFlowTextView *view = flow.view(0);
    QGraphicsScene scene;
    scene.addItem(view);
    MQRulerView ruler;
    ruler.resize(400, 24);
    // The view finds its ruler through the scene, so the view has to be in the scene for the check
    // that follows.
    ruler.attachToScene(&scene);
    EXPECT_EQ(view->rulerView(), &ruler);
    // With this mapping a ruler x equals the text position: pressing at 20 takes hold of the head
    // indent of 20, and a click at 150 makes a tab at 150.
    ruler.setMapping(0, 1);
    // The caret at 2 picks the paragraph the ruler shows and changes. It is set before the view
    // becomes the client, so the ruler reads the right style at once.
    view->setSelectedRange(Range(2, 0));
    ruler.setClient(view);
    EXPECT_FLOAT_EQ(ruler.paragraphStyle().headIndent(), 20.0f);
    // Drag the head indent from 20 to 50.
    QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(&ruler, QPoint(50, 20));
    QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    // Index 0 lies before the caret, so it also shows that the change reached back to the
    // paragraph's start. The first line's indent must keep its own value of 10.
    const auto after = flow.storage.attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>();
    EXPECT_FLOAT_EQ(after.headIndent(), 50.0f);
    EXPECT_FLOAT_EQ(after.firstLineHeadIndent(), 10.0f);
    // The whole paragraph changed, not the next one.
    const auto next = flow.storage.attribute(kit::ParagraphStyleAttributeName, 12).value<kit::ParagraphStyle>();
    EXPECT_FLOAT_EQ(next.headIndent(), 20.0f);
    // Drag the tab stop off the ruler: it goes.
    QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(100, 12));
    // The ruler is only 24 high, so y = 200 is well off it. The x stays at 100, so only leaving
    // the ruler can remove the tab.
    QTest::mouseMove(&ruler, QPoint(100, 200));
    QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
    EXPECT_TRUE(flow.storage.attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>().tabStops()
                    .isEmpty());
    // A click on an empty part adds a left tab there.
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(150, 12));
    const auto tabs = flow.storage.attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>().tabStops();
    // Stops here if the count is wrong, because the next line reads the first tab.
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_FLOAT_EQ(tabs[0].location, 150.0f);
    // The view toggles the ruler when it takes the keyboard and its lazy state differs.
    ruler.hide();
    // The lazy setter only notes the wanted state. The ruler, hidden just before so that the two
    // differ, must appear when the view becomes first responder.
    view->setRulerVisibleLazy(true);
    view->becomeFirstResponder();
    EXPECT_FALSE(ruler.isHidden());
    scene.removeItem(view);
}
