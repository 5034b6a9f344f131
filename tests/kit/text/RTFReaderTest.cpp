/*
 * Feeds RTFReader small RTF documents written in the code and compares the resulting text,
 * attributes, paragraph styles and attachments with expected values. Three parameterized suites
 * each run a table through one test body: the first compares the whole string, the other two
 * describe a single index. Plain tests cover what does not fit a table row, such as generated
 * images, documents built in loops, limits passed to the reader and a folder on disk.
 */
#include "RTFTestSupport.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFReader.h"
#include "kit/text/TextAttachment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::RTFReader;
using rtftest::describeAt;
using rtftest::paragraphOf;

namespace {

// For tests that do not look at the message: without `error` it goes to a local string that is
// dropped on return.
std::optional<AttributedString> readRTF(const QByteArray &rtf, QString *error = nullptr)
{
    QString ignored;
    return RTFReader::read(rtf, error ? error : &ignored);
}

// ---------------------------------------------------------------------------
// The characters a document reads to.

struct TextCase
{
    // Becomes part of the GoogleTest name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char *name;
    // Ends at the first NUL, as it becomes a QByteArray without a length. Rows with raw bytes or
    // line breaks use ordinary literals, and one is split after \x7f because the b that follows
    // would otherwise be read as another hex digit.
    const char *rtf;
    const char16_t *text;
};

class RTFReaderText : public testing::TestWithParam<TextCase>
{
};

// Bytes from 80 up are decoded with the code page in force where they stand: that of the selected
// font if its entry names one, with \cpg ahead of \fcharset, else the document's. So {\f1
// \'cf}\'cf gives П inside the group and Ï after it.
TEST_P(RTFReaderText, ReadsTheCharacters)
{
    const TextCase &c = GetParam();
    QString error;
    const auto text = RTFReader::read(QByteArray(c.rtf), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    // Separators are compared too. \cell reads as a tab, but the last one before \row as a line
    // end, and a \par right before \cell adds nothing: the cells A\par and B1\par B2\par read as
    // A, tab, B1, line end, B2, line end.
    EXPECT_EQ(text->string(), QString::fromUtf16(c.text)) << c.rtf;
}

const TextCase kTextCases[] = {
    {"plain", R"({\rtf1\ansi Hello world})", u"Hello world"},
    {"leadingBlanks", "\r\n {\\rtf1 x}", u"x"},
    {"paragraphs", "{\\rtf1 one\\par two\\par\n}", u"one\ntwo\n"},
    {"rawLineBreaksIgnored", "{\\rtf1 on\r\ne}", u"one"},
    {"backslashNewlineIsPar", "{\\rtf1 a\\\nb}", u"a\nb"},
    {"escapes", R"({\rtf1 a\\b\{c\}})", u"a\\b{c}"},
    {"controlWordEatsOneSpace", R"({\rtf1\b  two})", u" two"},
    {"hexBytesCp1252", R"({\rtf1\ansi caf\'e9 \'93q\'94})", u"café “q”"},
    {"hexBytesUppercase", R"({\rtf1\ansi \'C9\'e9})", u"Éé"},
    {"rawHighBytesCp1252", "{\\rtf1\\ansi \xe9\x80}", u"é€"},
    {"ansiCodePage1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0})", u"Пр"},
    {"ansiCodePageUnknownKeepsAnsi", R"({\rtf1\ansi\ansicpg4242 \'e9})", u"é"},
    {"macCodePage", R"({\rtf1\mac \'8e})", u"é"},
    {"pcCodePage", R"({\rtf1\pc \'82})", u"é"},
    {"pcaCodePage", R"({\rtf1\pca \'d5})", u"ı"},
    {"cyrillicCharset", R"({\rtf1\ansi{\fonttbl{\f1\fcharset204 Arial;}}\f1 \'cf\'f0})", u"Пр"},
    {"charsetScopedToFont", R"({\rtf1\ansi{\fonttbl{\f0 A;}{\f1\fcharset204 B;}}{\f1 \'cf}\'cf})", u"ПÏ"},
    {"fontCodePageWins", R"({\rtf1\ansi{\fonttbl{\f1\fcharset0\cpg1253 G;}}\f1 \'e1})", u"α"},
    {"defaultFontCharset", R"({\rtf1\ansi\deff1{\fonttbl{\f1\fcharset204 B;}}\'cf})", u"П"},
    {"shiftJisCharset", R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}}\f1 \'82\'a0\'82\'a2})", u"あい"},
    {"shiftJisRawBytes", "{\\rtf1\\ansi\\ansicpg932 \x82\xa0!}", u"あ!"},
    {"gbkCharset", R"({\rtf1{\fonttbl{\f2\fcharset134 SimSun;}}\f2 \'c4\'e3\'ba\'c3})", u"你好"},
    {"loneLeadByteReplaced", R"({\rtf1\ansicpg932 \'82{x}})", u"\uFFFDx"},
    {"leadByteBeforeControlWordReplaced", R"({\rtf1\ansicpg932 \'82\par x})", u"\uFFFD\nx"},
    {"trailByteBelow80", R"({\rtf1\ansicpg932 \'83\'40\'83@!})", u"ァァ!"},
    {"invalidPairKeepsTrail", R"({\rtf1\ansicpg932 \'85\'82\'a0})", u"\uFFFDあ"},
    {"big5Charset", R"({\rtf1{\fonttbl{\f1\fcharset136 MingLiU;}}\f1 \'a4\'a4\'a4\'e5})", u"中文"},
    {"koreanCharset", R"({\rtf1{\fonttbl{\f1\fcharset129 Batang;}}\f1 \'c7\'d1})", u"한"},
    {"utf8CodePage", "{\\rtf1\\ansicpg65001 \\'c3\\'a9\xc3\xa9\\'e2\\'82\\'ac}", u"éé€"},
    {"unicodeWithFallback", R"({\rtf1\uc1 \u8364?\u-4064?x})", u"€\uF020x"},
    {"unicodeSkipTwoHexBytes", R"({\rtf1\uc2 \u20320\'c4\'e3!})", u"你!"},
    {"unicodeSkipZero", R"({\rtf1\uc0 \u233 e})", u"ée"},
    {"unicodeSkipCountsControlWords", R"({\rtf1\uc1 \u233\tab x})", u"éx"},
    {"unicodeSkipEndsAtGroup", R"({\rtf1\uc3 {\u233}x})", u"éx"},
    {"unicodeSkipScopedToGroup", R"({\rtf1{\uc0 \u233}\u233?x})", u"ééx"},
    {"unicodeSurrogatePair", R"({\rtf1\uc1 \u-10179?\u-8704?})", u"😀"},
    {"unicodeBeyondRangeReplaced", R"({\rtf1\uc0 \u99999 })", u"\uFFFD"},
    {"skippedDestination", R"({\rtf1 a{\*\unknown hidden {nested} more}b})", u"ab"},
    {"knownIgnorableKept", R"({\rtf1 a{\*\fldinst x}b})", u"ab"},
    {"unknownPlainDestinationIsText", R"({\rtf1 a{\unknownword b}c})", u"abc"},
    {"fontTableNotText", R"({\rtf1{\fonttbl{\f0\fswiss Helvetica;}{\f1{\*\panose 0203}Times;}}\f0 x})", u"x"},
    {"fontTableWithoutGroups", R"({\rtf1{\fonttbl\f0\fswiss Helvetica;\f1 Times;}\f1 x})", u"x"},
    {"colorTableNotText", R"({\rtf1{\colortbl;\red255\green0\blue0;}x})", u"x"},
    {"infoAndStylesheetSkipped", R"({\rtf1{\info{\title T}}{\stylesheet{\s0 Normal;}}body})", u"body"},
    {"headersAndFootnotesSkipped", R"({\rtf1{\header H}a{\footnote F}b{\footer G}})", u"ab"},
    {"hiddenTextSkipped", R"({\rtf1 a{\v hidden}b\v c\v0 d})", u"abd"},
    {"symbols", R"({\rtf1 a\tab b\line c\~d\emdash e\endash f\bullet})", u"a\tb\u2028c\u00A0d\u2014e\u2013f\u2022"},
    {"quotes", R"({\rtf1\lquote a\rquote \ldblquote b\rdblquote})", u"‘a’“b”"},
    {"hyphens", R"({\rtf1 a\-b\_c})", u"a\u00ADb\u2011c"},
    {"pageBreak", R"({\rtf1 a\page b})", u"a\fb"},
    {"rawTabIsTab", "{\\rtf1 a\tb}", u"a\tb"},
    {"controlCharactersIgnored", "{\\rtf1 a\x01\x7f" "b}", u"ab"},
    {"tableCells", R"({\rtf1\trowd a\cell b\cell\row c})", u"a\tb\nc"},
    {"tableCellParagraphs", R"({\rtf1{\pard\intbl A\par}\cell{\pard\intbl B1\par B2\par}\cell\row c})",
     u"A\tB1\nB2\nc"},
    {"parOutsideTableAfterCell", R"({\rtf1\intbl a\par\pard b\par})", u"a\nb\n"},
    {"fieldResultShown", R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 7}}})", u"7"},
    {"shapePictureWithoutImageData", R"({\rtf1 a{\*\shppict{\pict\pngblip 00}}{\nonshppict{\pict x}}b})", u"ab"},
    {"binarySkippedOutsidePicture", "{\\rtf1 a{\\*\\x\\bin3 }}}}b}", u"ab"},
    {"binaryInPlainText", "{\\rtf1 a\\bin2 xyb}", u"ab"},
    {"trailingGarbageIgnored", R"({\rtf1 x}junk)", u"x"},
    {"unclosedGroups", R"({\rtf1 x{\b y)", u"xy"},
    {"extraClosingBraceEnds", R"({\rtf1 x}}y)", u"x"},
    {"hugeParameterClamped", R"({\rtf1\fs99999999999999999999 x\li-99999999999999 y})", u"xy"},
    {"longControlWordIgnored",
     "{\\rtf1 a\\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz b}", u"ab"},
    {"dashWithoutDigitsNotParameter", R"({\rtf1\b- x})", u"- x"},
    {"backslashAtEnd", "{\\rtf1 x\\", u"x"},
    {"hexAtEnd", "{\\rtf1 x\\'", u"x"},
    {"rtfdFallbackSkippedWithoutFiles", "{\\rtf1 a{{\\NeXTGraphic pic.png \\width20}\\'ac}b}", u"ab"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RTFReaderText, testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Character formatting: the attributes of one character.

struct AttributeCase
{
    const char *name;
    const char *rtf;
    // Counts UTF-16 units of the text that was read, not bytes of RTF: in {\rtf1 a{\b b}c} the b
    // is at 1.
    qsizetype index;
    // New rows must keep the order of the description: NSAttachment, NSBackgroundColor,
    // NSBaselineOffset and NSColor come before font, the other names used here after it.
    const char *attributes;
};

class RTFReaderAttributes : public testing::TestWithParam<AttributeCase>
{
};

TEST_P(RTFReaderAttributes, GivesTheCharacterItsAttributes)
{
    const AttributeCase &c = GetParam();
    const auto text = readRTF(QByteArray(c.rtf));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(describeAt(*text, c.index), QString::fromUtf8(c.attributes)) << c.rtf;
}

// A macro and not a constant, because the cases put it in the middle of a string literal and only
// adjacent literals are joined. It names no default font; a case that wants one adds \deff itself.
#define FONTS "{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
// The empty entry before the first semicolon is colour 0, the automatic one, so \cf1 is red and
// \cf2 blue.
#define COLORS "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"

// Sizes and offsets are in half-points: \fs25 is 12.5 and \dn4 is -2. \expndtw counts twentieths
// of a point and \expnd quarters, so \expndtw40 and \expnd8 both give a kern of 2. NSUnderline
// adds pattern bits to a style: dotted is 1 + 256, dashed 1 + 512, by word 1 + 32768. An unknown
// font number gives Helvetica 12, and so does a font table without \deff. Colour 0 or one past the
// table leaves the attribute out.
const AttributeCase kAttributeCases[] = {
    {"defaultFontWithoutTable", R"({\rtf1 x})", 0, "font=Helvetica/12"},
    {"tableDefaultFont", "{\\rtf1\\deff1" FONTS " x}", 0, "font=Arial/12"},
    {"firstFontWithoutDeff", "{\\rtf1" FONTS " x}", 0, "font=Helvetica/12"},
    {"fontSelected", "{\\rtf1" FONTS "\\f1\\fs28 x}", 0, "font=Arial/14"},
    {"unknownFontNumber", "{\\rtf1" FONTS "\\f9 x}", 0, "font=Helvetica/12"},
    {"halfPointSize", R"({\rtf1\fs25 x})", 0, "font=Helvetica/12.5"},
    {"zeroSizeIsDefault", R"({\rtf1\fs0 x})", 0, "font=Helvetica/12"},
    {"bold", R"({\rtf1 a{\b b}c})", 1, "font=Helvetica/12/b"},
    {"boldEndsWithGroup", R"({\rtf1 a{\b b}c})", 2, "font=Helvetica/12"},
    {"boldZeroTurnsOff", R"({\rtf1\b a\b0 c})", 1, "font=Helvetica/12"},
    {"italic", R"({\rtf1\i x})", 0, "font=Helvetica/12/i"},
    {"boldItalic", R"({\rtf1\b\i x})", 0, "font=Helvetica/12/b/i"},
    {"plainResets", "{\\rtf1" COLORS "\\b\\i\\ul\\cf1\\fs40\\plain x}", 0, "font=Helvetica/12"},
    {"underline", R"({\rtf1\ul x})", 0, "font=Helvetica/12 NSUnderline=1"},
    {"underlineZero", R"({\rtf1\ul\ul0 x})", 0, "font=Helvetica/12"},
    {"underlineNone", R"({\rtf1\ul\ulnone x})", 0, "font=Helvetica/12"},
    {"underlineDouble", R"({\rtf1\uldb x})", 0, "font=Helvetica/12 NSUnderline=9"},
    {"underlineThick", R"({\rtf1\ulth x})", 0, "font=Helvetica/12 NSUnderline=2"},
    {"underlineDotted", R"({\rtf1\uld x})", 0, "font=Helvetica/12 NSUnderline=257"},
    {"underlineDash", R"({\rtf1\uldash x})", 0, "font=Helvetica/12 NSUnderline=513"},
    {"underlineWords", R"({\rtf1\ulw x})", 0, "font=Helvetica/12 NSUnderline=32769"},
    {"underlineColor", "{\\rtf1" COLORS "\\ul\\ulc2 x}", 0,
     "font=Helvetica/12 NSUnderline=1 NSUnderlineColor=#0000ff"},
    {"strike", R"({\rtf1\strike x})", 0, "font=Helvetica/12 NSStrikethrough=1"},
    {"strikeDouble", R"({\rtf1\striked1 x})", 0, "font=Helvetica/12 NSStrikethrough=9"},
    {"strikeOff", R"({\rtf1\strike\strike0 x})", 0, "font=Helvetica/12"},
    {"foreground", "{\\rtf1" COLORS "\\cf1 x}", 0, "NSColor=#ff0000 font=Helvetica/12"},
    {"foregroundAutoIsNone", "{\\rtf1" COLORS "\\cf1\\cf0 x}", 0, "font=Helvetica/12"},
    {"foregroundOutOfTable", "{\\rtf1" COLORS "\\cf7 x}", 0, "font=Helvetica/12"},
    {"background", "{\\rtf1" COLORS "\\cb2 x}", 0, "NSBackgroundColor=#0000ff font=Helvetica/12"},
    {"highlight", "{\\rtf1" COLORS "\\highlight1 x}", 0, "NSBackgroundColor=#ff0000 font=Helvetica/12"},
    {"shading", "{\\rtf1" COLORS "\\chcbpat1 x}", 0, "NSBackgroundColor=#ff0000 font=Helvetica/12"},
    {"colorComponentsClamped", "{\\rtf1{\\colortbl;\\red300\\green-4\\blue9;}\\cf1 x}", 0,
     "NSColor=#ff0009 font=Helvetica/12"},
    {"superscript", R"({\rtf1\super x})", 0, "font=Helvetica/12 NSSuperScript=1"},
    {"subscript", R"({\rtf1\sub x})", 0, "font=Helvetica/12 NSSuperScript=-1"},
    {"noSuperSub", R"({\rtf1\super\nosupersub x})", 0, "font=Helvetica/12"},
    {"raised", R"({\rtf1\up6 x})", 0, "NSBaselineOffset=3 font=Helvetica/12"},
    {"lowered", R"({\rtf1\dn4 x})", 0, "NSBaselineOffset=-2 font=Helvetica/12"},
    {"kernTwips", R"({\rtf1\expndtw40 x})", 0, "font=Helvetica/12 NSKern=2"},
    {"kernQuarterPoints", R"({\rtf1\expnd8 x})", 0, "font=Helvetica/12 NSKern=2"},
    {"link", R"({\rtf1{\field{\*\fldinst{HYPERLINK "http://example.org/a"}}{\fldrslt{\ul go}}}})", 0,
     "font=Helvetica/12 NSLink=http://example.org/a NSUnderline=1"},
    {"linkEndsWithField", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://e.org/"}{\fldrslt a}}b})", 1,
     "font=Helvetica/12"},
    {"linkUnquoted", R"({\rtf1{\field{\*\fldinst HYPERLINK http://e.org/x }{\fldrslt a}}})", 0,
     "font=Helvetica/12 NSLink=http://e.org/x"},
    {"linkLocation", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://e.org/" \\l "part"}{\fldrslt a}}})", 0,
     "font=Helvetica/12 NSLink=http://e.org/#part"},
    {"linkLocationOnly", R"({\rtf1{\field{\*\fldinst HYPERLINK \\l "part"}{\fldrslt a}}})", 0,
     "font=Helvetica/12 NSLink=#part"},
    {"linkToolTip", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://e.org/" \\o "tip"}{\fldrslt a}}})", 0,
     "font=Helvetica/12 NSLink=http://e.org/ NSToolTip=tip"},
    {"linkKeptThroughPlain", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://e.org/"}{\fldrslt\plain a}}})", 0,
     "font=Helvetica/12 NSLink=http://e.org/"},
    {"linkOnEveryResult", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://e.org/"}{\fldrslt a}{\fldrslt b}}})", 1,
     "font=Helvetica/12 NSLink=http://e.org/"},
    {"wordStyleLink",
     "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}{\\field\\fldedit{\\*\\fldinst {\\rtlch\\fcs1 \\af0 \\ltrch\\insrsid1 "
     " HYPERLINK \"https://e.org/w\" }{\\*\\datafield 00d0c9ea79f9}}{\\fldrslt {\\rtlch\\fcs1 \\af0 \\ltrch\\cs15\\ul"
     "\\cf1\\insrsid1 word}}}\\sectd x}",
     0, "NSColor=#0000ff font=Helvetica/12 NSLink=https://e.org/w NSUnderline=1"},
    {"otherFieldNoLink", R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 1}}})", 0, "font=Helvetica/12"},
    {"fieldInstructionSplit",
     R"({\rtf1{\field{\*\fldinst{HYPER}{LINK "http://e.org/s"}}{\fldrslt a}}})", 0,
     "font=Helvetica/12 NSLink=http://e.org/s"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RTFReaderAttributes, testing::ValuesIn(kAttributeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RTFReader, RunsAreMergedAcrossEqualFormatting)
{
    // No group here changes the formatting in the end: \b0 turns off bold that was not on, and
    // \i\i0 cancels itself before the d. All six characters, the line end included, must therefore
    // share one run.
    const auto text = readRTF(R"({\rtf1 a{b}{\b0 c}{\i\i0 d}\par e})");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("abcd\ne"));
    EXPECT_EQ(text->runCount(), 1);
}

