/*
 * Converts between bytes and QString for a fixed table of encodings, and translates between the
 * numbers, charset names, menu names and small numbers that identify them. A conversion looks its
 * encoding up in the table, checks that iconv can open it in both directions, and then runs a
 * descriptor from a per-thread cache; UTF-8 and Latin-1 are decoded by Qt instead. Text that
 * cannot be converted in full is still returned, with replacement characters, and the ok flag
 * tells the caller. Unmarked UTF-16 and UTF-32 are split into explicit byte orders before iconv
 * sees them.
 */
#include "kit/encoding/StringEncoding.h"

#include "kit/strings/LocalizedStrings.h"

#include <QHash>
#include <QStringDecoder>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace kit {

namespace {

// One row per encoding. The name table, the availability check and the list of encodings are all
// derived from these rows, so a new encoding is added by adding a row. The pointers are to string
// literals and need no freeing.
struct EncodingInfo {
    StringEncoding number;
    const char *iconvName;   // glibc iconv's name for the encoding
    const char *iana;        // preferred IANA name, lower case
    // Must be lower case, since lookups lower the name they are given before searching.
    const char *aliases;     // further names, blank separated, lower case
    const char *humanName;   // English menu name, a key of the strings table
};

// The encodings this system converts, in the order of the classic
// numbering's own list. Encodings of that numbering that glibc cannot
// convert (most Mac script encodings, NEXTSTEP, HZ) are left out, so every
// number here names bytes we can actually read.
constexpr EncodingInfo kEncodings[] = {
    {StringEncodingMacRoman, "MACINTOSH", "macintosh", "mac csmacintosh x-mac-roman macroman", "Western (Mac OS Roman)"},
    {StringEncodingMacCyrillic, "MAC-CYRILLIC", "x-mac-cyrillic", "maccyrillic cp10007", "Cyrillic (Mac OS)"},
    {StringEncodingMacCentralEurRoman, "MAC-CENTRALEUROPE", "x-mac-centraleurroman", "x-mac-ce maccentraleurope", "Central European (Mac OS)"},
    {StringEncodingMacIcelandic, "MAC-IS", "x-mac-icelandic", "macicelandic", "Icelandic (Mac OS)"},
    {StringEncodingMacUkrainian, "MAC-UK", "x-mac-ukrainian", "macukrainian", "Ukrainian (Mac OS)"},

    {StringEncodingUTF16, "UTF-16", "utf-16", "unicode csunicode iso-10646-ucs-2 ucs-2", "Unicode (UTF-16)"},
    {StringEncodingUTF8, "UTF-8", "utf-8", "utf8 unicode-1-1-utf-8 unicode-2-0-utf-8 x-unicode20utf8", "Unicode (UTF-8)"},
    {StringEncodingUTF16BE, "UTF-16BE", "utf-16be", "unicodefffe", "Unicode (UTF-16BE)"},
    {StringEncodingUTF16LE, "UTF-16LE", "utf-16le", "unicodefeff", "Unicode (UTF-16LE)"},
    {StringEncodingUTF32, "UTF-32", "utf-32", "ucs-4 iso-10646-ucs-4 csucs4", "Unicode (UTF-32)"},
    {StringEncodingUTF32BE, "UTF-32BE", "utf-32be", "", "Unicode (UTF-32BE)"},
    {StringEncodingUTF32LE, "UTF-32LE", "utf-32le", "", "Unicode (UTF-32LE)"},
    {StringEncodingUTF7, "UTF-7", "utf-7", "unicode-1-1-utf-7 csunicode11utf7", "Unicode (UTF-7)"},

    {StringEncodingISOLatin1, "ISO-8859-1", "iso-8859-1",
     "iso_8859-1:1987 iso_8859-1 iso8859-1 iso88591 iso-ir-100 latin1 l1 ibm819 cp819 csisolatin1 x-iso-8859-1",
     "Western (ISO Latin 1)"},
    {StringEncodingISOLatin2, "ISO-8859-2", "iso-8859-2",
     "iso_8859-2:1987 iso_8859-2 iso8859-2 iso88592 iso-ir-101 latin2 l2 csisolatin2", "Central European (ISO Latin 2)"},
    {StringEncodingISOLatin3, "ISO-8859-3", "iso-8859-3",
     "iso_8859-3:1988 iso_8859-3 iso8859-3 iso88593 iso-ir-109 latin3 l3 csisolatin3", "Western (ISO Latin 3)"},
    {StringEncodingISOLatin4, "ISO-8859-4", "iso-8859-4",
     "iso_8859-4:1988 iso_8859-4 iso8859-4 iso88594 iso-ir-110 latin4 l4 csisolatin4", "Central European (ISO Latin 4)"},
    {StringEncodingISOLatinCyrillic, "ISO-8859-5", "iso-8859-5",
     "iso_8859-5:1988 iso_8859-5 iso8859-5 iso88595 iso-ir-144 cyrillic csisolatincyrillic", "Cyrillic (ISO 8859-5)"},
    {StringEncodingISOLatinArabic, "ISO-8859-6", "iso-8859-6",
     "iso_8859-6:1987 iso_8859-6 iso8859-6 iso88596 iso-ir-127 ecma-114 asmo-708 arabic csisolatinarabic",
     "Arabic (ISO 8859-6)"},
    {StringEncodingISOLatinGreek, "ISO-8859-7", "iso-8859-7",
     "iso_8859-7:1987 iso_8859-7 iso8859-7 iso88597 iso-ir-126 ecma-118 elot_928 greek greek8 csisolatingreek",
     "Greek (ISO 8859-7)"},
    {StringEncodingISOLatinHebrew, "ISO-8859-8", "iso-8859-8",
     "iso_8859-8:1988 iso_8859-8 iso8859-8 iso88598 iso-ir-138 hebrew csisolatinhebrew iso-8859-8-i iso-8859-8-e",
     "Hebrew (ISO 8859-8)"},
    {StringEncodingISOLatin5, "ISO-8859-9", "iso-8859-9",
     "iso_8859-9:1989 iso_8859-9 iso8859-9 iso88599 iso-ir-148 latin5 l5 csisolatin5", "Turkish (ISO Latin 5)"},
    {StringEncodingISOLatin6, "ISO-8859-10", "iso-8859-10",
     "iso_8859-10:1992 iso_8859-10 iso8859-10 iso885910 iso-ir-157 latin6 l6 csisolatin6", "Nordic (ISO Latin 6)"},
    {StringEncodingISOLatinThai, "ISO-8859-11", "iso-8859-11", "iso_8859-11 iso8859-11 iso885911 tis-620 tis620",
     "Thai (ISO 8859-11)"},
    {StringEncodingISOLatin7, "ISO-8859-13", "iso-8859-13", "iso_8859-13 iso8859-13 iso885913 latin7 l7",
     "Baltic (ISO Latin 7)"},
    {StringEncodingISOLatin8, "ISO-8859-14", "iso-8859-14",
     "iso_8859-14:1998 iso_8859-14 iso8859-14 iso885914 iso-ir-199 iso-celtic latin8 l8", "Celtic (ISO Latin 8)"},
    {StringEncodingISOLatin9, "ISO-8859-15", "iso-8859-15",
     "iso_8859-15 iso8859-15 iso885915 latin-9 latin9 l9 csisolatin9", "Western (ISO Latin 9)"},
    {StringEncodingISOLatin10, "ISO-8859-16", "iso-8859-16",
     "iso_8859-16:2001 iso_8859-16 iso8859-16 iso885916 iso-ir-226 latin10 l10", "Romanian (ISO Latin 10)"},

    {StringEncodingDOSLatinUS, "CP437", "cp437", "ibm437 437 cspc8codepage437", "Latin-US (DOS)"},
    {StringEncodingDOSGreek, "CP737", "cp737", "ibm737", "Greek (DOS)"},
    {StringEncodingDOSBalticRim, "CP775", "cp775", "ibm775 cspc775baltic", "Baltic (DOS)"},
    {StringEncodingDOSLatin1, "CP850", "cp850", "ibm850 850 cspc850multilingual", "Western (DOS Latin 1)"},
    {StringEncodingDOSGreek1, "CP851", "cp851", "ibm851 851 csibm851", "Greek (DOS Greek 1)"},
    {StringEncodingDOSLatin2, "CP852", "cp852", "ibm852 852 cspcp852", "Central European (DOS Latin 2)"},
    {StringEncodingDOSCyrillic, "CP855", "cp855", "ibm855 855 csibm855", "Cyrillic (DOS)"},
    {StringEncodingDOSTurkish, "CP857", "cp857", "ibm857 857 csibm857", "Turkish (DOS)"},
    {StringEncodingDOSPortuguese, "CP860", "cp860", "ibm860 860 csibm860", "Portuguese (DOS)"},
    {StringEncodingDOSIcelandic, "CP861", "cp861", "ibm861 861 cp-is csibm861", "Icelandic (DOS)"},
    {StringEncodingDOSHebrew, "CP862", "cp862", "ibm862 862 cspc862latinhebrew", "Hebrew (DOS)"},
    {StringEncodingDOSCanadianFrench, "CP863", "cp863", "ibm863 863 csibm863", "Canadian French (DOS)"},
    {StringEncodingDOSArabic, "CP864", "cp864", "ibm864 csibm864", "Arabic (DOS)"},
    {StringEncodingDOSNordic, "CP865", "cp865", "ibm865 865 csibm865", "Nordic (DOS)"},
    {StringEncodingDOSRussian, "CP866", "cp866", "ibm866 866 csibm866", "Russian (DOS)"},
    {StringEncodingDOSGreek2, "CP869", "cp869", "ibm869 869 cp-gr csibm869", "Greek (DOS Greek 2)"},
    {StringEncodingDOSThai, "CP874", "windows-874", "cp874 x-windows-874 dos-874", "Thai (Windows, DOS)"},
    {StringEncodingDOSJapanese, "CP932", "windows-31j", "cp932 ms932 cswindows31j", "Japanese (Windows, DOS)"},
    {StringEncodingDOSChineseSimplif, "CP936", "cp936", "windows-936 ms936", "Simplified Chinese (Windows, DOS)"},
    {StringEncodingDOSKorean, "CP949", "ks_c_5601-1987", "cp949 ms949 windows-949 uhc ks_c_5601-1989 ksc_5601 csksc56011987",
     "Korean (Windows, DOS)"},
    {StringEncodingDOSChineseTrad, "CP950", "cp950", "windows-950 ms950", "Traditional Chinese (Windows, DOS)"},

    {StringEncodingWindowsLatin1, "CP1252", "windows-1252", "cp1252 x-cp1252 ms-ansi", "Western (Windows Latin 1)"},
    {StringEncodingWindowsLatin2, "CP1250", "windows-1250", "cp1250 x-cp1250", "Central European (Windows Latin 2)"},
    {StringEncodingWindowsCyrillic, "CP1251", "windows-1251", "cp1251 x-cp1251", "Cyrillic (Windows)"},
    {StringEncodingWindowsGreek, "CP1253", "windows-1253", "cp1253 x-cp1253", "Greek (Windows)"},
    {StringEncodingWindowsLatin5, "CP1254", "windows-1254", "cp1254 x-cp1254", "Turkish (Windows Latin 5)"},
    {StringEncodingWindowsHebrew, "CP1255", "windows-1255", "cp1255 x-cp1255", "Hebrew (Windows)"},
    {StringEncodingWindowsArabic, "CP1256", "windows-1256", "cp1256 x-cp1256", "Arabic (Windows)"},
    {StringEncodingWindowsBalticRim, "CP1257", "windows-1257", "cp1257 x-cp1257", "Baltic (Windows)"},
    {StringEncodingWindowsVietnamese, "CP1258", "windows-1258", "cp1258 x-cp1258", "Vietnamese (Windows)"},
    {StringEncodingWindowsKoreanJohab, "JOHAB", "johab", "cp1361 ms1361", "Korean (Windows, Johab)"},

    {StringEncodingASCII, "ASCII", "us-ascii",
     "ascii us iso646-us iso_646.irv:1991 ansi_x3.4-1968 ansi_x3.4-1986 iso-ir-6 ibm367 cp367 csascii", "Western (ASCII)"},
    {StringEncodingGBK, "GBK", "gbk", "x-gbk", "Simplified Chinese (GBK)"},
    {StringEncodingGB18030, "GB18030", "gb18030", "gb-18030", "Simplified Chinese (GB 18030)"},

    {StringEncodingISO2022JP, "ISO-2022-JP", "iso-2022-jp", "csiso2022jp", "Japanese (ISO 2022-JP)"},
    {StringEncodingISO2022JP2, "ISO-2022-JP-2", "iso-2022-jp-2", "csiso2022jp2", "Japanese (ISO 2022-JP-2)"},
    {StringEncodingISO2022JP3, "ISO-2022-JP-3", "iso-2022-jp-3", "", "Japanese (ISO 2022-JP-3)"},
    {StringEncodingISO2022CN, "ISO-2022-CN", "iso-2022-cn", "", "Chinese (ISO 2022-CN)"},
    {StringEncodingISO2022CNExt, "ISO-2022-CN-EXT", "iso-2022-cn-ext", "", "Chinese (ISO 2022-CN-EXT)"},
    {StringEncodingISO2022KR, "ISO-2022-KR", "iso-2022-kr", "csiso2022kr", "Korean (ISO 2022-KR)"},

    {StringEncodingEUCJP, "EUC-JP", "euc-jp",
     "eucjp x-euc-jp x-euc cseucpkdfmtjapanese extended_unix_code_packed_format_for_japanese", "Japanese (EUC)"},
    {StringEncodingEUCCN, "EUC-CN", "gb2312",
     "euc-cn euccn x-euc-cn csgb2312 gb_2312-80 gb_2312 iso-ir-58 csiso58gb231280 chinese", "Simplified Chinese (GB 2312)"},
    {StringEncodingEUCTW, "EUC-TW", "euc-tw", "euctw x-euc-tw cns11643", "Traditional Chinese (EUC)"},
    {StringEncodingEUCKR, "EUC-KR", "euc-kr", "euckr x-euc-kr cseuckr", "Korean (EUC)"},

    {StringEncodingShiftJIS, "SHIFT_JIS", "shift_jis", "shift-jis sjis x-sjis ms_kanji csshiftjis x-shift_jis",
     "Japanese (Shift JIS)"},
    {StringEncodingKOI8R, "KOI8-R", "koi8-r", "koi8r koi8 koi cskoi8r", "Cyrillic (KOI8-R)"},
    {StringEncodingBig5, "BIG5", "big5", "big-5 big-five bigfive csbig5 cn-big5 x-x-big5", "Traditional Chinese (Big 5)"},
    {StringEncodingBig5HKSCS, "BIG5-HKSCS", "big5-hkscs", "big5hkscs", "Traditional Chinese (Big 5 HKSCS)"},
    {StringEncodingVISCII, "VISCII", "viscii", "csviscii", "Vietnamese (VISCII)"},
    {StringEncodingKOI8U, "KOI8-U", "koi8-u", "koi8u", "Ukrainian (KOI8-U)"},

    {StringEncodingEBCDICCP037, "IBM037", "ibm037",
     "cp037 ebcdic-cp-us ebcdic-cp-ca ebcdic-cp-wt ebcdic-cp-nl csibm037", "Western (EBCDIC Latin 1)"},
};

// A linear search. The pointer is into the constant table and stays valid for the whole process;
// nullptr means the number has no row, which callers treat as an unsupported encoding.
const EncodingInfo *infoFor(StringEncoding encoding)
{
    for (const EncodingInfo &info : kEncodings) {
        if (info.number == encoding)
            return &info;
    }
    return nullptr;
}

// Lower-case name -> encoding, built once (thread-safe static init).
const QHash<QString, StringEncoding> &nameTable()
{
    static const QHash<QString, StringEncoding> table = [] {
        QHash<QString, StringEncoding> t;
        for (const EncodingInfo &info : kEncodings) {
            t.insert(QString::fromLatin1(info.iana), info.number);
            // Rows without aliases have an empty string here; skipping empty parts keeps an empty
            // name out of the table.
            const QStringList aliases = QString::fromLatin1(info.aliases).split(u' ', Qt::SkipEmptyParts);
            for (const QString &alias : aliases) {
                // insert() replaces an existing entry, so an alias listed twice would quietly move
                // to the later row. Debug builds stop on that here.
                Q_ASSERT(!t.contains(alias));
                t.insert(alias, info.number);
            }
        }
        return t;
    }();
    return table;
}

// glibc's name for UTF-16 in this machine's byte order: what QString holds.
constexpr const char *kNativeUtf16 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// Part of the cache key, because an iconv descriptor converts one way: Decode goes from the
// encoding to native UTF-16, Encode goes back.
enum class Direction { Decode, Encode };

// iconv descriptors are not safe to share between threads, and opening one
// per call costs more than the conversion of a short text run, so each
// thread keeps a few open ones of its own.
class IconvCache {
public:
    // The cache is thread-local, so this runs as its thread ends and closes what that thread
    // opened.
    ~IconvCache()
    {
        for (Entry &e : m_entries) {
            if (e.cd != invalid())
                iconv_close(e.cd);
        }
    }

