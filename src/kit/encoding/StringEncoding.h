#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace kit {

// The numeric string encodings that preferences and documents store. The
// numbers are the classic platform numbering (for instance 0x0201 for ISO
// Latin 1), so stored values keep their meaning. Bytes are converted through
// glibc's iconv; every function here is safe to call from any thread.
using StringEncoding = quint32;

// "No encoding": what a lookup answers for an unknown name or number.
inline constexpr StringEncoding kStringEncodingInvalid = 0xFFFFFFFFu;

inline constexpr StringEncoding StringEncodingMacRoman = 0;
inline constexpr StringEncoding StringEncodingMacCyrillic = 0x07;
inline constexpr StringEncoding StringEncodingMacCentralEurRoman = 0x1D;
inline constexpr StringEncoding StringEncodingMacIcelandic = 0x25;
inline constexpr StringEncoding StringEncodingMacUkrainian = 0x98;

inline constexpr StringEncoding StringEncodingUTF16 = 0x0100;       // byte-order mark decides, else big-endian
inline constexpr StringEncoding StringEncodingUTF8 = 0x08000100;
inline constexpr StringEncoding StringEncodingUTF16BE = 0x10000100;
inline constexpr StringEncoding StringEncodingUTF16LE = 0x14000100;
inline constexpr StringEncoding StringEncodingUTF32 = 0x0C000100;
inline constexpr StringEncoding StringEncodingUTF32BE = 0x18000100;
inline constexpr StringEncoding StringEncodingUTF32LE = 0x1C000100;
inline constexpr StringEncoding StringEncodingUTF7 = 0x04000100;

inline constexpr StringEncoding StringEncodingISOLatin1 = 0x0201;
inline constexpr StringEncoding StringEncodingISOLatin2 = 0x0202;
inline constexpr StringEncoding StringEncodingISOLatin3 = 0x0203;
inline constexpr StringEncoding StringEncodingISOLatin4 = 0x0204;
inline constexpr StringEncoding StringEncodingISOLatinCyrillic = 0x0205;
inline constexpr StringEncoding StringEncodingISOLatinArabic = 0x0206;
inline constexpr StringEncoding StringEncodingISOLatinGreek = 0x0207;
inline constexpr StringEncoding StringEncodingISOLatinHebrew = 0x0208;
inline constexpr StringEncoding StringEncodingISOLatin5 = 0x0209;
inline constexpr StringEncoding StringEncodingISOLatin6 = 0x020A;
inline constexpr StringEncoding StringEncodingISOLatinThai = 0x020B;
inline constexpr StringEncoding StringEncodingISOLatin7 = 0x020D;
inline constexpr StringEncoding StringEncodingISOLatin8 = 0x020E;
inline constexpr StringEncoding StringEncodingISOLatin9 = 0x020F;
inline constexpr StringEncoding StringEncodingISOLatin10 = 0x0210;

inline constexpr StringEncoding StringEncodingDOSLatinUS = 0x0400;
inline constexpr StringEncoding StringEncodingDOSGreek = 0x0405;
inline constexpr StringEncoding StringEncodingDOSBalticRim = 0x0406;
inline constexpr StringEncoding StringEncodingDOSLatin1 = 0x0410;
inline constexpr StringEncoding StringEncodingDOSGreek1 = 0x0411;
inline constexpr StringEncoding StringEncodingDOSLatin2 = 0x0412;
inline constexpr StringEncoding StringEncodingDOSCyrillic = 0x0413;
inline constexpr StringEncoding StringEncodingDOSTurkish = 0x0414;
inline constexpr StringEncoding StringEncodingDOSPortuguese = 0x0415;
inline constexpr StringEncoding StringEncodingDOSIcelandic = 0x0416;
inline constexpr StringEncoding StringEncodingDOSHebrew = 0x0417;
inline constexpr StringEncoding StringEncodingDOSCanadianFrench = 0x0418;
inline constexpr StringEncoding StringEncodingDOSArabic = 0x0419;
inline constexpr StringEncoding StringEncodingDOSNordic = 0x041A;
inline constexpr StringEncoding StringEncodingDOSRussian = 0x041B;
inline constexpr StringEncoding StringEncodingDOSGreek2 = 0x041C;
inline constexpr StringEncoding StringEncodingDOSThai = 0x041D;
inline constexpr StringEncoding StringEncodingDOSJapanese = 0x0420;
inline constexpr StringEncoding StringEncodingDOSChineseSimplif = 0x0421;
inline constexpr StringEncoding StringEncodingDOSKorean = 0x0422;
inline constexpr StringEncoding StringEncodingDOSChineseTrad = 0x0423;

