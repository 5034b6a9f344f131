#include "layout/text/PFTextContent.h"

#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/text/TextContentFakes.h"
#include "layout/text/TextTestSupport.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextArchiving.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/PFTypesetter.h"

#include "kit/undo/UndoManager.h"
#include <QUndoStack>

#include <gtest/gtest.h>
#include <functional>

#include <cmath>

using namespace pftest;

namespace {

// A content with in-line fake floats at the given positions, in a fake cell.
struct Fixture
{
    // The surroundings and the cell are declared before the content because the content is given
    // their plain addresses: members are destroyed in reverse order, so both are still there while
    // the content goes.
    FakeSurroundings surroundings;
    FakeCell cell;
    std::shared_ptr<PFTextContent> content;
    // The same table objects the content receives, kept under their fake type so that a test can
    // set fields such as active, text, minimum or placed. Index i here is index i in the content's
    // list as first set.
    QList<std::shared_ptr<FakeFloat>> floats;

    explicit Fixture(const QString &text, const QList<int> &positions = {})
    {
        content = PFTextContent::textContentWithString(textInFont(text, 10.0), &cell);
        content->setSurroundings(&surroundings);
        QList<PFTableContentRef> tables;
        for (int position : positions) {
            // The first number is the width: the width test expects a line holding one of these
            // tables to grow by exactly this 50.
            auto table = std::make_shared<FakeFloat>(50.0f, 30.0f, 12.0f, position);
            floats.append(table);
            tables.append(table);
        }
        content->setArrayOfInLineTables(tables);
        // Comes after the tables are set, since setting the container also hands it on to the
        // tables the content holds at that moment.
        content->setContainer_p(&cell);
    }

    // Listed in the order of the content's tables, not sorted by position, so index 0 is the first
    // table passed to the constructor.
    QList<int> positions() const { return content->arrayOfInLineTablePositions(); }
};

TEST(PFTextContentTest, ContentOfAnEmptyString)
{
    // Built on the stack without a cell or surroundings: a content must be usable before it stands
    // in any table.
    PFTextContent content(kit::AttributedString(), nullptr);
    ASSERT_NE(content.layoutManager(), nullptr);
    EXPECT_EQ(content.layoutManager()->textContainers().size(), 1);
    // The one container of a new content is the dummy one, so there is something to lay text out
    // in before any element has been added.
    EXPECT_EQ(content.layoutManager()->textContainers().first(), content.dummyTextContainer());
    EXPECT_EQ(content.dummyTextContainer()->size(), QSizeF(100, 10000));
    EXPECT_EQ(content.dummyTextContainer()->lineFragmentPadding(), 0.0);
    EXPECT_EQ(content.layoutManager()->typesetter(), PFTypesetter::sharedTypesetter());
    EXPECT_EQ(content.textStorage()->length(), 0);
    EXPECT_EQ(content.lengthOfContent_p(), 0);
    EXPECT_EQ(content.numberOfElements_p(), 0);
    // Having no elements counts as active. Only elements that exist and are inactive can switch a
    // content off, as the test of inactive content shows.
    EXPECT_TRUE(content.isFlowActive_p());
    EXPECT_TRUE(content.savedActiveFlowState());
    EXPECT_FALSE(content.allContentLaid());
    // The unset state has several markers: NotFound_k for a text index, HeightNotComputed_k for a
    // height, Unset_k for widths and UnsetIndex_k for a table index. A check against the wrong one
    // would not recognise an uncomputed value.
    EXPECT_EQ(content.indexOfUnlaidText(), PFLayout::NotFound_k);
    EXPECT_EQ(content.heightOFirstUnlaidLine(), PFLayout::HeightNotComputed_k);
    EXPECT_EQ(content.minimumWidthForFirstUnlaidLine(), PFLayout::Unset_k);
    EXPECT_EQ(content.indexOfLastInLineTablePlaced(), PFLayout::UnsetIndex_k);
    EXPECT_EQ(content.cachedMaximumWidth(), PFLayout::Unset_k);
    EXPECT_EQ(content.cachedMinimumWidth(), PFLayout::Unset_k);
    EXPECT_EQ(content.editedRange(), PFTextContent::EditedRange());
    EXPECT_EQ(content.firstElementPlaced_p(), nullptr);
    EXPECT_EQ(content.lastActiveTextElement_p(), nullptr);
    EXPECT_FALSE(content.containsInLineTable());
}

// The text system built again in place (as unarchiving does) stands wired as
// a fresh content's, whatever the text it is built from, even the text of
// the storage it replaces, and lays the text out as a fresh content does.
TEST(PFTextContentTest, ATextSystemBuiltAgainIsWiredAndLaysOutAsAFreshOne)
{
    // Says where the text for the second build comes from. OwnText is the delicate case, because
    // the source belongs to the storage that the build replaces.
    enum class From { OwnText, NewText, Empty };
    const struct Row
    {
        const char *name;
        From from;
        bool editedFirst;
    } rows[] = {
        {"from its own text", From::OwnText, false},
        {"from its own text once edited", From::OwnText, true},
        {"from a new text", From::NewText, false},
        {"from a new text once edited", From::NewText, true},
        {"from an empty text", From::Empty, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PFTextContent content(textInFont(QStringLiteral("first words of some length\nand more"), 10.0), nullptr);
        // Width 60 and a finished layout put the old text system in a used state. The later check
        // for 100 by 10000 then shows that nothing of the old container's size survives the
        // rebuild.
        content.dummyTextContainer()->setSize(QSizeF(60, PFTextContent::TrailingContainerHeight_k));
        content.layoutManager()->ensureLayoutForTextContainer(content.dummyTextContainer());
        if (row.editedFirst)
            content.textStorage()->replaceCharacters(kit::Range(0, 5), QStringLiteral("other"));
        // Saved before the rebuild as the expected text, since the old storage can no longer be
        // asked afterwards.
        const kit::AttributedString text = row.from == From::OwnText   ? content.textStorage()->attributedString()
                                           : row.from == From::NewText ? textInFont(QStringLiteral("a new text"), 12.0)
                                                                       : kit::AttributedString();
        // For OwnText the argument is read from the old storage again instead of from the saved
        // value, so the rebuild is handed what the storage itself returns.
        content.initialiseTextSystem(row.from == From::OwnText ? content.textStorage()->attributedString() : text);
        ASSERT_NE(content.textStorage(), nullptr);
        EXPECT_EQ(content.textStorage()->attributedString(), text);
        // The links are checked in both directions, storage to layout manager and back, then
        // layout manager to container and back. A rebuild that renewed one side and kept the other
        // would fail on one of the pairs.
        EXPECT_EQ(content.textStorage()->layoutManagers(), QList<kit::LayoutManager *>{content.layoutManager()});
        EXPECT_EQ(content.layoutManager()->textStorage(), content.textStorage());
        EXPECT_EQ(content.layoutManager()->typesetter(), PFTypesetter::sharedTypesetter());
        EXPECT_EQ(content.layoutManager()->textContainers(), QList<kit::TextContainer *>{content.dummyTextContainer()});
        EXPECT_EQ(content.dummyTextContainer()->layoutManager(), content.layoutManager());
        EXPECT_EQ(content.dummyTextContainer()->size(), QSizeF(100, 10000));
        EXPECT_EQ(content.dummyTextContainer()->lineFragmentPadding(), 0.0);
        // An edit made before the rebuild must leave no pending range behind; the rows with
        // editedFirst set reach this line with a storage that had been changed.
        EXPECT_EQ(content.textStorage()->editedRange(), kit::Range(kit::NotFound, 0));
        EXPECT_EQ(content.lengthOfContent_p(), text.length());

        PFTextContent fresh(text, nullptr);
        // Both contents get the same width of 60 only now, after the default size was checked, so
        // the line fragments compared below are laid out under equal conditions.
        for (PFTextContent *each : {&content, &fresh})
            each->dummyTextContainer()->setSize(QSizeF(60, PFTextContent::TrailingContainerHeight_k));
        const auto lines = content.layoutManager()->lineFragmentsForTextContainer(content.dummyTextContainer());
        const auto freshLines = fresh.layoutManager()->lineFragmentsForTextContainer(fresh.dummyTextContainer());
        // Stops the test when the counts differ, because the loop reads both lists with one index.
        ASSERT_EQ(lines.size(), freshLines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].glyphRange, freshLines[i].glyphRange);
            EXPECT_EQ(lines[i].rect, freshLines[i].rect);
            EXPECT_EQ(lines[i].usedRect, freshLines[i].usedRect);
        }
        EXPECT_EQ(content.maximumWidth_p(), fresh.maximumWidth_p());
        EXPECT_EQ(content.minimumWidth_p(), fresh.minimumWidth_p());
    }
}