    // An open descriptor in its initial state, or invalid().
    iconv_t get(const EncodingInfo &info, Direction dir)
    {
        // A hit needs the same encoding and the same direction, so decoding and encoding one
        // charset take up two slots.
        for (Entry &e : m_entries) {
            if (e.encoding == info.number && e.dir == dir && e.cd != invalid()) {
                // An earlier conversion may have stopped in the middle of a shifted run; without
                // the reset its state would leak into the next text.
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);   // back to the initial shift state
                e.lastUse = ++m_clock;
                return e.cd;
            }
        }
        // iconv_open() takes the target encoding first and the source second.
        iconv_t cd = dir == Direction::Decode ? iconv_open(kNativeUtf16, info.iconvName)
                                              : iconv_open(info.iconvName, kNativeUtf16);
        // A failed open leaves the cache as it was, and is tried again on the next call.
        if (cd == invalid())
            return cd;
        // Picks the first free slot, or else the one used longest ago. With eight slots stamped 1
        // to 8, a hit on the first restamps it 9; the next new encoding then replaces the slot
        // stamped 2 and gets stamp 10.
        Entry *slot = &m_entries[0];
        for (Entry &e : m_entries) {
            if (e.cd == invalid()) {
                slot = &e;
                break;
            }
            if (e.lastUse < slot->lastUse)
                slot = &e;
        }
        // The replaced descriptor is closed here, so a descriptor from an earlier get() may be
        // dead after a later one on the same thread. Use it before asking for another.
        if (slot->cd != invalid())
            iconv_close(slot->cd);
        *slot = Entry{info.number, dir, cd, ++m_clock};
        return cd;
    }

