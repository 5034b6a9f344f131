#include "dom/html/HTMLAttributes.h"

#include "dom/fundamentals/MQScannerTraits.h"
#include "dom/html/HTMLPageNames_p.h"
#include "dom/html/HTMLShortNameTable_p.h"
#include "dom/html/nodes/HTMLNodeArena.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <string_view>

namespace {

// Attribute names are few and repeat on every page: the common ones are
// shared strings, named in a record by their place in this list.
constexpr std::u16string_view kCommonNames[] = {
    u"href",   u"class",   u"id",      u"src",     u"alt",     u"title",   u"style",   u"name",
    u"type",   u"rel",     u"content", u"width",   u"height",  u"border",  u"align",   u"valign",
    u"value",  u"target",  u"color",   u"bgcolor", u"colspan", u"rowspan", u"cellpadding",
    u"cellspacing", u"http-equiv", u"charset", u"media", u"lang", u"dir",  u"action",
    u"method", u"size",    u"face",    u"nowrap",  u"role",    u"tabindex", u"accesskey",
    u"onclick", u"onload", u"summary", u"language",
};
constexpr int kCommonNameCount = int(std::size(kCommonNames));

// The number (place + 1) of a name of the list, found when compiling.
constexpr int commonNameNumberOf(std::u16string_view name)
{
    for (int k = 0; k < kCommonNameCount; ++k) {
        if (kCommonNames[k] == name)
            return k + 1;
    }
    return 0;
}
constexpr int kClassNameNumber = commonNameNumberOf(u"class");
constexpr int kIdNameNumber = commonNameNumberOf(u"id");
constexpr int kStyleNameNumber = commonNameNumberOf(u"style");
static_assert(kClassNameNumber > 0 && kIdNameNumber > 0 && kStyleNameNumber > 0);

// The names as strings and their table, each made once by a function of its
// own: asked for every attribute of a page, the getters below are then the
// check of a guard, where the tables made in place cost their frames on
// every call.
[[gnu::noinline]] std::array<QString, kCommonNameCount> makeCommonNames()
{
    std::array<QString, kCommonNameCount> names;
    for (int k = 0; k < kCommonNameCount; ++k)
        names[size_t(k)] = QString::fromUtf16(kCommonNames[k].data(), qsizetype(kCommonNames[k].size()));
    return names;
}

inline const QString *commonNames(int *count)
{
    static const std::array<QString, kCommonNameCount> common = makeCommonNames();
    *count = kCommonNameCount;
    return common.data();
}

[[gnu::noinline]] HTMLShortNameTable<int, 256> makeCommonNameTable()
{
    HTMLShortNameTable<int, 256> numbers;
    int count = 0;
    const QString *names = commonNames(&count);
    for (int k = 0; k < count; ++k) {
        const QByteArray latin1 = names[k].toLatin1();
        numbers.insert(latin1.constData(), std::size_t(latin1.size()), k + 1);
    }
    return numbers;
}

// The common names' places + 1 by name.
inline const HTMLShortNameTable<int, 256> &commonNameTable()
{
    static const HTMLShortNameTable<int, 256> table = makeCommonNameTable();
    return table;
}

// The place + 1 of a lower-case name among the common names; 0 for none.
int commonNameNumber(const char *lowered, qsizetype n)
{
    return commonNameTable().find(lowered, std::size_t(std::max<qsizetype>(n, 0)), 0);
}

// The same for the name [start, start + n) of the page's `pageSize` bytes,
// in any case.
int commonNameNumberOfPageName(const char *page, qsizetype pageSize, qsizetype start, qsizetype n)
{
    if (n <= 0 || n > qsizetype(kPageNameBytes))
        return 0;   // no common name is longer
    if (start + qsizetype(kPageNameBytes) <= pageSize) {
        using Table = HTMLShortNameTable<int, 256>;
        return commonNameTable().findFolding(page + start, std::size_t(n), Table::kLowerCase, 0);
    }
    char lowered[kPageNameBytes];
    for (qsizetype i = 0; i < n; ++i)
        lowered[i] = MQToLowerASCII(page[start + i]);
    return commonNameNumber(lowered, n);
}

const QString &commonName(int number)
{
    int count = 0;
    return commonNames(&count)[number - 1];
}

bool sameNameIgnoringCase(const char *a, const char *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (MQToLowerASCII(a[i]) != MQToLowerASCII(b[i]))
            return false;
    }
    return true;
}

