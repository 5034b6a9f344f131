/*
 * Checks the parser that turns quoted key and value pairs into a hash, and the lookup that hands
 * back the key itself when the table has no entry for it.
 */
#include "kit/strings/LocalizedStrings.h"

#include <gtest/gtest.h>

TEST(LocalizedStrings, ParsesPairsCommentsAndEscapes)
{
    QHash<QString, QString> table;
    QString error;
    ASSERT_TRUE(kit::parseStringsTable(QStringLiteral(
        "/* block\n comment */\n"
        "\"a\" = \"one\";\n"
        "// line comment\n"
        "\"b\"=\"say \\\"hi\\\"\\n\";"), &table, &error)) << error.toStdString();
    EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("one"));
    EXPECT_EQ(table.value(QStringLiteral("b")), QStringLiteral("say \"hi\"\n"));
}

TEST(LocalizedStrings, MalformedInputKeepsEarlierPairsAndNamesTheLine)
{
    struct Row { const char *text; const char *errorPrefix; };
    const Row rows[] = {
        {"\"a\" = \"x\";\n\"b\" \"y\";", "line 2"},
        {"\"a\" = \"x\";\n\n\"b\" = \"unterminated", "line 3"},
        {"\"a\" = \"x\";\n\"b\" = \"y\"", "line 2"},
    };
    for (const Row &row : rows) {
        QHash<QString, QString> table;
        QString error;
        EXPECT_FALSE(kit::parseStringsTable(QString::fromUtf8(row.text), &table, &error)) << row.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(row.errorPrefix))) << error.toStdString();
        EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("x"));
    }
}

TEST(LocalizedStrings, LooksUpTheCompiledInTableAndFallsBackToTheKey)
{
    EXPECT_EQ(kit::localizedString(QStringLiteral("Pageforager Document")), QStringLiteral("Pageforager Document"));
    EXPECT_EQ(kit::localizedString(QStringLiteral("no such key")), QStringLiteral("no such key"));
}