    // iconv_open() reports failure as -1 and not as a null pointer, so empty slots use the same
    // value.
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    struct Entry {
        StringEncoding encoding = kStringEncodingInvalid;
        Direction dir = Direction::Decode;
        iconv_t cd = invalid();
        quint64 lastUse = 0;
    };
    std::array<Entry, 8> m_entries;
    quint64 m_clock = 0;
};

// The descriptors in it belong to the calling thread and must not be passed to another.
IconvCache &iconvCache()
{
    thread_local IconvCache cache;
    return cache;
}

void setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// Text is returned even when ok is false; malformed sequences then show up in it as U+FFFD.
QString decodeUtf8(const QByteArray &bytes, bool *ok)
{
    // Stateless: a sequence cut off at the end is an error here, not kept
    // for a next chunk. A leading byte-order mark is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    setOk(ok, !decoder.hasError());
    return text;
}

// `unit` is the width of the encoding's code unit: a unit that does not
// decode is skipped whole, so one bad UTF-16 or UTF-32 unit does not shift
// the rest of the text out of step.
QString decodeWithIconv(iconv_t cd, const QByteArray &bytes, int unit, bool *ok)
{
    bool clean = true;
    // A first guess of one UTF-16 unit per byte plus some slack; the loops below grow it when an
    // encoding needs more.
    std::vector<char16_t> out(size_t(bytes.size()) + 16);
    size_t used = 0;
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());

    // Makes sure that many units are free after the used part. Growing may move the buffer, which
    // is why the output pointer is worked out afresh on each round.
    auto room = [&](size_t units) {
        if (out.size() - used < units)
            out.resize(out.size() * 2 + units);
    };

    while (inLeft > 0) {
        room(4);
        char *outPtr = reinterpret_cast<char *>(out.data() + used);
        size_t outLeft = (out.size() - used) * sizeof(char16_t);
        const size_t outBefore = outLeft;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Counted before looking at the result, because iconv also writes the characters that came
        // before a fault or a full buffer.
        used += (outBefore - outLeft) / sizeof(char16_t);
        // Anything but -1 means that all input was taken. A positive value counts irreversible
        // conversions and is treated as success.
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            // iconv has left the input pointer at the first character not yet converted, so the
            // next round carries on from there without loss or repetition.
            out.resize(out.size() * 2);
            continue;
        }
        clean = false;
        room(1);
        // Marks the place of the fault with the Unicode replacement character, whether the text
        // goes on after it or ends there.
        out[used++] = 0xFFFD;
        // In UTF-16LE the bytes 00 DC 41 00 hold a lone low surrogate and then "A". Skipping both
        // bytes of the bad unit gives U+FFFD and "A"; skipping one would pair DC with 41 and
        // misread the rest.
        if (errno == EILSEQ && inLeft > 0) {
            // Skip the offending byte and go on; the shift state is reset so
            // a stateful encoding restarts cleanly. A stateful decoder can
            // report the fault after taking the last byte («\x0e» alone in
            // ISO-2022): then there is nothing left to skip.
            const size_t skip = std::min(inLeft, size_t(unit));
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            // The UTF-16BE bytes 00 41 42 end this way: "A" is written, the odd last byte becomes
            // one U+FFFD and ok is false.
            break;   // EINVAL: incomplete sequence at the end, or anything else
        }
    }
    // A stateful decoder may still hold a character (windows-1258 keeps a
    // base letter back in case a combining mark follows): flush it.
    for (;;) {
        room(4);
        char *outPtr = reinterpret_cast<char *>(out.data() + used);
        size_t outLeft = (out.size() - used) * sizeof(char16_t);
        const size_t outBefore = outLeft;
        // Null input with a real output buffer asks iconv to write out what it still holds. The
        // loop repeats just for a buffer that was too small.
        const size_t r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        used += (outBefore - outLeft) / sizeof(char16_t);
        if (r != size_t(-1) || errno != E2BIG)
            break;
        out.resize(out.size() * 2);
    }
    setOk(ok, clean);
    // Copies by length and not up to a terminator, so zero characters inside the text survive.
    return QString(reinterpret_cast<const QChar *>(out.data()), qsizetype(used));
}