// The names of one long list by position. A list's buffer identifies it:
// while the buffer is shared nobody changes it, and its one owner changes it
// only through insert, which keeps this index up to date, so the same buffer
// of the same length holds the same names.
struct LongListIndex
{
    const void *buffer = nullptr;
    qsizetype size = -1;
    QHash<QString, qsizetype> positions;
};

thread_local LongListIndex tIndex;

} // namespace

struct HTMLAttributes::Data
{
    explicit Data(bool page) : fromPage(page) {}
    std::atomic<int> refCount{1};
    // A page record's attribute count and where its block comes from share
    // the word with the kind of record: a page's tags have tens of
    // thousands of records, and their header is most of a small one.
    quint32 count : 30 = 0;
    quint32 fromPage : 1;
    quint32 inArena : 1 = 0;   // a page record's block is its arena's, freed with it
};

struct HTMLAttributes::OwnedData : Data
{
    OwnedData() : Data(false) {}
    QList<HTMLAttribute> list;
};

// The attributes of one tag as ranges of the page, the records following
// this header in the same block.
struct HTMLAttributes::PageData : Data
{
    enum EValue : quint32 { kValueRange = 0, kValueIsName = 1, kValueEmpty = 2 };
    struct Record
    {
        static constexpr quint32 kValueRangeOf = kValueRange;
        static constexpr quint32 kValueEmptyOf = kValueEmpty;
        quint32 nameStart;
        quint32 valueStart;
        quint32 valueLength;
        quint32 nameLength : 24;
        quint32 common : 6;   // the common name's number, 0 for a name of the page
        quint32 value : 2;    // an EValue
    };
    static constexpr qsizetype kLongestName = (1 << 24) - 1;
    static constexpr qsizetype kMostAttributes = (1 << 30) - 1;

    // `keeper` keeps the page as the first bytes it keeps.
    PageData(HTMLNodeArena *keeper, quint32 n, bool blockOfArena) : Data(true), arena(keeper)
    {
        count = n;
        inArena = blockOfArena;
        arena->retainForRecord();
    }

    Record *records() { return reinterpret_cast<Record *>(this + 1); }
    const Record *records() const { return reinterpret_cast<const Record *>(this + 1); }

    QString nameAt(qsizetype index) const
    {
        const Record &r = records()[index];
        if (r.common)
            return commonName(int(r.common));
        QString name = QString::fromLatin1(bytes() + r.nameStart, qsizetype(r.nameLength));
        for (QChar &c : name) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        }
        return name;
    }
    QString valueAt(qsizetype index) const
    {
        const Record &r = records()[index];
        switch (r.value) {
        case kValueIsName:
            return nameAt(index);
        case kValueEmpty:
            return QStringLiteral("");
        default:
            return QString::fromLatin1(bytes() + r.valueStart, qsizetype(r.valueLength));
        }
    }
    bool nameIs(qsizetype index, QStringView name) const
    {
        const Record &r = records()[index];
        if (r.common) {
            // Asked of every attribute a look-up passes: compared with the
            // list itself, no string and no guarded static on the way.
            const std::u16string_view common = kCommonNames[r.common - 1];
            return qsizetype(common.size()) == name.size()
                && std::equal(common.begin(), common.end(), name.utf16());
        }
        if (qsizetype(r.nameLength) != name.size())
            return false;
        const char *p = bytes() + r.nameStart;
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (char16_t(uchar(MQToLowerASCII(p[i]))) != name[i].unicode())
                return false;
        }
        return true;
    }

    const char *bytes() const { return arena->pageBytes(); }

    HTMLNodeArena *arena;   // keeps the page's bytes
};

HTMLAttributes::HTMLAttributes(std::initializer_list<HTMLAttribute> list)
{
    for (const HTMLAttribute &attribute : list)
        insert(attribute.name, attribute.value);
}

HTMLAttributes::HTMLAttributes(const HTMLAttributes &other) : d(other.d)
{
    if (d)
        d->refCount.fetch_add(1, std::memory_order_relaxed);
}

