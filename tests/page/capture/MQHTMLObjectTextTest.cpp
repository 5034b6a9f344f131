#include "page/capture/MQHTMLObject.h"
#include "dom/utilities/DOMTextDecoder.h"
#include "page/capture/MQHTMLText.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

QString decode(const QByteArray &bytes, int style, const QString *following,
               kit::StringEncoding encoding = kit::StringEncodingISOLatin1)
{
    return MQHTMLObject::fullyDecodedTextFromData(bytes, 0, bytes.size(), encoding, style, following);
}

TEST(CharacterReferenceTest, ReplacesReferencesOnce)
{
    const struct {
        const char16_t *input;
        const char16_t *expected;
    } rows[] = {
        {u"&amp;lt;", u"&lt;"},
        {u"&AMP; &apos;", u"& '"},
        {u"&supl;&sup1;", u"\u00B9\u00B9"},
        {u"&#x41;&#X41;&#65;&#065", u"AAAA"},
        {u"&#0; &#;", u"&#0; &#;"},
        {u"&#000000065;", u"\u0006" u"5;"},   // at most 8 digits
        {u"&#150;&#129;", u"\u2013\u0081"},
        {u"&ampx;", u"&ampx;"},
        {u"a&b", u"a&b"},
        {u"x&", u"x&"},
        {u"&eacute;t&eacute;", u"\u00E9t\u00E9"},
        // Astral references become surrogate pairs; surrogates and values
        // beyond Unicode never come out as lone surrogates.
        {u"&#128512;&#x1F600;", u"\U0001F600\U0001F600"},
        {u"&#65536;", u"\U00010000"},
        {u"&#xD800;&#57343;", u"\uFFFD\uFFFD"},
        {u"&#x110000;", u"&#x110000;"},
        {u"&#99999999;", u"&#99999999;"},
    };
    for (const auto &row : rows) {
        const QString input = QString::fromUtf16(row.input);
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(MQHTMLObject::replaceAmpersandCodes(input), QString::fromUtf16(row.expected));
    }
    qsizetype length = 0;
    EXPECT_EQ(MQHTMLObject::ampersandCodeEquivalentAt(2, u"ab&lt;c", &length), char32_t('<'));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(MQHTMLObject::ampersandCodeEquivalentAt(0, QByteArray("&#x263a;tail"), &length), char32_t(0x263A));
    EXPECT_EQ(length, 8);
    EXPECT_EQ(MQHTMLObject::ampersandCodeEquivalentAt(4, QByteArray("&lt;"), &length), char32_t(0));
    EXPECT_EQ(length, 0);
}

TEST(CharacterReferenceTest, WritesNonASCIIAsReferences)
{
    EXPECT_EQ(MQHTMLObject::replaceNonASCIIWithAmpersandCodes(u"x<y\u00E9\u0101\u007F\"&>"_qs),
              u"x&lt;y&eacute;&#257;&#127;&quot;&amp;&gt;"_qs);
    // A surrogate pair is one character and decodes back to itself.
    const QString astral = QString::fromUtf16(u"a\U0001F600b");
    const QString written = MQHTMLObject::replaceNonASCIIWithAmpersandCodes(astral);
    EXPECT_EQ(written, u"a&#128512;b"_qs);
    EXPECT_EQ(MQHTMLObject::replaceAmpersandCodes(written), astral);
}

TEST(CharacterReferenceTest, TableAndOverrides)
{
    const auto &codes = AmpCodes();
    EXPECT_EQ(codes.size(), 259);
    EXPECT_EQ(codes.value(u"nbsp"_qs), 160u);
    EXPECT_EQ(codes.value(u"diams"_qs), 9830u);
    EXPECT_EQ(codes.value(u"euro"_qs), 8364u);
    EXPECT_FALSE(codes.contains(u"Nbsp"_qs));

    const QVariantMap overrides{{u"nbsp"_qs, 32}, {u"newname"_qs, 0x2603}, {u"bad"_qs, u"x"_qs}};
    const auto merged = AmpCodesMergedWith(overrides);
    EXPECT_EQ(merged.value(u"nbsp"_qs), 32u);
    EXPECT_EQ(merged.value(u"newname"_qs), 0x2603u);
    EXPECT_FALSE(merged.contains(u"bad"_qs));
    EXPECT_EQ(merged.size(), 260);
}