inline constexpr StringEncoding StringEncodingWindowsLatin1 = 0x0500;    // cp1252
inline constexpr StringEncoding StringEncodingWindowsLatin2 = 0x0501;    // cp1250
inline constexpr StringEncoding StringEncodingWindowsCyrillic = 0x0502;  // cp1251
inline constexpr StringEncoding StringEncodingWindowsGreek = 0x0503;     // cp1253
inline constexpr StringEncoding StringEncodingWindowsLatin5 = 0x0504;    // cp1254
inline constexpr StringEncoding StringEncodingWindowsHebrew = 0x0505;    // cp1255
inline constexpr StringEncoding StringEncodingWindowsArabic = 0x0506;    // cp1256
inline constexpr StringEncoding StringEncodingWindowsBalticRim = 0x0507; // cp1257
inline constexpr StringEncoding StringEncodingWindowsVietnamese = 0x0508; // cp1258
inline constexpr StringEncoding StringEncodingWindowsKoreanJohab = 0x0510;

inline constexpr StringEncoding StringEncodingASCII = 0x0600;
inline constexpr StringEncoding StringEncodingGBK = 0x0631;
inline constexpr StringEncoding StringEncodingGB18030 = 0x0632;

inline constexpr StringEncoding StringEncodingISO2022JP = 0x0820;
inline constexpr StringEncoding StringEncodingISO2022JP2 = 0x0821;
inline constexpr StringEncoding StringEncodingISO2022JP3 = 0x0823;
inline constexpr StringEncoding StringEncodingISO2022CN = 0x0830;
inline constexpr StringEncoding StringEncodingISO2022CNExt = 0x0831;
inline constexpr StringEncoding StringEncodingISO2022KR = 0x0840;

inline constexpr StringEncoding StringEncodingEUCJP = 0x0920;
inline constexpr StringEncoding StringEncodingEUCCN = 0x0930;   // "gb2312"
inline constexpr StringEncoding StringEncodingEUCTW = 0x0931;
inline constexpr StringEncoding StringEncodingEUCKR = 0x0940;

inline constexpr StringEncoding StringEncodingShiftJIS = 0x0A01;
inline constexpr StringEncoding StringEncodingKOI8R = 0x0A02;
inline constexpr StringEncoding StringEncodingBig5 = 0x0A03;
inline constexpr StringEncoding StringEncodingBig5HKSCS = 0x0A06;
inline constexpr StringEncoding StringEncodingVISCII = 0x0A07;
inline constexpr StringEncoding StringEncodingKOI8U = 0x0A08;

inline constexpr StringEncoding StringEncodingEBCDICCP037 = 0x0C02;

// The IANA character-set name of an encoding, in lower case ("iso-8859-1",
// "windows-1252", "utf-8", "macintosh"); empty when the number is unknown.
QString ianaCharsetNameForEncoding(StringEncoding encoding);

// The encoding an IANA name or one of its common aliases stands for, letter
// case ignored ("UTF-8", "utf8", "latin1", "x-sjis", "cp1252" ...). Nothing
// else is forgiven: surrounding blanks or quotes make the name unknown.
// kStringEncodingInvalid when the name is unknown.
StringEncoding encodingForIANACharsetName(QStringView name);

// True when bytes can be converted in this encoding on this system.
bool isEncodingAvailable(StringEncoding encoding);

// The bytes as text. A sequence that is not valid in the encoding becomes
// U+FFFD and sets *ok to false; the rest still decodes. A leading UTF-8
// byte-order mark is dropped; UTF-16 and UTF-32 follow a byte-order mark and
// are big-endian without one. An unknown or unavailable encoding gives a null
// string with *ok false. Empty bytes give an empty (not null) string.
QString decodeBytes(const QByteArray &bytes, StringEncoding encoding, bool *ok = nullptr);

// The text as bytes. A character the encoding cannot hold becomes '?' and
// sets *ok to false. UTF-16 and UTF-32 are written with a byte-order mark in
// little-endian order. An unknown or unavailable encoding gives empty bytes
// with *ok false.
QByteArray encodeString(const QString &text, StringEncoding encoding, bool *ok = nullptr);

// A human name for menus, such as "Western (ISO Latin 1)", through the
// localised-strings table; empty for an unknown number.
QString localizedNameOfEncoding(StringEncoding encoding);

// Every encoding available on this system, in the order of the classic
// numbering's own list (Mac, Unicode, ISO 8859, DOS, Windows, ...).
QList<StringEncoding> availableEncodings();

// The single-byte encoding in which page bytes are taken one character per
// byte when they do not decode otherwise ("the default C-string encoding").
// On this system it is ISO Latin 1: every byte decodes, to the character of
// the same code, and the text converts back to the same bytes.
StringEncoding defaultCStringEncoding();

// The numbering of the platform's string class, where some encodings have
// small numbers of their own (UTF-8 is 4, ISO Latin 1 is 5, Windows Latin 1
// is 12, Mac Roman is 30) and every other encoding is 0x80000000 plus its
// number here. For values stored in that form; 0 stands for no encoding in
// that numbering.
quint32 nsStringEncodingForEncoding(StringEncoding encoding);
StringEncoding encodingForNSStringEncoding(quint32 nsEncoding);

} // namespace kit
