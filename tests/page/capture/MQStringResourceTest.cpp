/*
 * Reads named groups of comma-separated lines from a text resource and checks how lines and items
 * are addressed. A group is chosen by setting it or by naming it in a call, and later calls
 * without a group use that choice. The choice belongs to the calling thread, so one resource can
 * serve several threads at once. The last test runs the same lookups on the bundled resource.
 */
#include "page/capture/MQStringResource.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// In the file itself a backslash before a comma keeps the comma inside the item, and a backslash
// with n stands for a line break. So the second line of "g" holds two items, "a,b" and "c".
const QByteArray kFile =
    "<g>\n"
    "red,#FF0000\n"
    "a\\,b,c\n"
    "x\\ny,z\\n2,\n"
    "</g>\n"
    "<empty>\n"
    "</empty>\n"
    "<h>\n"
    "green,#00FF00\n"
    "</h>\n"
    "<crlf>\r\n"
    "one,two\r\n"
    "</crlf>\n";

TEST(StringResourceTest, ItemsAndLinesOfAGroup)
{
    MQStringResource resource(kFile);
    EXPECT_EQ(resource.numberOfStrings(), -1);   // no group chosen yet
    // Counting by name also makes "g" the current group, which the calls without a group below
    // rely on.
    EXPECT_EQ(resource.numberOfStringsInGroup(QStringLiteral("g")), 3);
    EXPECT_EQ(resource.currentGroup(), QStringLiteral("g"));

    struct Row {
        uint line, item;
        QString expected;
    };
    const QString nullString;
    const std::vector<Row> rows{
        {1, 0, "red,#FF0000"}, {1, 1, "red"}, {1, 2, "#FF0000"},
        {2, 1, "a,b"}, {2, 2, "c"}, {2, 0, "a,b,c"},
        {2, 3, ""},                     // a line with two items
        {3, 1, "x\ny"}, {3, 2, "z\n2"}, {3, 3, ""},
        {0, 1, nullString}, {4, 1, nullString},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.line << "/" << row.item);
        const QString got = resource.getStringAtIndex(row.line, row.item);
        EXPECT_EQ(got, row.expected);
        // An item missing from an existing line is empty, while a missing line is null. QString's
        // comparison treats the two as equal, so nullness is checked on its own.
        EXPECT_EQ(got.isNull(), row.expected.isNull());
    }
    EXPECT_EQ(resource.getIndexOfNamedString(QStringLiteral("red")), 1u);
    // Names are matched with their case. Since lines count from 1, 0 is free to mean not found.
    EXPECT_EQ(resource.getIndexOfNamedString(QStringLiteral("RED")), 0u);
    EXPECT_EQ(resource.getStringFromIndexString(QStringLiteral("green"), 2, QStringLiteral("h")), "#00FF00");
    EXPECT_EQ(resource.stringOfEntireGroup(QStringLiteral("h")), "green,#00FF00");
    EXPECT_EQ(resource.allStringsInGroup(QStringLiteral("g")).size(), 3);
}

TEST(StringResourceTest, EmptyMissingAndCarriageReturnGroups)
{
    MQStringResource resource(kFile);
    EXPECT_EQ(resource.numberOfStringsInGroup(QStringLiteral("empty")), 0);
    EXPECT_TRUE(resource.getStringAtIndex(1, 1).isNull());

    // A missing group counts 0 strings, just like the empty one, but its begin and end are both
    // -1.
    EXPECT_EQ(resource.numberOfStringsInGroup(QStringLiteral("missing")), 0);
    EXPECT_EQ(resource.curGroupBegin(), -1);
    EXPECT_EQ(resource.curGroupEnd(), -1);
    EXPECT_TRUE(resource.getStringAtIndex(1u, 0u).isNull());
    EXPECT_EQ(resource.stringOfEntireGroup(QStringLiteral("missing")), "");

    // A carriage return is an ordinary byte: the last item of each line keeps it.
    // The marker's own line ends in CR LF too, so the first line is the lone LF.
    EXPECT_EQ(resource.numberOfStringsInGroup(QStringLiteral("crlf")), 2);
    EXPECT_EQ(resource.getStringAtIndex(2, 2, QStringLiteral("crlf")), "two\r");
}

TEST(StringResourceTest, EachThreadKeepsItsOwnGroup)
{
    MQStringResource resource(kFile);
    resource.setCurrentGroup(QStringLiteral("g"));
    QString seenByOther;
    int otherCountBefore = 0;
    std::thread other([&] {
        // The main thread has already chosen "g", yet this thread must still see -1, as it has
        // chosen nothing itself.
        otherCountBefore = resource.numberOfStrings();
        // The last pass has i = 199, which is odd, so the final lookup is in "h" and leaves
        // "green".
        for (int i = 0; i < 200; ++i)
            seenByOther = resource.getStringAtIndex(1, 1, QString::fromLatin1(i % 2 ? "h" : "g"));
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(resource.getStringAtIndex(1, 1), "red");
    // The other thread writes both captured variables without a lock, so they may be read only
    // after the join.
    other.join();
    EXPECT_EQ(otherCountBefore, -1);
    EXPECT_EQ(seenByOther, "green");
    EXPECT_EQ(resource.currentGroup(), "g");
}

TEST(StringResourceTest, BundledResourceHasTheGroupsItsCallersName)
{
    auto resource = MQStringResource::stringResource(QStringLiteral("textresources"));
    ASSERT_TRUE(resource);
    EXPECT_GT(resource->numberOfStringsInGroup(QStringLiteral("colorStrings")), 140);
    const uint sjis = resource->getIndexOfNamedString(QStringLiteral("x-sjis"), QStringLiteral("encodingValues"));
    ASSERT_NE(sjis, 0u);
    // The item is decimal text, so it has to read 2561, which is 0x0A01.
    EXPECT_EQ(resource->getStringAtIndex(sjis, 2).toInt(), 0x0A01);
    EXPECT_EQ(resource->getStringFromIndexString(QStringLiteral("navy"), 2, QStringLiteral("colorStrings")), "#000080");
    EXPECT_EQ(MQStringResource::stringResource(QStringLiteral("no-such-resource")), nullptr);
}

} // namespace
