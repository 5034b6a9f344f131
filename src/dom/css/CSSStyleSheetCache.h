#pragma once

#include "dom/css/CSSRuleSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

// What one sheet's text reads as, before its imports are followed: the
// contents of the @import rules that count (they all come before its first
// rule set) and its own rule sets. Never changed once made, so pages and
// threads share it.
struct CSSParsedSheet
{
    QStringList imports;
    QList<CSSRuleSetRef> ruleSets;
};

using CSSParsedSheetRef = std::shared_ptr<const CSSParsedSheet>;

// Parsed sheets shared between the pages of a process, keyed by their text,
// origin and URL (the URL resolves their url() values and imports), and the
// property classes known when they were read: the
// user-agent sheets and a site's sheet on each of its pages are read once.
// A sheet read from bytes is also found by those bytes and the way they were
// decoded, so that a sheet read again is not decoded again (its bytes are
// mostly the very bytes of the first reading, shared). Either thread may
// ask. Bounded in sheets and in characters of text (and bytes) kept; the
// sheets used longest ago go first.
class CSSStyleSheetCache
{
public:
    static constexpr qsizetype kMaxSheets = 256;
    static constexpr qsizetype kMaxCharacters = 32 * 1024 * 1024;

    static CSSStyleSheetCache &shared();

    CSSParsedSheetRef sheet(const QString &text, int origin, const QUrl &url);
    // The sheet of bytes read before, decoded the same way (`decoding` names
    // the way: the caller's own numbers).
    CSSParsedSheetRef sheetForBytes(const QByteArray &bytes, qint64 decoding, int origin, const QUrl &url);
    void insert(const QString &text, int origin, const QUrl &url, CSSParsedSheetRef sheet);
    // The same, the sheet found by its bytes too.
    void insert(const QString &text, const QByteArray &bytes, qint64 decoding, int origin, const QUrl &url,
                CSSParsedSheetRef sheet);
    void clear();
    qsizetype size() const;

private:
    struct Entry
    {
        size_t hash = 0;
        QString text;
        int origin = 0;
        QString url;
        qsizetype classes = 0;
        CSSParsedSheetRef sheet;
        quint64 lastUse = 0;
        // Null for a sheet read from text.
        QByteArray bytes;
        size_t bytesHash = 0;
        qint64 decoding = 0;
    };
    static size_t hashOf(const QString &text, int origin, const QString &url);
    static size_t bytesHashOf(const QByteArray &bytes, qint64 decoding, int origin, const QString &url);
    static qsizetype weightOf(const Entry &entry) { return entry.text.size() + entry.bytes.size() / 2; }

    mutable std::mutex mMutex;
    std::vector<Entry> mEntries;
    qsizetype mCharacters = 0;
    quint64 mUses = 0;
};
