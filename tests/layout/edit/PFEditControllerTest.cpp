/*
 * Checks how the edit panel is sized, opened, closed and painted over a text in a real host
 * window. The frame calculation is tested as a static function; the tests that open or measure the
 * panel set the text's frame first, because the panel is laid out from it. beginEditModal grows
 * the panel to its edit frame, and approveEdit, cancelEdit or windowWillClose ends the edit and
 * may message the delegate, whose lists are then counted. With the animation at 0 these steps
 * finish within the call; one test turns it on and drives its clock by hand.
 */
#include "layout/edit/PFEditController.h"

#include "layout/text/TextTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/ParagraphStyle.h"

#include <QApplication>
#include <QFrame>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the sending editors in order of arrival, so a test can check both who reported and how
// often.
class RecordingDelegate : public PFEditControllerDelegate
{
public:
    void acceptEditChangesToFirstResponderFrom(PFEditController *editor) override
    {
        accepted.append(editor);
        // Sampled inside the call because this moment cannot be read back later: it tells whether
        // the delegate hears before the panel hides.
        panelVisibleAtAccept = editor->editPanel()->isVisible();
    }
    void cancelledEditChangesToFirstResponderFrom(PFEditController *editor) override { cancelled.append(editor); }
    QList<PFEditController *> accepted;
    QList<PFEditController *> cancelled;
    bool panelVisibleAtAccept = false;
};

// A host window and its editor, the animation off unless a test wants it.
struct Host
{
    // The window is shown and made active first, since a child panel counts as visible, and its
    // text view as focused, only inside a shown, active window.
    explicit Host(QSize size = QSize(800, 600))
    {
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        // Without a duration the panel reaches its frame, or hides, before the call returns, so
        // tests can check it without running an event loop.
        editor.setAnimationDuration(0);
        editor.setDelegate(&delegate);
    }
    // Declared before the editor, whose initializer takes its address. Members are destroyed in
    // reverse order, so the editor also goes before its window.
    QWidget window;
    PFEditController editor{&window};
    RecordingDelegate delegate;
};