TEST(TextDecoderTest, WhiteSpaceStyles)
{
    const QString x = u"x"_qs;
    const QString xBlank = u"x "_qs;
    const QString empty;
    const struct {
        QByteArray input;
        int style;
        const QString *following;
        const char16_t *expected;
    } rows[] = {
        {" a \r\n b\t", 0, nullptr, u"a b "},
        {"  y", 0, &xBlank, u"y"},
        {"  y", 0, &x, u" y"},
        {"   ", 0, &x, u" "},
        {"   ", 0, &xBlank, u""},
        {" a  b ", 2, nullptr, u"a\u00A0b\u00A0"},
        {"a\tb", 1, &empty, u"a       b"},
        {"a\r\nb\rc\n\rd", 1, nullptr, u"a\nb\nc\nd"},
        {"a \n  b", 4, &x, u"a \nb"},
        {"a\nb", 3, nullptr, u"a b"},
        {"a  \t b", 3, nullptr, u"a        b"},   // blanks kept, the tab to the next stop
        {"\x93quoted\x94", 0, nullptr, u"\u201Cquoted\u201D"},
        {"&lt;p&gt; &#150; &#x1F600;", 0, nullptr, u"<p> \u2013 \U0001F600"},
        {"a&#13;&#10;b", 1, nullptr, u"a\r\nb"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.input.toStdString() + " style " + std::to_string(row.style));
        EXPECT_EQ(decode(row.input, row.style, row.following), QString::fromUtf16(row.expected));
    }
    EXPECT_TRUE(decode(QByteArray(), 0, nullptr).isNull());
}

// Decoding onto the end of a text gives what decoding the run alone, after
// that text, and appending it gives: every path of the decoder, white space
// against what the text ends with, runs that come out empty.
TEST(TextDecoderTest, DecodingOntoATextAppendsTheRunAloneDecoded)
{
    const struct {
        const char *text;
        QByteArray page;
        HTMLRange range;
        kit::StringEncoding encoding;
        int style;
    } rows[] = {
        {"", " a \r\n b\t", {0, 9}, kit::StringEncodingUTF8, 0},
        {"x ", "   ", {0, 3}, kit::StringEncodingUTF8, 0},
        {"x", "  y\tz", {0, 5}, kit::StringEncodingASCII, 1},
        {"x", "<b>bo&amp;ld</b>", {3, 9}, kit::StringEncodingISOLatin1, 0},
        {"x ", "\x93quoted\x94 \xE9", {0, 11}, kit::StringEncodingISOLatin1, 2},
        {"x", " caf\xC3\xA9  ok ", {0, 11}, kit::StringEncodingUTF8, 0},
        {"", "caf\xE9 ", {0, 5}, kit::StringEncodingUTF8, 0},
        {"x", "\x82\xA0 &#x1F600;", {0, 11}, kit::StringEncodingShiftJIS, 0},
        {"x", "abc", {1, 9}, kit::StringEncodingUTF8, 0},
        {"x", "abc", {7, 2}, kit::StringEncodingUTF8, 0},
        {"x", "abc", {1, 0}, kit::StringEncodingUTF8, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.page.toStdString());
        const QString before = QString::fromUtf8(row.text);
        QString onto = before;
        MQHTMLObject::appendFullyDecodedTextFromData(row.page, row.range, row.encoding, row.style, onto);
        EXPECT_EQ(onto, before + MQHTMLObject::fullyDecodedTextFromData(row.page, row.range, row.encoding, row.style,
                                                                         &before));
    }
}