// The counterpart of decodeWithIconv(): feeds the string's UTF-16 units to iconv as raw bytes and
// puts "?" where the target encoding has no character. With ASCII, "aéb" becomes "a?b" and ok is
// false.
QByteArray encodeWithIconv(iconv_t cd, const QString &text, bool *ok)
{
    bool clean = true;
    QByteArray out;
    out.resize(text.size() + 16);
    qsizetype used = 0;
    // iconv's interface wants a non-const pointer but does not write to the input, so the shared
    // string data stays unchanged.
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    static const char16_t question = u'?';

    // Runs one conversion step (input may be null for the final flush),
    // growing the output as needed. Answers iconv's errno on failure, 0 on success.
    auto convert = [&](char **src, size_t *srcLeft) -> int {
        for (;;) {
            // Leaves room for at least one character with its shift sequence before calling iconv;
            // E2BIG below handles a need for more.
            if (out.size() - used < 8)
                out.resize(out.size() * 2 + 8);
            char *outPtr = out.data() + used;
            size_t outLeft = size_t(out.size() - used);
            const size_t outBefore = outLeft;
            const size_t r = iconv(cd, src, srcLeft, &outPtr, &outLeft);
            // Counts what was written even on failure, as the part before an unconvertible
            // character is kept.
            used += qsizetype(outBefore - outLeft);
            if (r != size_t(-1))
                return 0;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            return errno;
        }
    };

    while (inLeft > 0) {
        const int err = convert(&in, &inLeft);
        if (err == 0)
            break;
        clean = false;
        // The character at `in` cannot be written (or is a lone surrogate):
        // write '?' in its place, through the same descriptor so a stateful
        // encoding shifts back first, then skip the character.
        char *q = reinterpret_cast<char *>(const_cast<char16_t *>(&question));
        size_t qLeft = sizeof(char16_t);
        // Going through iconv also gives the right bytes where "?" is not the ASCII byte, as in
        // EBCDIC or UTF-32. This call uses its own input pointer, so the position in the text does
        // not move.
        convert(&q, &qLeft);
        size_t skip = sizeof(char16_t);
        // A character beyond U+FFFF takes two units. U+1F600 is D83D DE00: skipping both leaves
        // one "?", while skipping one would leave DE00 behind as a lone surrogate and add a
        // second.
        if (err == EILSEQ && inLeft >= 2 * sizeof(char16_t)) {
            const char16_t unit = *reinterpret_cast<const char16_t *>(in);
            const char16_t next = *reinterpret_cast<const char16_t *>(in + sizeof(char16_t));
            if (QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(next))
                skip = 2 * sizeof(char16_t);
        }
        if (skip > inLeft)
            skip = inLeft;
        in += skip;
        inLeft -= skip;
    }
    // Without this, ISO-2022-JP text ending in Japanese would leave a reader in the shifted state
    // for whatever follows.
    convert(nullptr, nullptr);   // shift back to the initial state
    // Drops the unused tail of the buffer, which was sized ahead of the data.
    out.truncate(used);
    setOk(ok, clean);
    return out;
}

} // namespace