HTMLAttributes::~HTMLAttributes()
{
    if (!d || d->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!d->fromPage) {
        delete static_cast<OwnedData *>(d);
        return;
    }
    auto *page = static_cast<PageData *>(d);
    HTMLNodeArena *arena = page->arena;
    const bool inArena = page->inArena;
    page->~PageData();
    if (!inArena)
        ::operator delete(page);
    arena->release();   // last: the block may be the arena's
}

qsizetype HTMLAttributes::size() const
{
    if (!d)
        return 0;
    return d->fromPage ? qsizetype(static_cast<const PageData *>(d)->count)
                       : static_cast<const OwnedData *>(d)->list.size();
}

qsizetype HTMLAttributes::indexOf(QStringView name) const
{
    if (!d)
        return -1;
    if (d->fromPage) {
        const auto *page = static_cast<const PageData *>(d);
        for (qsizetype i = 0; i < qsizetype(page->count); ++i) {
            if (page->nameIs(i, name))
                return i;
        }
        return -1;
    }
    const QList<HTMLAttribute> &list = static_cast<const OwnedData *>(d)->list;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).name == name)
            return i;
    }
    return -1;
}

QString HTMLAttributes::nameAt(qsizetype index) const
{
    return d->fromPage ? static_cast<const PageData *>(d)->nameAt(index)
                       : static_cast<const OwnedData *>(d)->list.at(index).name;
}

QString HTMLAttributes::valueAt(qsizetype index) const
{
    return d->fromPage ? static_cast<const PageData *>(d)->valueAt(index)
                       : static_cast<const OwnedData *>(d)->list.at(index).value;
}

QString HTMLAttributes::value(QStringView name) const
{
    const qsizetype index = indexOf(name);
    return index >= 0 ? valueAt(index) : QString();
}

