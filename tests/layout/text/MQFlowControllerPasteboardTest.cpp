// Copy, cut and paste of the selection across contents, a drop as a paste,
// highlighting, text colour, fonts changed run by run through the font panel
// and the font pasteboard, and the formatting actions the views hand over,
// each checked with its undo giving back exactly the text it changed.
//
// The fixture lays real contents out: a root table of one column of cells on
// letter pages, the controller's flow being the layout's text elements, the
// clipboard the offscreen platform's.

#include "layout/text/LaidOutFlowSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowPasteboard.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/capture/PFSharedDataController.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QColorDialog>
#include <QFont>
#include <QFontDialog>
#include <QImage>
#include <QListView>
#include <QMimeData>

#include <memory>
#include <ostream>

// GoogleTest looks for PrintTo in the namespace of the printed type, and QString lives in the
// global one. This overload must therefore stay out of the anonymous namespace below. Without it a
// failed comparison would not print the string as readable text.
inline void PrintTo(const QString &string, std::ostream *os)
{
    *os << '"' << string.toStdString() << '"';
}

namespace kit {
// Sits in kit for the same lookup reason. It prints the description, so a failed comparison of two
// attributed texts can show attributes as well as characters.
inline void PrintTo(const AttributedString &text, std::ostream *os)
{
    *os << text.description().toStdString();
}
} // namespace kit

namespace {

using kit::AttributedString;
using kit::Range;

using RecordingClient = RecordingFlowClient;

QFont font(const char *family, double size, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Each word of the text in its own font, alternating serif and mono, so a
// lost or merged attribute shows.
AttributedString styled(const QString &text)
{
    kit::MutableAttributedString string;
    const QStringList words = text.split(u' ');
    // A word carries the space after it, so that space has the word's font and the last word gets
    // none. "alpha beta" becomes "alpha " at 0 to 5 in Liberation Serif 12 and "beta" at 6 to 9 in
    // Liberation Mono 10. The font follows the position of the word, not what it says, and the
    // colour is the same blue throughout.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QFont f = i % 2 ? font("Liberation Mono", 10) : font("Liberation Serif", 12);
        string.append(AttributedString(words.at(i) + (i + 1 < words.size() ? QStringLiteral(" ") : QString()),
                                       {{kit::FontAttributeName, f}, {kit::ForegroundColorAttributeName,
                                                                      QColor(0, 0, 200)}}));
    }
    return string;
}

// Each text given to the constructor becomes one row of the table and so one content, and the
// index i of the helpers is the index of that text. Tests select through select() or caret(), call
// the flow, close the undo group with endPass() and compare texts() with a list taken beforehand.
class Fixture
{
public:
    explicit Fixture(const QStringList &texts)
    {
        // The client is given the store before it becomes the flow's delegate, so the flow never
        // meets a delegate without one.
        client.sharedData = &store;
        layout.setPaperSize(QSizeF(612, 792));
        auto object = std::make_shared<MQTableObject>();
        for (qsizetype i = 0; i < texts.size(); ++i)
            object->addNewCell(0, qint32(i))->MAString()->setAttributedString(styled(texts.at(i)));
        object->indexTable();
        layout.insertTable(*object, PFLayout::NotFound_k);
        // elements() below reads the text views out of the layout, so the table has to be inserted
        // and laid out before the flow is given its elements.
        layout.relayOutRootTablesNeedingDisplay();
        flow = std::make_unique<MQFlowController>(&layout, &undo);
        flow->setDelegate(&client);
        flow->setFlowElementArray(elements());
        // Counts beeps so that tests can check for them. The hook captures this, so a Fixture has
        // to stay at the address where it was built.
        flow->setBeepHook([this] { ++beeps; });
        // The clipboard belongs to the application and outlives the fixture. Clearing it keeps one
        // test from pasting what an earlier one copied.
        QGuiApplication::clipboard()->clear();
    }
    ~Fixture()
    {
        // The flow was handed pointers to the layout, the undo manager and the client. It is
        // detached and destroyed here, while those members still exist.
        flow->detach();
        flow.reset();
    }