TEST(PFTextContentTest, TheTextIsACopyAndARangeCutsIt)
{
    kit::MutableAttributedString source = textInFont(QStringLiteral("hello world"), 12.0);
    PFTextContent content(source, nullptr);
    // Changes the source after the content was built. The content must still read "hello world",
    // which it can only do by holding its own text.
    source.replaceCharacters(kit::Range(0, 5), QStringLiteral("HELLO"));
    EXPECT_EQ(content.textStorage()->string(), QStringLiteral("hello world"));
    // Cuts 5 characters from index 6 of "HELLO world": indexes 0 to 4 are the first word and 5 is
    // the space, which leaves "world".
    PFTextContent part(source, kit::Range(6, 5), nullptr);
    EXPECT_EQ(part.textStorage()->string(), QStringLiteral("world"));
    // The cut keeps attributes as well as characters, so the font is still found at index 0 of the
    // part.
    EXPECT_TRUE(part.textStorage()->attribute(kit::FontAttributeName, 0).isValid());
}

// The rows pin one rule: an anchor p at or after the edit index i goes to the larger of i and p +
// change, and an anchor before i stays. With -3 at 5, 10 becomes 7, 6 would become 3 and is held
// at 5, and 5 stays 5. With +4 at 5, an anchor at 5 becomes 9. An unset anchor is left out of this
// arithmetic.
TEST(PFTextContentTest, EditsMoveTheInLineTablesAtOrAfterTheEditPoint)
{
    struct Row
    {
        const char *name;
        QList<int> before;
        // Applied in order, each edit working on the anchors the one before it left: 10 goes to 7
        // with -3 at 5, then to 9 with +2 at 5.
        QList<std::pair<int, int>> edits; // index, net change
        QList<int> after;
    };
    const Row rows[] = {
        {"a deletion of 3 at 5 moves 10 to 7 and leaves 4", {4, 10}, {{5, -3}}, {4, 7}},
        {"then an insertion of 2 at 5 moves 7 to 9", {4, 10}, {{5, -3}, {5, 2}}, {4, 9}},
        {"an anchor inside the deleted range goes to the edit point", {6}, {{5, -3}}, {5}},
        {"an anchor at the edit point stays", {5}, {{5, -3}}, {5}},
        {"deleting 20 at 0 moves 5 to 0", {5}, {{0, -20}}, {0}},
        {"an insertion before an anchor moves it", {5}, {{5, 4}}, {9}},
        {"an edit after the anchor leaves it", {5}, {{6, -1}, {6, 3}}, {5}},
        {"no change records nothing", {5}, {{0, 0}}, {5}},
        {"a deleted anchor stays deleted", {PFLayout::UnsetIndex_k}, {{0, 5}}, {PFLayout::UnsetIndex_k}},
    };
    for (const Row &row : rows) {
        Fixture f(QString(40, u'x'), row.before);
        for (const auto &[index, change] : row.edits) {
            // Tells the content of an edit without touching the text. The string of 40 characters
            // stays as it is, so the rows test the arithmetic on anchors alone.
            f.content->setEditedIndex(index, change);
            // After a real change the edited range must be back at its default value once the call
            // returns. The row with a change of 0 is left out of this check.
            if (change != 0) {
                EXPECT_EQ(f.content->editedRange(), PFTextContent::EditedRange()) << row.name;
            }
        }
        EXPECT_EQ(f.positions(), row.after) << row.name;
    }
}

TEST(PFTextContentTest, EachMovedTableRegistersTheUndoOfItsPosition)
{
    // With -3 at 5 the table at 4 does not move, so it must leave no undo record. The tables at 10
    // and 20 do move, which gives two records in the order of the list.
    Fixture f(QString(40, u'x'), {4, 10, 20});
    f.content->setEditedIndex(5, -3);
    ASSERT_EQ(f.surroundings.undos.size(), 2);
    EXPECT_EQ(f.surroundings.undos.at(0).table, f.floats.at(1).get());
    // The record holds the position from before the edit, 10 and not 7, because that is what an
    // undo has to put back.
    EXPECT_EQ(f.surroundings.undos.at(0).position, 10);
    EXPECT_EQ(f.surroundings.undos.at(1).position, 20);
}

