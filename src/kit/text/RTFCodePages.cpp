/*
 * Translates between code page numbers, font character sets and kit encodings, and turns
 * single-byte encodings into 256-entry lookup tables. Character sets are first mapped to a code
 * page number and then go through the same table as code pages, so both give the invalid encoding
 * when no converter is available. The byte tables are built on first request under a mutex and
 * kept for the life of the program, which is why callers get plain pointers to them.
 */
#include "kit/text/RTFCodePages_p.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace kit {

namespace {

struct CodePage
{
    int number;
    StringEncoding encoding;
};

// Both lookups scan this list from the top, so the first row with a given number or encoding is
// the one that counts.
constexpr CodePage kCodePages[] = {
    {437, StringEncodingDOSLatinUS},
    {737, StringEncodingDOSGreek},
    {775, StringEncodingDOSBalticRim},
    {850, StringEncodingDOSLatin1},
    {852, StringEncodingDOSLatin2},
    {855, StringEncodingDOSCyrillic},
    {857, StringEncodingDOSTurkish},
    {860, StringEncodingDOSPortuguese},
    {861, StringEncodingDOSIcelandic},
    {862, StringEncodingDOSHebrew},
    {863, StringEncodingDOSCanadianFrench},
    {864, StringEncodingDOSArabic},
    {865, StringEncodingDOSNordic},
    {866, StringEncodingDOSRussian},
    {869, StringEncodingDOSGreek2},
    {874, StringEncodingDOSThai},
    {932, StringEncodingDOSJapanese},
    {936, StringEncodingDOSChineseSimplif},
    {949, StringEncodingDOSKorean},
    {950, StringEncodingDOSChineseTrad},
    {1250, StringEncodingWindowsLatin2},
    {1251, StringEncodingWindowsCyrillic},
    {1252, StringEncodingWindowsLatin1},
    {1253, StringEncodingWindowsGreek},
    {1254, StringEncodingWindowsLatin5},
    {1255, StringEncodingWindowsHebrew},
    {1256, StringEncodingWindowsArabic},
    {1257, StringEncodingWindowsBalticRim},
    {1258, StringEncodingWindowsVietnamese},
    {1361, StringEncodingWindowsKoreanJohab},
    {10000, StringEncodingMacRoman},
    {10007, StringEncodingMacCyrillic},
    {10029, StringEncodingMacCentralEurRoman},
    {10079, StringEncodingMacIcelandic},
    {20866, StringEncodingKOI8R},
    {21866, StringEncodingKOI8U},
    {28591, StringEncodingISOLatin1},
    {28592, StringEncodingISOLatin2},
    {28593, StringEncodingISOLatin3},
    {28594, StringEncodingISOLatin4},
    {28595, StringEncodingISOLatinCyrillic},
    {28596, StringEncodingISOLatinArabic},
    {28597, StringEncodingISOLatinGreek},
    {28598, StringEncodingISOLatinHebrew},
    {28599, StringEncodingISOLatin5},
    {28605, StringEncodingISOLatin9},
    {65001, StringEncodingUTF8},
};

// The list goes beyond the encodings that have a code page row because singleByteTable() accepts
// any encoding. A multi-byte encoding left out here would be given a byte table, in which bytes
// that mean nothing alone become U+FFFD.
bool isMultiByte(StringEncoding encoding)
{
    switch (encoding) {
    case StringEncodingDOSJapanese:
    case StringEncodingDOSChineseSimplif:
    case StringEncodingDOSKorean:
    case StringEncodingDOSChineseTrad:
    case StringEncodingWindowsKoreanJohab:
    case StringEncodingUTF8:
    case StringEncodingShiftJIS:
    case StringEncodingGBK:
    case StringEncodingGB18030:
    case StringEncodingBig5:
    case StringEncodingBig5HKSCS:
    case StringEncodingEUCJP:
    case StringEncodingEUCCN:
    case StringEncodingEUCKR:
    case StringEncodingEUCTW:
        return true;
    default:
        return false;
    }
}

} // namespace

StringEncoding encodingForCodePage(int codePage)
{
    for (const CodePage &page : kCodePages) {
        // Knowing the number is not enough: the converter must exist as well, so callers can
        // decode with whatever valid encoding they get.
        if (page.number == codePage)
            return isEncodingAvailable(page.encoding) ? page.encoding : kStringEncodingInvalid;
    }
    return kStringEncodingInvalid;
}

int codePageForEncoding(StringEncoding encoding)
{
    // Availability is not checked in this direction. An encoding without a row, such as
    // StringEncodingBig5HKSCS, gives 0.
    for (const CodePage &page : kCodePages) {
        if (page.encoding == encoding)
            return page.number;
    }
    return 0;
}

StringEncoding encodingForCharset(int charset)
{
    // For example, character set 204 goes to code page 1251 and from there to
    // StringEncodingWindowsCyrillic, or to the invalid encoding if that cannot be converted.
    switch (charset) {
    case 2:   // symbol: the font's own glyphs, taken one byte a character
        return StringEncodingISOLatin1;
    case 77:
        return encodingForCodePage(10000);
    case 128:
        return encodingForCodePage(932);
    case 129:
        return encodingForCodePage(949);
    case 130:
        return encodingForCodePage(1361);
    case 134:
        return encodingForCodePage(936);
    case 136:
        return encodingForCodePage(950);
    case 161:
        return encodingForCodePage(1253);
    case 162:
        return encodingForCodePage(1254);
    case 163:
        return encodingForCodePage(1258);
    case 177:
        return encodingForCodePage(1255);
    case 178:
        return encodingForCodePage(1256);
    case 186:
        return encodingForCodePage(1257);
    case 204:
        return encodingForCodePage(1251);
    case 222:
        return encodingForCodePage(874);
    case 238:
        return encodingForCodePage(1250);
    case 255:
        return encodingForCodePage(437);
    default:
        return kStringEncodingInvalid;
    }
}

const CodePageTable *singleByteTable(StringEncoding encoding)
{
    // The invalid encoding has to leave here, because it is also the starting value of
    // lastEncoding and would otherwise match it below.
    if (isMultiByte(encoding) || encoding == kStringEncodingInvalid)
        return nullptr;
    static QMutex mutex;
    static QHash<StringEncoding, std::shared_ptr<const CodePageTable>> tables;
    // The last table asked for, checked first without the lock.
    static thread_local StringEncoding lastEncoding = kStringEncodingInvalid;
    static thread_local const CodePageTable *lastTable = nullptr;
    // A run of bytes in one encoding takes the mutex once per thread; later calls return from
    // here.
    if (encoding == lastEncoding)
        return lastTable;
    QMutexLocker locker(&mutex);
    auto it = tables.constFind(encoding);
    if (it == tables.constEnd()) {
        auto table = std::make_shared<CodePageTable>();
        for (int byte = 0; byte < 256; ++byte) {
            bool ok = false;
            // A byte counts as a character if it converts to exactly one UTF-16 unit. A failed
            // conversion or a longer result is recorded as U+FFFD.
            const QString decoded = decodeBytes(QByteArray(1, char(byte)), encoding, &ok);
            (*table)[byte] = ok && decoded.size() == 1 ? decoded.at(0).unicode() : char16_t(0xFFFD);
        }
        // The hash holds shared pointers, so a table keeps its address when the hash grows.
        // Entries are not removed, which keeps the pointers handed out earlier valid.
        it = tables.insert(encoding, table);
    }
    lastEncoding = encoding;
    lastTable = it->get();
    return lastTable;
}

} // namespace kit
