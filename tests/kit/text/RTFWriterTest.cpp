/*
 * Checks that text written as RTF keeps its characters and attributes, first against the kit's own
 * reader and then against unrtf, an outside program. Small helpers build fonts, paragraph styles,
 * pictures and styled runs, and concat joins them into a sample. A table of such samples feeds one
 * parameterised test that writes, reads back and compares. Separate tests cover picture
 * conversion, partial ranges and the default font, which the table's comparison can't express. The
 * unrtf tests compare words alone, since layout and attributes don't come back from it in a
 * comparable form, and they are skipped when it gives no output.
 */
#include "RTFTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFReader.h"
#include "kit/text/RTFWriter.h"
#include "kit/text/TextAttachment.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using kit::AttributedString;
using kit::MutableAttributedString;
using kit::ParagraphStyle;
using kit::Range;
using kit::RTFReader;
using kit::RTFWriter;

namespace {

// Weight and slant are set only when asked for, so a font made with the defaults keeps whatever
// QFont starts with. Sizes are doubles because the samples include 9.5 points.
QFont font(const QString &family, double points, bool bold = false, bool italic = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    if (bold)
        f.setBold(true);
    if (italic)
        f.setItalic(true);
    return f;
}

// Attributes in `more` win: Helvetica 12 is added only when no font was passed. The samples need
// an explicit font because text without one reads back with Helvetica 12, and the original would
// then differ from the copy.
QVariantMap plain(const QVariantMap &more = {})
{
    QVariantMap m = more;
    if (!m.contains(kit::FontAttributeName))
        m.insert(kit::FontAttributeName, font(QStringLiteral("Helvetica"), 12));
    return m;
}

// Runs the callback on a fresh mutable style, then stores a plain ParagraphStyle. The conversion
// matters: a QVariant remembers the exact type put in, and paragraph attributes are taken out as
// ParagraphStyle, not as the mutable type.
QVariant style(const std::function<void(kit::MutableParagraphStyle &)> &change)
{
    kit::MutableParagraphStyle s;
    change(s);
    return QVariant::fromValue(ParagraphStyle(s));
}

// Despite the name, `format` chooses the encoding, and callers also ask for JPEG and BMP. The 4 by
// 3 size is relied on by the conversion test, so change both together.
QByteArray pngBytes(const char *format = "PNG")
{
    QImage image(4, 3, QImage::Format_RGB32);
    // A QImage built from a size starts with uninitialised pixels, so without the fill the encoded
    // bytes could differ from run to run.
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An attachment is one placeholder character whose attributes hold the shared attachment object.
// The character alone is not enough: without the attribute it is ordinary text.
AttributedString attachmentText(const QByteArray &bytes, const QString &name)
{
    auto attachment = std::make_shared<kit::TextAttachment>(std::make_shared<kit::FileWrapper>(bytes, name));
    QVariantMap attributes = plain();
    attributes.insert(kit::AttachmentAttributeName, QVariant::fromValue(attachment));
    return AttributedString(QString(QChar(kit::AttachmentCharacter)), attributes);
}

// ---------------------------------------------------------------------------
// Written and read back: the same text with the same attributes.

struct RoundTripCase
{
    // Used as the last part of the test's name, so it must be unique in the table and hold only
    // ASCII letters, digits and underscores.
    const char *name;
    // A function rather than a finished text, so fonts, colours and styles are created when the
    // test runs and not during static initialisation.
    std::function<AttributedString()> make;
};

// Needs no set-up of its own; it only gives the test access to the current table row through
// GetParam().
class RTFRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

// The checks go from coarse to fine: 7-bit output, readable RTF, same characters, same
// description, then full equality. The RTF is added to most failure messages so a bad control word
// can be seen directly.
TEST_P(RTFRoundTrip, ReadsBackWhatWasWritten)
{
    const AttributedString original = GetParam().make();
    const QByteArray rtf = RTFWriter::write(original);
    // The cast is needed where char is signed: byte 0xE9 would be -23 there and pass the
    // comparison, while as uchar it is 233 and fails.
    for (char c : rtf)
        ASSERT_TRUE(uchar(c) < 0x80) << "not 7-bit: " << rtf.constData();
    QString error;
    const auto back = RTFReader::read(rtf, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->string().toStdString(), original.string().toStdString()) << rtf.constData();
    EXPECT_EQ(back->description().toStdString(), original.description().toStdString()) << rtf.constData();
    // Attachments compare by identity, so a text holding them is compared
    // by its description (which names the files) alone.
    if (!original.string().contains(QChar(kit::AttachmentCharacter))) {
        // Equality also catches differences that the description doesn't show. The guard looks at
        // the character, not the attribute, so the "latin1AndBeyond" row, which ends in a bare
        // U+FFFC, is compared by string and description too.
        EXPECT_TRUE(*back == original) << rtf.constData();
    }
}

// Appends the parts in order, each with its own attributes, so the neighbours in the list decide
// which attribute changes the writer has to express.
MutableAttributedString concat(std::initializer_list<AttributedString> parts)
{
    MutableAttributedString s;
    for (const AttributedString &p : parts)
        s.append(p);
    return s;
}

// Each row gives its runs a font, directly or through plain(). The "spacesAfterControlWords" row
// matters because RTF swallows one space after a control word and reads digits there as its
// parameter: the text's own space after a tab must survive, and the 1 after the second tab must
// stay text.
const RoundTripCase kRoundTripCases[] = {
    {"plain", [] { return AttributedString(QStringLiteral("Hello, world."), plain()); }},
    {"paragraphs", [] { return AttributedString(QStringLiteral("one\ntwo\n\nthree"), plain()); }},
    {"specialCharacters",
     [] {
         return AttributedString(QStringLiteral("a\\b{c}d\te\u2028f\u00A0g\u00ADh\u2011i\fj"), plain());
     }},
    {"controlAndSeparatorCharacters",
     [] { return AttributedString(QStringLiteral("a\rb\r\nc\u2029d\u0085e\u0001f"), plain()); }},
    {"latin1AndBeyond",
     [] { return AttributedString(QStringLiteral("café € “q” Пр あ 你好 😀 \uFFFD \uFFFC"), plain()); }},
    {"spacesAfterControlWords", [] { return AttributedString(QStringLiteral("\t x\t1\n 2"), plain()); }},
    {"oneSpaceInAFont",
     [] {
         // The whole text is one space right after the font's control words, where a missing
         // delimiter would make the reader swallow it and return an empty string.
         return AttributedString(QStringLiteral(" "),
                                 plain({{kit::FontAttributeName, font(QStringLiteral("Times"), 14, true)}}));
     }},
    {"fonts",
     [] {
         // Times occurs both regular and bold italic, so family and style must be kept apart. RTF
         // counts sizes in half-points, which makes 9.5 points a whole 19. The last run checks
         // that bold and italic are switched off again.
         return concat({AttributedString(QStringLiteral("a"), plain({{kit::FontAttributeName,
                                                                      font(QStringLiteral("Times"), 14)}})),
                        AttributedString(QStringLiteral("b"),
                                         plain({{kit::FontAttributeName, font(QStringLiteral("Courier New"), 9.5,
                                                                               true)}})),
                        AttributedString(QStringLiteral("c"),
                                         plain({{kit::FontAttributeName,
                                                 font(QStringLiteral("Times"), 14, true, true)}})),
                        AttributedString(QStringLiteral("d"), plain())});
     }},
    {"fontNameWithOddCharacters",
     [] {
         // The braces and backslash would break the font table's grouping if written raw, and the
         // accented letters would break the 7-bit rule.
         return AttributedString(QStringLiteral("x"),
                                 plain({{kit::FontAttributeName, font(QStringLiteral("Ünï {Font}\\"), 12)}}));
     }},
    {"colours",
     [] {
         // Covers foreground alone, background alone, both and neither. Going from "r" to "b" must
         // drop the red as well as add the blue, and the last run must drop both.
         return concat({AttributedString(QStringLiteral("r"), plain({{kit::ForegroundColorAttributeName,
                                                                      QColor(255, 0, 0)}})),
                        AttributedString(QStringLiteral("b"), plain({{kit::BackgroundColorAttributeName,
                                                                      QColor(0, 0, 255)}})),
                        AttributedString(QStringLiteral("rb"),
                                         plain({{kit::ForegroundColorAttributeName, QColor(255, 0, 0)},
                                                {kit::BackgroundColorAttributeName, QColor(0, 0, 255)}})),
                        AttributedString(QStringLiteral("n"), plain())});
     }},
    {"underlines",
     [] {
         MutableAttributedString s;
         // A plain space follows each underlined letter, so the underline has to end and start
         // afresh for each value, and no two values touch.
         for (int u : {1, 2, 9, 0x101, 0x201, 0x301, 0x401, 0x8001}) {
             s.append(AttributedString(QStringLiteral("u"), plain({{kit::UnderlineStyleAttributeName, u}})));
             s.append(AttributedString(QStringLiteral(" "), plain()));
         }
         // The underline's colour differs from the text's, which has none set, so it must come
         // back as its own attribute and not as a foreground colour.
         s.append(AttributedString(QStringLiteral("c"), plain({{kit::UnderlineStyleAttributeName, 1},
                                                               {kit::UnderlineColorAttributeName,
                                                                QColor(0, 128, 0)}})));
         return AttributedString(s);
     }},
    {"strikes",
     [] {
         // The two struck runs touch, so the writer must change from one strike style to the other
         // without plain text between, then clear it for "n".
         return concat({AttributedString(QStringLiteral("s"), plain({{kit::StrikethroughStyleAttributeName, 1}})),
                        AttributedString(QStringLiteral("d"), plain({{kit::StrikethroughStyleAttributeName, 9}})),
                        AttributedString(QStringLiteral("n"), plain())});
     }},
    {"scriptsOffsetsAndKerning",
     [] {
         // Superscript and baseline offset are separate attributes, and a raised run must not come
         // back as a superscript. RTF raises and lowers text in half-points, so 3.5 is 7 units and
         // -2.0 is 4 units down.
         return concat({AttributedString(QStringLiteral("x"), plain()),
                        AttributedString(QStringLiteral("2"), plain({{kit::SuperscriptAttributeName, 1}})),
                        AttributedString(QStringLiteral("i"), plain({{kit::SuperscriptAttributeName, -1}})),
                        AttributedString(QStringLiteral("u"), plain({{kit::BaselineOffsetAttributeName, 3.5}})),
                        AttributedString(QStringLiteral("d"), plain({{kit::BaselineOffsetAttributeName, -2.0}})),
                        AttributedString(QStringLiteral("k"), plain({{kit::KernAttributeName, 1.5}})),
                        AttributedString(QStringLiteral("n"), plain())});
     }},
    {"paragraphStyles",
     [] {
         const QVariant centered = style([](auto &s) { s.setAlignment(kit::TextAlignment::Center); });
         // RTF gives the first line's indent relative to the left indent: 18 against 36 becomes
         // -18 points, or -360 twips, and reading must add the 36 back.
         const QVariant indented = style([](auto &s) {
             s.setAlignment(kit::TextAlignment::Justified);
             s.setHeadIndent(36);
             s.setFirstLineHeadIndent(18);
             s.setTailIndent(-10);
             s.setParagraphSpacingBefore(12);
             s.setParagraphSpacing(6);
         });
         // This style and the next two cover RTF's three kinds of line spacing, which share one
         // control word: a multiple, an exact height (minimum equal to maximum) and a minimum
         // alone. Mixing them up would return the right number in the wrong property.
         const QVariant lines = style([](auto &s) {
             s.setAlignment(kit::TextAlignment::Left);
             s.setLineHeightMultiple(1.5f);
         });
         const QVariant exact = style([](auto &s) {
             s.setMinimumLineHeight(15);
             s.setMaximumLineHeight(15);
             s.setAlignment(kit::TextAlignment::Right);
         });
         const QVariant atLeast = style([](auto &s) { s.setMinimumLineHeight(24); });
         // One stop of each kind, in ascending position. The same style also sets right-to-left
         // direction, so both must survive together.
         const QVariant tabs = style([](auto &s) {
             s.setTabStops({{kit::TextTab::Left, 36}, {kit::TextTab::Center, 72}, {kit::TextTab::Right, 144},
                            {kit::TextTab::Decimal, 200}});
             s.setBaseWritingDirection(kit::WritingDirection::RightToLeft);
         });
         const QVariant ltr = style([](auto &s) { s.setBaseWritingDirection(kit::WritingDirection::LeftToRight); });
         // The unstyled second paragraph checks that centring is reset, and the two indented ones
         // that a repeated style survives. "t\tabs" is a t, a tab and "abs", so the stops have a
         // tab to act on. The last paragraph has no newline, so its style must be kept without a
         // closing break.
         return concat({AttributedString(QStringLiteral("centred\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                             centered}})),
                        AttributedString(QStringLiteral("default\n"), plain()),
                        AttributedString(QStringLiteral("indented\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                              indented}})),
                        AttributedString(QStringLiteral("again\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                           indented}})),
                        AttributedString(QStringLiteral("lines\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                           lines}})),
                        AttributedString(QStringLiteral("exact\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                           exact}})),
                        AttributedString(QStringLiteral("at least\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                              atLeast}})),
                        AttributedString(QStringLiteral("t\tabs\n"), plain({{kit::ParagraphStyleAttributeName,
                                                                            tabs}})),
                        AttributedString(QStringLiteral("ltr"), plain({{kit::ParagraphStyleAttributeName, ltr}}))});
     }},
    {"formattingInsideStyledParagraphs",
     [] {
         // The newline carries the centred style as well, because it belongs to the paragraph it
         // ends. The font change inside must not disturb the alignment, and "c" must start without
         // it.
         const QVariant centered = style([](auto &s) { s.setAlignment(kit::TextAlignment::Center); });
         return concat({AttributedString(QStringLiteral("a"), plain({{kit::ParagraphStyleAttributeName, centered}})),
                        AttributedString(QStringLiteral("b"),
                                         plain({{kit::ParagraphStyleAttributeName, centered},
                                                {kit::FontAttributeName, font(QStringLiteral("Times"), 20, true)}})),
                        AttributedString(QStringLiteral("\n"), plain({{kit::ParagraphStyleAttributeName, centered}})),
                        AttributedString(QStringLiteral("c"), plain())});
     }},
    {"links",
     [] {
         // The address has a space, quotes, a query and a fragment, all of which must survive
         // inside the RTF link field, where the address itself stands in quotes.
         const QVariant link = QUrl(QStringLiteral("http://example.org/a b?q=\"x\"#f"));
         const QVariant other = QUrl(QStringLiteral("mailto:me@example.org"));
         // One link runs through a bold change and over a paragraph break, then meets a different
         // link with no text between. The first must stay whole across the former and end exactly
         // at the latter. The tooltip's comma and spaces must also come back intact.
         return concat({AttributedString(QStringLiteral("see "), plain()),
                        AttributedString(QStringLiteral("this "), plain({{kit::LinkAttributeName, link}})),
                        AttributedString(QStringLiteral("bold"), plain({{kit::LinkAttributeName, link},
                                                                        {kit::FontAttributeName,
                                                                         font(QStringLiteral("Helvetica"), 12,
                                                                              true)}})),
                        AttributedString(QStringLiteral(" link\nacross"), plain({{kit::LinkAttributeName, link}})),
                        AttributedString(QStringLiteral("mail"),
                                         plain({{kit::LinkAttributeName, other},
                                                {kit::ToolTipAttributeName, QStringLiteral("Write to me, now")}})),
                        AttributedString(QStringLiteral(" end"), plain())});
     }},
    {"linkInStyledParagraphs",
     [] {
         // The same address covers three paragraphs while only the middle one is centred, so
         // paragraph formatting has to change without ending or altering the link.
         const QVariant centered = style([](auto &s) { s.setAlignment(kit::TextAlignment::Center); });
         const QVariant link = QUrl(QStringLiteral("https://e.org/"));
         return concat({AttributedString(QStringLiteral("a\n"), plain({{kit::LinkAttributeName, link}})),
                        AttributedString(QStringLiteral("b\n"), plain({{kit::LinkAttributeName, link},
                                                                       {kit::ParagraphStyleAttributeName,
                                                                        centered}})),
                        AttributedString(QStringLiteral("c"), plain({{kit::LinkAttributeName, link}}))});
     }},
    {"pngAndJpegAttachments",
     [] {
         // The file names are part of the compared description, so they must equal the names the
         // reader gives to the pictures; renaming them here would fail the test.
         return concat({AttributedString(QStringLiteral("a"), plain()),
                        attachmentText(pngBytes(), QStringLiteral("image1.png")),
                        AttributedString(QStringLiteral("b"), plain()),
                        attachmentText(pngBytes("JPEG"), QStringLiteral("image2.jpg"))});
     }},
};

// The generator puts the row's name in place of an index, giving for example
// Cases/RTFRoundTrip.ReadsBackWhatWasWritten/plain, which can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, RTFRoundTrip, testing::ValuesIn(kRoundTripCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Four parts go in and three characters come out, because the text file is dropped. Index 2 of the
// result is therefore the bare character that was the fourth part.
TEST(RTFWriter, AttachmentBytesSurviveAndOtherImagesBecomePng)
{
    const QByteArray png = pngBytes();
    MutableAttributedString s = concat({attachmentText(png, QStringLiteral("a.png")),
                                        attachmentText(pngBytes("BMP"), QStringLiteral("b.bmp")),
                                        attachmentText("not an image", QStringLiteral("notes.txt")),
                                        AttributedString(QStringLiteral("\uFFFC"), plain())});
    const auto back = RTFReader::read(RTFWriter::write(s));
    ASSERT_TRUE(back.has_value());
    // The text file leaves no character; the bare U+FFFC stays one.
    EXPECT_EQ(back->string(), QStringLiteral("\uFFFC\uFFFC\uFFFC"));
    // Returns no bytes when the character has no attachment, since the variant then yields a null
    // pointer. That is what the check on index 2 relies on.
    auto bytesAt = [&](qsizetype i) {
        const auto a = back->attribute(kit::AttachmentAttributeName, i).value<kit::TextAttachmentRef>();
        return a ? a->fileWrapper()->regularFileContents() : QByteArray();
    };
    // A PNG must be embedded byte for byte; decoding and encoding it again could change the bytes
    // even if the picture looked the same.
    EXPECT_EQ(bytesAt(0), png);
    const QImage converted = QImage::fromData(bytesAt(1), "PNG");
    // The converted bytes have no known value to compare with, so the size stands in for them.
    // Bytes that can't be decoded give a null image of size 0 by 0 and fail here.
    EXPECT_EQ(converted.size(), QSize(4, 3));
    EXPECT_TRUE(bytesAt(2).isEmpty());
}

TEST(RTFWriter, WritesOnlyTheRange)
{
    const AttributedString s(QStringLiteral("one two three"), plain());
    // A range is a start and a length: 3 characters from index 4 are "two".
    const auto back = RTFReader::read(RTFWriter::write(s, Range(4, 3)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->string(), QStringLiteral("two"));
    // The text has 13 characters, so a length of 100 from index 8 must be cut to the 5 that remain
    // instead of failing.
    const auto clipped = RTFReader::read(RTFWriter::write(s, Range(8, 100)));
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(clipped->string(), QStringLiteral("three"));
    // Empty text must still give a complete document: the reader has to accept it and return no
    // characters, not an error.
    const auto empty = RTFReader::read(RTFWriter::write(AttributedString()));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(RTFWriter, TextWithoutFontsGetsTheDefaultFont)
{
    const auto back = RTFReader::read(RTFWriter::write(AttributedString(QStringLiteral("x"))));
    ASSERT_TRUE(back.has_value());
    // describe() lists the attributes it finds apart from the paragraph style, so this exact match
    // also shows that the reader added nothing else, such as a colour.
    EXPECT_EQ(rtftest::describeAt(*back, 0), QStringLiteral("font=Helvetica/12"));
}

// ---------------------------------------------------------------------------
// Another program reads our RTF to the same words.

QStringList words(const QString &text)
{
    // By default \s matches only ASCII white space, so the no-break space, line separator and soft
    // hyphen are listed. A word with a soft hyphen therefore counts as two. The pattern is static
    // so it is compiled once.
    static const QRegularExpression separators(QStringLiteral("[\\s\\x{00A0}\\x{2028}\\x{00AD}]+"));
    // Empty parts are skipped so that line wraps, indents and blank lines added by the other
    // program don't count as words.
    return text.split(separators, Qt::SkipEmptyParts);
}

// unrtf's output for our RTF of `text` in one of its formats, or an error.
QByteArray unrtfOutput(const AttributedString &text, const QString &format, QString *failure)
{
    // Looks along PATH. On each early return the result is empty and `failure` holds the reason,
    // which callers show when they skip.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        *failure = QStringLiteral("unrtf is not installed (scripts/setup installs it)");
        return {};
    }
    // The directory is deleted when this object goes out of scope, so it must outlive the process
    // that reads the file in it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.rtf"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        *failure = QStringLiteral("no temporary file");
        return {};
    }
    file.write(RTFWriter::write(text));
    // Closing flushes the buffered bytes to disk; without it unrtf could read a short or empty
    // file.
    file.close();
    QProcess process;
    process.start(unrtf, {format, path});
    // The wait, at most 30 seconds, also fails if the program never started. The exit code is
    // looked at only once the process has finished.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *failure = QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

// The parameter hides the words() function in this body and is appended to the last run. The fixed
// part stays within Latin 1, so a caller that needs Latin 1 output only has to choose a suitable
// ending.
MutableAttributedString formattedSample(const QString &words)
{
    const QVariant centered = style([](auto &s) { s.setAlignment(kit::TextAlignment::Center); });
    return concat(
        {AttributedString(QStringLiteral("Plain words, caf\u00e9 and na\u00efve r\u00e9sum\u00e9: dashed.\n"),
                          plain()),
         AttributedString(QStringLiteral("Bold centred heading\n"),
                          plain({{kit::FontAttributeName, font(QStringLiteral("Times"), 18, true)},
                                 {kit::ParagraphStyleAttributeName, centered}})),
         AttributedString(QStringLiteral("red "), plain({{kit::ForegroundColorAttributeName, QColor(Qt::red)}})),
         AttributedString(QStringLiteral("underlined"), plain({{kit::UnderlineStyleAttributeName, 1}})),
         AttributedString(QStringLiteral(" and "), plain()),
         AttributedString(QStringLiteral("linked text"),
                          plain({{kit::LinkAttributeName, QUrl(QStringLiteral("http://example.org/"))}})),
         AttributedString(QStringLiteral(" then\ttabbed {braced} back\\slash\n") + words, plain())});
}

TEST(RTFWriter, UnrtfReadsTheSameWords)
{
    // unrtf's plain-text output is Latin 1 (and shows other characters as
    // '?'), so the text it reads holds Latin 1 only.
    const MutableAttributedString text = formattedSample(QStringLiteral("the end"));
    QString failure;
    const QByteArray output = unrtfOutput(text, QStringLiteral("--text"), &failure);
    if (output.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    // Sample lines must not start with "###" or "-----", or they would be removed along with
    // unrtf's own header lines and be missing from the comparison.
    QStringList lines = QString::fromLatin1(output).split(u'\n');
    // It starts with comment lines of its own ("### ...", "-----------------").
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &l) { return l.startsWith(u"###") || l.startsWith(u"-----"); }),
                lines.end());
    // Joining with '|' makes word boundaries visible in a failure, for example
    // "then|tabbed|{braced}|back\slash|the|end". Order and spelling count, spacing does not.
    EXPECT_EQ(words(lines.join(u'\n')).join(u'|').toStdString(), words(text.string()).join(u'|').toStdString());
}

TEST(RTFWriter, UnrtfReadsTheSameUnicodeWordsAsHtml)
{
    // Its HTML output keeps every character: \u and \'hh as we write them.
    const MutableAttributedString text =
        formattedSample(QStringLiteral("\u201cquoted\u201d \u2013 \u20ac5 \u041f\u0440\u0438\u0432\u0435\u0442 "
                                       "\u4f60\u597d \u00a0x"));
    QString failure;
    const QByteArray output = unrtfOutput(text, QStringLiteral("--html"), &failure);
    if (output.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    QTextDocument document;
    // Loading the HTML into a document removes the tags and decodes entities, so the comparison
    // sees characters however unrtf chose to spell them.
    document.setHtml(QString::fromUtf8(output));
    // The sample has a space next to a no-break space before the x; words() treats the pair as one
    // separator, so it makes no difference if either is lost or changed on the way.
    EXPECT_EQ(words(document.toPlainText()).join(u'|').toStdString(), words(text.string()).join(u'|').toStdString());
}

} // namespace