QList<HTMLAttribute> HTMLAttributes::list() const
{
    if (!d)
        return {};
    if (!d->fromPage)
        return static_cast<const OwnedData *>(d)->list;
    QList<HTMLAttribute> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

QList<HTMLAttribute> &HTMLAttributes::ownedList()
{
    if (d && !d->fromPage && d->refCount.load(std::memory_order_acquire) == 1)
        return static_cast<OwnedData *>(d)->list;
    auto *owned = new OwnedData;
    if (d)
        owned->list = list();
    HTMLAttributes previous;
    previous.d = d;   // released on return
    d = owned;
    return owned->list;
}

void HTMLAttributes::reserve(qsizetype count)
{
    ownedList().reserve(count);
}

bool HTMLAttributes::insert(const QString &name, const QString &value)
{
    if (size() <= kIndexedCount) {
        if (indexOf(name) >= 0)
            return false;
        ownedList().append(HTMLAttribute{name, value});
        return true;
    }
    QList<HTMLAttribute> &list = ownedList();
    LongListIndex &index = tIndex;
    if (index.buffer != list.constData() || index.size != list.size()) {
        index.positions.clear();
        index.positions.reserve(list.size() * 2);
        for (qsizetype i = 0; i < list.size(); ++i)
            index.positions.insert(list.at(i).name, i);   // the first of a name stays
    }
    if (index.positions.contains(name)) {
        index.buffer = list.constData();
        index.size = list.size();
        return false;
    }
    list.append(HTMLAttribute{name, value});
    index.positions.insert(name, list.size() - 1);
    index.buffer = list.constData();
    index.size = list.size();
    return true;
}

namespace {

// The value of the first record of the common name `common` (or, when
// `common` is 0, of the name itself).
template <class Records, class NameIs>
HTMLAttributes::EPageValue pageValueOfRecords(const Records *records, qsizetype count, const char *page, int common,
                                              const NameIs &nameIs, QByteArrayView *bytes)
{
    for (qsizetype i = 0; i < count; ++i) {
        const Records &r = records[i];
        if (common ? r.common != quint32(common) : !nameIs(i))
            continue;
        switch (r.value) {
        case Records::kValueRangeOf:
            *bytes = QByteArrayView(page + r.valueStart, qsizetype(r.valueLength));
            return HTMLAttributes::kPageBytes;
        case Records::kValueEmptyOf:
            *bytes = QByteArrayView("", 0);
            return HTMLAttributes::kPageBytes;
        default:
            return HTMLAttributes::kNotBytes;   // the value is the name, lowered
        }
    }
    return HTMLAttributes::kAbsent;
}

} // namespace

HTMLAttributes::EPageValue HTMLAttributes::pageValue(QStringView name, QByteArrayView *bytes) const
{
    if (!d)
        return kAbsent;
    if (!d->fromPage)
        return kNotBytes;
    const auto *page = static_cast<const PageData *>(d);
    // A common name is found by its number alone: the page's names that
    // lower to it carry it.
    char lowered[32];
    int common = 0;
    if (name.size() <= qsizetype(sizeof lowered)) {
        qsizetype i = 0;
        for (; i < name.size() && name[i].unicode() < 128; ++i)
            lowered[i] = char(name[i].unicode());
        if (i == name.size())
            common = commonNameNumber(lowered, name.size());
    }
    return pageValueOfRecords(page->records(), qsizetype(page->count), page->bytes(), common,
                              [&](qsizetype i) { return page->nameIs(i, name); }, bytes);
}

HTMLAttributes::EPageValue HTMLAttributes::pageCommonValue(int common, QByteArrayView *bytes) const
{
    if (!d)
        return kAbsent;
    if (!d->fromPage)
        return kNotBytes;
    const auto *page = static_cast<const PageData *>(d);
    return pageValueOfRecords(page->records(), qsizetype(page->count), page->bytes(), common,
                              [](qsizetype) { return false; }, bytes);
}

HTMLAttributes::EPageValue HTMLAttributes::pageValueAt(qsizetype index, QByteArrayView *bytes) const
{
    if (!d || !d->fromPage)
        return kNotBytes;
    const auto *page = static_cast<const PageData *>(d);
    const PageData::Record &r = page->records()[index];
    switch (r.value) {
    case PageData::kValueRange:
        *bytes = QByteArrayView(page->bytes() + r.valueStart, qsizetype(r.valueLength));
        return kPageBytes;
    case PageData::kValueEmpty:
        *bytes = QByteArrayView("", 0);
        return kPageBytes;
    default:
        return kNotBytes;   // the value is the name, lowered
    }
}

QStringView HTMLAttributes::commonNameAt(qsizetype index) const
{
    if (!d || !d->fromPage)
        return QStringView();
    const PageData::Record &r = static_cast<const PageData *>(d)->records()[index];
    if (!r.common)
        return QStringView();
    const std::u16string_view name = kCommonNames[r.common - 1];
    return QStringView(name.data(), qsizetype(name.size()));
}

HTMLAttributes::EPageValue HTMLAttributes::pageClassValue(QByteArrayView *bytes) const
{
    return pageCommonValue(kClassNameNumber, bytes);
}

HTMLAttributes::EPageValue HTMLAttributes::pageIdValue(QByteArrayView *bytes) const
{
    return pageCommonValue(kIdNameNumber, bytes);
}

HTMLAttributes::EPageValue HTMLAttributes::pageStyleValue(QByteArrayView *bytes) const
{
    return pageCommonValue(kStyleNameNumber, bytes);
}

QString HTMLAttributes::URLStringForHTMLAttributeKey(QStringView name) const
{
    const qsizetype index = indexOf(name);
    if (index < 0)
        return QString();
    const QString value = valueAt(index);
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i).unicode() > 32) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return QString();
    bool dropped = false;
    for (qsizetype i = first + 1; i < last; ++i) {
        if (value.at(i).unicode() < 32) {
            dropped = true;
            break;
        }
    }
    if (!dropped && first == 0 && last == value.size() - 1)
        return value;
    QString cleaned;
    cleaned.reserve(last - first + 1);
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = value.at(i);
        if (i == first || i == last || c.unicode() >= 32)
            cleaned.append(c);
    }
    return cleaned;
}

QString HTMLAttributes::description() const
{
    QString text = QStringLiteral("{");
    for (qsizetype i = 0; i < size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += nameAt(i);
        const QString value = valueAt(i);
        if (!value.isNull())
            text += QStringLiteral("=\"") + value + QLatin1Char('"');
    }
    text += QLatin1Char('}');
    return text;
}

bool operator==(const HTMLAttributes &a, const HTMLAttributes &b)
{
    if (a.d == b.d)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.nameAt(i) != b.nameAt(i) || a.valueAt(i) != b.valueAt(i))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Attributes of a page

