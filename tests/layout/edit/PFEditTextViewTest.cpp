/*
 * Checks the text view behind the editor: the log of changes it keeps, the keys it treats
 * specially, and how it lays out, selects and paints. A test loads an attributed string, sets the
 * selection, often calls beginEditing to start with an empty log, and then acts through calls, key
 * presses or the document itself. Results are read back from the log, the returned string, a
 * signal or a grabbed image. Positions count characters of the attributed string, where an
 * attachment takes one.
 */
#include "layout/edit/PFEditTextView.h"

#include "layout/text/PFTypesetter.h"
#include "layout/text/TextTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextDocumentConverter.h"
#include "page/table/MQImageDataCell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Edit = PFEditTextView::Edit;

kit::MutableAttributedString text(const QString &string)
{
    return pftest::textInFont(string, 12.0);
}

// A shown text view (keys need a window) holding `string`.
struct ShownView
{
    // The text is loaded before the view is shown. Activation and focus come last, since key
    // presses and the drawn caret depend on them.
    explicit ShownView(const kit::AttributedString &string)
    {
        view.resize(400, 300);
        view.setAttributedString(string);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
    }
    PFEditTextView view;
};

// An entry holds the range replaced, in the text as it stood just before that change, and the
// number of characters put there. Typing three letters at 5 therefore logs 5, 6 and 7, each with
// an empty range and 1 new character.
TEST(PFEditTextViewTest, TheLogHasOneEntryPerChangeAsTheDocumentReportsIt)
{
    struct Row
    {
        const char *name;
        kit::Range selection;
        std::function<void(PFEditTextView &)> act;
        QList<Edit> expected;
        QString textAfter;
    };
    const QString hello = QStringLiteral("hello world\nsecond");
    // Returns an action for the table, with the range copied into it. It edits through a cursor of
    // its own on the document, so the view's selection stays put and the log has to follow the
    // document, not the view's typing methods.
    auto bold = [](kit::Range range) {
        return [range](PFEditTextView &view) {
            QTextCursor cursor(view.document());
            cursor.setPosition(int(range.location));
            cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontWeight(QFont::Bold);
            cursor.mergeCharFormat(format);
        };
    };
    // The text has 11 + 1 + 6 = 18 characters, so 18 is its very end. A backward delete at 5
    // removes character 4, hence the range {4, 1}. The range {2, 12} ends at 14 and so crosses the
    // line feed at 11.
    const QList<Row> rows = {
        {"opened by a letter, then two typed", {5, 0},
         [](PFEditTextView &v) { v.insertText(QStringLiteral("a")); QTest::keyClicks(&v, QStringLiteral("bc")); },
         {{{5, 0}, 1}, {{6, 0}, 1}, {{7, 0}, 1}}, QStringLiteral("helloabc world\nsecond")},
        {"a letter over a selection", {0, 5},
         [](PFEditTextView &v) { v.insertText(QStringLiteral("X")); }, {{{0, 5}, 1}},
         QStringLiteral("X world\nsecond")},
        {"opened by a backward delete", {5, 0}, [](PFEditTextView &v) { v.deleteBackward(); }, {{{4, 1}, 0}},
         QStringLiteral("hell world\nsecond")},
        {"opened by a forward delete at the start", {0, 0}, [](PFEditTextView &v) { v.deleteForward(); },
         {{{0, 1}, 0}}, QStringLiteral("ello world\nsecond")},
        {"a forward delete at the end changes nothing", {18, 0}, [](PFEditTextView &v) { v.deleteForward(); },
         {}, hello},
        {"the empty string only places the insertion point", {0, 5},
         [](PFEditTextView &v) { v.insertText(QString()); }, {}, hello},
        {"typing at the very end", {18, 0}, [](PFEditTextView &v) { QTest::keyClicks(&v, QStringLiteral("!")); },
         {{{18, 0}, 1}}, QStringLiteral("hello world\nsecond!")},
        {"replacing all of it", {0, 18}, [](PFEditTextView &v) { v.insertText(QStringLiteral("Z")); },
         {{{0, 18}, 1}}, QStringLiteral("Z")},
        // A restyle replaces its range by as many characters: net change 0.
        {"a restyle inside a paragraph", {0, 0}, bold({0, 5}), {{{0, 5}, 5}}, hello},
        {"a restyle across paragraphs", {0, 0}, bold({2, 12}), {{{2, 12}, 12}}, hello},
        {"Return breaks the line", {5, 0}, [](PFEditTextView &v) { QTest::keyClick(&v, Qt::Key_Return); },
         {{{5, 0}, 1}}, QStringLiteral("hello\n world\nsecond")},
    };
    for (const Row &row : rows) {
        ShownView shown(text(hello));
        PFEditTextView &view = shown.view;
        view.setSelectedRange(row.selection);
        // Called after the text and the selection are in place, so the log holds just what the
        // row's action does.
        view.beginEditing();
        row.act(view);
        EXPECT_EQ(view.edits(), row.expected) << row.name;
        EXPECT_EQ(view.attributedString().string(), row.textAfter) << row.name;
        // The log must account for the whole difference in length. Replacing 5 characters by X
        // gives 1 - 5 = -4, and 18 - 4 = 14 is the length of what is left.
        qsizetype net = 0;
        for (const Edit &edit : view.edits())
            net += edit.netChange();
        EXPECT_EQ(hello.length() + net, row.textAfter.length()) << row.name;
    }
}

