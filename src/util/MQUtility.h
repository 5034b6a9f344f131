#pragma once

// The shared toolbox: class-level operations used all over the application.
// This header holds the forgiving scanner over raw page bytes (whether bytes
// look like HTML, what a tag's attribute says, what a header parameter
// names), URL and file helpers, answers about the machine, and the shared
// cache of byte blocks.
//
// Page bytes are read as 8-bit text in the system's default 8-bit encoding
// (ISO Latin 1 here); matching folds only the ASCII letters; a tag ends at
// the first ">" byte, even inside a quoted value; and an attribute is found
// by a plain substring search over the tag text. Searches answer -1 when they
// find nothing. No operation keeps state between calls unless it says so.

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class MQUtility
{
public:
    MQUtility() = delete;

    // ---- Raw-HTML byte scanning -------------------------------------------

    // Options of the attribute look-ups.
    enum AttributeOption : quint32 {
        AttributeTrimmedLowerCase = 0,
        AttributeKeepWhiteSpace = 1, // else characters <= 32 are trimmed at both ends
        AttributeKeepCase = 2,       // else the value is lower-cased
    };
    using AttributeOptions = QFlags<AttributeOption>;

    // The offset of the first match of `needle` (as Latin 1 bytes) in `data`
    // at or after `fromOffset`, ASCII letters folded; -1 when there is none.
    // An empty needle matches at the offset when the offset lies in the data.
    static int searchData(const QByteArray &data, const QString &needle, int fromOffset);

    // The index of the first case-insensitive match of `needle` in `string`
    // at or after `fromOffset`; -1 when there is none or the offset lies past
    // the end.
    static int searchString(const QString &string, const QString &needle, int fromOffset);

    // The bytes from `atOffset` up to the first byte that is one of
    // `delimiters` (with `exclusive`: the first byte that is NOT one of them),
    // as Latin 1 text; a null string when nothing is taken or an argument is
    // null.
    static QString stringToDelimiter(const QString &delimiters, const QByteArray &data, int atOffset,
                                     bool exclusive = false);
    // The same over the Latin 1 bytes of `string`; the offset counts those bytes.
    static QString stringToDelimiter(const QString &delimiters, const QString &string, int atOffset,
                                     bool exclusive = false);

    // Whether `string` holds `needle` at exactly `atOffset`, ignoring case.
    static bool stringHas(const QString &needle, const QString &string, int atOffset);

    // The value of attribute `name` of the tag whose "<" is at `atOffset` in
    // `data`, or a null string. The tag text runs to the first ">" (or the end
    // of the data) and is decoded in `encoding` (0: Latin 1; Latin 1 also when
    // that conversion fails).
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                AttributeOptions options);
    // Latin 1, trimmed and lower-cased.
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset);
    // Latin 1, case kept, trimmed when `stripWhiteSpace`.
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, bool stripWhiteSpace);
    static QString tagAttribute(const QString &name, const QByteArray &data, int atOffset, quint32 encoding,
                                bool stripWhiteSpace);

    // The value of name=value in `text` (a tag's text or a header value such
    // as «text/html; charset=utf-8»), or a null string. The name is found at
    // the start of the text or after a space or ";", with optional spaces
    // around "="; a quoted value runs to its closing quote, another to the
    // next space. An empty value reads as a missing one.
    static QString attributeNamed(const QString &name, const QString &text, AttributeOptions options);
    // Case kept, trimmed when `stripWhiteSpace`.
    static QString attributeNamed(const QString &name, const QString &text, bool stripWhiteSpace);

    // "id" and "class" of the tag at `atOffset` (trimmed, case kept), under
    // those keys; an empty map when the tag has neither.
    static QVariantMap dictionaryOfAttributesInData(const QByteArray &data, int atOffset);

    // The text without tags and control characters, runs of spaces collapsed
    // and leading spaces removed; a null string for an empty text.
    static QString stripTagsAndCRLFs(const QString &text);

    // 1 when the bytes are HTML, 0 when they are not, -1 when it cannot be told.
    static int isHTMLData(const QByteArray &data);

    // 1 for "yes", 0 for "no" (any case), else the text's leading integer.
    static int intValueWithYesNoForString(const QString &text);

    // The hexadecimal number at the start of the text (white space and a 0x
    // prefix skipped), or nothing when no hexadecimal digit is there.
    static std::optional<quint32> hexStringValue(const QString &text);

    // Replaces in place every stretch of `text` from `openingText` through
    // `closingText` (both found ignoring case) by `replacement`; an opening
    // text without a closing one after it stays. When the closing text is
    // found where the opening one starts, the rest of the text is replaced.
    static void replaceTextIn(QString *text, const QString &openingText, const QString &closingText,
                              const QString &replacement);

    // ---- Shared byte blocks -------------------------------------------------

    // A block equal to `block` that the process-wide cache already holds, or
    // `block` itself after putting it there; nothing for nothing. Blocks that
    // only the cache still holds are dropped on the way. Main thread only.
    static std::shared_ptr<const QByteArray> antiDuplicationCachedData(const std::shared_ptr<const QByteArray> &block);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MQUtility::AttributeOptions)

// Character predicates. Pass bytes of page text as uchar: a plain char above
// 127 would be negative.
//
// Characters that may follow "<" at the start of a tag or declaration:
// ASCII letters, "?", "!" and "/".
bool IsValidTagStart(unsigned int c);
// Line feed and carriage return.
bool IsLineEndChar(unsigned int c);
// Tab, line feed, form feed, carriage return, space, no-break space and
// zero-width space (not vertical tab).
bool IsWhiteSpaceChar(unsigned int c);