TEST(RTFReader, FontNamesDecodeInTheirCharset)
{
    // In code page 1251, which \fcharset204 selects, C0 F0 E8 E0 EB spell Ариал. Decoded with the
    // document's \ansi they would be accented Latin letters.
    const auto text = readRTF(R"({\rtf1\ansi{\fonttbl{\f0\fcharset204 \'c0\'f0\'e8\'e0\'eb;}}\f0 x})");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(describeAt(*text, 0), QStringLiteral("font=Ариал/12"));
}

// ---------------------------------------------------------------------------
// Paragraph formatting: the style of a paragraph.

struct ParagraphCase
{
    const char *name;
    const char *rtf;
    // A line end belongs to the paragraph it closes, so index 2 of ab\par is the terminator and
    // must carry the style too.
    qsizetype index;
    // "none" differs from alignment 0: \pard leaves the paragraph without a style, while \ql asks
    // for left alignment and so creates one.
    const char *style;
};

class RTFReaderParagraphs : public testing::TestWithParam<ParagraphCase>
{
};

TEST_P(RTFReaderParagraphs, GivesTheParagraphItsStyle)
{
    const ParagraphCase &c = GetParam();
    const auto text = readRTF(QByteArray(c.rtf));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(paragraphOf(*text, c.index), QString::fromUtf8(c.style)) << c.rtf;
}

