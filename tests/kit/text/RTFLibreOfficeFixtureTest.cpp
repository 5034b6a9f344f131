/*
 * Runs RTFReader over the LibreOffice fixtures and compares text, character attributes, paragraph
 * styles and pictures with expected values. There is no fixture class: the tests call the local
 * readFixture(), which parses the file again each time, and at() turns a search word into an index
 * for describeAt() or paragraphOf(). The round-tripped pandoc file has short tables of its own,
 * because some of its expected values differ from those of the other file.
 */
#include "RTFTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/RTFReader.h"
#include "kit/text/TextAttachment.h"

#include "support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::RTFReader;
using rtftest::describeAt;
using rtftest::paragraphOf;

namespace {

// The fixtures LibreOffice wrote (tests/fixtures/rtf/make-libreoffice-
// fixtures.sh makes them again): libreoffice-formatting.rtf from
// libreoffice-formatting.html, and libreoffice-from-pandoc.rtf, pandoc's
// formatting.rtf as LibreOffice writes it back. LibreOffice's RTF is not
// pandoc's: a style sheet, fonts with alternatives, every run in a group of
// its own with \loch and \hich switches, sub- and superscripts as \dn and
// \up, highlights as \chcbpat, \uc0 before a surrogate pair, and every
// picture twice (\shppict and a \nonshppict metafile to skip).
AttributedString readFixture(const char *name)
{
    const QByteArray rtf = pftest::readFixture(QString::fromLatin1(name));
    // ASSERT_ macros need a function that returns void, so failures are only recorded here. The
    // caller then gets an empty string, and its own comparisons fail as well.
    EXPECT_FALSE(rtf.isEmpty()) << name;
    QString error;
    const auto read = RTFReader::read(rtf, &error);
    EXPECT_TRUE(read.has_value()) << error.toStdString();
    return read.value_or(AttributedString());
}

qsizetype at(const AttributedString &text, const char *word)
{
    // This finds the first match only, so a word in a table must first occur where its formatting
    // is meant to be tested. A missing word is recorded as a failure and -1 is returned.
    const qsizetype i = text.string().indexOf(QString::fromUtf8(word));
    EXPECT_GE(i, 0) << word;
    return i;
}

// Serves both the character and the paragraph tables. `word` is UTF-8 and is searched for in the
// text that was read; `expected` is the whole description, so an extra attribute fails as surely
// as a missing one.
struct Row
{
    const char *word;
    const char *expected;
};

} // namespace

TEST(LibreOfficeFixtures, ReadTheText)
{
    EXPECT_EQ(readFixture("rtf/libreoffice-formatting.rtf").string().toStdString(),
              "Heading One\n"
              "Plain paragraph with bold, italic, both, underlined, struck, H2O and x2, code, and a link.\n"
              "Red text and yellow ground and large.\n"
              "Centred line.\n"
              "Right line.\n"
              "Indented one inch.\n"
              "Non-ASCII: café, naïve, “quotes” — dash, Привет, 你好, 😀.\n"
              "A\tB\n"
              "1\t2\n"
              "Before \uFFFC after.\n");
    // The same words as pandoc's own file, list markers and the table included.
    const AttributedString pandoc = readFixture("rtf/formatting.rtf");
    const AttributedString again = readFixture("rtf/libreoffice-from-pandoc.rtf");
    // simplified() turns each run of white space into one space and trims the ends. Tabs, line
    // ends and empty lines may therefore differ between the two files, while the words, list
    // markers and the picture character must agree in order.
    EXPECT_EQ(again.string().simplified().toStdString(), pandoc.string().simplified().toStdString());
}

