#include "kit/text/AttributeNames.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFReader.h"

#include <QFont>

#include <gtest/gtest.h>

using kit::AttributedString;
using kit::RTFReader;

namespace {

struct TextCase
{
    const char *name;
    const char *rtf;
    const char16_t *text;
};

class RTFReaderText : public testing::TestWithParam<TextCase>
{
};

TEST_P(RTFReaderText, ReadsTheCharacters)
{
    const TextCase &c = GetParam();
    QString error;
    const auto text = RTFReader::read(QByteArray(c.rtf), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(text->string(), QString::fromUtf16(c.text)) << c.rtf;
}

const TextCase kTextCases[] = {
    {"plain", R"({\rtf1\ansi Hello world})", u"Hello world"},
    {"paragraphs", "{\\rtf1 one\\par two\\par\n}", u"one\ntwo\n"},
    {"escapes", R"({\rtf1 a\\b\{c\}})", u"a\\b{c}"},
    {"hexBytesCp1252", R"({\rtf1\ansi caf\'e9 \'93q\'94})", u"café “q”"},
    {"unicodeWithFallback", R"({\rtf1\uc1 \u8364?\u-4064?x})", u"€\uF020x"},
    {"unicodeSkipTwo", R"({\rtf1\uc2 \u20320\'c4\'e3!})", u"你!"},
    {"unicodeSkipZero", R"({\rtf1\uc0 \u233 e})", u"ée"},
    {"skippedDestination", R"({\rtf1 a{\*\unknown hidden}b})", u"ab"},
    {"fontTableNotText", R"({\rtf1{\fonttbl{\f0\fswiss Helvetica;}}\f0 x})", u"x"},
    {"colorTableNotText", R"({\rtf1{\colortbl;\red255\green0\blue0;}x})", u"x"},
    {"infoSkipped", R"({\rtf1{\info{\title T}}body})", u"body"},
    {"symbols", R"({\rtf1 a\tab b\line c\~d\emdash e})", u"a\tb\u2028c\u00A0d\u2014e"},
    {"macCodePage", R"({\rtf1\mac \'8e})", u"é"},
    {"cyrillicCharset", R"({\rtf1\ansi{\fonttbl{\f1\fcharset204 Arial;}}\f1 \'cf\'f0})", u"Пр"},
    {"shiftJisCharset", R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}}\f1 \'82\'a0})", u"あ"},
    {"tableCells", R"({\rtf1 a\cell b\cell\row c})", u"a\tb\nc"},
    {"trailingGarbageIgnored", R"({\rtf1 x}junk)", u"x"},
    {"unclosedGroups", R"({\rtf1 x{\b y)", u"xy"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RTFReaderText, testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