TEST(TextDecoderTest, EncodingsAndFallback)
{
    // "café" in UTF-8; then bytes that are not UTF-8 fall back to one character per byte.
    EXPECT_EQ(decode("caf\xC3\xA9", 0, nullptr, kit::StringEncodingUTF8), u"caf\u00E9"_qs);
    EXPECT_EQ(decode("caf\xE9", 0, nullptr, kit::StringEncodingUTF8), u"caf\u00E9"_qs);
    EXPECT_EQ(decode("\x82\xA0", 0, nullptr, kit::StringEncodingShiftJIS), u"\u3042"_qs);
    // A range inside the data.
    EXPECT_EQ(MQHTMLObject::fullyDecodedTextFromData("<b>bold</b>", 3, 4, kit::StringEncodingISOLatin1, 0, nullptr),
              u"bold"_qs);

    // Attribute values: characters standing for bytes.
    EXPECT_EQ(MQHTMLObject::fullyDecodedTextFromEncodedString(QString::fromLatin1("caf\xC3\xA9 &amp; co"),
                                                              kit::StringEncodingUTF8, 0, nullptr),
              u"caf\u00E9 & co"_qs);
    EXPECT_TRUE(MQHTMLObject::fullyDecodedTextFromEncodedString(u"\u0101"_qs, kit::StringEncodingUTF8, 0, nullptr)
                    .isNull());
    EXPECT_TRUE(MQHTMLObject::fullyDecodedTextFromEncodedString(QString(), kit::StringEncodingUTF8, 0, nullptr)
                    .isNull());
}

// Runs of ASCII and of well-formed UTF-8 are read without the general
// decoder: they must come out as it reads them, and every other byte string
// as the general decoder (or, failing it, one character per byte) has it.
TEST(TextDecoderTest, UTF8RunsReadAsTheGeneralDecoderReadsThem)
{
    const struct {
        QByteArray input;
        const char16_t *expected;   // null: as the general decoder has it, which must succeed
    } rows[] = {
        {"plain words, 100%", u"plain words, 100%"},
        {"twelve chars+x", nullptr},   // the word-at-a-time check and its tail
        {"caf\xC3\xA9 \xC2\xA0\xC2\xB6", u"caf\u00E9 \u00A0\u00B6"},
        {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC", u"\u201Cq\u201D \u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"\xF4\x8F\xBF\xBD", nullptr},   // the last plane's last character
        {"a\xEF\xBB\xBF" "b", nullptr},   // a byte-order mark inside the run
        {"\xEF\xBB\xBFhi", nullptr},      // ... and at its start
        {"\xEF\xBF\xBE\xEF\xB7\x90", nullptr},   // noncharacters
        {"\xC2\x80", nullptr},   // U+0080 as UTF-8, read as Windows-1252 then
        // Not UTF-8: one character per byte, C1 bytes as Windows-1252.
        {"\xC3(", u"\u00C3("},
        {"\xC0\xAF", u"\u00C0\u00AF"},                  // overlong
        {"\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},        // overlong, three bytes
        {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},        // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},   // past U+10FFFF
        {"ab\xE2\x82", u"ab\u00E2\u201A"},              // cut off
        {"\xBF", u"\u00BF"},                            // a lone continuation byte
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.input.toHex().toStdString());
        QString expected;
        if (row.expected) {
            expected = QString::fromUtf16(row.expected);
        } else {
            bool ok = false;
            expected = kit::decodeBytes(row.input, kit::StringEncodingUTF8, &ok);
            ASSERT_TRUE(ok);
            if (!expected.isEmpty() && expected.front().unicode() >= 0x80 && expected.front().unicode() <= 0x9F)
                expected.front() = QChar(Twiddle128To159(expected.front().unicode()));
        }
        EXPECT_EQ(decode(row.input, 1, nullptr, kit::StringEncodingUTF8), expected);
        // Inside a larger page the run reads the same.
        const QByteArray page = "<p>" + row.input + "</p>";
        EXPECT_EQ(MQHTMLObject::fullyDecodedTextFromData(page, 3, row.input.size(), kit::StringEncodingUTF8, 1,
                                                         nullptr),
                  expected);
    }
}

