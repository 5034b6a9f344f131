#pragma once

// One captured page: its main resource, the bytes, header fields and
// redirections of everything captured with it (by URL string), its frameset,
// its creation date, and what is derived from it on demand (kind, encoding,
// title, visible text, parse tree, links, media, style sheets).

#include "kit/encoding/StringEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

class MQHTMLObject
{
public:
    // Character references and page text (class-level). A reference's result
    // is a code point: astral references give one, lone surrogates U+FFFD;
    // 0 means no reference starts there. *codeLength gets the characters it
    // takes, the closing ';' included.
    static char32_t ampersandCodeEquivalentAt(qsizetype index, QStringView string, qsizetype *codeLength);
    static char32_t ampersandCodeEquivalentAt(qsizetype offset, const QByteArray &data, qsizetype *codeLength);
    static QString replaceAmpersandCodes(const QString &string);
    static QString replaceNonASCIIWithAmpersandCodes(const QString &string);
    // The bytes of the range decoded in the encoding (one character per byte
    // when they do not decode), references replaced, C1 codes read as
    // Windows-1252, white space collapsed by the CSS white-space code with the
    // preceding text `following` taken into account. Null for an empty range.
    static QString fullyDecodedTextFromData(const QByteArray &data, qsizetype location, qsizetype length,
                                            kit::StringEncoding encoding, int whitespaceStyle,
                                            const QString *following);
    // The same for a string whose characters stand for bytes (attribute
    // values); null for a null string or a character above U+00FF.
    static QString fullyDecodedTextFromEncodedString(const QString &string, kit::StringEncoding encoding,
                                                     int whitespaceStyle, const QString *following);

private:
    static QString decodeRun(const QString &text, int whitespaceStyle, const QString *following);
};