// Lengths are in twips, twenty to a point. \li720\fi-360\ri200 gives a head indent of 36, a first
// line at 36 - 18 = 18 and a tail indent of -10. \sl480 is a least height of 24 and \sl-300 an
// exact 15; with \slmult1 the number counts in 240ths of a line, so \sl360 is 1.5. Tab stops come
// out sorted by position. A paragraph takes the settings in force at its \par, so \qc after the x
// still centres it.
const ParagraphCase kParagraphCases[] = {
    {"noSettings", R"({\rtf1 x})", 0, "none"},
    {"pardAlone", R"({\rtf1\pard x})", 0, "none"},
    {"leftIsNotNatural", R"({\rtf1\pard\ql x})", 0, "ParagraphStyle{alignment 0}"},
    {"right", R"({\rtf1\qr x})", 0, "ParagraphStyle{alignment 1}"},
    {"center", R"({\rtf1\qc x})", 0, "ParagraphStyle{alignment 2}"},
    {"justified", R"({\rtf1\qj x})", 0, "ParagraphStyle{alignment 3}"},
    {"indents", R"({\rtf1\li720\fi-360\ri200 x})", 0,
     "ParagraphStyle{firstLineHeadIndent 18, headIndent 36, tailIndent -10}"},
    {"spacing", R"({\rtf1\sb240\sa120 x})", 0, "ParagraphStyle{paragraphSpacing 6, paragraphSpacingBefore 12}"},
    {"lineAtLeast", R"({\rtf1\sl480 x})", 0, "ParagraphStyle{minimumLineHeight 24}"},
    {"lineExactly", R"({\rtf1\sl-300 x})", 0, "ParagraphStyle{minimumLineHeight 15, maximumLineHeight 15}"},
    {"lineMultiple", R"({\rtf1\sl360\slmult1 x})", 0, "ParagraphStyle{lineHeightMultiple 1.5}"},
    {"lineAuto", R"({\rtf1\sl1000\slmult0\qc x})", 0, "ParagraphStyle{alignment 2}"},
    {"tabStops", R"({\rtf1\tx720\tqr\tx2880\tqc\tx1440\tqdec\tx4000 x})", 0,
     "ParagraphStyle{tabs (36L 72C 144R 200D)}"},
    {"rightToLeft", R"({\rtf1\rtlpar x})", 0, "ParagraphStyle{direction 1}"},
    {"styleAtParagraphEndHolds", R"({\rtf1 x\qc\par y})", 0, "ParagraphStyle{alignment 2}"},
    {"stylePersistsAcrossPar", R"({\rtf1\qc x\par y})", 2, "ParagraphStyle{alignment 2}"},
    {"pardResets", R"({\rtf1\qc x\par\pard y})", 2, "none"},
    {"groupScoped", R"({\rtf1{\qc x\par}y\par})", 2, "none"},
    {"lastParagraphWithoutPar", R"({\rtf1 a\par\qr b})", 2, "ParagraphStyle{alignment 1}"},
    {"lastParagraphOfUnclosedDocument", R"({\rtf1 a\par\qr b)", 2, "ParagraphStyle{alignment 1}"},
    {"terminatorCarriesStyle", R"({\rtf1\qc ab\par})", 2, "ParagraphStyle{alignment 2}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RTFReaderParagraphs, testing::ValuesIn(kParagraphCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RTFReader, TabStopsAreBounded)
{
    QByteArray rtf = "{\\rtf1";
    // The positions run from 0 to 49990 twips and are all different, so the smaller count below
    // cannot come from dropping duplicates.
    for (int i = 0; i < 5000; ++i)
        rtf += "\\tx" + QByteArray::number(i * 10);
    rtf += " x}";
    const auto text = readRTF(rtf);
    ASSERT_TRUE(text.has_value());
    const auto style = text->attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>();
    EXPECT_EQ(style.tabStops().size(), 256);
}

// ---------------------------------------------------------------------------
// Pictures.

QByteArray imageBytes(const char *format, QSize size = QSize(3, 2))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The space before the data is needed to end the last control word. A PNG starts with 89 50 in
// hex, and without the space \pngblip89 would be read as a word with a parameter. With empty
// `words` the space ends \pict itself.
QByteArray pictGroup(const QByteArray &words, const QByteArray &bytes)
{
    return "{\\pict" + words + " " + bytes.toHex() + "}";
}

// Gives empty bytes when there is no attachment or no file in it, so a comparison with real image
// bytes fails instead of crashing.
QByteArray attachedBytes(const AttributedString &text, qsizetype index)
{
    const auto attachment = text.attribute(kit::AttachmentAttributeName, index).value<kit::TextAttachmentRef>();
    return attachment && attachment->fileWrapper() ? attachment->fileWrapper()->regularFileContents() : QByteArray();
}

TEST(RTFReaderPictures, PngAndJpegBecomeImageAttachments)
{
    const QByteArray png = imageBytes("PNG");
    const QByteArray jpeg = imageBytes("JPEG");
    // The \nonshppict group holds the bytes of a readable PNG, so only the words around them can
    // keep it out. Names are numbered over the document and take their suffix from the kind of
    // picture, which gives image1.png at index 1 and image2.jpg at 3.
    const QByteArray rtf = "{\\rtf1 a" + pictGroup("\\pngblip\\picw3\\pich2", png) + "b{\\*\\shppict"
                           + pictGroup("\\jpegblip", jpeg) + "}{\\nonshppict" + pictGroup("\\wmetafile8", png)
                           + "}c}";
    const auto text = readRTF(rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("a\uFFFCb\uFFFCc"));
    EXPECT_EQ(attachedBytes(*text, 1), png);
    EXPECT_EQ(attachedBytes(*text, 3), jpeg);
    EXPECT_EQ(describeAt(*text, 1), QStringLiteral("NSAttachment=image1.png font=Helvetica/12"));
    EXPECT_EQ(describeAt(*text, 3), QStringLiteral("NSAttachment=image2.jpg font=Helvetica/12"));
    EXPECT_EQ(describeAt(*text, 2), QStringLiteral("font=Helvetica/12"));
}

TEST(RTFReaderPictures, BinaryPictureData)
{
    const QByteArray png = imageBytes("PNG");
    // After \bin the PNG follows raw and may contain braces and backslashes, so only the byte
    // count can tell where the data ends.
    const QByteArray rtf = "{\\rtf1{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}}";
    const auto text = readRTF(rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(attachedBytes(*text, 0), png);
}

// The rows differ in what is wrong: bytes that are no image, a metafile, a bitmap of another kind,
// a PNG cut after 20 bytes, where its width ends and its height would begin, and a \pict with no
// data.
TEST(RTFReaderPictures, PicturesThatAreNotPngOrJpegAreLeftOut)
{
    // A picture inside a link keeps the link; one that is not an image
    // (or is of another kind) leaves no character at all.
    const QByteArray rows[] = {
        pictGroup("\\pngblip", "not an image at all"),
        pictGroup("\\wmetafile8", QByteArray::fromHex("0100090000")),
        pictGroup("\\dibitmap0", imageBytes("BMP")),
        pictGroup("\\pngblip", imageBytes("PNG").left(20)),   // header cut short
        "{\\pict\\pngblip}",
    };
    for (const QByteArray &pict : rows) {
        const auto text = readRTF("{\\rtf1 a" + pict + "b}");
        ASSERT_TRUE(text.has_value()) << pict.left(60).constData();
        // The a and b must meet, which shows that no attachment character was left and that
        // reading went on after the group.
        EXPECT_EQ(text->string(), QStringLiteral("ab")) << pict.left(60).constData();
    }
}

TEST(RTFReaderPictures, ImageBeyondTheAllocationLimitIsLeftOut)
{
    // A PNG header claiming 60000 x 60000 pixels (14 GB decoded).
    QByteArray png = imageBytes("PNG");
    const quint32 side = 60000;
    // PNG keeps the width in bytes 16 to 19 and the height in 20 to 23, highest byte first. 60000
    // is 0000EA60 in hex, so the shifts by 24, 16, 8 and 0 write 00 00 EA 60 into each.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(side >> (24 - 8 * i));
        png[20 + i] = char(side >> (24 - 8 * i));
    }
    const auto text = readRTF("{\\rtf1 a" + pictGroup("\\pngblip", png) + "b}");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("ab"));
}

TEST(RTFReaderPictures, PicturesPastTheLimitAreLeftOut)
{
    RTFReader::Limits limits;
    limits.maxPictures = 2;
    const QByteArray pict = pictGroup("\\pngblip", imageBytes("PNG"));
    QString error;
    // A picture that cannot be used counts towards the limit too. The "bad" one is the first and
    // leaves no character, the next is the second and gives the U+FFFC, and the two after a and b
    // are past the limit of 2.
    const auto text = RTFReader::read("{\\rtf1 " + pictGroup("", "bad") + pict + "a" + pict + "b" + pict + "}", &error,
                                      limits);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), QStringLiteral("\uFFFCab"));
}

