#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// What the scanner toolkit needs to know about its two kinds of text:
//  - char16_t: a QString, UTF-16 (style sheets, attribute values);
//  - char:     a QByteArray holding a page's bytes, one character per byte,
//              so every location and length is a byte offset.
// "None" is the null string of each type; an empty result that a caller asked
// to keep is a non-null empty string.
template <typename CharT>
struct MQScannerTraits;

template <>
struct MQScannerTraits<char16_t>
{
    using String = QString;
    using View = QStringView;

    static const char16_t *data(const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); }
    static qsizetype size(const QString &s) { return s.size(); }
    static QString emptyString() { return QStringLiteral(""); }
    static QString fromRaw(const char16_t *p, qsizetype n) { return QString(reinterpret_cast<const QChar *>(p), n); }
    static void append(QString &s, const char16_t *p, qsizetype n) { s.append(reinterpret_cast<const QChar *>(p), n); }
    static void append(QString &s, char16_t c) { s.append(QChar(c)); }
    static char16_t *mutableData(QString &s) { return reinterpret_cast<char16_t *>(s.data()); }
    static char16_t unit(QStringView v, qsizetype i) { return v[i].unicode(); }
    static QString toQString(const QString &s) { return s; }
    static QString toQString(const char16_t *p, qsizetype n) { return fromRaw(p, n); }
};

template <>
struct MQScannerTraits<char>
{
    using String = QByteArray;
    using View = QByteArrayView;

    static const char *data(const QByteArray &s) { return s.constData(); }
    static qsizetype size(const QByteArray &s) { return s.size(); }
    static QByteArray emptyString() { return QByteArrayLiteral(""); }
    static QByteArray fromRaw(const char *p, qsizetype n) { return QByteArray(p, n); }
    static void append(QByteArray &s, const char *p, qsizetype n) { s.append(p, n); }
    static void append(QByteArray &s, char c) { s.append(c); }
    static char *mutableData(QByteArray &s) { return s.data(); }
    static char unit(QByteArrayView v, qsizetype i) { return v[i]; }
    // One character per byte.
    static QString toQString(const QByteArray &s) { return QString::fromLatin1(s); }
    static QString toQString(const char *p, qsizetype n) { return QString::fromLatin1(p, n); }
};

// ASCII-only case changes (A-Z and a-z), the only ones the scanners make.
inline constexpr char16_t MQToLowerASCII(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
inline constexpr char16_t MQToUpperASCII(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
inline constexpr char MQToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
inline constexpr char MQToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
