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
// Either thread may ask. Bounded in sheets and in characters of text kept;
// the sheets used longest ago go first.
class CSSStyleSheetCache
{
public:
    static constexpr qsizetype kMaxSheets = 256;
    static constexpr qsizetype kMaxCharacters = 32 * 1024 * 1024;

    static CSSStyleSheetCache &shared();

    CSSParsedSheetRef sheet(const QString &text, int origin, const QUrl &url);
    void insert(const QString &text, int origin, const QUrl &url, CSSParsedSheetRef sheet);
    void clear();
    qsizetype size() const;

private:
    struct Entry
    {
        size_t hash;
        QString text;
        int origin;
        QString url;
        qsizetype classes;
        CSSParsedSheetRef sheet;
        quint64 lastUse;
    };
    static size_t hashOf(const QString &text, int origin, const QString &url);

    mutable std::mutex mMutex;
    std::vector<Entry> mEntries;
    qsizetype mCharacters = 0;
    quint64 mUses = 0;
};