TEST(PFEditTextViewTest, LoadingTheTextLogsNothingAndBeginEditingEmptiesTheLog)
{
    PFEditTextView view;
    // Editing is already under way when the text is loaded, so the empty log shows that loading
    // itself is not recorded.
    view.beginEditing();
    view.setAttributedString(text(QStringLiteral("one")));
    EXPECT_TRUE(view.edits().isEmpty());
    view.setSelectedRange(kit::Range(3, 0));
    view.insertText(QStringLiteral("s"));
    EXPECT_EQ(view.edits().size(), 1);
    view.beginEditing();
    EXPECT_TRUE(view.edits().isEmpty());
    // The text and its attributes come back as they went in.
    kit::MutableAttributedString styled = text(QStringLiteral("bold and red"));
    // The bold font is made from the one already set, so family and size stay equal and just the
    // weight differs over the first 4 characters.
    QFont font = styled.attribute(kit::FontAttributeName, 0).value<QFont>();
    font.setBold(true);
    styled.addAttribute(kit::FontAttributeName, font, kit::Range(0, 4));
    styled.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), kit::Range(9, 3));
    view.setAttributedString(styled);
    EXPECT_EQ(view.attributedString(), kit::AttributedString(styled));
    EXPECT_EQ(view.textLength(), 12);
}

TEST(PFEditTextViewTest, KeypadEnterApprovesAndReturnBreaksTheLine)
{
    struct Row
    {
        const char *name;
        QString before;
        qsizetype caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString after;
        int approvals;
    };
    // The literal is in two pieces because b and c are hex digits, and the escape would otherwise
    // swallow them. The characters are a, page break, b, c, so position 3 lies between b and c.
    const QString formFeed = QStringLiteral("a\x0c" "bc");
    const QList<Row> rows = {
        {"keypad Enter", QStringLiteral("ab"), 1, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("ab"), 1},
        {"Return", QStringLiteral("ab"), 1, Qt::Key_Return, Qt::NoModifier, QStringLiteral("a\nb"), 0},
        // The paragraph Return splits was opened by a page break: the new one
        // is opened by a line feed, not by a second page break.
        {"Return after a page break", formFeed, 3, Qt::Key_Return, Qt::NoModifier,
         QStringLiteral("a\x0c" "b\nc"), 0},
    };
    for (const Row &row : rows) {
        ShownView shown(text(row.before));
        int approvals = 0;
        // The view just asks for approval through a signal. It does not end the edit itself, and
        // its text must come out unchanged.
        QObject::connect(&shown.view, &PFEditTextView::approveRequested, [&] { ++approvals; });
        shown.view.setSelectedRange(kit::Range(row.caret, 0));
        QTest::keyClick(&shown.view, row.key, row.modifiers);
        EXPECT_EQ(shown.view.attributedString().string(), row.after) << row.name;
        EXPECT_EQ(approvals, row.approvals) << row.name;
    }
}

TEST(PFEditTextViewTest, ALoneAttachmentLineIsAsTallAsItsCellAsOnThePages)
{
    const kit::AttributedString image = pftest::attachmentText(QSizeF(40, 30));
    struct Row
    {
        const char *name;
        kit::MutableAttributedString string;
        qsizetype index;
    };
    auto join = [](std::initializer_list<kit::AttributedString> parts) {
        kit::MutableAttributedString out;
        for (const auto &part : parts)
            out.append(part);
        return out;
    };
    // The index is that of the attachment: 2 after a letter and a line feed, 0 when it stands
    // alone.
    const QList<Row> rows = {
        {"between line feeds", join({text(QStringLiteral("a\n")), image, text(QStringLiteral("\nb"))}), 2},
        {"alone in the text", join({image}), 0},
        {"beside a word", join({text(QStringLiteral("a\n")), image, text(QStringLiteral(" word\nb"))}), 2},
    };
    for (const Row &row : rows) {
        ShownView shown(row.string);
        PFEditTextView &view = shown.view;
        // The typesetter's own answer is the measure, so view and pages cannot drift apart
        // unnoticed. A positive height must be matched exactly; otherwise the line has only to be
        // taller than the cell's 30.
        const float lone = PFTypesetter::loneAttachmentLineHeight(row.string, row.index);
        const QRectF line = view.lineFragmentRectForCharacterAtIndex(row.index);
        if (lone > 0.0f)
            EXPECT_DOUBLE_EQ(line.height(), lone) << row.name;
        else
            EXPECT_GT(line.height(), 30.0) << row.name;
    }
}