// The answer is the preferred name in lower case, or a null string for a number without a row.
QString ianaCharsetNameForEncoding(StringEncoding encoding)
{
    const EncodingInfo *info = infoFor(encoding);
    return info ? QString::fromLatin1(info->iana) : QString();
}

// Ignores case but otherwise needs an exact match: "UTF8" is found through its alias, while a name
// with blanks around it is not.
StringEncoding encodingForIANACharsetName(QStringView name)
{
    if (name.isEmpty())
        return kStringEncodingInvalid;
    return nameTable().value(name.toString().toLower(), kStringEncodingInvalid);
}

bool isEncodingAvailable(StringEncoding encoding)
{
    // Asked once per encoding for the whole process.
    static const QHash<StringEncoding, bool> available = [] {
        // The first call opens and closes two descriptors per row, so it is much slower than later
        // ones, which are a hash lookup.
        QHash<StringEncoding, bool> a;
        for (const EncodingInfo &info : kEncodings) {
            iconv_t d = iconv_open(kNativeUtf16, info.iconvName);
            iconv_t e = iconv_open(info.iconvName, kNativeUtf16);
            // Both directions have to open, so an encoding that could be read but not written
            // counts as unavailable.
            a.insert(info.number, d != IconvCache::invalid() && e != IconvCache::invalid());
            // Closed separately, because one of the two may have opened while the other failed.
            if (d != IconvCache::invalid())
                iconv_close(d);
            if (e != IconvCache::invalid())
                iconv_close(e);
        }
        return a;
    }();
    return available.value(encoding, false);
}

