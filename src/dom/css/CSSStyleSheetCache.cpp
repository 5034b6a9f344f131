#include "dom/css/CSSStyleSheetCache.h"

#include "dom/css/CSSProperty.h"

#include <QHash>

#include <algorithm>

CSSStyleSheetCache &CSSStyleSheetCache::shared()
{
    // Never freed: a render thread may still read a sheet at exit.
    static CSSStyleSheetCache *cache = new CSSStyleSheetCache;
    return *cache;
}

size_t CSSStyleSheetCache::hashOf(const QString &text, int origin, const QString &url)
{
    return qHashMulti(0, text, origin, url);
}

CSSParsedSheetRef CSSStyleSheetCache::sheet(const QString &text, int origin, const QUrl &url)
{
    const QString urlKey = url.toString(QUrl::FullyEncoded);
    const size_t hash = hashOf(text, origin, urlKey);
    const qsizetype classes = CSSProperty::registeredClassCount();
    const std::lock_guard<std::mutex> lock(mMutex);
    for (Entry &entry : mEntries) {
        if (entry.hash == hash && entry.origin == origin && entry.classes == classes && entry.url == urlKey
            && entry.text == text) {
            entry.lastUse = ++mUses;
            return entry.sheet;
        }
    }
    return nullptr;
}

void CSSStyleSheetCache::insert(const QString &text, int origin, const QUrl &url, CSSParsedSheetRef sheet)
{
    if (!sheet || text.size() > kMaxCharacters)
        return;
    const QString urlKey = url.toString(QUrl::FullyEncoded);
    const size_t hash = hashOf(text, origin, urlKey);
    const qsizetype classes = CSSProperty::registeredClassCount();
    const std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry &entry : mEntries) {
        if (entry.hash == hash && entry.origin == origin && entry.classes == classes && entry.url == urlKey
            && entry.text == text)
            return;   // another thread read the same sheet meanwhile
    }
    while (!mEntries.empty()
           && (mEntries.size() >= size_t(kMaxSheets) || mCharacters + text.size() > kMaxCharacters)) {
        const auto oldest = std::min_element(mEntries.begin(), mEntries.end(), [](const Entry &a, const Entry &b) {
            return a.lastUse < b.lastUse;
        });
        mCharacters -= oldest->text.size();
        mEntries.erase(oldest);
    }
    mCharacters += text.size();
    mEntries.push_back({hash, text, origin, urlKey, classes, std::move(sheet), ++mUses});
}

void CSSStyleSheetCache::clear()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    mEntries.clear();
    mCharacters = 0;
}

qsizetype CSSStyleSheetCache::size() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return qsizetype(mEntries.size());
}
