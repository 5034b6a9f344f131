/*
 * Keeps parsed style sheets in one vector searched linearly under a mutex, so a caller asks first
 * and inserts what it parsed after a miss. Lookups go by text or by source bytes, and both kinds
 * of key live in the same entry. Hits and new entries take a number from a shared use counter, and
 * insertion evicts the entry with the lowest one. Sheets are handed out as shared pointers, so
 * eviction never frees one still in use.
 */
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

size_t CSSStyleSheetCache::bytesHashOf(const QByteArray &bytes, qint64 decoding, int origin, const QString &url)
{
    return qHashMulti(0, bytes, decoding, origin, url);
}

CSSParsedSheetRef CSSStyleSheetCache::sheet(const QString &text, int origin, const QUrl &url)
{
    const QString urlKey = url.toString(QUrl::FullyEncoded);
    const size_t hash = hashOf(text, origin, urlKey);
    // The class count is part of the key: once another property class is registered, sheets parsed
    // before no longer match and are read anew.
    const qsizetype classes = CSSProperty::registeredClassCount();
    const std::lock_guard<std::mutex> lock(mMutex);
    for (Entry &entry : mEntries) {
        // The hash rejects most entries cheaply; the full text is still compared, last, because
        // different sheets can share a hash.
        if (entry.hash == hash && entry.origin == origin && entry.classes == classes && entry.url == urlKey
            && entry.text == text) {
            entry.lastUse = ++mUses;
            return entry.sheet;
        }
    }
    return nullptr;
}

CSSParsedSheetRef CSSStyleSheetCache::sheetForBytes(const QByteArray &bytes, qint64 decoding, int origin,
                                                    const QUrl &url)
{
    const QString urlKey = url.toString(QUrl::FullyEncoded);
    const qsizetype classes = CSSProperty::registeredClassCount();
    const auto sameSource = [&](const Entry &entry) {
        // Entries made from text have null bytes and must not answer here. The size test also
        // matters to the address comparison below, as arrays of different length can start at the
        // same place.
        return !entry.bytes.isNull() && entry.decoding == decoding && entry.origin == origin
            && entry.classes == classes && entry.bytes.size() == bytes.size() && entry.url == urlKey;
    };
    {
        // The very bytes kept (an entry keeps its own reference to them, so
        // equal places mean equal bytes): found without hashing them.
        const std::lock_guard<std::mutex> lock(mMutex);
        for (Entry &entry : mEntries) {
            if (entry.bytes.constData() == bytes.constData() && sameSource(entry)) {
                entry.lastUse = ++mUses;
                return entry.sheet;
            }
        }
    }
    // Hashed with the mutex released, so long input does not hold up other threads. Entries may
    // have changed meanwhile, hence the complete second search.
    const size_t hash = bytesHashOf(bytes, decoding, origin, urlKey);
    const std::lock_guard<std::mutex> lock(mMutex);
    for (Entry &entry : mEntries) {
        if (entry.bytesHash == hash && sameSource(entry) && entry.bytes == bytes) {
            entry.lastUse = ++mUses;
            return entry.sheet;
        }
    }
    return nullptr;
}

void CSSStyleSheetCache::insert(const QString &text, int origin, const QUrl &url, CSSParsedSheetRef sheet)
{
    insert(text, QByteArray(), 0, origin, url, std::move(sheet));
}

void CSSStyleSheetCache::insert(const QString &text, const QByteArray &bytes, qint64 decoding, int origin,
                                const QUrl &url, CSSParsedSheetRef sheet)
{
    if (!sheet)
        return;
    Entry made;
    made.text = text;
    made.origin = origin;
    made.url = url.toString(QUrl::FullyEncoded);
    made.classes = CSSProperty::registeredClassCount();
    made.sheet = std::move(sheet);
    if (!bytes.isNull()) {
        // Bytes that the array does not own (raw data) may be freed and
        // their place reused: those are kept as a copy.
        const bool owned = const_cast<QByteArray &>(bytes).data_ptr().d_ptr() != nullptr;
        made.bytes = owned ? bytes : QByteArray(bytes.constData(), bytes.size());
        made.decoding = decoding;
        made.bytesHash = bytesHashOf(bytes, decoding, origin, made.url);
    }
    // Two bytes weigh as one character: 20,000,000 characters with 30,000,000 bytes weigh
    // 35,000,000, above the limit of 33,554,432. Refusing such a sheet here keeps the loop below
    // from emptying the cache for it.
    if (weightOf(made) > kMaxCharacters)
        return;
    made.hash = hashOf(text, origin, made.url);
    const std::lock_guard<std::mutex> lock(mMutex);
    for (Entry &entry : mEntries) {
        if (entry.hash == made.hash && entry.origin == origin && entry.classes == made.classes
            && entry.url == made.url && entry.text == text) {
            // Another thread read the same sheet meanwhile, or it was read
            // from text before: it is found by these bytes from now on.
            if (entry.bytes.isNull() && !made.bytes.isNull()) {
                // The weight depends on the bytes, so the old weight comes off before they change
                // and the new one is added after.
                mCharacters -= weightOf(entry);
                entry.bytes = made.bytes;
                entry.decoding = made.decoding;
                entry.bytesHash = made.bytesHash;
                mCharacters += weightOf(entry);
            }
            return;
        }
    }
    const qsizetype weight = weightOf(made);
    // With 256 sheets held, one goes even if the characters would fit; a heavy newcomer may push
    // out several.
    while (!mEntries.empty() && (mEntries.size() >= size_t(kMaxSheets) || mCharacters + weight > kMaxCharacters)) {
        const auto oldest = std::min_element(mEntries.begin(), mEntries.end(), [](const Entry &a, const Entry &b) {
            return a.lastUse < b.lastUse;
        });
        mCharacters -= weightOf(*oldest);
        mEntries.erase(oldest);
    }
    // Uses the weight taken earlier, since the move below empties the entry.
    mCharacters += weight;
    made.lastUse = ++mUses;
    mEntries.push_back(std::move(made));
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