TEST(PFTextContentTest, TablesRestoredByUndoAreNotShiftedByTheNextEdit)
{
    Fixture f(QString(40, u'x'), {10, 20});
    // Taken before the edit, as the caller of an undo would have kept it: one position for each
    // table, in list order.
    const QList<int> saved = f.positions();
    f.content->setEditedIndex(5, 4);
    EXPECT_EQ(f.positions(), (QList<int>{14, 24}));
    // Undo: the positions come back first, then the text edit's opposite
    // is told; the restored tables ignore it once.
    f.content->resetPositionOfInLineTablesFromArray(saved);
    // State 2 marks a table whose position has just been restored. It is what makes the next call
    // of setEditedIndex pass the table over.
    EXPECT_EQ(f.floats.at(0)->inLineTableDisplayState(), 2);
    // Without the mark this would move 10 to 6 and 20 to 16, undoing the shift twice. The call
    // clears the mark to 0, so it protects a table from one edit and no more.
    f.content->setEditedIndex(5, -4);
    EXPECT_EQ(f.positions(), saved);
    EXPECT_EQ(f.floats.at(0)->inLineTableDisplayState(), 0);
    EXPECT_EQ(f.floats.at(1)->inLineTableDisplayState(), 0);
    // Another edit moves them again.
    f.content->setEditedIndex(0, 1);
    EXPECT_EQ(f.positions(), (QList<int>{11, 21}));

    // A list of another length changes nothing.
    f.content->resetPositionOfInLineTablesFromArray({1});
    EXPECT_EQ(f.positions(), (QList<int>{11, 21}));
}

TEST(PFTextContentTest, ATableWhoseContentWentInactiveLosesItsAnchor)
{
    Fixture f(QString(40, u'x'), {10, 20});
    // The table's content is switched off before the edit, so it is setEditedIndex that notices it
    // and takes the anchor away.
    f.floats.at(0)->active = false;
    f.content->setEditedIndex(3, -2);
    // The inactive table is unset rather than shifted, although 10 lies after the edit at 3. The
    // active one follows the usual rule, 20 - 2 = 18.
    EXPECT_EQ(f.positions(), (QList<int>{PFLayout::UnsetIndex_k, 18}));
    // State 1 marks a table that lost its anchor because it went inactive, as opposed to 2 for a
    // restored one and 0 for the ordinary state.
    EXPECT_EQ(f.floats.at(0)->inLineTableDisplayState(), 1);
    ASSERT_FALSE(f.surroundings.undos.isEmpty());
    EXPECT_EQ(f.surroundings.undos.first().table, f.floats.at(0).get());
    // The old position is recorded before the anchor is lost; the unset value alone could not
    // bring the table back.
    EXPECT_EQ(f.surroundings.undos.first().position, 10);
    // The length no longer counts the table's text.
    EXPECT_EQ(f.content->lengthOfContent_p(), 40 + 5);

    // Undo before archiving puts the position back.
    Fixture g(QString(40, u'x'), {10});
    g.floats.at(0)->active = false;
    g.content->setEditedIndex(3, -2);
    // Does by hand what undoing does: the recorded position goes back and state 2 keeps the next
    // edit from shifting it.
    g.floats.at(0)->setInLinePosition(g.surroundings.undos.first().position);
    g.floats.at(0)->setInLineTableDisplayState(2);
    EXPECT_EQ(g.positions(), QList<int>{10});

    // Otherwise removeInactiveContent_p drops it.
    f.content->removeInactiveContent_p();
    ASSERT_EQ(f.content->arrayOfInLineTables().size(), 1);
    EXPECT_EQ(f.content->arrayOfInLineTables().first().get(), f.floats.at(1).get());
}

// The instance counts from 0 and the answer is the number of hits seen up to the wanted one, so
// the search succeeded exactly when the answer is instance + 1. In "abxab" the hits lie at 0 and
// 3: instance 1 answers 2 with range 3, 2, and instance 2 also answers 2, which means not found,
// with the range left on the last hit.
TEST(PFTextContentTest, FindString)
{
    Fixture f(QStringLiteral("abxab"));
    struct Row
    {
        QString term;
        int instance;
        bool caseSensitive;
        int answer;
        kit::Range range;
    } rows[] = {
        {QStringLiteral("ab"), 0, true, 1, {0, 2}},
        {QStringLiteral("ab"), 1, true, 2, {3, 2}},
        {QStringLiteral("ab"), 2, true, 2, {3, 2}},
        {QStringLiteral("AB"), 1, false, 2, {3, 2}},
        {QStringLiteral("AB"), 0, true, 0, {kit::NotFound, 0}},
        {QString(), 0, true, 0, {77, 7}},
    };
    for (const Row &row : rows) {
        // A start value no search of this text could give. A term without hits sets the range to
        // not found, while an empty term must leave 77, 7 untouched.
        kit::Range range(77, 7);
        // Never dereferenced. It only differs from a real answer, so that the comparison below
        // shows the element was written.
        PFTextElement *element = reinterpret_cast<PFTextElement *>(0x1);
        const int answer = f.content->findString_p(row.term, row.instance, row.caseSensitive, &range, &element);
        EXPECT_EQ(answer, row.answer) << row.term.toStdString() << row.instance;
        EXPECT_EQ(range, row.range) << row.term.toStdString() << row.instance;
        // The element is compared just for a successful search; for the others this test makes no
        // promise about it.
        if (answer == row.instance + 1) {
            EXPECT_EQ(element, f.content->firstActiveTextElement_p());
        }
    }

    // Hits in the text count before those in the in-line tables.
    Fixture g(QStringLiteral("one table"), {0});
    // The text "one table" gives one hit and the table two, so instance 2 is the table's second
    // hit. The range 6, 5 counts within the table's own text, not within the content's. The
    // table's anchor at 0 does not move its hits to the front.
    g.floats.at(0)->text = QStringLiteral("table table");
    kit::Range range;
    EXPECT_EQ(g.content->findString_p(QStringLiteral("table"), 2, true, &range, nullptr), 3);
    EXPECT_EQ(range, kit::Range(6, 5));
    // Asking for a sixth hit when there are three returns the total of 3, from which a caller can
    // tell how many were passed.
    EXPECT_EQ(g.content->findString_p(QStringLiteral("table"), 5, true, &range, nullptr), 3);
}

