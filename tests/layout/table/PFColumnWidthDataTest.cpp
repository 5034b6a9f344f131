/*
 * Checks the record that holds one table column's width figures: its guarded value, the marks that
 * share the value's field, its active state, copying and archiving. The value behaves as a
 * one-time slot, taking the first width and refusing others until it is emptied, while the
 * remaining figures can be set freely. Archive tests either send a real record through the
 * archiver and back or write an archive by hand with fields left out or spoiled. Across all of
 * them an unset figure has to stay distinguishable from a real width of 0.
 */
#include "layout/table/PFColumnWidthData.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "layout/table/PFTableContent.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using PFLayout::Unset_k;
using tabletest::HandArchived;

namespace {

// The classes are registered before decoding because the unarchiver has to find a class for the
// name stored in the archive. The result is null when decoding fails or yields another type, so
// callers assert on it before reading fields.
std::shared_ptr<PFColumnWidthData> roundTrip(const std::shared_ptr<PFColumnWidthData> &column, QString *error = nullptr)
{
    PFTableContent::registerArchiveClasses();
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(column));
    return std::dynamic_pointer_cast<PFColumnWidthData>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(data, error)));
}

} // namespace

TEST(PFColumnWidthData, BlankRecordIsActiveWithEveryFigureUnset)
{
    // A blank record counts as active although it has no width yet; being active and having a
    // value are separate questions.
    const auto column = PFColumnWidthData::makeBlankColumnWidthData();
    EXPECT_EQ(column->maximum(), Unset_k);
    EXPECT_EQ(column->minimum(), Unset_k);
    EXPECT_EQ(column->percent(), Unset_k);
    EXPECT_EQ(column->desired(), Unset_k);
    EXPECT_EQ(column->value(), Unset_k);
    EXPECT_EQ(column->activeStateWithInt(), 1);
    EXPECT_TRUE(column->activeState());
    EXPECT_FALSE(column->columnHasValue());
}

TEST(PFColumnWidthData, GuardedValueAndMarks)
{
    struct Case
    {
        const char *name;
        // Each lambda has a type of its own, so std::function is what lets them share one array.
        // The steps run on a new record per row, since the order of calls is what is being tested.
        std::function<void(PFColumnWidthData &)> steps;
        float value;
    };
    // A width is rounded up when stored, 120.3 to 121, and a second one is refused until
    // zeroContent empties the slot. The switched-off mark -2001 sits in the same field and resists
    // both zeroContent and setValue; only activateColumn turns it back into unset, and that call
    // leaves a real width alone. The markedColumn_k mark is weaker and gives way to the next
    // width, 44.5 becoming 45.
    const Case cases[] = {
        {"first value rounds up", [](PFColumnWidthData &c) { c.setValue(120.3f); }, 121.0f},
        {"second value is refused", [](PFColumnWidthData &c) { c.setValue(120.3f); c.setValue(80.0f); }, 121.0f},
        {"after zeroContent it is taken",
         [](PFColumnWidthData &c) { c.setValue(120.3f); c.zeroContent(); c.setValue(80.0f); }, 80.0f},
        {"switched off survives zeroContent and setValue",
         [](PFColumnWidthData &c) { c.setColumnToInactive(); c.zeroContent(); c.setValue(50.0f); }, -2001.0f},
        {"activateColumn unsets a switched-off column",
         [](PFColumnWidthData &c) { c.setColumnToInactive(); c.activateColumn(); }, Unset_k},
        {"activateColumn leaves a real width",
         [](PFColumnWidthData &c) { c.setValue(30.0f); c.activateColumn(); }, 30.0f},
        {"a mark is overwritten",
         [](PFColumnWidthData &c) { c.setValue(PFColumnWidthData::markedColumn_k); c.setValue(44.5f); }, 45.0f},
        {"value to minimum", [](PFColumnWidthData &c) { c.setMinimum(10.2f); c.setValueToMinimum(); }, 11.0f},
        {"value to maximum", [](PFColumnWidthData &c) { c.setMaximum(10.2f); c.setValueToMaximum(); }, 11.0f},
        {"value to desired", [](PFColumnWidthData &c) { c.setDesired(7.0f); c.setValueToDesired(); }, 7.0f},
    };
    for (const Case &row : cases) {
        PFColumnWidthData column;
        row.steps(column);
        EXPECT_EQ(column.value(), row.value) << row.name;
    }
    // The switched-off mark counts as a value, so code that looks for columns still lacking a
    // width passes over such a column.
    PFColumnWidthData marked;
    marked.setColumnToInactive();
    EXPECT_TRUE(marked.columnHasValue());
}