TEST(PFEditTextViewTest, ImageCellsLearnWhetherTheSelectionHoldsThem)
{
    // The test keeps this pointer and later reads the flag from it, so the view has to reach the
    // very cell inside the attachment. The cell needs no picture data for that.
    auto cell = MQImageDataCell::imageCellForData(nullptr);
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    kit::MutableAttributedString string = text(QStringLiteral("ab"));
    string.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
    string.append(text(QStringLiteral("cd")));
    PFEditTextView view;
    view.setAttributedString(string);
    struct Row
    {
        kit::Range selection;
        bool selected;
    };
    // The attachment is character 2 of 5. {1, 2} covers 1 and 2 and so holds it, while {2, 0} is
    // only an insertion point before it. The expected values alternate, so a flag that is never
    // cleared or never set fails.
    for (const Row &row : {Row{{1, 2}, true}, Row{{3, 1}, false}, Row{{0, 5}, true}, Row{{2, 0}, false},
                           Row{{2, 1}, true}}) {
        view.setSelectedRange(row.selection);
        EXPECT_EQ(cell->isSelected(), row.selected) << row.selection.location << "," << row.selection.length;
    }
}

// Records the URLs the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // A slot, since QDesktopServices finds its handler by method name. That is why the class needs
    // Q_OBJECT and the moc include at the end.
    void open(const QUrl &url) { opened.append(url); }
};

TEST(PFEditTextViewTest, ClickingALinkOnlyPlacesTheInsertionPoint)
{
    kit::MutableAttributedString string = text(QStringLiteral("see the link here"));
    string.addAttribute(kit::LinkAttributeName, QUrl(QStringLiteral("http://example.org/")), kit::Range(4, 8));
    ShownView shown(string);
    UrlRecorder recorder;
    // The handler is set for the whole process. It is taken away again before the recorder goes
    // out of scope, so later tests do not call a dead object.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    shown.view.beginEditing();
    // A separate cursor at 6, inside the link's characters 4 to 11, gives the place to click
    // without moving the view's own insertion point. The rectangle is in viewport coordinates, so
    // the click goes to the viewport.
    const QRect caretAtLink = shown.view.cursorRect([&] {
        QTextCursor cursor(shown.view.document());
        cursor.setPosition(6);
        return cursor;
    }());
    QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, Qt::NoModifier, caretAtLink.center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_TRUE(shown.view.edits().isEmpty());
    EXPECT_EQ(shown.view.selectedRange().length, 0);
    // A click goes to the nearer gap between characters, so one position either way is allowed.
    EXPECT_NEAR(double(shown.view.selectedRange().location), 6.0, 1.0);
}

TEST(PFEditTextViewTest, DrawsItsBackgroundTilesAndItsOwnCaret)
{
    // A 10 by 10 tile: its top-left pixel blue, the rest green.
    QImage tile(10, 10, QImage::Format_ARGB32);
    tile.fill(Qt::green);
    tile.setPixelColor(0, 0, Qt::blue);
    // An empty text leaves nothing but background and caret to be painted.
    ShownView shown(text(QString()));
    PFEditTextView &view = shown.view;
    view.setBackgroundColor(QColor(20, 20, 20));
    view.setInsertionPointColor(Qt::white);
    // Sets the blink state by hand, so the picture does not depend on when it is grabbed.
    view.setInsertionPointVisible(true);
    QImage image = view.viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QRect caret = view.insertionPointRect();
    // Without focus a missing caret would say nothing about the drawing, so the test stops here.
    ASSERT_TRUE(view.hasFocus());
    EXPECT_EQ(image.pixelColor(caret.center()), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(caret.center() + QPoint(30, 0)), QColor(20, 20, 20));
    // Blinking off shows the background there; no caret of Qt's own.
    view.setInsertionPointVisible(false);
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(caret.center()), QColor(20, 20, 20));

    // The caret is still off and cannot cover the corner. Blue at (0, 0) and again at (10, 20),
    // one tile across and two down, shows that tiling starts at the viewport's corner and repeats
    // both ways.
    view.setBackgroundImage(tile);
    image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::green));
}

} // namespace

#include "PFEditTextViewTest.moc"