TEST(LibreOfficeFixtures, ReadTheCharacterFormatting)
{
    const AttributedString text = readFixture("rtf/libreoffice-formatting.rtf");
    const Row rows[] = {
        {"Heading One", "font=Liberation Serif/24/b"},
        {"Plain", "font=Liberation Serif/12"},
        {"bold", "font=Liberation Serif/12/b"},
        {"italic", "font=Liberation Serif/12/i"},
        {"both", "font=Liberation Serif/12/b/i"},
        {"underlined", "font=Liberation Serif/12 NSUnderline=1"},
        {"struck", "font=Liberation Serif/12 NSStrikethrough=1"},
        {"2O", "NSBaselineOffset=-1 font=Liberation Serif/12"},   // \dn2: half-points
        {"2,", "NSBaselineOffset=4 font=Liberation Serif/12"},    // \up8
        {"code", "font=Liberation Mono/12"},
        {"link", "NSColor=#000080 font=Liberation Serif/12 NSLink=http://example.org/page NSUnderline=1"},
        {"Red text", "NSColor=#ff0000 font=Liberation Serif/12"},
        {"yellow ground", "NSBackgroundColor=#ffff00 font=Liberation Serif/12"},
        {"large", "font=Liberation Serif/20"},
        {"Привет", "font=Liberation Serif/12"},
        {"😀", "font=Liberation Serif/12"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(describeAt(text, at(text, row.word)).toStdString(), row.expected) << row.word;

    const AttributedString again = readFixture("rtf/libreoffice-from-pandoc.rtf");
    const Row pandocRows[] = {
        {"Heading One", "font=Helvetica/18/b"},
        {"bold", "font=Helvetica/12/b"},
        {"both", "font=Helvetica/12/b/i"},
        {"struck", "font=Helvetica/12 NSStrikethrough=1"},
        {"2O", "font=Helvetica/12 NSSuperScript=-1"},
        {"2,", "font=Helvetica/12 NSSuperScript=1"},
        {"code", "font=Courier/12"},
        {"link", "font=Helvetica/12 NSLink=http://example.org/page NSUnderline=1"},
    };
    for (const Row &row : pandocRows)
        EXPECT_EQ(describeAt(again, at(again, row.word)).toStdString(), row.expected) << row.word;
}

TEST(LibreOfficeFixtures, ReadTheParagraphFormatting)
{
    const AttributedString text = readFixture("rtf/libreoffice-formatting.rtf");
    // Alignment 0 is left, 1 right and 2 centred. The inch of indent comes out as 72 points, on
    // the first line and on the lines after it alike.
    const Row rows[] = {
        {"Heading One", "ParagraphStyle{alignment 0, paragraphSpacing 6, paragraphSpacingBefore 12, direction 0}"},
        {"Plain", "ParagraphStyle{alignment 0, lineHeightMultiple 1.15, paragraphSpacing 7, direction 0}"},
        {"Centred", "ParagraphStyle{alignment 2, lineHeightMultiple 1.15, paragraphSpacing 7, direction 0}"},
        {"Right line", "ParagraphStyle{alignment 1, lineHeightMultiple 1.15, paragraphSpacing 7, direction 0}"},
        {"Indented", "ParagraphStyle{alignment 0, firstLineHeadIndent 72, headIndent 72, lineHeightMultiple 1.15, "
                     "paragraphSpacing 7, direction 0}"},
        {"A\tB", "ParagraphStyle{alignment 0, direction 0}"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(paragraphOf(text, at(text, row.word)).toStdString(), row.expected) << row.word;

    const AttributedString again = readFixture("rtf/libreoffice-from-pandoc.rtf");
    // The nested item cannot share its row with the test of pandoc's own file: after the round
    // trip the tab stop at 18 and the 9 points of spacing are no longer expected, and a direction
    // is.
    const Row pandocRows[] = {
        {"A block quote", "ParagraphStyle{alignment 0, firstLineHeadIndent 36, headIndent 36, paragraphSpacing 9, "
                          "direction 0}"},
        {"–\tnested", "ParagraphStyle{alignment 0, firstLineHeadIndent 18, headIndent 36, direction 0}"},
    };
    for (const Row &row : pandocRows)
        EXPECT_EQ(paragraphOf(again, at(again, row.word)).toStdString(), row.expected) << row.word;
}

TEST(LibreOfficeFixtures, ReadEachPictureOnceAsItsPng)
{
    const QByteArray dot = pftest::readFixture(QStringLiteral("rtf/dot.png"));
    for (const char *name : {"rtf/libreoffice-formatting.rtf", "rtf/libreoffice-from-pandoc.rtf"}) {
        // Adds the file name to each failure inside the loop, including those recorded in
        // readFixture() and at().
        SCOPED_TRACE(name);
        const AttributedString text = readFixture(name);
        EXPECT_EQ(text.string().count(QChar(kit::AttachmentCharacter)), 1);   // the metafile copy is skipped
        const auto attachment = text.attribute(kit::AttachmentAttributeName, at(text, "\uFFFC"))
                                    .value<kit::TextAttachmentRef>();
        // Must be fatal, since the lines below dereference both pointers.
        ASSERT_TRUE(attachment && attachment->fileWrapper());
        QImage image;
        ASSERT_TRUE(image.loadFromData(attachment->fileWrapper()->regularFileContents(), "PNG"));
        QImage expected;
        ASSERT_TRUE(expected.loadFromData(dot, "PNG"));
        // Pixels are compared, not bytes, as the same picture can be encoded as PNG in more than
        // one way. Images of different formats never compare equal in QImage, so both are
        // converted first; RGB32 has no alpha, so transparency is not compared.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }
}