TEST(RTFReaderPictures, PictureInsideALinkCarriesTheLink)
{
    const QByteArray rtf = "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://e.org/\"}{\\fldrslt "
                           + pictGroup("\\pngblip", imageBytes("PNG")) + "}}}";
    const auto text = readRTF(rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(describeAt(*text, 0), QStringLiteral("NSAttachment=image1.png font=Helvetica/12 NSLink=http://e.org/"));
}

// ---------------------------------------------------------------------------
// Hostile input: limits and clear errors.

TEST(RTFReaderLimits, RefusesWhatIsNotRTF)
{
    // Blanks are accepted before the opening brace, as the leadingBlanks case shows, but not
    // between the brace and \rtf1. The other inputs are empty, have no brace or stop inside the
    // word.
    for (const QByteArray &data : {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"),
                                   QByteArray("{ \\rtf1 x}"), QByteArray("\\rtf1 x}")}) {
        QString error;
        EXPECT_FALSE(RTFReader::read(data, &error).has_value()) << data.constData();
        EXPECT_TRUE(error.contains(QStringLiteral("not RTF"))) << error.toStdString();
    }
}

TEST(RTFReaderLimits, GroupDepth)
{
    // The outer brace is the first level, so depth - 1 more are added: nested(256) goes exactly as
    // deep as is allowed, and nested(257) one level too far.
    auto nested = [](int depth) {
        return "{\\rtf1 " + QByteArray(depth - 1, '{') + "x" + QByteArray(depth - 1, '}') + "}";
    };
    QString error;
    const auto deepest = RTFReader::read(nested(256), &error);
    ASSERT_TRUE(deepest.has_value()) << error.toStdString();
    EXPECT_EQ(deepest->string(), QStringLiteral("x"));

    EXPECT_FALSE(RTFReader::read(nested(257), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("256"))) << error.toStdString();

    // A million open braces: refused at once, no deep recursion or memory.
    EXPECT_FALSE(RTFReader::read("{\\rtf1 " + QByteArray(1000000, '{'), &error).has_value());
}

TEST(RTFReaderLimits, BinLengthCheckedAgainstTheData)
{
    QString error;
    // The number fits a signed 32-bit integer, so it is the comparison with the bytes left that
    // must refuse it, before the length is used.
    EXPECT_FALSE(RTFReader::read("{\\rtf1{\\pict\\pngblip\\bin2000000000 abc}}", &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("\\bin"))) << error.toStdString();
    // Three bytes are left where four are promised. In the next line exactly three stand before
    // the closing brace, and that is accepted.
    EXPECT_FALSE(RTFReader::read("{\\rtf1 x\\bin4 abc", &error).has_value());
    EXPECT_TRUE(RTFReader::read("{\\rtf1 x\\bin3 abc}", &error).has_value());
    // A negative length is no data at all.
    const auto negative = RTFReader::read("{\\rtf1 x\\bin-5 y}", &error);
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(negative->string(), QStringLiteral("xy"));
}

TEST(RTFReaderLimits, TextAndPictureSizes)
{
    RTFReader::Limits limits;
    limits.maxTextLength = 10;
    limits.maxPictureBytes = 8;
    QString error;
    EXPECT_TRUE(RTFReader::read("{\\rtf1 0123456789}", &error, limits).has_value());
    EXPECT_FALSE(RTFReader::read("{\\rtf1 0123456789A}", &error, limits).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("longer than 10"))) << error.toStdString();
    // A line end counts as text: 5 + 1 + 5 is 11, one more than allowed.
    EXPECT_FALSE(RTFReader::read("{\\rtf1 01234\\par 56789}", &error, limits).has_value());
    EXPECT_FALSE(RTFReader::read("{\\rtf1 0123\\u8364?\\u8364?\\'e9\\'e9\\'e9\\'e9\\'e9}", &error, limits)
                     .has_value());

    // The limit counts decoded bytes, so 16 hex digits make 8 and pass, while 18 make 9. Too much
    // picture data fails the whole read, unlike an unusable picture, which is only left out.
    EXPECT_TRUE(RTFReader::read("{\\rtf1{\\pict 0011223344556677}}", &error, limits).has_value());
    EXPECT_FALSE(RTFReader::read("{\\rtf1{\\pict 001122334455667788}}", &error, limits).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("picture"))) << error.toStdString();
    EXPECT_FALSE(RTFReader::read("{\\rtf1{\\pict\\bin9 012345678}}", &error, limits).has_value());
}

