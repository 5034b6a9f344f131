/*
 * Reads one RTF fixture with RTFReader and checks the text, character attributes, paragraph styles
 * and picture that come out. SetUp reads the file anew for each test into the shared `text`
 * member, and a failed read there is fatal, so no test body runs without a document. The tests
 * then turn a search word into an index with at() and compare a one-line description of that spot
 * with a table row.
 */
#include "RTFTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/RTFReader.h"
#include "kit/text/TextAttachment.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::RTFReader;
using rtftest::describeAt;
using rtftest::paragraphOf;

namespace {

// tests/fixtures/rtf/formatting.rtf, written by pandoc from formatting.md
// (make-fixtures.sh there makes it again).
class PandocFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray rtf = pftest::readFixture(QStringLiteral("rtf/formatting.rtf"));
        ASSERT_FALSE(rtf.isEmpty());
        QString error;
        const auto read = RTFReader::read(rtf, &error);
        ASSERT_TRUE(read.has_value()) << error.toStdString();
        text = *read;
    }

    // The index of the first occurrence of `word` (after `from`).
    qsizetype at(const QString &word, qsizetype from = 0) const
    {
        const qsizetype i = text.string().indexOf(word, from);
        // A missing word fails the test but does not stop it, so -1 still goes back to the caller
        // as an index.
        EXPECT_GE(i, 0) << word.toStdString();
        return i;
    }

    AttributedString text;
};

TEST_F(PandocFixture, ReadsTheText)
{
    const QString expected = QStringLiteral(
        "Heading One\n"
        "Heading Two\n"
        "Plain paragraph with bold, italic, both, struck, H2O and x2, code, and a link.\n"
        "Non-ASCII: café, naïve, “quotes” — dash, Привет, 你好, 😀.\n"
        "A block quote.\n"
        "•\tfirst item\n"
        "•\tsecond item\n"
        "–\tnested item\n"
        "1.\tone\n"
        "2.\ttwo\n"
        "A\tB\n"
        "1\t2\n"
        "\n"
        "Before \uFFFC after.\n"
        "Text with a note.\n");
    EXPECT_EQ(text.string().toStdString(), expected.toStdString());
}

TEST_F(PandocFixture, ReadsTheCharacterFormatting)
{
    struct Row
    {
        const char *word;
        const char *attributes;
    };
    // Only the first character of the first match is described, so "2O" tests the lowered 2 of H2O
    // and "2," the raised 2 of x2. The ".\n" row is the full stop right after the link and shows
    // that the link's attributes end there.
    const Row rows[] = {
        {"Heading One", "font=Helvetica/18/b"},
        {"Heading Two", "font=Helvetica/16/b"},
        {"Plain", "font=Helvetica/12"},
        {"bold", "font=Helvetica/12/b"},
        {"italic", "font=Helvetica/12/i"},
        {"both", "font=Helvetica/12/b/i"},
        {"struck", "font=Helvetica/12 NSStrikethrough=1"},
        {"2O", "font=Helvetica/12 NSSuperScript=-1"},
        {"2,", "font=Helvetica/12 NSSuperScript=1"},
        {"code", "font=Courier/12"},
        {"link", "font=Helvetica/12 NSLink=http://example.org/page NSUnderline=1"},
        {".\n", "font=Helvetica/12"},
        {"Привет", "font=Helvetica/12"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(describeAt(text, at(QString::fromUtf8(row.word))).toStdString(), row.attributes) << row.word;
}

TEST_F(PandocFixture, ReadsTheParagraphFormatting)
{
    struct Row
    {
        const char *paragraph;
        const char *style;
    };
    // List markers and their tabs are ordinary characters of the text, so the search words include
    // them. The first table row is expected to have no paragraph style at all.
    const Row rows[] = {
        {"Heading One", "ParagraphStyle{alignment 0, paragraphSpacing 9}"},
        {"Plain paragraph", "ParagraphStyle{alignment 0, paragraphSpacing 9}"},
        {"A block quote", "ParagraphStyle{alignment 0, firstLineHeadIndent 36, headIndent 36, paragraphSpacing 9}"},
        {"•\tfirst", "ParagraphStyle{alignment 0, headIndent 18, tabs (18L)}"},
        {"–\tnested", "ParagraphStyle{alignment 0, firstLineHeadIndent 18, headIndent 36, tabs (18L), "
                      "paragraphSpacing 9}"},
        {"1.\tone", "ParagraphStyle{alignment 0, headIndent 18, tabs (18L)}"},
        {"A\tB", "none"},
        {"Before", "ParagraphStyle{alignment 0, paragraphSpacing 9}"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(paragraphOf(text, at(QString::fromUtf8(row.paragraph))).toStdString(), row.style)
            << row.paragraph;
}

TEST_F(PandocFixture, ReadsThePictureAsItsPng)
{
    const qsizetype i = at(QStringLiteral("\uFFFC"));
    const auto attachment = text.attribute(kit::AttachmentAttributeName, i).value<kit::TextAttachmentRef>();
    ASSERT_TRUE(attachment && attachment->fileWrapper());
    // The picture must come back byte for byte, not decoded and encoded again. Its name below is
    // made from its number in the document, not from dot.png.
    EXPECT_EQ(attachment->fileWrapper()->regularFileContents(), pftest::readFixture(QStringLiteral("rtf/dot.png")));
    EXPECT_EQ(attachment->fileWrapper()->preferredFilename(), QStringLiteral("image1.png"));
}

} // namespace