    QList<MQFlowTextView *> elements() const { return flowViewsOf(layout); }
    QList<PFTextContent *> contents() const { return flowContentsOf(layout); }
    // The first text element of content i. value() returns a null pointer for an index past the
    // end, which is then dereferenced, so i must be the index of a text the fixture was built
    // with.
    MQFlowTextView *view(int i) const { return contents().value(i)->textElements().value(0); }
    kit::TextStorage *storage(int i) const { return contents().value(i)->textStorage(); }
    AttributedString text(int i) const { return storage(i)->attributedString(); }
    // The texts of the contents in layout order. Tests take this list before a change and compare
    // it after the undo, which covers contents that should not have changed as well.
    QList<AttributedString> texts() const
    {
        QList<AttributedString> all;
        for (PFTextContent *content : contents())
            all.append(content->textStorage()->attributedString());
        return all;
    }

    // Changes content i alone, so a selection across contents is built by one call for each. An
    // empty range takes the content out of the selection. The responder is not touched; tests that
    // depend on it call forceNewResponder themselves.
    void select(int i, Range range)
    {
        view(i)->setSelectedRange(range);
        view(i)->flowSetSelected(range.length > 0);
    }
    // An insertion point in content i, which becomes the responder.
    void caret(int i, qsizetype at)
    {
        // The view must become the responder first, because the next call deselects the others and
        // spares the first responder. In the other order the old responder would keep its
        // selection.
        flow->forceNewResponder(view(i));
        flow->flowDeselectAllButFirstResponder();
        view(i)->setSelectedRange(Range(at, 0));
        view(i)->flowSetSelected(false);
    }
    // Ends one pass of the event loop: the undo group closes.
    void endPass() { undo.endEventGroup(); }