// A null string with ok false means the encoding could not be used at all; bad bytes in a usable
// encoding give text with ok false instead.
QString decodeBytes(const QByteArray &bytes, StringEncoding encoding, bool *ok)
{
    const EncodingInfo *info = infoFor(encoding);
    if (!info || !isEncodingAvailable(encoding)) {
        setOk(ok, false);
        return QString();
    }
    // Empty input succeeds with an empty but non-null string, which keeps it distinct from the
    // failure above.
    if (bytes.isEmpty()) {
        setOk(ok, true);
        return QStringLiteral("");
    }
    // Latin-1 bytes equal the first 256 code points, so this cannot fail and needs no descriptor.
    if (encoding == StringEncodingISOLatin1) {
        setOk(ok, true);
        return QString::fromLatin1(bytes);
    }
    if (encoding == StringEncodingUTF8)
        return decodeUtf8(bytes, ok);
    if (encoding == StringEncodingUTF16 || encoding == StringEncodingUTF32) {
        // glibc remembers the byte order it detected in a descriptor even
        // across resets, so the mark is read here and the text decoded in
        // the explicit order.
        const bool wide = encoding == StringEncodingUTF32;
        // The lengths are given because the UTF-32 marks contain zero bytes, at which the plain
        // constructor would stop.
        const QByteArray beMark = wide ? QByteArray("\0\0\xFE\xFF", 4) : QByteArray("\xFE\xFF", 2);
        const QByteArray leMark = wide ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray("\xFF\xFE", 2);
        // FF FE 41 00 is decoded as little-endian "A". FE FF 00 41 and the unmarked 00 41 both
        // take the big-endian way below. The mark is removed first, and the explicit orders do not
        // enter this branch again, so the recursion is one level deep.
        if (bytes.startsWith(leMark))
            return decodeBytes(bytes.mid(leMark.size()), wide ? StringEncodingUTF32LE : StringEncodingUTF16LE, ok);
        const qsizetype skip = bytes.startsWith(beMark) ? beMark.size() : 0;
        return decodeBytes(bytes.mid(skip), wide ? StringEncodingUTF32BE : StringEncodingUTF16BE, ok);
    }
    iconv_t cd = iconvCache().get(*info, Direction::Decode);
    if (cd == IconvCache::invalid()) {
        setOk(ok, false);
        return QString();
    }
    // Tells the decoder how much to skip at a fault. Multi-byte encodings such as Shift JIS use 1,
    // since the byte after a bad one may start a good character.
    const int unit = encoding == StringEncodingUTF16BE || encoding == StringEncodingUTF16LE ? 2
        : encoding == StringEncodingUTF32BE || encoding == StringEncodingUTF32LE           ? 4
                                                                                           : 1;
    return decodeWithIconv(cd, bytes, unit, ok);
}