// Runs of bytes are read without making a string of them first: their
// references must read as they do in a string, wherever the run ends.
TEST(TextDecoderTest, ReferencesInByteRunsReadAsInStrings)
{
    const QByteArray rows[] = {
        "&", "a&", "&#", "&#x", "&#x;", "&#65", "&#65;b", "&amp", "&amp;", "&ampx;", "&ampamp;", "&&amp;",
        "& amp;", "&lt&gt;", "&#x41g;", "&#X1F600;", "&#000000065;", "&#;", "&x", "&#x110000;",
        "&" + QByteArray(100, 'a') + "amp;", "&amp" + QByteArray(100, 'z'), "x&#150;y&#129;",
    };
    for (const QByteArray &row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QString expected = MQHTMLObject::replaceAmpersandCodes(QString::fromLatin1(row));
        for (kit::StringEncoding encoding : {kit::StringEncodingUTF8, kit::StringEncodingISOLatin1})
            EXPECT_EQ(decode(row, 1, nullptr, encoding), expected);
        // A run cut out of a larger page ends where its range ends.
        const QByteArray page = "<p>" + row + "&amp;</p>";
        EXPECT_EQ(MQHTMLObject::fullyDecodedTextFromData(page, 3, row.size(), kit::StringEncodingUTF8, 1, nullptr),
                  expected);
    }
}

TEST(TextDecoderTest, TwoThreadsDecodeAtOnce)
{
    const QByteArray page = QByteArray("&eacute;&amp;&#x41; text ").repeated(200);
    QString results[2];
    auto work = [&](int which) { results[which] = decode(page, 0, nullptr); };
    std::thread other(work, 0);
    work(1);
    other.join();
    EXPECT_EQ(results[0], results[1]);
    EXPECT_TRUE(results[0].startsWith(u"\u00E9&A text "_qs));
}

TEST(TextDecoderTest, WhiteSpacePredicates)
{
    EXPECT_TRUE(ShouldStrip(u' ', 0));
    EXPECT_FALSE(ShouldStrip(u' ', 1));
    EXPECT_FALSE(ShouldStrip(u' ', 3));
    EXPECT_TRUE(ShouldStrip(u'\n', 3));
    EXPECT_FALSE(ShouldStrip(u'\n', 4));
    EXPECT_TRUE(ShouldStrip(0x200B, 0));
    EXPECT_TRUE(ShouldSkip(u'\t', u'\n', 0));
    EXPECT_FALSE(ShouldSkip(u'\t', u'\n', 1));
    EXPECT_EQ(Twiddle128To159(0x80), 0x20AC);
    EXPECT_EQ(Twiddle128To159(0x9D), 0x9D);
    EXPECT_EQ(Twiddle128To159(0xA0), 0xA0);
}

} // namespace

// The DOM utilities decode text nodes through the page's own decoder wherever
// captured pages are linked: names the small built-in table lacks decode too.
TEST(MQHTMLObjectText, DOMUtilitiesDecodeAsThePageDoes)
{
    const QByteArray bytes("&thetasym; &hearts; &#x1F600;");
    const HTMLRange range{0, quint32(bytes.size())};
    const QString viaDOM = DOMTextDecoder::shared().fullyDecodedTextFromData(bytes, range, kit::StringEncodingUTF8, 0, nullptr);
    EXPECT_NE(&DOMTextDecoder::shared(), &DOMTextDecoder::builtIn());
    EXPECT_EQ(viaDOM, MQHTMLObject::fullyDecodedTextFromData(bytes, range, kit::StringEncodingUTF8, 0, nullptr));
    EXPECT_TRUE(viaDOM.startsWith(QChar(0x03D1))) << viaDOM.toStdString();
}