    // Members are destroyed in reverse order, so what the flow points to is declared before it.
    kit::UndoManager undo;
    PFLayoutController layout;
    PFSharedDataController store;   // where pasted images share their bytes
    RecordingClient client;
    std::unique_ptr<MQFlowController> flow;
    int beeps = 0;
};

// A red image of 4 by 3 pixels encoded as PNG. The uneven sides let a test recognise it by its
// size after decoding.
QByteArray png()
{
    QImage image(QSize(4, 3), QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(MQFlowControllerPasteboard, CopyWritesTheSelectionOfEveryContentInOrder)
{
    Fixture f({QStringLiteral("alpha beta"), QStringLiteral("gamma delta"), QStringLiteral("epsilon")});
    struct Row
    {
        const char *name;
        QList<std::pair<int, Range>> selections;
        const char *text;   // null: nothing copied
    };
    // A selection that reaches the end of its content adds a newline. In the second row 6 + 4 = 10
    // ends "alpha beta" and 6 + 5 = 11 ends "gamma delta", so both words are followed by one.
    // "psi" stops at 4 of the 7 characters of "epsilon" and gets none.
    const Row rows[] = {
        // A whole content, then part of the next: a newline after the first only.
        {"whole and part", {{0, Range(0, 10)}, {1, Range(0, 5)}}, "alpha beta\ngamma"},
        {"the ends of two", {{0, Range(6, 4)}, {1, Range(6, 5)}}, "beta\ndelta\n"},
        {"inside one", {{2, Range(1, 3)}}, "psi"},
        {"nothing", {}, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the selection left by the row before has to be cleared
        // first.
        for (int i = 0; i < 3; ++i)
            f.select(i, Range(0, 0));
        for (const auto &[content, range] : row.selections)
            f.select(content, range);
        // A known text on the clipboard tells a copy that wrote nothing from one that did: in the
        // "nothing" row it must still be there after the call, along with one more beep.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const int beeps = f.beeps;
        // The view passed in does not limit what is copied. The "psi" row passes view 0 while the
        // selection is in content 2.
        f.flow->flowCopy(f.view(0));
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        if (!row.text) {
            EXPECT_EQ(f.beeps, beeps + 1);
            EXPECT_EQ(mime->text(), QStringLiteral("before"));
            continue;
        }
        EXPECT_EQ(f.beeps, beeps);
        EXPECT_EQ(mime->text().toStdString(), row.text);
        // The private format is decoded again instead of just being looked for, which checks that
        // the characters survive the round trip.
        const auto ours = MQFlowPasteboard::textFromPrivateData(mime->data(PFSerializedAttribStringType));
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->string().toStdString(), row.text);
        // The copied characters keep their fonts.
        EXPECT_EQ(ours->attribute(kit::FontAttributeName, 0), f.text(row.selections.first().first)
                                                                   .attribute(kit::FontAttributeName,
                                                                              row.selections.first().second.location));
        EXPECT_TRUE(mime->hasHtml());
        EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/rtf")));
    }
}

TEST(MQFlowControllerPasteboard, ALoneImageIsCopiedAsAnImageToo)
{
    Fixture f({QStringLiteral("before after")});
    auto cell = MQImageDataCell::imageCellForData(std::make_shared<const QByteArray>(png()));
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    // "before " is 7 characters long, so the attachment becomes the single character at index 7,
    // which the range (7, 1) then selects by itself.
    f.storage(0)->insert(kit::TextAttachment::attributedStringWithAttachment(attachment), 7);
    f.select(0, Range(7, 1));
    f.flow->flowCopy(f.view(0));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(mime->hasFormat(PFSerializedAttribStringType));
    EXPECT_TRUE(mime->hasHtml());
    // Both formats are decoded and measured, since a format can be listed and still hold unusable
    // bytes. Qt reads TIFF through an image plugin, so the check needs that plugin at run time.
    for (const char *format : {"image/png", "image/tiff"}) {
        QImage image;
        ASSERT_TRUE(image.loadFromData(mime->data(QString::fromLatin1(format)))) << format;
        EXPECT_EQ(image.size(), QSize(4, 3));
    }
    // Unlike the text copies above, a lone image is offered neither as RTF nor as plain text.
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_FALSE(mime->hasText());
}

TEST(MQFlowControllerPasteboard, HighlightSurvivesCopyAndPaste)
{
    Fixture f({QStringLiteral("one two three"), QStringLiteral("four five"), QStringLiteral("six")});
    f.select(0, Range(4, 3));   // "two"
    f.flow->forceNewResponder(f.view(0));
    f.flow->setHighlightOfSelectionTo(true);
    // Closes the undo group of the highlight. Otherwise the paste could share that group, and the
    // single undo below would take the highlight away too.
    f.endPass();
    f.select(0, Range(0, 13));
    f.flow->flowCopy(f.view(0));
    f.endPass();

    // Taken after the highlight was set, so the undo must lead back to highlighted text in content
    // 0.
    const QList<AttributedString> before = f.texts();
    f.caret(2, 3);
    f.flow->flowPaste(f.view(2));
    f.endPass();
    const AttributedString pasted = f.text(2);
    // The copied selection ran to the end of its content, so it brought a newline along: 13
    // characters and the newline go in after the 3 of "six".
    EXPECT_EQ(pasted.string(), QStringLiteral("sixone two three\n"));
    for (qsizetype i = 0; i < 13; ++i)
        EXPECT_EQ(pasted.attributesAtIndex(3 + i), before.at(0).attributesAtIndex(i)) << "at " << i;
    // Character i of the source lands at 3 + i. "two" began at 4 and is now at 7, while 6 holds
    // the space before it, which was not highlighted.
    EXPECT_TRUE(pasted.attribute(MQHighlightAttributeName, 3 + 4).isValid());
    EXPECT_FALSE(pasted.attribute(MQHighlightAttributeName, 3 + 3).isValid());
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Paste"));
    // The insertion point ends up behind the pasted newline, at 3 + 14 = 17.
    EXPECT_EQ(f.view(2)->selectedRange(), Range(3 + 14, 0));

    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
    f.undo.redo();
    EXPECT_EQ(f.text(2), pasted);
}

TEST(MQFlowControllerPasteboard, PastingReplacesTheSelectionAndOneUndoBringsItBack)
{
    struct Row
    {
        const char *name;
        bool plain;      // plain text from another program, else nothing usable
        const char *first;
        int beeps;
    };
    const Row rows[] = {
        {"plain text", true, "alpha PASTEDdelta", 0},
        // The selection stays deleted.
        {"nothing usable", false, "alpha delta", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, because the beeps, the undo history and the texts are
        // checked from a fresh start.
        Fixture f({QStringLiteral("alpha beta"), QStringLiteral("gamma delta")});
        auto *mime = new QMimeData;
        if (row.plain)
            mime->setText(QStringLiteral("PASTED"));
        else
            mime->setData(QStringLiteral("image/png"), png());
        // The clipboard takes ownership of the mime data, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);
        // From "beta" to "gamma ": across two contents of one column.
        f.flow->forceNewResponder(f.view(0));
        f.select(0, Range(6, 4));
        f.select(1, Range(0, 6));
        const QList<AttributedString> before = f.texts();
        f.flow->flowPaste(f.view(0));
        f.endPass();
        EXPECT_EQ(f.beeps, row.beeps);
        // Deleting "beta" and "gamma " joins what is left of both contents in the first one:
        // "alpha " and "delta", with the pasted text between them.
        EXPECT_EQ(f.text(0).string().toStdString(), row.first);
        if (row.plain) {
            // Plain text takes the attributes of the character before it.
            EXPECT_EQ(f.text(0).attributesAtIndex(6), f.text(0).attributesAtIndex(5));
        }
        // One undo has to reverse the deletion, the joining and the insertion together, and bring
        // the selection back. In the second row there was no insertion, and the deletion alone is
        // undone.
        f.undo.undo();
        EXPECT_EQ(f.texts(), before);
        EXPECT_EQ(f.view(0)->selectedRange(), Range(6, 4));
    }
}

TEST(MQFlowControllerPasteboard, PastedImagesGoIntoTheDocumentsStore)
{
    Fixture f({QStringLiteral("x")});
    // The attachment comes with a file wrapper instead of an image cell, so the cell found after
    // the paste was made by the paste.
    kit::MutableAttributedString image(
        kit::TextAttachment::attributedStringWithAttachment(std::make_shared<kit::TextAttachment>(
            std::make_shared<kit::FileWrapper>(png(), QStringLiteral("dot.png")))));
    QGuiApplication::clipboard()->setMimeData(MQFlowPasteboard::mimeDataForText(image));
    f.caret(0, 1);
    f.flow->flowPaste(f.view(0));
    // The "x" is at index 0, so the pasted attachment is the character at 1.
    const auto attachment = f.text(0).attribute(kit::AttachmentAttributeName, 1).value<kit::TextAttachmentRef>();
    ASSERT_TRUE(attachment && attachment->hasCustomCell());
    const auto cell = std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
    ASSERT_TRUE(cell && cell->imageData());
    // Handing the bytes to the store again must give the cell's own data back, and that data must
    // have a reference string.
    EXPECT_EQ(f.store.shareData(cell->imageData()), cell->imageData());
    EXPECT_FALSE(PFSharedDataController::referenceString(cell->imageData()).isEmpty());
}

TEST(MQFlowControllerPasteboard, CutCopiesThenDeletes)
{
    Fixture f({QStringLiteral("alpha beta")});
    f.flow->forceNewResponder(f.view(0));
    f.select(0, Range(0, 6));
    f.flow->flowCut(f.view(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha "));
    EXPECT_EQ(f.text(0).string(), QStringLiteral("beta"));
    // Nothing selected: nothing happens, not even a beep.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // An empty selection makes cut do nothing, whereas copy beeps for it. The count checked below
    // covers both cuts.
    f.select(0, Range(0, 0));
    f.flow->flowCut(f.view(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(f.beeps, 0);
}

TEST(MQFlowControllerPasteboard, ADropIsAPasteAtTheDropPoint)
{
    Fixture f({QStringLiteral("alpha beta")});
    MQFlowTextView *view = f.view(0);
    // The point just before "beta".
    const qsizetype at = 6;
    QPointF point;
    // flowDrop takes a point, not an index, so the line is scanned in half-unit steps until the
    // layout manager reports character 6. If no step matched, the point would stay at the origin
    // and the text check below would fail.
    for (qreal x = 0; x < view->bounds().width(); x += 0.5) {
        if (view->layoutManager()->characterIndexForPoint(QPointF(x, 5), view->textContainer()) == at) {
            point = QPointF(x, 5);
            break;
        }
    }
    QMimeData mime;
    mime.setText(QStringLiteral("dropped "));
    EXPECT_TRUE(view->acceptDrops());
    // The mime data is a local object passed by address. Unlike the clipboard's, it stays with the
    // test, which uses it again below.
    f.flow->flowDrop(view, point, &mime);
    EXPECT_EQ(f.text(0).string(), QStringLiteral("alpha dropped beta"));
    // The test never made this view the responder; the drop did.
    EXPECT_EQ(f.flow->responder(), view);

    // What gives nothing to paste is not taken.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), png());
    // A bare PNG is refused here, in line with the paste test above, where the same data beeps and
    // inserts nothing.
    EXPECT_FALSE(MQFlowController::canPasteMimeData(&image));
    EXPECT_TRUE(MQFlowController::canPasteMimeData(&mime));
}

TEST(MQFlowControllerPasteboard, HighlightMarksEverySelectedContentInOneStep)
{
    Fixture f({QStringLiteral("one two"), QStringLiteral("three"), QStringLiteral("four five")});
    const QList<AttributedString> before = f.texts();
    f.select(0, Range(4, 3));
    f.select(1, Range(0, 5));
    f.select(2, Range(0, 4));
    f.flow->forceNewResponder(f.view(0));
    EXPECT_FALSE(f.flow->hasHighlightedTextSelected());
    f.flow->setHighlightOfSelectionTo(true);
    f.endPass();
    const Range highlighted[] = {Range(4, 3), Range(0, 5), Range(0, 4)};
    for (int i = 0; i < 3; ++i) {
        // Ranges leave out their end: (4, 3) covers 4, 5 and 6. Checking each character shows that
        // the highlight neither spills over nor falls short.
        for (qsizetype c = 0; c < f.text(i).length(); ++c)
            EXPECT_EQ(f.text(i).attribute(MQHighlightAttributeName, c).isValid(), highlighted[i].contains(c))
                << "content " << i << " at " << c;
    }
    // Nothing stays selected over the highlight.
    EXPECT_FALSE(f.flow->hasSelection());

    // A selection that meets one highlighted character says so.
    f.select(2, Range(3, 2));
    EXPECT_TRUE(f.flow->hasHighlightedTextSelected());
    // The highlight of "four" covers 0 to 3. The range (3, 2) met it at 3, while this one starts
    // right behind it at 4.
    f.select(2, Range(4, 5));
    EXPECT_FALSE(f.flow->hasHighlightedTextSelected());

    // Removing clears exactly the selected part.
    f.select(1, Range(1, 2));
    f.flow->forceNewResponder(f.view(1));
    f.flow->setHighlightOfSelectionTo(false);
    f.endPass();
    // The range (1, 2) clears characters 1 and 2 of "three", so 0, 3 and 4 keep their highlight
    // and a single run is split in two.
    for (qsizetype c = 0; c < 5; ++c)
        EXPECT_EQ(f.text(1).attribute(MQHighlightAttributeName, c).isValid(), c == 0 || c > 2) << c;

    // Setting and removing were closed as separate passes, so going back to the start takes two
    // undos.
    f.undo.undo();
    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
}

TEST(MQFlowControllerPasteboard, StripColorMakesEverySelectedCharacterBlack)
{
    Fixture f({QStringLiteral("red words here"), QStringLiteral("more")});
    // The selection now spans two colours, red at 0 to 2 and blue from 3 on. The undo has to
    // restore both, which a single remembered colour could not do.
    f.storage(0)->addAttribute(kit::ForegroundColorAttributeName, QColor(255, 0, 0), Range(0, 3));
    const QList<AttributedString> before = f.texts();
    f.select(0, Range(0, 9));
    f.select(1, Range(0, 4));
    f.undo.setActionName(QStringLiteral("Strip Color"));   // as the layout's command names it
    // The action name is set before the change, and the check below expects that recolouring
    // leaves it in place.
    f.flow->setSelectionToColor(QColor(Qt::black));
    f.endPass();
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Strip Color"));
    // "red words" is 9 characters long, so 0 to 8 turn black and the rest stays blue.
    for (qsizetype c = 0; c < f.text(0).length(); ++c)
        EXPECT_EQ(f.text(0).attribute(kit::ForegroundColorAttributeName, c).value<QColor>(),
                  c < 9 ? QColor(Qt::black) : QColor(0, 0, 200))
            << c;
    EXPECT_EQ(f.text(1).attribute(kit::ForegroundColorAttributeName, 2).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(f.view(0)->selectedRange(), Range(0, 9));   // the selection stays
    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
}

// convertFont compares the chosen font with the one shown and carries just the differences over to
// the run. In the "size" row 12 became 20, so the run goes from 10 to 20 and stays italic mono. In
// the "family" row the size shown did not change, so the run keeps 10 rather than taking 12.
TEST(MQFlowControllerPasteboard, ConvertFontAppliesOnlyWhatTheUserChanged)
{
    const QFont shown = font("Liberation Serif", 12);
    const QFont run = font("Liberation Mono", 10, false, true);
    struct Row
    {
        const char *name;
        QFont chosen;
        QFont expected;
    };
    const Row rows[] = {
        {"bold", font("Liberation Serif", 12, true), font("Liberation Mono", 10, true, true)},
        {"size", font("Liberation Serif", 20), font("Liberation Mono", 20, false, true)},
        {"family", font("Liberation Sans", 12), font("Liberation Sans", 10, false, true)},
        {"italic", font("Liberation Serif", 12, false, true), run},   // already italic
        {"nothing", shown, run},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QFont converted = MQFlowController::convertFont(run, shown, row.chosen);
        EXPECT_EQ(converted.family(), row.expected.family());
        EXPECT_EQ(converted.pointSizeF(), row.expected.pointSizeF());
        EXPECT_EQ(converted.bold(), row.expected.bold());
        EXPECT_EQ(converted.italic(), row.expected.italic());
    }
}

TEST(MQFlowControllerPasteboard, TheFontPanelChangesEachRunSeparately)
{
    Fixture f({QStringLiteral("serif mono serif"), QStringLiteral("mono too")});
    // A run without a font keeps having none.
    f.storage(1)->removeAttribute(kit::FontAttributeName, Range(5, 3));
    const QList<AttributedString> before = f.texts();
    f.select(0, Range(0, 16));
    f.select(1, Range(0, 8));
    f.flow->forceNewResponder(f.view(0));
    QFontDialog *panel = f.flow->fontPanel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isModal());
    f.flow->orderFrontFontPanel();
    // The panel shows the selection's first font; the user makes it bold.
    EXPECT_EQ(panel->currentFont().family(), QStringLiteral("Liberation Serif"));
    // The user picks the bold style in the panel's list of styles (the
    // second of its lists: families, styles, sizes).
    const QList<QListView *> lists = panel->findChildren<QListView *>();
    // The lists are picked by position inside Qt's own dialog, so the test stops here if the
    // dialog is built differently.
    ASSERT_EQ(lists.size(), 3);
    QAbstractItemModel *styles = lists.at(1)->model();
    // MatchFixedString compares the whole string without regard to case, so "Bold" does not match
    // a style such as "Bold Italic".
    const QModelIndexList bold = styles->match(styles->index(0, 0), Qt::DisplayRole, QStringLiteral("Bold"), 1,
                                               Qt::MatchFixedString);
    ASSERT_EQ(bold.size(), 1);
    lists.at(1)->setCurrentIndex(bold.first());
    EXPECT_TRUE(panel->currentFont().bold());
    f.endPass();
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Change Font"));
    // The runs start at 0, 6 and 11 in the first text. Content 1 begins with the word "mono" but
    // is in serif, because styled() goes by position. Each run must turn bold and keep its own
    // family and size.
    const struct
    {
        int content;
        qsizetype at;
        const char *family;
        double size;
    } runs[] = {{0, 0, "Liberation Serif", 12}, {0, 6, "Liberation Mono", 10}, {0, 11, "Liberation Serif", 12},
                {1, 0, "Liberation Serif", 12}};
    for (const auto &run : runs) {
        const QFont now = f.text(run.content).attribute(kit::FontAttributeName, run.at).value<QFont>();
        EXPECT_TRUE(now.bold()) << run.content << "/" << run.at;
        EXPECT_EQ(now.family().toStdString(), run.family) << run.content << "/" << run.at;
        EXPECT_EQ(now.pointSizeF(), run.size) << run.content << "/" << run.at;
    }
    // Index 6 lies in "too", whose font was removed. Making the selection bold must not give it
    // one.
    EXPECT_FALSE(f.text(1).attribute(kit::FontAttributeName, 6).isValid());
    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
    panel->close();
}

TEST(MQFlowControllerPasteboard, ACopiedFontPastesWithoutTouchingTheClipboard)
{
    Fixture f({QStringLiteral("serif mono"), QStringLiteral("plain words")});
    QGuiApplication::clipboard()->setText(QStringLiteral("copied text"));
    // Without a selection there is no font to copy.
    f.flow->flowCopyFont(QVariant());
    EXPECT_EQ(f.beeps, 1);
    f.select(0, Range(6, 4));   // "mono": Liberation Mono 10
    f.flow->flowCopyFont(QVariant());
    EXPECT_EQ(f.beeps, 1);
    // The font travels as RTF on a pasteboard of its own, which is why the text on the clipboard
    // survives.
    EXPECT_TRUE(MQFlowController::fontPasteboard()->data(PFFontPboardType).startsWith("{\\rtf"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied text"));

    // Content 0 is deselected so that the paste acts on "plain" in content 1 alone.
    f.select(0, Range(0, 0));
    f.select(1, Range(0, 5));
    const QList<AttributedString> before = f.texts();
    f.flow->flowElementsPerformSelector(MQTextAction::PasteFont, QVariant(), true, true);
    f.endPass();
    const QFont pasted = f.text(1).attribute(kit::FontAttributeName, 0).value<QFont>();
    EXPECT_EQ(pasted.family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(pasted.pointSizeF(), 10.0);
    EXPECT_EQ(f.text(1).attribute(kit::FontAttributeName, 6).value<QFont>().family(),
              QStringLiteral("Liberation Mono"));   // "words" was mono already
    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
}

TEST(MQFlowControllerPasteboard, AFormattingActionActsOnEverySelectedContentOnce)
{
    Fixture f({QStringLiteral("first paragraph"), QStringLiteral("second one"), QStringLiteral("untouched")});
    const QList<AttributedString> before = f.texts();
    f.select(0, Range(6, 3));
    f.select(1, Range(0, 2));
    f.flow->flowElementsPerformSelector(MQTextAction::AlignCenter, QVariant(), true, false);
    f.flow->flowElementsPerformSelector(MQTextAction::Underline, QVariant(), true, false);
    // Both actions fall into one pass, so the single undo below has to take back the alignment and
    // the underline together.
    f.endPass();
    for (int i = 0; i < 3; ++i) {
        // The style is read at 0 although the selection in content 0 starts at 6: alignment
        // applies to the whole paragraph. A text without a style counts as not centred.
        const QVariant style = f.text(i).attribute(kit::ParagraphStyleAttributeName, 0);
        const bool centred = style.isValid()
            && style.value<kit::ParagraphStyle>().alignment() == kit::TextAlignment::Center;
        EXPECT_EQ(centred, i < 2) << i;
    }
    // Underlining is limited to the selected characters 6 to 8, so 7 has it and 2 does not. A
    // missing attribute reads as 0 and passes as not underlined.
    EXPECT_TRUE(f.text(0).attribute(kit::UnderlineStyleAttributeName, 7).toInt() & 1);
    EXPECT_FALSE(f.text(0).attribute(kit::UnderlineStyleAttributeName, 2).toInt() & 1);
    EXPECT_FALSE(f.text(2).attribute(kit::UnderlineStyleAttributeName, 0).toInt() & 1);
    f.undo.undo();
    EXPECT_EQ(f.texts(), before);
}

TEST(MQFlowControllerPasteboard, TheColourPanelColoursTheSelection)
{
    Fixture f({QStringLiteral("some words")});
    f.select(0, Range(5, 5));
    QColorDialog *panel = f.flow->colorPanel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isModal());
    // The colour reaches the text as soon as the panel's current colour changes, without the panel
    // being accepted. "words" covers 5 to 9, so 6 turns green and 1 keeps the fixture's blue.
    panel->setCurrentColor(QColor(0, 128, 0));
    EXPECT_EQ(f.text(0).attribute(kit::ForegroundColorAttributeName, 6).value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(f.text(0).attribute(kit::ForegroundColorAttributeName, 1).value<QColor>(), QColor(0, 0, 200));
}