TEST(PFTextContentTest, MaximumAndMinimumWidths)
{
    // Active and empty: at least 1.0.
    Fixture empty{QString()};
    EXPECT_EQ(empty.content->maximumWidth_p(), 1.0f);
    EXPECT_EQ(empty.content->minimumWidth_p(), 1.0f);

    // A floated table widens the line it stands on by its own width.
    Fixture plain(QStringLiteral("some words"));
    Fixture floated(QStringLiteral("some words"), {4});
    const float without = plain.content->maximumWidth_p();
    const float with = floated.content->maximumWidth_p();
    // Compared with a tolerance because the widths are sums of float values.
    EXPECT_NEAR(with - without, 50.0f, 0.01f);
    // Measuring a content with a table must go through the surroundings' column width run and
    // leave the table's reset state at 1.
    EXPECT_GT(floated.surroundings.columnWidthRuns, 0);
    EXPECT_EQ(floated.floats.first()->stateOfColumnWidthReset(), 1);
    // A deleted anchor does not.
    Fixture deleted(QStringLiteral("some words"), {PFLayout::UnsetIndex_k});
    EXPECT_EQ(deleted.content->maximumWidth_p(), without);

    // The minimum is raised to every in-line table's minimum.
    Fixture wide(QStringLiteral("a b"), {PFLayout::UnsetIndex_k});
    wide.floats.first()->minimum = 400.0f;
    EXPECT_EQ(wide.content->minimumWidth_p(), 400.0f);

    // Cached until the first element is flow-dirty or the table's autosize
    // state changed.
    EXPECT_EQ(plain.content->cachedMaximumWidth(), without);
    // Changing the text does not by itself drop the cached width: there is no element here to be
    // dirty, so the next call still returns the old number.
    plain.content->textStorage()->replaceCharacters(kit::Range(0, 0), QStringLiteral("many more words "));
    EXPECT_EQ(plain.content->maximumWidth_p(), without);
    FakeFloat table(0, 0, 0, 0);
    // The content learns of the autosize state through its cell's table, so the table has to be
    // attached before state 1 can make the width be measured again.
    plain.cell.table = &table;
    table.setAutoSizeColumnWithState(1);
    EXPECT_GT(plain.content->maximumWidth_p(), without);
}

TEST(PFTextContentTest, InactiveContentMeasuresZeroAndIsNotArchived)
{
    Fixture f(QStringLiteral("some text"));
    // Lays the text out, which gives the content the one element the next lines switch off.
    f.content->displayContent_p();
    ASSERT_EQ(f.content->numberOfElements_p(), 1);
    f.content->textElements().first()->flowSetActive(false);
    EXPECT_FALSE(f.content->isFlowActive_p());
    // An inactive content measures 0, unlike an active empty one, which measures at least 1.
    EXPECT_EQ(f.content->maximumWidth_p(), 0.0f);
    EXPECT_EQ(f.content->minimumWidth_p(), 0.0f);
    // "text" does occur in the string, yet an inactive content reports no hits. Null is accepted
    // for both the range and the element.
    EXPECT_EQ(f.content->findString_p(QStringLiteral("text"), 0, true, nullptr, nullptr), 0);
    EXPECT_TRUE(f.content->flattenElementsIncludingInactive_p(false).isEmpty());
    EXPECT_EQ(f.content->flattenElementsIncludingInactive_p(true).size(), 1);

    kit::KeyedArchiver archiver;
    archiver.encodeObject(kit::variantFromArchivable(f.content), QStringLiteral("root"));
    // Written as XML so that key names stand in the data as plain text and their absence can be
    // checked by a search.
    const QByteArray data = archiver.finishEncoding(kit::PropertyList::Format::Xml);
    EXPECT_FALSE(data.contains("textStorage"));
    EXPECT_FALSE(data.contains("maximumWidth"));

    // An in-line table still active keeps the content active.
    Fixture g(QStringLiteral("some text"), {2});
    // The same steps as above with one difference, the table at 2, which is still active and is
    // enough to keep the whole content active.
    g.content->displayContent_p();
    g.content->textElements().first()->flowSetActive(false);
    EXPECT_TRUE(g.content->isFlowActive_p());
}

// A one-cell table with text, so that it is active and archives itself.
PFTableContentRef activeTable(int position)
{
    // Made without a controller; the tests that use it need no more than a table that holds a
    // cell.
    auto table = std::make_shared<PFTableContent>(1, 1, nullptr);
    auto cell = std::make_shared<PFCellData>(kit::AttributedString(QStringLiteral("cell")));
    cell->setCellTableCoordianates({0, 0, 1, 1});
    // Rows and columns count from 1 here, so 1, 1 is the only cell of this table.
    table->setCellData(cell, 1, 1);
    // Done after the cell is in the table, because it deals with the cells the table holds at the
    // time.
    table->setSelfForAllCellsAsContainingTable();
    table->setInLinePosition(position);
    return table;
}

QByteArray archive(const std::shared_ptr<PFTextContent> &content)
{
    return kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(content));
}