// Follows the same order of checks as decodeBytes(), so both accept the same set of encodings.
QByteArray encodeString(const QString &text, StringEncoding encoding, bool *ok)
{
    const EncodingInfo *info = infoFor(encoding);
    if (!info || !isEncodingAvailable(encoding)) {
        setOk(ok, false);
        return QByteArray();
    }
    // Tested before the marks are added, so empty text gives no bytes even in UTF-16 and UTF-32.
    if (text.isEmpty()) {
        setOk(ok, true);
        return QByteArray("");
    }
    // Written as little-endian on all machines, with the mark that decodeBytes() looks for: "A"
    // becomes FF FE 41 00. The ok flag is set by the inner call.
    if (encoding == StringEncodingUTF16)
        return QByteArray("\xFF\xFE", 2) + encodeString(text, StringEncodingUTF16LE, ok);
    if (encoding == StringEncodingUTF32)
        return QByteArray("\xFF\xFE\0\0", 4) + encodeString(text, StringEncodingUTF32LE, ok);
    iconv_t cd = iconvCache().get(*info, Direction::Encode);
    if (cd == IconvCache::invalid()) {
        setOk(ok, false);
        return QByteArray();
    }
    return encodeWithIconv(cd, text, ok);
}

QString localizedNameOfEncoding(StringEncoding encoding)
{
    const EncodingInfo *info = infoFor(encoding);
    // The English name serves as the key into the strings table; an unknown number gives a null
    // string.
    return info ? localizedString(QString::fromLatin1(info->humanName)) : QString();
}