TEST(RTFReaderLimits, ManyTableEntriesAndFieldsStayProportionate)
{
    // Tables, fields and nested groups in a large input: each entry costs
    // input bytes, so memory stays in proportion.
    QByteArray rtf = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 20000; ++i)
        rtf += "{\\f" + QByteArray::number(i) + " F" + QByteArray::number(i) + ";}";
    rtf += "}{\\colortbl";
    for (int i = 0; i < 70000; ++i)
        rtf += "\\red1;";
    rtf += "}";
    // Each field has its own address and font, so no two neighbouring characters can share a run.
    // This makes the run list as long as the text.
    for (int i = 0; i < 20000; ++i)
        rtf += "{\\field{\\*\\fldinst HYPERLINK \"http://e.org/" + QByteArray::number(i) + "\"}{\\fldrslt\\f"
               + QByteArray::number(i) + " x}}";
    rtf += "}";
    const auto text = readRTF(rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->length(), 20000);
    // The last character needs both the last font entry and the last link, so tables cut short on
    // the way would show here.
    EXPECT_EQ(describeAt(*text, 19999), QStringLiteral("font=F19999/12 NSLink=http://e.org/19999"));
}

// ---------------------------------------------------------------------------
// RTFD folders.

TEST(RTFReaderRTFD, ResolvesPicturesInsideTheFolderOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("doc.rtfd")));
    const QString folder = dir.filePath(QStringLiteral("doc.rtfd"));
    const QByteArray png = imageBytes("PNG");
    // A failed ASSERT_ leaves only the lambda, not the test, which goes on with the file missing
    // and the failure recorded.
    auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    writeFile(folder + QStringLiteral("/Pasted Graphic.png"), png);
    writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret");
    // The link itself lies in the folder but its target does not, so checking the name alone would
    // let it through.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.txt")), folder + QStringLiteral("/link.txt")));
    // Each inner group names a file, up to the next control word or the brace, so a name may
    // contain a space. The \'ac after it is a fallback character that must not show as text. Only
    // the first file is inside the folder and gives a U+FFFC; the parent path, the link and the
    // missing file leave nothing, which makes a, U+FFFC, bcde.
    writeFile(folder + QStringLiteral("/TXT.rtf"),
              "{\\rtf1 a{{\\NeXTGraphic Pasted Graphic.png \\width60 \\height40}\\'ac}"
              "b{{\\NeXTGraphic ../secret.txt}\\'ac}"
              "c{{\\NeXTGraphic link.txt}\\'ac}"
              "d{{\\NeXTGraphic missing.png}\\'ac}e}");
    QString error;
    const auto text = RTFReader::readRTFD(folder, &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(text->string(), QStringLiteral("a\uFFFCbcde"));
    EXPECT_EQ(attachedBytes(*text, 1), png);

    EXPECT_FALSE(RTFReader::readRTFD(dir.filePath(QStringLiteral("none.rtfd")), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
