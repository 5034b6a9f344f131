/*
 * Checks a set of small helpers that share no state: the text form and archiving of dates, deep
 * copies of variants, copies and measurements of attributed strings, a holder for a typed
 * attribute, and an exception class with named raisers. Several tests run a table of inputs
 * against literal results. Texts are compared exactly, down to spelling and doubled signs, so a
 * change of wording in the helpers shows up here.
 */
#include "util/MQExtensions.h"
#include "util/MarlquistDeepCopy.h"
#include "util/MarlquistExtensions.h"
#include "util/MyException.h"
#include "util/PFCalendarDate.h"
#include "util/PFCustomAttribute.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSize>
#include <QTimeZone>

TEST(PFCalendarDate, TextFormAndOffsets)
{
    const QDateTime east(QDate(2006, 3, 4), QTime(12, 34, 56), QTimeZone(3600));
    const QDateTime west(QDate(2006, 3, 4), QTime(12, 34, 56), QTimeZone(-8 * 3600));
    const QDateTime india(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone(5 * 3600 + 1800));
    // The seconds are followed by a fixed plus sign and then the signed offset, which gives
    // "++0100" to the east and "+-0800" to the west. The reader demands the same form, as the
    // single plus among the bad inputs shows.
    EXPECT_EQ(PFCalendarDate::stringFromDate(east), QStringLiteral("2006-03-04T12:34:56++0100"));
    EXPECT_EQ(PFCalendarDate::stringFromDate(west), QStringLiteral("2006-03-04T12:34:56+-0800"));
    // 5 * 3600 + 1800 seconds is written as 0530, so the last two digits are minutes and not a
    // fraction of an hour.
    EXPECT_EQ(PFCalendarDate::stringFromDate(india), QStringLiteral("1999-12-31T23:59:59++0530"));

    for (const QDateTime &date : {east, west, india}) {
        const std::optional<QDateTime> back = PFCalendarDate::dateFromString(PFCalendarDate::stringFromDate(date));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, date);                       // the same moment
        // QDateTime compares moments, so 12:34:56 at +0100 equals 11:34:56 in UTC. A lost offset
        // would pass the line above and is caught here.
        EXPECT_EQ(back->offsetFromUtc(), date.offsetFromUtc()); // and the same offset
    }
    // One rule is broken at a time: empty text, a single plus, month 13, a space for the T, a
    // trailing character, hour 25 and an offset of 99 hours.
    for (const char *bad : {"", "2006-03-04T12:34:56+0100", "2006-13-04T12:34:56++0100", "2006-03-04 12:34:56++0100",
                            "2006-03-04T12:34:56++0100x", "2006-03-04T25:00:00++0000", "2006-03-04T12:34:56++9900"})
        EXPECT_FALSE(PFCalendarDate::dateFromString(QString::fromUtf8(bad))) << bad;
}