// The size is settled before the position. Each side is capped at the host's side less 100, then
// raised to the minimum. The alignment decides whether the left edge, the centre or the right edge
// stays put. Last, x is held between the host's left plus 50 and its right edge less the width,
// and y is the host's top plus 50.
TEST(PFEditControllerTest, TheFrameTheEditGrowsTo)
{
    const QSizeF minimum(360, 180);
    const int left = int(kit::TextAlignment::Left);
    const int centre = int(kit::TextAlignment::Center);
    const int right = int(kit::TextAlignment::Right);
    struct Row
    {
        const char *name;
        QRectF initial;
        QRectF host;
        QSizeF minimum;
        int alignment;
        QRectF expected;
    };
    // The limits clash in the 400 wide host: 900 is cut to 300, the minimum raises it to 360, and
    // x may then be at most 400 - 360 = 40, so the right edge beats the left margin of 50. Centred
    // text from 600 to 900 has its centre at 750, so 500 wide starts at 750 - 250 = 500. In the
    // offset host x is at most 100 + 800 - 400 = 500.
    const QList<Row> rows = {
        {"too wide for the host: its width less 100", {0, 300, 900, 200}, {0, 0, 800, 600}, minimum, left,
         {50, 50, 700, 200}},
        {"too tall for the host: its height less 100", {100, 300, 400, 900}, {0, 0, 800, 600}, minimum, left,
         {100, 50, 400, 500}},
        {"never smaller than the panel's own size", {100, 300, 200, 100}, {0, 0, 800, 600}, minimum, left,
         {100, 50, 360, 180}},
        {"the host's limit wins over nothing else", {0, 0, 900, 200}, {0, 0, 400, 600}, minimum, left,
         {40, 50, 360, 200}},
        {"centred text grows about its centre", {600, 300, 300, 100}, {0, 0, 2000, 1000}, {500, 100}, centre,
         {500, 50, 500, 100}},
        {"right-aligned text grows to the left", {600, 300, 300, 100}, {0, 0, 2000, 1000}, {500, 100}, right,
         {400, 50, 500, 100}},
        {"left-aligned text grows to the right", {600, 300, 300, 100}, {0, 0, 2000, 1000}, {500, 100}, left,
         {600, 50, 500, 100}},
        {"kept 50 from the left edge", {10, 300, 400, 200}, {0, 0, 800, 600}, minimum, left, {50, 50, 400, 200}},
        {"kept inside the right edge", {700, 300, 400, 200}, {0, 0, 800, 600}, minimum, left,
         {400, 50, 400, 200}},
        {"a host away from the origin", {700, 500, 400, 200}, {100, 200, 800, 600}, minimum, left,
         {500, 250, 400, 200}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFEditController::editFrameFor(row.initial, row.host, row.minimum, row.alignment), row.expected)
            << row.name;
}

TEST(PFEditControllerTest, ThePanelCoversTheTextThenGrowsInsideTheHost)
{
    Host host(QSize(800, 600));
    PFEditController &editor = host.editor;
    // The panel is larger than its text by this much. It is asked for, not written as a number, so
    // the test holds whatever the borders and buttons add.
    const QSizeF diff = editor.editWindowSizeDiff();
    // A text 900 - diff wide makes a panel 900 wide over it.
    const QRectF text(120, 320, 900 - diff.width(), 150);
    editor.setGlobalTextFrame(text);
    const QRect start = editor.editPanel()->geometry();
    EXPECT_EQ(start.width(), 900);
    // The text view's visible part lies over the text.
    const QPoint viewOrigin = editor.textView()->mapTo(&host.window, QPoint(0, 0));
    EXPECT_EQ(viewOrigin, text.topLeft().toPoint());
    // The viewport's width is read while the panel is up, since Qt settles a widget's layout when
    // it is shown. Hiding it again lets beginEditModal start from a closed panel.
    editor.editPanel()->show();
    EXPECT_EQ(editor.textView()->viewport()->width(), int(text.width()));
    editor.editPanel()->hide();

    editor.textView()->setAttributedString(pftest::textInFont(QStringLiteral("text"), 12));
    editor.beginEditModal();
    EXPECT_TRUE(editor.isEditing());
    EXPECT_TRUE(editor.editPanel()->isVisible());
    // The place before growing is kept because ending the edit has to bring the panel back to it,
    // as checked after the approval below.
    EXPECT_EQ(editor.initialEditFrame(), QRectF(start));
    // 700 wide (800 - 100), so no further right than 800 - 700; 50 below the top.
    EXPECT_EQ(editor.editPanel()->geometry(), QRect(100, 50, 700, std::max(180, start.height())));
    EXPECT_TRUE(editor.textView()->hasFocus());

    editor.approveEdit();
    EXPECT_EQ(host.delegate.accepted, QList<PFEditController *>{&editor});
    EXPECT_FALSE(editor.isEditing());
    EXPECT_FALSE(editor.editPanel()->isVisible());
    EXPECT_EQ(editor.editPanel()->geometry(), start);
    // Approving again, or cancelling afterwards, tells nobody.
    editor.approveEdit();
    editor.cancelEdit();
    EXPECT_EQ(host.delegate.accepted.size(), 1);
    EXPECT_TRUE(host.delegate.cancelled.isEmpty());
}

TEST(PFEditControllerTest, TheAnimationRunsFromTheTextToTheFrameAndBack)
{
    Host host;
    PFEditController &editor = host.editor;
    editor.setAnimationDuration(150);
    editor.setGlobalTextFrame(QRectF(100, 300, 300, 100));
    const QRect start = editor.editPanel()->geometry();
    editor.beginEditModal();
    // The pointer is taken once and read again after the approval, so one animation object has to
    // serve both directions.
    QPropertyAnimation *animation = editor.animation();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->propertyName(), QByteArray("geometry"));
    EXPECT_EQ(animation->startValue().toRect(), start);
    // Widget geometry is in whole pixels, so the fractional edit frame is rounded before it is
    // compared.
    EXPECT_EQ(animation->endValue().toRect(), editor.editFrame().toRect());
    // The end of the animation leaves the panel on its frame (driven, not
    // waited for).
    animation->setCurrentTime(animation->duration());
    EXPECT_EQ(editor.editPanel()->geometry(), editor.editFrame().toRect());

    editor.approveEdit();
    // The delegate hears at once; the panel flies back and only then hides.
    EXPECT_EQ(host.delegate.accepted.size(), 1);
    EXPECT_TRUE(host.delegate.panelVisibleAtAccept);
    // The end value is now the place where the panel began. Setting the clock to the full duration
    // finishes the animation, and that is what hides the panel and enables it again.
    EXPECT_EQ(animation->endValue().toRect(), start);
    // A disabled widget takes no keys or clicks, so nothing can be typed on the way back. Left
    // disabled after hiding, the panel would open dead the next time.
    EXPECT_FALSE(editor.editPanel()->isEnabled());
    animation->setCurrentTime(animation->duration());
    EXPECT_FALSE(editor.editPanel()->isVisible());
    EXPECT_TRUE(editor.editPanel()->isEnabled());
}