bool HTMLAttributes::PageBuilder::hasName(const char *page, qsizetype nameStart, qsizetype nameEnd) const
{
    const qsizetype n = nameEnd - nameStart;
    for (const Range &range : mEntries) {
        if (range.nameEnd - range.nameStart == n && sameNameIgnoringCase(page + range.nameStart, page + nameStart, n))
            return true;
    }
    return false;
}

void HTMLAttributes::PageBuilder::add(const char *page, qsizetype nameStart, qsizetype nameEnd, qsizetype valueStart,
                                      qsizetype valueEnd)
{
    // The first of a name wins. Past a few names they are found through a
    // set of their lower-case forms, so that a tag of 100,000 distinct
    // attributes does not compare each new name with every earlier one.
    if (mEntries.size() < size_t(kIndexedCount)) {
        if (hasName(page, nameStart, nameEnd))
            return;
    } else {
        if (mIndexed != mEntries.size()) {
            mIndex.clear();
            for (const Range &range : mEntries)
                mIndex.insert(loweredName(page, range.nameStart, range.nameEnd));
            mIndexed = mEntries.size();
        }
        const QByteArray lowered = loweredName(page, nameStart, nameEnd);
        if (mIndex.contains(lowered))
            return;
        mIndex.insert(lowered);
        mIndexed = mEntries.size() + 1;
    }
    mEntries.push_back({nameStart, nameEnd, valueStart, valueEnd});
}

QByteArray HTMLAttributes::PageBuilder::loweredName(const char *page, qsizetype start, qsizetype end)
{
    QByteArray name(page + start, end - start);
    for (char &c : name)
        c = MQToLowerASCII(c);
    return name;
}

HTMLAttributes HTMLAttributes::PageBuilder::make(const char *page, qsizetype pageSize, HTMLNodeArena *arena) const
{
    HTMLAttributes made;
    if (mEntries.empty())
        return made;
    // Records refer to the page that their arena keeps first.
    bool asRanges = arena != nullptr && arena->pageBytes() == page && qsizetype(mEntries.size()) <= PageData::kMostAttributes;
    for (const Range &range : mEntries) {
        if (range.nameEnd - range.nameStart > PageData::kLongestName)
            asRanges = false;
    }
    if (!asRanges) {
        auto *owned = new OwnedData;
        made.d = owned;
        owned->list.reserve(qsizetype(mEntries.size()));
        for (const Range &range : mEntries) {
            QString name = QString::fromLatin1(loweredName(page, range.nameStart, range.nameEnd));
            char lowered[32];
            const qsizetype n = range.nameEnd - range.nameStart;
            if (n <= qsizetype(sizeof lowered)) {
                for (qsizetype i = 0; i < n; ++i)
                    lowered[i] = MQToLowerASCII(page[range.nameStart + i]);
                if (const int common = commonNameNumber(lowered, n))
                    name = commonName(common);
            }
            QString value = range.valueStart < 0 ? name
                : range.valueEnd > range.valueStart
                    ? QString::fromLatin1(page + range.valueStart, range.valueEnd - range.valueStart)
                    : QStringLiteral("");
            owned->list.append(HTMLAttribute{std::move(name), std::move(value)});
        }
        return made;
    }
    const std::size_t bytes = sizeof(PageData) + mEntries.size() * sizeof(PageData::Record);
    void *block = arena->allocateShared(bytes);
    const bool inArena = block != nullptr;
    if (!block)
        block = ::operator new(bytes);
    auto *data = new (block) PageData(arena, quint32(mEntries.size()), inArena);
    PageData::Record *record = data->records();
    for (const Range &range : mEntries) {
        const qsizetype n = range.nameEnd - range.nameStart;
        const int common = commonNameNumberOfPageName(page, pageSize, range.nameStart, n);
        record->nameStart = quint32(range.nameStart);
        record->nameLength = quint32(n);
        record->common = quint32(common);
        if (range.valueStart < 0) {
            record->valueStart = 0;
            record->valueLength = 0;
            record->value = PageData::kValueIsName;
        } else if (range.valueEnd <= range.valueStart) {
            record->valueStart = 0;
            record->valueLength = 0;
            record->value = PageData::kValueEmpty;
        } else {
            record->valueStart = quint32(range.valueStart);
            record->valueLength = quint32(range.valueEnd - range.valueStart);
            record->value = PageData::kValueRange;
        }
        ++record;
    }
    made.d = data;
    return made;
}
