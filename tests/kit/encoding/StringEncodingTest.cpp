#include "kit/encoding/StringEncoding.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

#include <thread>
#include <vector>

using namespace kit;

namespace {

std::string show(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out.toStdString();
}

// Gives hex pairs with blanks between, the same form as the `hex` columns, so that a failure can
// be held against its row by eye.
std::string show(const QByteArray &b)
{
    return b.toHex(' ').toStdString();
}

} // namespace

// Number <-> IANA name <-> bytes, one row per encoding family.
TEST(StringEncoding, NumberNameAndBytesRoundTrip)
{
    struct Row {
        StringEncoding encoding;
        quint32 number;   // the stored value, written out to pin the numbering
        const char *iana;
        const char16_t *text;
        const char *hex;
    };
    // The Unicode forms share the low part 0x0100 and differ in the bits above it. Two rows carry
    // more than the characters: utf-16 is written with the little-endian mark ff fe in front, and
    // iso-2022-jp wraps its two characters in 1b 24 42 (to the two-byte set) and 1b 28 42 (back to
    // ASCII).
    const Row rows[] = {
        {StringEncodingMacRoman, 0x0000, "macintosh", u"\u00C4e\u00E9", "80 65 8e"},
        {StringEncodingISOLatin1, 0x0201, "iso-8859-1", u"caf\u00E9", "63 61 66 e9"},
        {StringEncodingISOLatin2, 0x0202, "iso-8859-2", u"\u0142", "b3"},
        {StringEncodingISOLatinCyrillic, 0x0205, "iso-8859-5", u"\u0416", "b6"},
        {StringEncodingISOLatin9, 0x020F, "iso-8859-15", u"\u20AC", "a4"},
        {StringEncodingDOSLatinUS, 0x0400, "cp437", u"\u00E9", "82"},
        {StringEncodingWindowsLatin1, 0x0500, "windows-1252", u"\u20AC\u201C", "80 93"},
        {StringEncodingWindowsLatin2, 0x0501, "windows-1250", u"\u0160", "8a"},
        {StringEncodingWindowsCyrillic, 0x0502, "windows-1251", u"\u0416", "c6"},
        {StringEncodingASCII, 0x0600, "us-ascii", u"abc", "61 62 63"},
        {StringEncodingGB18030, 0x0632, "gb18030", u"\u4E2D\u6587", "d6 d0 ce c4"},
        {StringEncodingISO2022JP, 0x0820, "iso-2022-jp", u"\u65E5\u672C", "1b 24 42 46 7c 4b 5c 1b 28 42"},
        {StringEncodingEUCJP, 0x0920, "euc-jp", u"\u65E5\u672C", "c6 fc cb dc"},
        {StringEncodingEUCKR, 0x0940, "euc-kr", u"\uD55C", "c7 d1"},
        {StringEncodingShiftJIS, 0x0A01, "shift_jis", u"\u65E5\u672C", "93 fa 96 7b"},
        {StringEncodingKOI8R, 0x0A02, "koi8-r", u"\u0416", "f6"},
        {StringEncodingBig5, 0x0A03, "big5", u"\u4E2D", "a4 a4"},
        {StringEncodingEBCDICCP037, 0x0C02, "ibm037", u"A", "c1"},
        {StringEncodingUTF8, 0x08000100, "utf-8", u"\u00E9\U0001F600", "c3 a9 f0 9f 98 80"},
        {StringEncodingUTF16, 0x0100, "utf-16", u"A", "ff fe 41 00"},
        {StringEncodingUTF16BE, 0x10000100, "utf-16be", u"A\u00E9", "00 41 00 e9"},
        {StringEncodingUTF16LE, 0x14000100, "utf-16le", u"A", "41 00"},
        {StringEncodingUTF32LE, 0x1C000100, "utf-32le", u"\U0001F600", "00 f6 01 00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.iana);
        const QString text = QString::fromUtf16(row.text);
        const QByteArray bytes = QByteArray::fromHex(row.hex);
        EXPECT_EQ(row.encoding, row.number);
        EXPECT_TRUE(isEncodingAvailable(row.encoding));
        EXPECT_EQ(ianaCharsetNameForEncoding(row.encoding), QString::fromLatin1(row.iana));
        // Many names may lead to one number, but the one name given out for a number must lead
        // back to it.
        EXPECT_EQ(encodingForIANACharsetName(QString::fromLatin1(row.iana)), row.encoding);

        bool ok = false;
        EXPECT_EQ(show(decodeBytes(bytes, row.encoding, &ok)), show(text));
        EXPECT_TRUE(ok);
        ok = false;
        // Compares exact bytes, so a missing mark or closing shift sequence fails here even though
        // the decoder might accept the text without it.
        EXPECT_EQ(show(encodeString(text, row.encoding, &ok)), show(bytes));
        EXPECT_TRUE(ok);
    }
}

TEST(StringEncoding, NamesAndAliasesIgnoreCaseButNothingElse)
{
    struct Row {
        const char *name;
        StringEncoding expected;
    };
    // Several names share a number, as Latin1, ISO_8859-1 and ISO-8859-1 do, so a name looked up
    // and turned back may come out spelled differently. The lookup trims nothing: a caller holding
    // a quoted name or one with a trailing ";" has to cut it down first.
    const Row rows[] = {
        {"UTF-8", StringEncodingUTF8},
        {"utf8", StringEncodingUTF8},
        {"Latin1", StringEncodingISOLatin1},
        {"ISO_8859-1", StringEncodingISOLatin1},
        {"ISO-8859-1", StringEncodingISOLatin1},
        {"x-sjis", StringEncodingShiftJIS},
        {"Shift_JIS", StringEncodingShiftJIS},
        {"WINDOWS-1252", StringEncodingWindowsLatin1},
        {"cp1252", StringEncodingWindowsLatin1},
        {"windows-1251", StringEncodingWindowsCyrillic},
        {"us-ascii", StringEncodingASCII},
        {"ASCII", StringEncodingASCII},
        {"gb2312", StringEncodingEUCCN},
        {"GBK", StringEncodingGBK},
        {"GB18030", StringEncodingGB18030},
        {"Big5", StringEncodingBig5},
        {"EUC-JP", StringEncodingEUCJP},
        {"KOI8-R", StringEncodingKOI8R},
        {"x-mac-roman", StringEncodingMacRoman},
        {"macintosh", StringEncodingMacRoman},
        {"iso-8859-8-i", StringEncodingISOLatinHebrew},
        {"UTF-16", StringEncodingUTF16},
        // Unknown: the name must stand exactly, quotes and blanks included.
        {"", kStringEncodingInvalid},
        {"\"utf-8\"", kStringEncodingInvalid},
        {" utf-8", kStringEncodingInvalid},
        {"utf-8;", kStringEncodingInvalid},
        {"utf-9", kStringEncodingInvalid},
        {"klingon", kStringEncodingInvalid},
    };
    for (const Row &row : rows)
        EXPECT_EQ(encodingForIANACharsetName(QString::fromLatin1(row.name)), row.expected) << row.name;
}

TEST(StringEncoding, EveryAvailableEncodingHasNamesAndCarriesText)
{
    const QList<StringEncoding> all = availableEncodings();
    // The ones stored documents and preferences rely on.
    for (StringEncoding needed : {StringEncodingMacRoman, StringEncodingISOLatin1, StringEncodingWindowsLatin1,
                                  StringEncodingASCII, StringEncodingUTF8, StringEncodingUTF16,
                                  StringEncodingShiftJIS, StringEncodingEUCJP, StringEncodingGB18030,
                                  StringEncodingBig5, StringEncodingKOI8R, StringEncodingISOLatin2,
                                  StringEncodingWindowsCyrillic, StringEncodingISO2022JP, StringEncodingEUCKR})
        EXPECT_TRUE(all.contains(needed)) << std::hex << needed;

    // Collects the names seen so far; a repeated one would leave two encodings that a reader of
    // the list cannot tell apart.
    QSet<QString> humanNames;
    // Plain ASCII characters only, since every listed encoding has to carry the sample without
    // loss.
    const QString sample = QStringLiteral("Hello, World 0123");
    for (StringEncoding e : all) {
        // The trace shows the number in decimal: 0x0A01 appears as 2561.
        SCOPED_TRACE(std::to_string(e));
        const QString iana = ianaCharsetNameForEncoding(e);
        EXPECT_FALSE(iana.isEmpty());
        // Upper case repeats the case rule for every name. It also catches two encodings sharing
        // one IANA name, because the lookup can return only one of them.
        EXPECT_EQ(encodingForIANACharsetName(iana.toUpper()), e);
        const QString human = localizedNameOfEncoding(e);
        EXPECT_FALSE(human.isEmpty());
        EXPECT_FALSE(humanNames.contains(human)) << human.toStdString();
        humanNames.insert(human);
        bool ok = false;
        const QByteArray bytes = encodeString(sample, e, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(decodeBytes(bytes, e, &ok), sample);
        EXPECT_TRUE(ok);
    }
}

TEST(StringEncoding, InvalidBytesBecomeReplacementCharacters)
{
    struct Row {
        StringEncoding encoding;
        const char *hex;
        const char16_t *expected;
    };
    // The number of replacements is part of the contract. In UTF-8, ed a0 80 would spell U+D800
    // and gives three, one for each byte, while a cut c3 gives one. In UTF-16BE, d8 00 followed by
    // 00 42 loses only the surrogate, and 00 42 is still read as B. In UTF-32BE, 00 11 00 00 is
    // 0x110000, one past the last code point. The shift 1b 24 42 in iso-2022-jp produces no text
    // itself, so only the lone 46 is replaced.
    const Row rows[] = {
        {StringEncodingUTF8, "61 ff 62", u"a\uFFFDb"},
        {StringEncodingUTF8, "61 c3", u"a\uFFFD"},            // truncated sequence at the end
        {StringEncodingUTF8, "ed a0 80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {StringEncodingASCII, "41 80 42", u"A\uFFFDB"},
        {StringEncodingWindowsLatin1, "41 81", u"A\uFFFD"},   // a hole of cp1252
        {StringEncodingShiftJIS, "41 82", u"A\uFFFD"},        // lead byte without trail
        {StringEncodingEUCJP, "ff 41", u"\uFFFDA"},
        {StringEncodingUTF16BE, "00 41 00", u"A\uFFFD"},     // odd byte count
        {StringEncodingISO2022JP, "1b 24 42 46", u"\uFFFD"},  // cut inside a two-byte character
        // A bad unit is skipped whole; the text after it stays in step.
        {StringEncodingUTF16BE, "00 41 d8 00 00 42 00 43", u"A\uFFFDBC"},   // lone high surrogate
        {StringEncodingUTF16LE, "41 00 00 dc 42 00", u"A\uFFFDB"},         // lone low surrogate
        {StringEncodingUTF32BE, "00 00 00 41 00 11 00 00 00 00 00 42", u"A\uFFFDB"},   // past U+10FFFF
        {StringEncodingUTF32LE, "41 00 00 00 00 d8 00 00 42 00 00 00", u"A\uFFFDB"},   // a surrogate
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hex);
        // Starts true: the decoder must clear it, although it still returns the readable text.
        bool ok = true;
        const QString text = decodeBytes(QByteArray::fromHex(row.hex), row.encoding, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(show(text), show(QString::fromUtf16(row.expected)));
    }
}

// A stateful decoder keeps a character back (windows-1258 waits for a
// combining mark after a base letter); the end of the text flushes it.
TEST(StringEncoding, StatefulDecodersKeepTheirLastCharacter)
{
    // The three bytes are U+1EC7, for which windows-1258 has no single byte. It travels as a base
    // letter and a combining mark, which the decoder has to join again. The escape \x87 ends
    // before the t because t is no hex digit.
    const QString text = QString::fromUtf8("Vi\xE1\xBB\x87t Nam");
    bool ok = false;
    const QByteArray bytes = encodeString(text, StringEncodingWindowsVietnamese, &ok);
    // Stops here on failure, since decoding bytes that were already lossy would prove nothing.
    ASSERT_TRUE(ok);
    EXPECT_EQ(show(decodeBytes(bytes, StringEncodingWindowsVietnamese, &ok)), show(text));
    EXPECT_TRUE(ok);
    // The smallest case: a base letter with nothing after it is held back and must still come out.
    EXPECT_EQ(show(decodeBytes(QByteArray("a"), StringEncodingWindowsVietnamese, &ok)), show(QStringLiteral("a")));
}

TEST(StringEncoding, UnencodableCharactersBecomeQuestionMarks)
{
    struct Row {
        StringEncoding encoding;
        const char16_t *text;
        const char *hex;
    };
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    // In the last row 46 7c is U+65E5; then 1b 28 42 returns to ASCII before the 3f. Written
    // inside the two-byte set, that 3f would be taken for half of a character.
    const Row rows[] = {
        {StringEncodingASCII, u"a\u00E9\u65E5", "61 3f 3f"},
        {StringEncodingISOLatin1, u"\U0001F600x", "3f 78"},      // one '?' for the whole pair
        {StringEncodingUTF8, loneSurrogate, "61 3f 62"},
        {StringEncodingShiftJIS, u"\u20AC", "3f"},
        {StringEncodingISO2022JP, u"\u65E5\u00E9", "1b 24 42 46 7c 1b 28 42 3f"},   // shifts back first
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hex);
        bool ok = true;
        EXPECT_EQ(show(encodeString(QString::fromUtf16(row.text), row.encoding, &ok)),
                  show(QByteArray::fromHex(row.hex)));
        EXPECT_FALSE(ok);
    }
}

TEST(StringEncoding, UnknownNumbersAnswerNone)
{
    // One reserved value and two numbers that no encoding answers to.
    for (StringEncoding e : {kStringEncodingInvalid, StringEncoding(0x7777), StringEncoding(0x0A05)}) {
        SCOPED_TRACE(std::to_string(e));
        EXPECT_TRUE(ianaCharsetNameForEncoding(e).isEmpty());
        EXPECT_TRUE(localizedNameOfEncoding(e).isEmpty());
        EXPECT_FALSE(isEncodingAvailable(e));
        bool ok = true;
        // Null, not merely empty: empty input in a known encoding gives an empty string that is
        // not null, so the two cases can be told apart without the flag.
        EXPECT_TRUE(decodeBytes("abc", e, &ok).isNull());
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_TRUE(encodeString(QStringLiteral("abc"), e, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

TEST(StringEncoding, EmptyInputAndDefaultCStringEncoding)
{
    bool ok = false;
    const QString empty = decodeBytes(QByteArray(), StringEncodingShiftJIS, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());

    // Every byte is one character and converts back to itself.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = decodeBytes(all, defaultCStringEncoding(), &ok);
    EXPECT_TRUE(ok);
    // Must stop on a wrong size, because `at(0xE9)` below needs at least 234 characters.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0xE9), QChar(0xE9));
    EXPECT_EQ(encodeString(text, defaultCStringEncoding(), &ok), all);
    EXPECT_TRUE(ok);
}

// Arbitrary bytes in every encoding: always an answer, never a crash or hang.
TEST(StringEncoding, ArbitraryBytesAlwaysDecode)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(12345);
    QByteArray noise(4096, '\0');
    for (char &c : noise)
        c = char(random.bounded(256));
    // Random 16-bit units include surrogates, about one in 32, most of them without a partner.
    QString mixed;
    for (int i = 0; i < 2000; ++i)
        mixed += QChar(char16_t(random.bounded(0x10000)));
    for (StringEncoding e : availableEncodings()) {
        SCOPED_TRACE(std::to_string(e));
        bool ok = true;
        // The flag is not checked, because some encodings have a character for every byte and
        // accept the noise whole.
        const QString text = decodeBytes(noise, e, &ok);
        EXPECT_FALSE(text.isNull());
        const QByteArray bytes = encodeString(mixed, e, &ok);
        EXPECT_FALSE(bytes.isEmpty());
    }
}

// Short tails that stateful decoders refuse only after taking the last byte:
// the decoder must stop there, not step past the end of the input.
TEST(StringEncoding, FaultOnTheLastByteStopsAtTheEnd)
{
    // A shift-out, a bare escape and a begun escape sequence, then a shift-out after a letter and
    // after a complete sequence.
    const QByteArray tails[] = {QByteArray("\x0e"), QByteArray("\x1b"), QByteArray("\x1b$"),
                                QByteArray("a\x0e"), QByteArray("\x1b$B\x0e")};
    for (StringEncoding e : availableEncodings()) {
        for (const QByteArray &tail : tails) {
            SCOPED_TRACE(std::to_string(e) + " " + tail.toHex().toStdString());
            bool ok = true;
            const QString text = decodeBytes(tail, e, &ok);
            // Allows one unit for each byte and one more for the final flush: at most five for the
            // four bytes of the last tail.
            EXPECT_LE(text.size(), tail.size() + 1);
        }
    }
}

TEST(StringEncoding, ThreadsDecodeAtTheSameTime)
{
    struct Job {
        StringEncoding encoding;
        QByteArray bytes;
        QString expected;
    };
    const std::vector<Job> jobs = {
        {StringEncodingShiftJIS, QByteArray::fromHex("93fa967b"), QString::fromUtf16(u"\u65E5\u672C")},
        {StringEncodingEUCJP, QByteArray::fromHex("c6fccbdc"), QString::fromUtf16(u"\u65E5\u672C")},
        {StringEncodingWindowsLatin1, QByteArray::fromHex("8093"), QString::fromUtf16(u"\u20AC\u201C")},
        {StringEncodingISO2022JP, QByteArray::fromHex("1b2442467c4b5c1b2842"), QString::fromUtf16(u"\u65E5\u672C")},
    };
    // Two threads for each of the four jobs. Each thread writes only its own element, so the plain
    // ints need no lock.
    std::vector<int> failures(jobs.size() * 2, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread starts at its own job and moves on every round, so different
                // encodings, and the same one twice, are in use together.
                const Job &job = jobs[(t + size_t(i)) % jobs.size()];
                bool ok = false;
                if (decodeBytes(job.bytes, job.encoding, &ok) != job.expected || !ok)
                    ++failures[t];
                if (encodeString(job.expected, job.encoding, &ok) != job.bytes || !ok)
                    ++failures[t];
            }
        });
    }
    // All threads must have ended before the counts are read.
    for (std::thread &thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(StringEncoding, StringClassNumbering)
{
    struct Row {
        StringEncoding encoding;
        quint32 ns;
    };
    // The first six have small numbers of their own. Others keep their number with the top bit
    // set: 0x0A01 becomes 0x80000A01 and 0x10000100 becomes 0x90000100. Zero means none in this
    // numbering but Mac Roman in ours, so the two must not be mixed.
    const Row rows[] = {
        {StringEncodingASCII, 1},
        {StringEncodingUTF8, 4},
        {StringEncodingISOLatin1, 5},
        {StringEncodingWindowsLatin1, 12},
        {StringEncodingMacRoman, 30},
        {StringEncodingUTF16, 10},
        {StringEncodingShiftJIS, 0x80000A01},
        {StringEncodingUTF16BE, 0x90000100},
        {kStringEncodingInvalid, 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(nsStringEncodingForEncoding(row.encoding), row.ns) << row.encoding;
        EXPECT_EQ(encodingForNSStringEncoding(row.ns), row.encoding) << row.ns;
    }
}

TEST(StringEncoding, ByteOrderMarks)
{
    struct Row {
        StringEncoding encoding;
        const char *hex;
        const char16_t *expected;
    };
    // Without a mark UTF-16 is read as big-endian, while our encoder writes little-endian with a
    // mark. The mark therefore must stay with the bytes: 41 00 alone would come back as U+4100.
    // The UTF-32 mark ff fe 00 00 begins like the UTF-16 one, and the encoding number decides
    // which is meant.
    const Row rows[] = {
        {StringEncodingUTF8, "ef bb bf 41", u"A"},       // dropped
        {StringEncodingUTF16, "fe ff 00 41", u"A"},      // big-endian by its mark
        {StringEncodingUTF16, "ff fe 41 00", u"A"},      // little-endian by its mark
        {StringEncodingUTF16, "00 41 00 42", u"AB"},     // no mark: big-endian
        {StringEncodingUTF32, "00 00 00 41", u"A"},
        {StringEncodingUTF32, "ff fe 00 00 41 00 00 00", u"A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hex);
        bool ok = false;
        EXPECT_EQ(show(decodeBytes(QByteArray::fromHex(row.hex), row.encoding, &ok)),
                  show(QString::fromUtf16(row.expected)));
        EXPECT_TRUE(ok);
    }
}