TEST(PFEditControllerTest, CancelEnterAndClosingTheirDelegateMessages)
{
    struct Row
    {
        const char *name;
        bool withDelegate;
        std::function<void(PFEditController &)> act;
        int accepted;
        int cancelled;
    };
    // Qt reports the main Return key and the keypad's Enter as different keys, which lets one stay
    // part of the text while the other ends the edit.
    const QList<Row> rows = {
        {"cancel", true, [](PFEditController &e) { e.cancelEdit(); }, 0, 1},
        {"Escape cancels", true, [](PFEditController &e) { QTest::keyClick(e.textView(), Qt::Key_Escape); }, 0, 1},
        {"keypad Enter approves", true,
         [](PFEditController &e) { QTest::keyClick(e.textView(), Qt::Key_Enter, Qt::KeypadModifier); }, 1, 0},
        {"Return only breaks the line", true, [](PFEditController &e) { QTest::keyClick(e.textView(), Qt::Key_Return); },
         0, 0},
        {"closing approves", true, [](PFEditController &e) { e.windowWillClose(); }, 1, 0},
        {"closing without a delegate just closes", false, [](PFEditController &e) { e.windowWillClose(); }, 0, 0},
    };
    for (const Row &row : rows) {
        Host host;
        // The recorder is detached but still exists, so its counts stay 0 in this row and the
        // panel's visibility alone shows that the editor closed.
        if (!row.withDelegate)
            host.editor.setDelegate(nullptr);
        host.editor.setGlobalTextFrame(QRectF(100, 300, 300, 100));
        host.editor.beginEditModal();
        row.act(host.editor);
        EXPECT_EQ(host.delegate.accepted.size(), row.accepted) << row.name;
        EXPECT_EQ(host.delegate.cancelled.size(), row.cancelled) << row.name;
        // A message to the delegate implies a closed panel; without a delegate the closing has to
        // happen silently. Return gives 0 + 0 with a delegate set, so its panel must still be
        // open.
        const bool closed = row.accepted + row.cancelled > 0 || !row.withDelegate;
        EXPECT_EQ(host.editor.editPanel()->isVisible(), !closed) << row.name;
    }
}

TEST(PFEditControllerTest, TheCaretContrastsWithTheBackground)
{
    struct Row
    {
        const char *name;
        QColor background;
        QColor shownBackground;
        QColor caret;
    };
    // The two greys close in on the limit of 0.3 from both sides. Green at 0.8 counts as 0.8 * 1.3
    // / 3, about 0.35, which is over the limit and calls for a black caret.
    const QList<Row> rows = {
        {"white page", Qt::white, Qt::white, Qt::black},
        {"dark grey 0.1", QColor::fromRgbF(0.1f, 0.1f, 0.1f), QColor::fromRgbF(0.1f, 0.1f, 0.1f), Qt::white},
        {"none: a white background", QColor(), QColor::fromRgbF(1, 1, 1), Qt::black},
        {"just below 0.3", QColor::fromRgbF(0.29f, 0.29f, 0.29f), QColor::fromRgbF(0.29f, 0.29f, 0.29f), Qt::white},
        {"just above 0.3", QColor::fromRgbF(0.31f, 0.31f, 0.31f), QColor::fromRgbF(0.31f, 0.31f, 0.31f), Qt::black},
        // Green weighs 1.3: a plain average (0.27) would call this dark.
        {"green 0.8", QColor::fromRgbF(0, 0.8f, 0), QColor::fromRgbF(0, 0.8f, 0), Qt::black},
        {"dark blue in HSV", QColor::fromHsvF(0.66f, 1.0f, 0.5f), QColor::fromHsvF(0.66f, 1.0f, 0.5f), Qt::white},
    };
    // One host serves all rows, so the row without a colour follows a dark one and must reset the
    // background to white, not keep what was there.
    Host host;
    for (const Row &row : rows) {
        host.editor.setBackgroundColor(row.background);
        // QColor's equality also compares the colour model, so the HSV row passes only if the
        // colour comes back unconverted.
        EXPECT_EQ(host.editor.textView()->backgroundColor(), row.shownBackground) << row.name;
        EXPECT_EQ(host.editor.textView()->insertionPointColor(), row.caret) << row.name;
    }
}

TEST(PFEditControllerTest, TheRulerMakesThePanelTaller)
{
    Host host;
    host.editor.setGlobalTextFrame(QRectF(100, 300, 300, 100));
    const int without = host.editor.editPanel()->height();
    host.editor.toggleRuler();
    EXPECT_TRUE(host.editor.isRulerVisible());
    // The same text frame is set again because the panel's height is worked out from it; the text
    // is unchanged, so any growth comes from the ruler.
    host.editor.setGlobalTextFrame(QRectF(100, 300, 300, 100));
    EXPECT_GT(host.editor.editPanel()->height(), without);
    host.editor.toggleRuler();
    EXPECT_FALSE(host.editor.isRulerVisible());
}

TEST(PFEditControllerTest, AnOpenEditorGrabsAsItsText)
{
    Host host;
    host.editor.setBackgroundColor(QColor(255, 255, 220));
    host.editor.textView()->setAttributedString(pftest::textInFont(QStringLiteral("Some edited words"), 14));
    host.editor.setGlobalTextFrame(QRectF(100, 300, 300, 100));
    host.editor.beginEditModal();
    const QImage image = host.editor.editPanel()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The set drops repeats, so its size is the number of distinct colours among every second
    // pixel of every second row.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    // Background, frame, buttons and glyphs: far from one flat colour.
    EXPECT_GT(colours.size(), 10);
    // The text view shows its background.
    const QPoint inside = host.editor.textView()->mapTo(host.editor.editPanel(), QPoint(2, 2));
    // The point lies 2 pixels inside the text view's corner, clear of the glyphs. It is in widget
    // coordinates, which match the image's pixels at a device pixel ratio of 1.
    EXPECT_EQ(image.pixelColor(inside), QColor(255, 255, 220));
}

} // namespace