TEST(PFColumnWidthData, FiguresAndMaximumToMinimum)
{
    PFColumnWidthData column;
    column.setMinimum(10.2f);
    column.setMaximum(10.2f);
    // Only the minimum is rounded up when stored, so equal inputs of 10.2 leave a minimum of 11
    // above a maximum of 10.2. Raising the maximum to the minimum repairs that order: 50 against
    // 70 becomes 70, while 90 stays.
    EXPECT_EQ(column.minimum(), 11.0f);
    EXPECT_EQ(column.maximum(), 10.2f);

    const struct
    {
        float maximum, minimum, expected;
    } rows[] = {{50, 70, 70}, {90, 70, 90}, {70, 70, 70}};
    for (const auto &row : rows) {
        PFColumnWidthData record;
        record.setMaximum(row.maximum);
        record.setMinimum(row.minimum);
        record.setMaiximunToMinimumIfSmaller();
        EXPECT_EQ(record.maximum(), row.expected) << row.maximum << " " << row.minimum;
    }
}

TEST(PFColumnWidthData, UnknownStateReadsInactiveAndCopiesActive)
{
    auto column = PFColumnWidthData::makeBlankColumnWidthData();
    // The state is stored as an integer and -1 is kept as given, yet it reads as inactive. A copy
    // or an archive round trip turns it into 1, so the record comes back active; a plain 0 stays 0
    // when copied.
    column->setActiveStateWithInt(-1);
    EXPECT_FALSE(column->activeState());
    EXPECT_EQ(column->activeStateWithInt(), -1);
    EXPECT_EQ(column->copy()->activeStateWithInt(), 1);
    const auto read = roundTrip(column);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->activeStateWithInt(), 1);

    column->setActiveStateWithInt(0);
    EXPECT_EQ(column->copy()->activeStateWithInt(), 0);
}

TEST(PFColumnWidthData, CopyRoundsMinimumAndValue)
{
    // The maximum and desired width carry fractions to show that copying leaves them as they are.
    // The minimum and value are whole numbers, which rounding up does not change.
    PFColumnWidthData column;
    column.setMaximum(200.5f);
    column.setMinimum(20.0f);
    column.setPercent(25.0f);
    column.setDesired(120.5f);
    column.setValue(99.0f);
    const auto copy = column.copy();
    EXPECT_EQ(copy->maximum(), 200.5f);
    EXPECT_EQ(copy->minimum(), 20.0f);
    EXPECT_EQ(copy->percent(), 25.0f);
    EXPECT_EQ(copy->desired(), 120.5f);
    EXPECT_EQ(copy->value(), 99.0f);
}

TEST(PFColumnWidthData, ArchiveRoundTripKeepsTheFieldsAsStored)
{
    auto column = PFColumnWidthData::makeBlankColumnWidthData();
    column->setMaximum(300.25f);
    column->setMinimum(12.0f);
    column->setPercent(Unset_k);
    column->setDesired(100.0f);
    // The value's mark and the active flag are separate fields, so both are set here and both are
    // checked after reading.
    column->setColumnToInactive();
    column->setActiveState(false);
    const auto read = roundTrip(column);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->maximum(), 300.25f);
    EXPECT_EQ(read->minimum(), 12.0f);
    EXPECT_EQ(read->percent(), Unset_k);
    EXPECT_EQ(read->desired(), 100.0f);
    EXPECT_EQ(read->value(), -2001.0f);
    EXPECT_FALSE(read->activeState());
}

// Read as 0, a missing figure would pass for a real width of 0 points.
TEST(PFColumnWidthData, MissingFiguresReadUnset)
{
    PFTableContent::registerArchiveClasses();
    auto hand = std::make_shared<HandArchived>(QStringLiteral("PFColumnWidthData"));
    // Only two fields are written, so everything else has to come from the reader's defaults.
    hand->number(QStringLiteral("minimum"), 15.0f).boolean(QStringLiteral("activeState"), true);
    QString error;
    const auto read = std::dynamic_pointer_cast<PFColumnWidthData>(kit::archivableFromVariant(
        kit::KeyedUnarchiver::unarchiveObjectWithData(tabletest::archiveOf(hand), &error)));
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->minimum(), 15.0f);
    EXPECT_EQ(read->maximum(), Unset_k);
    EXPECT_EQ(read->percent(), Unset_k);
    EXPECT_EQ(read->desired(), Unset_k);
    EXPECT_EQ(read->value(), Unset_k);
    EXPECT_FALSE(read->columnHasValue());
    EXPECT_TRUE(read->activeState());
}

TEST(PFColumnWidthData, FiguresThatAreNotFiniteFailTheRecord)
{
    PFTableContent::registerArchiveClasses();
    // One bad figure rejects the whole record and reports an error. NaN compares unequal to
    // everything, Unset_k included, so once stored it would pass for a width that has been set.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto hand = std::make_shared<HandArchived>(QStringLiteral("PFColumnWidthData"));
        hand->number(QStringLiteral("value"), bad);
        QString error;
        const QVariant read = kit::KeyedUnarchiver::unarchiveObjectWithData(tabletest::archiveOf(hand), &error);
        EXPECT_FALSE(kit::archivableFromVariant(read)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}