TEST(PFCalendarDate, ArchivesAsTextAndReadsBackAsADate)
{
    // Comes before both the archiver and the unarchiver, because the archive identifies the object
    // by its class name.
    PFCalendarDate::registerArchiveClass();
    const QDateTime date(QDate(2006, 3, 4), QTime(12, 34, 56), QTimeZone(3600));
    const QVariantList dates{kit::variantFromArchivable(std::make_shared<PFCalendarDate>(date))};
    QString error;
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(dates, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    // Finding the text form in the raw bytes shows that the date is archived as a string, so that
    // form is part of the archive format.
    EXPECT_TRUE(data.contains("2006-03-04T12:34:56++0100"));
    EXPECT_TRUE(data.contains("PFCalendarDate"));

    const QVariant back = kit::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // What comes back is a plain QDateTime and not the PFCalendarDate that was archived, so
    // readers need no knowledge of the wrapper.
    const QDateTime read = back.toList().value(0).toDateTime();
    EXPECT_EQ(read, date);
    EXPECT_EQ(read.offsetFromUtc(), 3600);
}

TEST(MarlquistDeepCopy, CopiesArchivableValuesAndFailsOtherwise)
{
    const QVariantMap original{{QStringLiteral("urls"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
                               {QStringLiteral("depth"), 3},
                               {QStringLiteral("nested"), QVariantMap{{QStringLiteral("x"), QStringLiteral("y")}}}};
    const QVariant copy = MarlquistDeepCopy::deepCopy(original);
    EXPECT_EQ(copy.toMap(), original);

    // A QSize makes a valid variant but cannot be archived. The failure is reported as an invalid
    // variant, which callers have to check for.
    EXPECT_FALSE(MarlquistDeepCopy::deepCopy(QVariant::fromValue(QSize(1, 2))).isValid());
}

TEST(MQExtensions, CopiesAStyledStretchRunByRun)
{
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSizeF(20);
    kit::MutableAttributedString text(QStringLiteral("0123456789AB"));
    text.addAttribute(kit::FontAttributeName, big, kit::Range(4, 6));
    // The font covers characters 4 to 9 and custom covers 6 and 7, so the stretch 5 to 7 copied
    // below starts inside one run and before the other.
    text.addAttribute(QStringLiteral("custom"), 7, kit::Range(6, 2));

    const kit::MutableAttributedString copy = MQExtensions::mutableCopyOfAttributedSubstringFromRange(text, {5, 3});
    EXPECT_EQ(copy.string(), QStringLiteral("567"));
    kit::Range run;
    EXPECT_EQ(copy.attribute(kit::FontAttributeName, 0, &run, kit::Range(0, 3)).value<QFont>(), big);
    // Ranges count from the start of the copy. The font run spans all three characters although
    // custom begins at index 1, which was index 6 in the source.
    EXPECT_EQ(run, kit::Range(0, 3));
    EXPECT_FALSE(copy.attribute(QStringLiteral("custom"), 0).isValid());
    EXPECT_EQ(copy.attribute(QStringLiteral("custom"), 1).toInt(), 7);

    EXPECT_TRUE(MQExtensions::mutableAttributedSubstringFromRange(text, {3, 0}).isEmpty());
    // The text has 12 characters, so a length of 50 from index 10 is cut down to the last two.
    EXPECT_EQ(MQExtensions::mutableAttributedSubstringFromRange(text, {10, 50}).string(), QStringLiteral("AB"));
}

TEST(MarlquistExtensions, TextStorageMetrics)
{
    struct Row { const char *text; kit::Range longest; };
    // Line breaks do not count towards a paragraph's length, and of two equally long paragraphs
    // the first wins: 3 rather than 8 in the first row.
    const Row rows[] = {
        {"ab\ncdef\ncdef", {3, 4}},
        {"", {0, 0}},
        {"\n\n", {0, 0}},
        {"abc\n", {0, 3}},
        {"a\nbcd", {2, 3}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MarlquistExtensions::longestParagraphRange(kit::AttributedString(QString::fromUtf8(row.text))),
                  row.longest) << row.text;

    QFont ten(QStringLiteral("DejaVu Sans"));
    ten.setPointSizeF(10);
    kit::MutableAttributedString text(QStringLiteral("plain "));
    text.append(kit::AttributedString(QString(2500, QChar(u'x')), {{kit::FontAttributeName, ten}}));
    EXPECT_EQ(MarlquistExtensions::firstFontSizeInRange(text, {0, 6}), 12.0f);     // no font there
    // The range reaches past the six plain characters into the styled ones, and the first font
    // found there replaces the fallback of 12.
    EXPECT_EQ(MarlquistExtensions::firstFontSizeInRange(text, {0, 10}), 10.0f);
    EXPECT_EQ(MarlquistExtensions::firstFontSizeInRange(text, {3, 0}), 12.0f);

    kit::MutableAttributedString longOne(QString(2500, QChar(u'x')), {{kit::FontAttributeName, ten}});
    // 2500 characters at 10 points give 12500, that is half the font size a character. A paragraph
    // this long is estimated rather than measured.
    EXPECT_EQ(MarlquistExtensions::estimatedMaximumWidth(longOne), 12500.0f);
    EXPECT_EQ(MarlquistExtensions::estimatedMaximumWidth(kit::AttributedString()), 0.0f);

    kit::MutableAttributedString lines(QStringLiteral("short\nthe widest line\nmid line"), {{kit::FontAttributeName, ten}});
    const float measured = MarlquistExtensions::estimatedMaximumWidth(lines);
    const qreal widest = QFontMetricsF(ten).horizontalAdvance(QStringLiteral("the widest line"));
    // Short text is measured instead: the width of the widest line plus 12, with a tolerance of 2.
    EXPECT_NEAR(measured, widest + 12, 2.0);

    EXPECT_TRUE(MarlquistExtensions::hasCharacter(QStringLiteral("abc"), u'b', 1));
    EXPECT_FALSE(MarlquistExtensions::hasCharacter(QStringLiteral("abc"), u'b', 2));
    // Index 3 equals the length, so it lies one past the end; it and the negative index below
    // answer false.
    EXPECT_FALSE(MarlquistExtensions::hasCharacter(QStringLiteral("abc"), u'b', 3));
    EXPECT_FALSE(MarlquistExtensions::hasCharacter(QStringLiteral("abc"), u'a', -1));
}

TEST(PFCustomAttribute, HoldsTypeAndValue)
{
    const auto attribute = PFCustomAttribute::makePFCustomAttributeOfType(QStringLiteral("note"), QStringLiteral("hi"));
    EXPECT_EQ(attribute->type(), QStringLiteral("note"));
    EXPECT_EQ(attribute->attributeValue().toString(), QStringLiteral("hi"));
    // Just the end is compared, because the start of the description is left open; the spelling is
    // matched as it stands.
    EXPECT_TRUE(attribute->description().endsWith(QStringLiteral("\n\t attrributeType:note\n\t attribute:hi")));
}

TEST(MyException, NamedRaisersAndTheirReasons)
{
    // Lambdas without captures convert to plain function pointers, which lets raisers with
    // different parameters share one table.
    struct Row { void (*raise)(); const char *name; const char *reason; };
    const Row rows[] = {
        {[] { MyException::initFailed(QStringLiteral("x")); }, "didNotinitialise", "Dovik's Exception:didNotinitialise: x"},
        {[] { MyException::outOfRange(QStringLiteral("i=3")); }, "outOfRange", "Dovik's Exception:outOfRange: i=3"},
        {[] { MyException::objectNotFound(QStringLiteral("o")); }, "objectNotFound", "Dovik's Exception:objectNotFound: o"},
        {[] { MyException::displayIssues(QStringLiteral("d")); }, "displayIssues", "Dovik's Exception:displayIssues: d"},
        {[] { MyException::needToDo(); }, "needToDo", "Dovik's Exception:needToDo: need to implament the code here"},
        {[] { MyException::miscellanous(QStringLiteral("%1 %@")); }, "miscellanous",
         "Dovik's Exception:miscellanous: %1 %@"}, // the text is not read as a format
    };
    for (const Row &row : rows) {
        try {
            row.raise();
            // Reached when a raiser returns instead of throwing. It records a failure without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << row.name << " returned";
        } catch (const MyException &e) {
            EXPECT_EQ(e.name(), QString::fromUtf8(row.name));
            EXPECT_EQ(e.reason(), QString::fromUtf8(row.reason));
            // what() has to give the same text as reason(), compared by content because it is a C
            // string.
            EXPECT_STREQ(e.what(), row.reason);
        }
    }
}