TEST(PFTextContentTest, ArchiveRoundTrip)
{
    kit::MutableAttributedString text = textInFont(QStringLiteral("floated beside"), 14.0);
    auto content = std::make_shared<PFTextContent>(text, nullptr);
    PFTableContentRef table = activeTable(3);
    table->setAlignment(1);
    content->setArrayOfInLineTables({table});
    // Measured before archiving so that there is a cached maximum to store. The minimum is never
    // asked for, and so must come back as unset.
    const float width = content->maximumWidth_p();

    QString error;
    // The archive is read from bytes alone, without a cell, which is why the decoded content has
    // no container until someone sets one.
    std::shared_ptr<PFTextContent> decoded = PFTextContent::textContentFromArchive(archive(content), &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(decoded->textStorage()->attributedString(), content->textStorage()->attributedString());
    EXPECT_EQ(decoded->cachedMaximumWidth(), width);
    EXPECT_EQ(decoded->cachedMinimumWidth(), PFLayout::Unset_k);
    ASSERT_EQ(decoded->arrayOfInLineTables().size(), 1);
    EXPECT_EQ(decoded->arrayOfInLineTablePositions(), QList<int>{3});
    EXPECT_EQ(decoded->container_p(), nullptr);
    // Decoding builds the text system again with a single container, as for a new content.
    EXPECT_EQ(decoded->layoutManager()->textContainers().size(), 1);
}

// A keyed archive of a text content written by hand, so that stored values
// a program of ours would never write can be tried.
class HandWritten : public kit::Archivable
{
public:
    // An invalid variant means that the key is left out of the archive altogether, so a test can
    // tell a missing value from a bad one.
    QVariant storage;
    QVariant maximum;
    QVariant minimum;
    QVariant tables;
    // Claims the class name of the real content, so reading the archive back creates a
    // PFTextContent and runs its decoding on these values.
    QString archiveClassName() const override { return QStringLiteral("PFTextContent"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        if (storage.isValid())
            coder.encodeObject(storage, QStringLiteral("textStorage"));
        if (maximum.isValid())
            coder.encodeFloat(maximum.toFloat(), QStringLiteral("maximumWidth"));
        if (minimum.isValid())
            coder.encodeFloat(minimum.toFloat(), QStringLiteral("minimumWidth"));
        if (tables.isValid())
            coder.encodeObject(tables, QStringLiteral("arrayOfInLineTables"));
    }
    // This class is only ever written. What is read back is a PFTextContent, so decoding into this
    // type is refused.
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }
};

TEST(PFTextContentTest, StoredWidthsAndAnchorsAreCheckedWhenRead)
{
    // Five characters long, which makes 5 the largest anchor the cases below may keep.
    const QVariant text = kit::archivableTextValue(QVariant::fromValue(kit::AttributedString(QStringLiteral("abcde"))));
    // Finite widths from 0 upwards are kept, 0 included. Negative, infinite and not-a-number
    // values are read as unset, so they will be measured again instead of entering the layout.
    struct Row
    {
        const char *name;
        float maximum;
        float expected;
    } widths[] = {
        {"a plain width", 120.5f, 120.5f},
        {"zero", 0.0f, 0.0f},
        {"negative", -3.0f, PFLayout::Unset_k},
        {"not computed", PFLayout::Unset_k, PFLayout::Unset_k},
        {"infinite", INFINITY, PFLayout::Unset_k},
        {"not a number", NAN, PFLayout::Unset_k},
    };
    for (const Row &row : widths) {
        auto written = std::make_shared<HandWritten>();
        written->storage = text;
        written->maximum = row.maximum;
        // The same number goes under both keys, since the minimum and the maximum have to pass the
        // same check.
        written->minimum = row.maximum;
        const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(written));
        QString error;
        auto decoded = PFTextContent::textContentFromArchive(data, &error);
        ASSERT_TRUE(decoded) << row.name << error.toStdString();
        EXPECT_EQ(decoded->cachedMaximumWidth(), row.expected) << row.name;
        EXPECT_EQ(decoded->cachedMinimumWidth(), row.expected) << row.name;
    }

    // Stored anchors are brought into the range 0 to 5 of the text: 99 becomes 5 and -7 becomes 0,
    // while 5, the position after the last character, is valid. The unset value is exempt, because
    // clamping it would give a deleted table a place in the text again.
    struct Anchor
    {
        int stored;
        int read;
    } anchors[] = {{0, 0}, {3, 3}, {5, 5}, {99, 5}, {-7, 0}, {PFLayout::UnsetIndex_k, PFLayout::UnsetIndex_k}};
    for (const Anchor &anchor : anchors) {
        PFTableContentRef table = activeTable(anchor.stored);
        auto written = std::make_shared<HandWritten>();
        written->storage = text;
        // The table itself is a real one with an odd position; only the content around it is
        // written by hand.
        written->tables = QVariantList{kit::variantFromArchivable(table)};
        const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(written));
        QString error;
        auto decoded = PFTextContent::textContentFromArchive(data, &error);
        ASSERT_TRUE(decoded) << anchor.stored << error.toStdString();
        EXPECT_EQ(decoded->arrayOfInLineTablePositions(), QList<int>{anchor.read}) << anchor.stored;
    }
}