// Keeps the order of the table and leaves out what this system's iconv cannot open.
QList<StringEncoding> availableEncodings()
{
    QList<StringEncoding> list;
    for (const EncodingInfo &info : kEncodings) {
        if (isEncodingAvailable(info.number))
            list.append(info.number);
    }
    return list;
}

StringEncoding defaultCStringEncoding()
{
    return StringEncodingISOLatin1;
}

namespace {

// The encodings that have a small number of their own in the string class's
// numbering; all others are 0x80000000 plus the number above.
struct NSPair {
    quint32 ns;
    StringEncoding encoding;
};
// Searched in both directions. Having a pair does not mean the encoding can be converted: NEXTSTEP
// has one but no row in kEncodings, so decodeBytes() refuses it.
constexpr NSPair kNSPairs[] = {
    {1, StringEncodingASCII},
    {2, 0x0B01},             // NEXTSTEP
    {3, StringEncodingEUCJP},
    {4, StringEncodingUTF8},
    {5, StringEncodingISOLatin1},
    {6, 0x21},               // Mac symbol
    {7, 0x0BFF},             // non-lossy ASCII
    {8, StringEncodingDOSJapanese},
    {9, StringEncodingISOLatin2},
    {10, StringEncodingUTF16},
    {11, StringEncodingWindowsCyrillic},
    {12, StringEncodingWindowsLatin1},
    {13, StringEncodingWindowsGreek},
    {14, StringEncodingWindowsLatin5},
    {15, StringEncodingWindowsLatin2},
    {21, StringEncodingISO2022JP},
    {30, StringEncodingMacRoman},
};

} // namespace

quint32 nsStringEncodingForEncoding(StringEncoding encoding)
{
    // 0 is in no pair and lacks the top bit, so it translates back to the invalid encoding.
    if (encoding == kStringEncodingInvalid)
        return 0;
    for (const NSPair &p : kNSPairs) {
        if (p.encoding == encoding)
            return p.ns;
    }
    // An encoding 0x1234 without a pair becomes 0x80001234, and the reverse function strips the
    // top bit again.
    return 0x80000000u | encoding;
}

StringEncoding encodingForNSStringEncoding(quint32 nsEncoding)
{
    for (const NSPair &p : kNSPairs) {
        if (p.ns == nsEncoding)
            return p.encoding;
    }
    // A small number without a pair, such as 16, has no top bit and is invalid. 0xFFFFFFFF is
    // excluded by hand, as it would otherwise come out as 0x7FFFFFFF. The result is not checked
    // against the table. The long form of a paired encoding is accepted too, but translates back
    // to the small number.
    if ((nsEncoding & 0x80000000u) && nsEncoding != 0xFFFFFFFFu)
        return nsEncoding & 0x7FFFFFFFu;
    return kStringEncodingInvalid;
}

} // namespace kit