TEST(PFTextContentTest, ArchivesThatAreNotTextContentsAreRefused)
{
    // The values are readable archives of the wrong type. Each must make the whole content fail to
    // load rather than load without the bad part.
    struct Row
    {
        const char *name;
        QVariant storage;
        QVariant tables;
    };
    // A valid archivable object, but not a table, so the row using it tests the type of the list's
    // entries and not whether they can be decoded.
    auto inner = std::make_shared<PFTextContent>(kit::AttributedString(QStringLiteral("x")), nullptr);
    const QVariant text = kit::archivableTextValue(QVariant::fromValue(kit::AttributedString(QStringLiteral("abc"))));
    const Row rows[] = {
        {"text storage is a number", QVariant(5), QVariant()},
        {"text storage is a plain string", QVariant(QStringLiteral("abc")), QVariant()},
        {"in-line tables is not a list", text, QVariant(QStringLiteral("tables"))},
        {"an in-line table is a text content", text, QVariantList{kit::variantFromArchivable(inner)}},
        {"an in-line table is a number", text, QVariantList{QVariant(3)}},
    };
    for (const Row &row : rows) {
        auto written = std::make_shared<HandWritten>();
        written->storage = row.storage;
        written->tables = row.tables;
        const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(written));
        QString error;
        // A refusal has two signs, a null result and a message in error, and callers may rely on
        // either.
        EXPECT_FALSE(PFTextContent::textContentFromArchive(data, &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
    // Called without an error string, which the function has to allow also when it fails.
    EXPECT_FALSE(PFTextContent::textContentFromArchive(QByteArray("not an archive")));
    // A table at the root is not a text content.
    EXPECT_FALSE(PFTextContent::textContentFromArchive(
        kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(std::make_shared<PFTableContent>(1, 1, nullptr)))));
}

TEST(PFTextContentTest, CopyHasItsOwnTextAndTablesAndUncomputedWidths)
{
    Fixture f(QStringLiteral("original text"), {3});
    // Fills the original's cached maximum. Without this the check for an unset width in the copy
    // would hold trivially.
    f.content->maximumWidth_p();
    std::shared_ptr<PFTextContent> copy = f.content->copy();
    EXPECT_EQ(copy->textStorage()->attributedString(), f.content->textStorage()->attributedString());
    // Equal text in a different storage: an edit of the copy must not show in the original.
    EXPECT_NE(copy->textStorage(), f.content->textStorage());
    EXPECT_EQ(copy->container_p(), nullptr);
    EXPECT_EQ(copy->cachedMaximumWidth(), PFLayout::Unset_k);
    ASSERT_EQ(copy->arrayOfInLineTables().size(), 1);
    // The tables are copied and not shared, and the copied table keeps its anchor at 3.
    EXPECT_NE(copy->arrayOfInLineTables().first().get(), f.floats.first().get());
    EXPECT_EQ(copy->arrayOfInLineTablePositions(), QList<int>{3});
    // Setting the copy's container reaches its tables.
    FakeCell other;
    copy->setContainer_p(&other);
    EXPECT_EQ(copy->arrayOfInLineTables().first()->container_p(), &other);
}

TEST(PFTextContentTest, DescriptionShowsTheFirstFiftyCharacters)
{
    // 50 times a and 10 times b: the description must give the full length of 60 but cut the
    // string after the last a and add the dots.
    PFTextContent content(kit::AttributedString(QString(50, u'a') + QString(10, u'b')), nullptr);
    const QString text = content.description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<PFTextContent:0x")));
    EXPECT_TRUE(text.contains(QStringLiteral("activeState:1, textLength:60, number of TextContainers:1, string:")
                              + QString(50, u'a') + QStringLiteral(" ...\narrayOfInLineTables: ")));
    PFTextContent shortText(kit::AttributedString(QStringLiteral("short")), nullptr);
    // A text within the limit is followed directly by the line break, without dots.
    EXPECT_TRUE(shortText.description().contains(QStringLiteral("string:short\n")));
}

TEST(PFTextContentTest, FlatteningMergesTheInLineTablesByTheirAnchors)
{
    // Anchors 0 and 12 fall into the ranges 0 to 10 and 10 to 30 of the two elements. A table
    // comes just before the element whose range holds its anchor, which gives a, first, b, second.
    Fixture f(QString(30, u'x'), {0, 12});
    PFTextElement *first = PFTextElement::makePFTextElement();
    PFTextElement *second = PFTextElement::makePFTextElement();
    // From here on the content owns both elements, so the test does not delete them.
    f.content->addTextElementToLayout(first);
    f.content->addTextElementToLayout(second);
    // Elements need a height to count: one of height 0 is skipped when only active elements are
    // asked for.
    first->setElementFrame_p(QRectF(0, 0, 100, 20));
    second->setElementFrame_p(QRectF(0, 20, 100, 20));
    first->setTextRange(kit::Range(0, 10));
    second->setTextRange(kit::Range(10, 20));
    PFTextElement *a = PFTextElement::makePFTextElement();
    PFTextElement *b = PFTextElement::makePFTextElement();
    // Elements standing for what the tables themselves would flatten to. They are never added to a
    // layout, so the test has to delete them at its end.
    f.floats.at(0)->flattened = {a};
    f.floats.at(1)->flattened = {b};
    // Set so that the walk has something to clear; flattening also marks the elements it visits as
    // clean.
    first->flowSetDirty(true);
    EXPECT_EQ(f.content->flattenElementsIncludingInactive_p(false), (QList<PFTextElement *>{a, first, b, second}));
    EXPECT_FALSE(first->flowIsDirty());
    // An element of height 0 is left out unless everything is asked for.
    second->setElementFrame_p(QRectF(0, 20, 100, 0));
    // The range is given again after the frame, in the same order as in the setup, so that the
    // height is the only thing that differs from the first walk.
    second->setTextRange(kit::Range(10, 20));
    EXPECT_EQ(f.content->flattenElementsIncludingInactive_p(false), (QList<PFTextElement *>{a, first, b}));
    EXPECT_EQ(f.content->flattenElementsIncludingInactive_p(true), (QList<PFTextElement *>{a, first, b, second}));
    delete a;
    delete b;
}

// A text hosting one element answers it from the element rather than from
// its chain: the answer is the chain's all the same, whether the element
// stands in the chain, has left it, or went over to another text.
TEST(PFTextContentTest, FlatteningOneElementAnswersWhatTheChainHolds)
{
    // LeftTheChain and MovedAway both take the element's container out of the first layout
    // manager; they differ in whether another content takes it in.
    enum class Element { InChain, LeftTheChain, MovedAway, None };
    struct Case
    {
        const char *name;
        QList<int> anchors;
        Element element;
        // The flow: 'e' the element, a digit the float of that anchor index.
        QString expected;
    };
    const QList<Case> cases = {
        {"alone", {}, Element::InChain, QStringLiteral("e")},
        {"float inside its range", {5}, Element::InChain, QStringLiteral("0e")},
        {"floats inside and after its range", {5, 40}, Element::InChain, QStringLiteral("0e1")},
        {"a deleted anchor", {PFLayout::UnsetIndex_k}, Element::InChain, QStringLiteral("e0")},
        {"taken out of the chain", {5}, Element::LeftTheChain, QStringLiteral("0")},
        {"moved to another text", {5}, Element::MovedAway, QStringLiteral("0")},
        {"never made", {5}, Element::None, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(QString(30, u'x'), c.anchors);
        Fixture other(QStringLiteral("other"));
        PFTextElement *element = nullptr;
        if (c.element != Element::None) {
            element = PFTextElement::makePFTextElement();
            f.content->addTextElementToLayout(element);
            element->setElementFrame_p(QRectF(0, 0, 100, 20));
            // Covers the whole text of 30 characters, so an anchor up to the end of the text
            // belongs to this element.
            element->setTextRange(kit::Range(0, 30));
        }
        if (c.element == Element::LeftTheChain)
            f.content->layoutManager()->removeTextContainer(element->textContainer());
        if (c.element == Element::MovedAway) {
            // An element leaves its old chain before it is added to the new one, so that its
            // container is never listed by two layout managers.
            f.content->layoutManager()->removeTextContainer(element->textContainer());
            other.content->addTextElementToLayout(element);
        }
        // Owns the elements lent to the fake tables, which keep plain pointers to them.
        std::vector<std::unique_ptr<PFTextElement>> floatElements;
        for (const std::shared_ptr<FakeFloat> &table : f.floats) {
            floatElements.push_back(std::unique_ptr<PFTextElement>(PFTextElement::makePFTextElement()));
            table->flattened = {floatElements.back().get()};
        }
        QList<PFTextElement *> expected;
        for (QChar part : c.expected)
            expected.append(part == u'e' ? element : floatElements.at(size_t(part.digitValue())).get());

        // Made dirty right before the walk, so that a flag still set afterwards proves the element
        // was not visited.
        if (element)
            element->flowSetDirty(true);
        EXPECT_EQ(f.content->flattenElementsIncludingInactive_p(true), expected);
        // The element the chain holds is walked (and no longer dirty); one
        // outside it is not.
        if (element) {
            // Dirty and not in the chain must go together: true for the two cases where the
            // element is gone, false where it is still there.
            EXPECT_EQ(element->flowIsDirty(), c.element != Element::InChain);
        }
        // The chain itself, walked container by container, holds the same.
        QList<PFTextElement *> walked;
        for (kit::TextContainer *container : f.content->layoutManager()->textContainers()) {
            // Containers without an element give null and are skipped; the dummy container is such
            // a one.
            if (PFTextElement *view = PFTextElement::textElement(container))
                walked.append(view);
        }
        EXPECT_EQ(walked, c.element == Element::InChain ? QList<PFTextElement *>{element} : QList<PFTextElement *>{});
        if (c.element == Element::MovedAway) {
            // The content that took the element in must now answer with it, although it was first
            // hosted elsewhere.
            EXPECT_EQ(other.content->flattenElementsIncludingInactive_p(true), QList<PFTextElement *>{element});
        }
    }
}

TEST(PFTextContentTest, FirstAndLastElements)
{
    Fixture f(QStringLiteral("text"), {0});
    PFTextElement *first = PFTextElement::makePFTextElement();
    PFTextElement *second = PFTextElement::makePFTextElement();
    f.content->addTextElementToLayout(first);
    f.content->addTextElementToLayout(second);
    EXPECT_EQ(f.content->numberOfElements_p(), 2);
    EXPECT_TRUE(f.content->isElementFirstElement_p(first));
    EXPECT_FALSE(f.content->isElementFirstElement_p(second));
    EXPECT_TRUE(f.content->isElementLastElement_p(second));
    // The slice belongs to a table and not to the text's own elements, so it cannot be the last
    // element of the text.
    EXPECT_FALSE(f.content->isElementLastElement_p(&f.floats.first()->slice));
    EXPECT_EQ(f.content->lastActiveTextElement_p(), second);
    EXPECT_EQ(first->hostTextContent(), f.content.get());
    // The table at position 0 opens the content once placed.
    EXPECT_EQ(f.content->firstElementPlaced_p(), nullptr);
    // An anchor at 0 is not enough. The slice becomes the first element only once the table has
    // been placed, and before that there is none.
    f.floats.first()->placed = true;
    EXPECT_EQ(f.content->firstElementPlaced_p(), &f.floats.first()->slice);
    // The first element with a height is the first active one.
    second->setElementFrame_p(QRectF(0, 0, 10, 10));
    EXPECT_EQ(f.content->firstActiveTextElement_p(), second);
    // Elements go with the content.
    MQFlowTextViewPointer<PFTextElement> watch(first);
    f.content.reset();
    EXPECT_TRUE(watch.isNull());
}

// The content deletes the elements it hosts that are still alive, once each,
// whoever deleted others before it (a slice deletes the elements placed in
// it) and wherever an element went on to (another content's chain). The
// sanitizers of the CI build catch a second delete.
TEST(PFTextContentTest, TheContentDeletesTheElementsItStillHostsOnce)
{
    // What happens to the elements between adding them and destroying the content. Each step
    // changes who has to delete them at the end.
    enum class Before { Nothing, DeleteFirst, DeleteBoth, MoveFirst, RebuildText };
    const struct Row
    {
        const char *name;
        Before before;
        // Read after the first content is gone but while the other still exists, so it is true
        // just for the element that moved there.
        bool firstAliveAfter;
    } rows[] = {
        {"nothing happened", Before::Nothing, false},
        {"the first element was deleted", Before::DeleteFirst, false},
        {"both were deleted", Before::DeleteBoth, false},
        {"the first went to another content", Before::MoveFirst, true},
        {"the text system was built again", Before::RebuildText, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(QStringLiteral("some text"));
        Fixture other(QStringLiteral("other text"));
        PFTextElement *first = PFTextElement::makePFTextElement();
        PFTextElement *second = PFTextElement::makePFTextElement();
        f.content->addTextElementToLayout(first);
        f.content->addTextElementToLayout(second);
        MQFlowTextViewPointer<PFTextElement> watchFirst(first);
        MQFlowTextViewPointer<PFTextElement> watchSecond(second);
        switch (row.before) {
        case Before::Nothing:
            break;
        case Before::DeleteFirst:
            delete first;
            // Deleting an element also takes it out of the content's chain, so the content has
            // nothing left to delete twice.
            EXPECT_EQ(f.content->numberOfElements_p(), 1);
            break;
        case Before::DeleteBoth:
            // Deleted last to first, the reverse of the order in which they were added, so removal
            // must not depend on the order.
            delete second;
            delete first;
            EXPECT_EQ(f.content->numberOfElements_p(), 0);
            break;
        case Before::MoveFirst:
            // Out of its chain (as a left-over element is), then into
            // another's.
            f.content->layoutManager()->removeTextContainer(first->textContainer());
            // Adding the element passes its ownership on as well: its host is now the other
            // content, and the first must leave it alone when it is destroyed.
            other.content->addTextElementToLayout(first);
            EXPECT_EQ(first->hostTextContent(), other.content.get());
            EXPECT_EQ(other.content->textElements(), QList<PFTextElement *>{first});
            break;
        case Before::RebuildText:
            f.content->initialiseTextSystem(textInFont(QStringLiteral("new text"), 10.0));
            // Building the text system again deletes the hosted elements at once, not when the
            // content goes. A pointer to an element must not be kept across such a call.
            EXPECT_TRUE(watchFirst.isNull());
            EXPECT_TRUE(watchSecond.isNull());
            EXPECT_EQ(f.content->numberOfElements_p(), 0);
            break;
        }
        f.content.reset();
        // Holds for each row, because no row gives the second element to anyone else.
        EXPECT_TRUE(watchSecond.isNull());
        EXPECT_EQ(!watchFirst.isNull(), row.firstAliveAfter);
        // The moved element ends with its new host. In the other rows the first element is already
        // gone and this must not delete it again.
        other.content.reset();
        EXPECT_TRUE(watchFirst.isNull());
    }
}

TEST(PFTextContentTest, ArrayOfElementsInterleavesSlicesByTheirBottoms)
{
    Fixture f(QString(30, u'x'), {5});
    PFTextElement *first = PFTextElement::makePFTextElement();
    PFTextElement *second = PFTextElement::makePFTextElement();
    f.content->addTextElementToLayout(first);
    f.content->addTextElementToLayout(second);
    first->setElementFrame_p(QRectF(0, 0, 100, 20));
    second->setElementFrame_p(QRectF(60, 20, 40, 30));
    f.floats.first()->placed = true;
    // The bottoms are 20 for the first element, 50 for the second and 60 for the slice, and that
    // is the order expected. The second element and the slice both begin at 20, so sorting by tops
    // could not tell them apart.
    f.floats.first()->slice.frame = QRectF(0, 20, 50, 40);
    EXPECT_EQ(f.content->arrayOfElements(),
              (QList<Element *>{first, second, &f.floats.first()->slice}));
}

TEST(PFTextContentTest, BackgroundIsTheInnermostOneOutwards)
{
    FakeSurroundings s;
    FakeCell outerCell, innerCell;
    FakeFloat root(0, 0, 0, 0), nested(0, 0, 0, 0);
    s.rootTables = {&root};
    // Links the nested table to the cell it stands in. The search can then go from the inner cell
    // to the nested table, on to the outer cell and finally to the root.
    s.tableCells.insert(&nested, &outerCell);
    innerCell.table = &nested;
    outerCell.table = &root;
    PFTextContent content(kit::AttributedString(QStringLiteral("x")), &innerCell);
    content.setSurroundings(&s);
    // With no colour anywhere the answer is an invalid colour, not white or another default.
    EXPECT_FALSE(content.backgroundColor().isValid());
    // Colours are added from the outside inwards: root table, outer cell, nested table, inner
    // cell. Each new one must win over those set before it, which checks the order of the search
    // step by step.
    s.tableColors.insert(&root, QColor(Qt::blue));
    EXPECT_EQ(content.backgroundColor(), QColor(Qt::blue));
    outerCell.backgroundColor = QColor(Qt::green);
    EXPECT_EQ(content.backgroundColor(), QColor(Qt::green));
    s.tableColors.insert(&nested, QColor(Qt::red));
    EXPECT_EQ(content.backgroundColor(), QColor(Qt::red));
    innerCell.backgroundColor = QColor(Qt::yellow);
    EXPECT_EQ(content.backgroundColor(), QColor(Qt::yellow));
}

} // namespace

namespace {

// A root table's cell holding 30 characters with an in-line table at 10:
// what an edit before the table moves.
struct TextWithTableAt10
{
    explicit TextWithTableAt10(PFLayoutController &controller)
        : root(std::make_shared<PFRootTable>(1, 1, &controller)), table(std::make_shared<PFTableContent>(1, 1, nullptr))
    {
        // The plain pointer stays valid because root holds the cell and is declared first below,
        // so it is destroyed after the content.
        PFCellData *cell = root->cellInRow(1, 1);
        if (!cell)
            return;   // the tests assert that the content exists
        // Ties the cell to the root table, which was built with the controller. No surroundings
        // are set here, and the undo records still have to reach that controller's undo manager.
        cell->setTable(root.get());
        content = PFTextContent::textContentWithString(kit::AttributedString(QString(30, u'x')), cell);
        auto inner = std::make_shared<PFCellData>(kit::AttributedString(QStringLiteral("t")));
        inner->setCellTableCoordianates({0, 0, 1, 1});
        table->setCellData(inner, 1, 1);
        table->setSelfForAllCellsAsContainingTable();
        table->setInLinePosition(10);
        content->setArrayOfInLineTables({table});
        // Last, so that the table already in the list is given the cell as its container too.
        content->setContainer_p(cell);
    }

    std::shared_ptr<PFRootTable> root;
    std::shared_ptr<PFTextContent> content;
    std::shared_ptr<PFTableContent> table;
};

TEST(PFTextContentTest, MovedTablesGoOnTheRootTablesUndoStack)
{
    PFLayoutController controller;
    QUndoStack stack;
    controller.setUndoManager(&stack);
    TextWithTableAt10 text(controller);
    ASSERT_TRUE(text.content);
    const auto &content = text.content;
    auto &table = text.table;
    // An inactive table would lose its anchor in the edit instead of moving, and the numbers below
    // would mean something else.
    ASSERT_TRUE(table->isFlowActive_p());

    // The edit at 5 takes 3 from the anchor at 10, which gives 7 and puts one command on the
    // controller's stack.
    content->setEditedIndex(5, -3);
    EXPECT_EQ(table->inLinePosition(), 7);
    ASSERT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(table->inLinePosition(), 10);
    // Undoing also sets the restored mark, so that the text edit reported next does not shift the
    // table again.
    EXPECT_EQ(table->inLineTableDisplayState(), 2);
    stack.redo();
    EXPECT_EQ(table->inLinePosition(), 7);
    // The command does not keep the table alive.
    content->setArrayOfInLineTables({});
    // The name refers to the holder's own pointer and the content's list has just been emptied, so
    // this gives up the references the test knows of. The undo that follows has to cope with a
    // table that no longer exists.
    table.reset();
    stack.undo();
}

// The document's undo manager: an edit's text record and the position of the
// in-line table it moved are one step, and the undo that replays the edit
// keeps the position's record as part of the redo.
TEST(PFTextContentUndoManagerTest, InLinePositionsJoinTheEditsStep)
{
    PFLayoutController controller;
    kit::UndoManager undo;
    controller.setUndoManager(&undo);
    TextWithTableAt10 text(controller);
    ASSERT_TRUE(text.content);
    const auto &content = text.content;
    const auto &table = text.table;

    // The edit: 3 characters deleted at 5; its text record replays it the
    // other way round when undone (3 inserted at 5), and so on.
    std::function<void(int)> edit = [&](int length) {
        // Moving the table registers its old position with the undo manager, in the same event
        // group as the text record added next.
        content->setEditedIndex(5, length);
        // Each run records its own opposite: edit(-3) leaves a record that calls edit(3), and
        // running that one during an undo leaves edit(-3) for the redo. The function is captured
        // by reference, so it has to live as long as its records can be run.
        undo.registerUndo(content.get(), [&edit, length]() { edit(-length); });
    };
    edit(-3);
    EXPECT_EQ(table->inLinePosition(), 7);
    // Closes the group, which makes the position record and the text record one step; the count of
    // 1 confirms it.
    undo.endEventGroup();
    EXPECT_EQ(undo.count(), 1);

    undo.undo();
    // The step holds both the old position 10 and the opposite edit, +3 at 5, which alone would
    // also turn 7 into 10. The two must not add up to 13.
    EXPECT_EQ(table->inLinePosition(), 10);
    EXPECT_EQ(undo.count(), 1);
    undo.redo();
    EXPECT_EQ(table->inLinePosition(), 7);
    // A second undo after the redo shows that the position's record survived the round trip and
    // that the step did not split in two.
    undo.undo();
    EXPECT_EQ(table->inLinePosition(), 10);
    EXPECT_EQ(undo.count(), 1);
}

} // namespace
