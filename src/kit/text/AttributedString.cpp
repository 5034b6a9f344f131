/*
 * Keeps a string and its attribute runs in one copy-on-write block, which copies of a text share
 * until one of them is changed. Reads take the block as const, because going through a non-const d
 * copies a shared one. Queries find the run holding an index, then report its range, or widen and
 * clip it; an index outside the text gives no attributes and a not-found range. The pool below
 * lets equal dictionaries share their data across texts: each is hashed, looked up under a lock
 * and swapped for the one already kept.
 */
#include "kit/text/AttributedString.h"

#include "kit/text/AttributedString_p.h"
#include "kit/text/Shadow.h"

#include <QColor>
#include <QMultiHash>
#include <QStringList>
#include <QUrl>

#include <array>
#include <mutex>
#include <utility>

namespace kit {

QFont defaultFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12.0);
    return font;
}

// The CR and the LF of one CR LF each count, so code that looks for paragraph bounds must join the
// pair itself, as paragraphRange does. The line separator U+2028 does not end a paragraph.
bool isParagraphSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x0085;
}

namespace {

// Every empty text made without characters shares one block until it is
// changed: many are made only to be given others or to stay empty.
const QSharedDataPointer<AttributedString::Data> &sharedEmptyData()
{
    // This pointer holds a reference of its own, so a text using the block is never its only
    // holder, and a change through a non-const d copies it first.
    static const QSharedDataPointer<AttributedString::Data> data(new AttributedString::Data);
    return data;
}

} // namespace

AttributedString::AttributedString() : d(sharedEmptyData()) {}

AttributedString::AttributedString(const QString &string, const QVariantMap &attributes) : d(new Data)
{
    d->string = string;
    // Zero characters get no run: attributes given with an empty string are dropped.
    if (!string.isEmpty())
        d->appendRun(0, storedAttributes(attributes));
}

AttributedString::AttributedString(const AttributedString &) = default;
// The text moved from is left without a block, so it must be assigned to before anything reads it.
AttributedString::AttributedString(AttributedString &&) noexcept = default;
AttributedString &AttributedString::operator=(const AttributedString &) = default;
AttributedString &AttributedString::operator=(AttributedString &&) noexcept = default;
AttributedString::~AttributedString() = default;

const QString &AttributedString::string() const
{
    return d->string;
}

qsizetype AttributedString::length() const
{
    return d->string.size();
}

bool AttributedString::containsAttachmentCharacter() const
{
    return d->containsAttachmentCharacter();
}

QVariantMap AttributedString::attributesAtIndex(qsizetype index, Range *effectiveRange) const
{
    const Data &data = *d;
    if (index < 0 || index >= data.length()) {
        if (effectiveRange)
            *effectiveRange = Range(NotFound, 0);
        return {};
    }
    const qsizetype run = data.runIndex(index);
    if (effectiveRange)
        *effectiveRange = data.runRange(run);
    return data.attributes(run);
}

// The limit only clips the reported range: for a run from 2 to 10 and a limit from 4 to 6, the
// range is 4 to 6. The attributes are those at the index, whatever the limit.
QVariantMap AttributedString::attributesAtIndex(qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const
{
    Range range;
    QVariantMap attributes = attributesAtIndex(index, &range);
    // Runs are maximal, so the run is already the longest range.
    if (longestEffectiveRange)
        *longestEffectiveRange = range.isNotFound() ? range : intersection(range, rangeLimit);
    return attributes;
}

// A name the run lacks gives an invalid QVariant. The range is that of the whole run, so the next
// run may hold the same value; the overload with a limit joins such runs.
QVariant AttributedString::attribute(const QString &name, qsizetype index, Range *effectiveRange) const
{
    const Data &data = *d;
    if (index < 0 || index >= data.length()) {
        if (effectiveRange)
            *effectiveRange = Range(NotFound, 0);
        return {};
    }
    const qsizetype run = data.runIndex(index);
    if (effectiveRange)
        *effectiveRange = data.runRange(run);
    return data.attributes(run).value(name);
}

QVariant AttributedString::attribute(const QString &name, qsizetype index, Range *longestEffectiveRange,
                                     Range rangeLimit) const
{
    const Data &data = *d;
    if (index < 0 || index >= data.length()) {
        if (longestEffectiveRange)
            *longestEffectiveRange = Range(NotFound, 0);
        return {};
    }
    const qsizetype run = data.runIndex(index);
    const QVariant value = data.attributes(run).value(name);
    if (longestEffectiveRange) {
        // Widens over neighbours with an equal value, and stops once the limit is covered, since
        // the rest would be clipped anyway. With runs starting at 0, 5 and 9 and a limit starting
        // at 6, an index in the last run has the run at 5 compared but never the one at 0.
        qsizetype first = run;
        while (first > 0 && data.start(first) > rangeLimit.location
               && data.attributes(first - 1).value(name) == value)
            --first;
        qsizetype last = run;
        while (last + 1 < data.runCount() && data.start(last + 1) < rangeLimit.end()
               && data.attributes(last + 1).value(name) == value)
            ++last;
        const Range whole(data.start(first), data.runEnd(last) - data.start(first));
        *longestEffectiveRange = intersection(whole, rangeLimit);
    }
    return value;
}

void AttributedString::enumerateAttributes(Range range,
                                           const std::function<void(const QVariantMap &, Range, bool *)> &body) const
{
    // The copy shares the block and so keeps data alive and unchanged if body edits this text, as
    // the edit then goes to a new block.
    const AttributedString snapshot = *this;
    const Data &data = *snapshot.d;
    range = intersection(range, Range(0, data.length()));
    if (range.isEmpty())
        return;
    bool stop = false;
    for (qsizetype run = data.runIndex(range.location); run < data.runCount() && data.start(run) < range.end();
         ++run) {
        body(data.attributes(run), intersection(data.runRange(run), range), &stop);
        if (stop)
            break;
    }
}

// Calls body once for each stretch of equal values, not once for each run. Runs without the name
// yield an invalid QVariant and compare equal, so gaps are reported too. The comparison is
// QVariant's own, by which 1 and 1.0 are the same.
void AttributedString::enumerateAttribute(const QString &name, Range range,
                                          const std::function<void(const QVariant &, Range, bool *)> &body) const
{
    const AttributedString snapshot = *this;
    const Data &data = *snapshot.d;
    range = intersection(range, Range(0, data.length()));
    if (range.isEmpty())
        return;
    bool stop = false;
    qsizetype run = data.runIndex(range.location);
    while (run < data.runCount() && data.start(run) < range.end()) {
        const QVariant value = data.attributes(run).value(name);
        qsizetype last = run;
        while (last + 1 < data.runCount() && data.start(last + 1) < range.end()
               && data.attributes(last + 1).value(name) == value)
            ++last;
        const Range found(data.start(run), data.runEnd(last) - data.start(run));
        body(value, intersection(found, range), &stop);
        if (stop)
            break;
        run = last + 1;
    }
}

AttributedString AttributedString::attributedSubstring(Range range) const
{
    const Data &data = *d;
    range = intersection(range, Range(0, data.length()));
    AttributedString result;
    if (range.isEmpty())
        return result;
    // The non-const d gives result a block of its own here, so that writing to out leaves the
    // shared empty block as it is.
    Data &out = *result.d;
    out.string = data.string.mid(range.location, range.length);
    out.charactersChanged();
    const qsizetype first = data.runIndex(range.location);
    const qsizetype last = data.runIndex(range.end() - 1);
    out.runs.reserve(size_t(last - first + 1));
    // Run starts count from the start of the result, and the first is cut at the range: taking 3
    // to 8 out of runs starting at 0 and 5 gives starts 0 and 2.
    for (qsizetype run = first; run <= last; ++run)
        out.runs.push_back(Data::StoredRun{std::max(data.start(run), range.location) - range.location,
                                           data.attributes(run)});
    return result;
}

QList<AttributedString::Run> AttributedString::runs() const
{
    const Data &data = *d;
    QList<Run> result;
    result.reserve(data.runCount());
    for (qsizetype run = 0; run < data.runCount(); ++run)
        result.append(Run{data.runRange(run), data.attributes(run)});
    return result;
}

qsizetype AttributedString::runCount() const
{
    return d->runCount();
}

namespace {

// Dictionaries nested deeper than this (anchors hold one level) are not
// shared.
constexpr int MaximumPlainDepth_k = 4;

bool isSameDictionary(const QVariantMap &a, const QVariantMap &b);

// Equal as sharedAttributes means it: the same type, and equal. (QVariant's
// own comparison takes 1 and 1.0 as equal, which would give a reader of an
// integer a double.)
bool isSameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    // Nested dictionaries are not left to QVariant's comparison, so that the rule on types holds
    // inside them as well.
    if (a.metaType() == QMetaType::fromType<QVariantMap>())
        return isSameDictionary(*static_cast<const QVariantMap *>(a.constData()),
                                *static_cast<const QVariantMap *>(b.constData()));
    return a == b;
}

bool isSameDictionary(const QVariantMap &a, const QVariantMap &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    // The map keeps its keys in order, so equal dictionaries meet key by key; as the sizes are
    // equal, the end of one is the end of both.
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (x.key() != y.key() || !isSameValue(x.value(), y.value()))
            return false;
    }
    return true;
}

size_t hashOfPlainDictionary(const QVariantMap &attributes, int depth, bool *plain);

// A hash of `value` that equal values (isSameValue) agree on; *plain is
// cleared for a value of a type that is not shared.
size_t hashOfPlainValue(const QVariant &value, int depth, bool *plain)
{
    const QMetaType type = value.metaType();
    const size_t seed = size_t(type.id()) * 0x9E3779B97F4A7C15ull;
    switch (type.id()) {
    case QMetaType::QString:
        return seed ^ qHash(*static_cast<const QString *>(value.constData()));
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return seed ^ qHash(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return seed ^ qHash(value.toDouble());
    case QMetaType::QColor:
        // Colours that differ can have the same rgba value. They then merely share a hash, and
        // isSameValue tells them apart.
        return seed ^ size_t(static_cast<const QColor *>(value.constData())->rgba());
    case QMetaType::QFont: {
        // What mostly tells fonts apart (equal fonts agree on it), cheaper
        // than the hash of the whole font.
        const QFont &font = *static_cast<const QFont *>(value.constData());
        return seed ^ qHash(font.family()) ^ (qHash(font.pointSizeF()) * 31u) ^ (size_t(font.weight()) * 131u)
            ^ (size_t(font.style()) << 20);
    }
    case QMetaType::QUrl:
        return seed ^ qHash(*static_cast<const QUrl *>(value.constData()));
    case QMetaType::QVariantMap:
        // Values of the outermost dictionary have depth 0, so four levels inside it are hashed and
        // a fifth keeps the whole dictionary out of the pool.
        if (depth >= MaximumPlainDepth_k)
            break;
        return seed ^ hashOfPlainDictionary(*static_cast<const QVariantMap *>(value.constData()), depth + 1, plain);
    default:
        if (type == QMetaType::fromType<ParagraphStyle>()) {
            const ParagraphStyle &style = *static_cast<const ParagraphStyle *>(value.constData());
            return seed ^ size_t(style.alignment()) ^ (qHash(style.headIndent()) * 31u)
                ^ (qHash(style.firstLineHeadIndent()) * 131u) ^ (qHash(style.tailIndent()) * 1031u)
                ^ (qHash(style.minimumLineHeight()) * 10007u);
        }
        // Every shadow gets the same hash; dictionaries that differ only in theirs collide and are
        // told apart by comparing.
        if (type == QMetaType::fromType<Shadow>())
            return seed;
        break;
    }
    *plain = false;
    return 0;
}

size_t hashOfPlainDictionary(const QVariantMap &attributes, int depth, bool *plain)
{
    // The names are few and known: their lengths and last characters tell
    // them apart well enough, for less than a hash of each.
    size_t hash = size_t(attributes.size());
    // *plain must be true on entry, or nothing is hashed. The first value that clears it ends the
    // loop, and the caller then has no use for the hash.
    for (auto it = attributes.cbegin(); it != attributes.cend() && *plain; ++it) {
        const QString &key = it.key();
        const size_t name = key.isEmpty() ? 0 : (size_t(key.size()) << 16) ^ key.back().unicode();
        hash = (hash * 1000003u) ^ name ^ (hashOfPlainValue(it.value(), depth, plain) * 7u);
    }
    return hash;
}

// The dictionaries shared, by hash. Each is kept while something else holds
// it too; the ones only kept here are let go whenever the pool has doubled
// since it was last swept, so that it stays within twice what texts hold.
class AttributePool
{
public:
    // The first dictionary of its kind to arrive becomes the shared one, and later equal ones are
    // answered with it. Different dictionaries can have the same hash, so each entry under it is
    // compared in full.
    QVariantMap shared(const QVariantMap &attributes, size_t hash)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.constFind(hash); it != m_entries.cend() && it.key() == hash; ++it) {
            if (isSameDictionary(it.value(), attributes))
                return it.value();
        }
        if (m_entries.size() >= m_sweepAt)
            sweep();
        m_entries.insert(hash, attributes);
        return attributes;
    }

private:
    static constexpr qsizetype MinimumSweep_k = 4096;

    void sweep()
    {
        // A dictionary held by nobody else can only be handed out from
        // here, under the lock: none is being copied as it is let go.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it.value().isDetached() ? m_entries.erase(it) : std::next(it);
        // With 3000 entries left, the next sweep waits for 6000; with 1000 left, it waits for
        // 4096.
        m_sweepAt = std::max(MinimumSweep_k, 2 * m_entries.size());
    }

    std::mutex m_mutex;
    QMultiHash<size_t, QVariantMap> m_entries;
    qsizetype m_sweepAt = MinimumSweep_k;
};

AttributePool &attributePool()
{
    // Never destroyed: fonts in it must not go after the application.
    static AttributePool *const pool = new AttributePool;
    return *pool;
}

} // namespace

// Gives back the dictionary itself if it is empty or holds a value that is not shared, otherwise
// one with the same keys, types and values. A caller can therefore put the answer in place of its
// own.
QVariantMap sharedAttributes(const QVariantMap &attributes)
{
    if (attributes.isEmpty())
        return attributes;
    bool plain = true;
    const size_t hash = hashOfPlainDictionary(attributes, 0, &plain);
    if (!plain)
        return attributes;
    return attributePool().shared(attributes, hash);
}

void AttributedString::shareEqualAttributes()
{
    // Reading as const and collecting the changes first means that a text with nothing to replace
    // keeps the block it has in common with its copies.
    const Data &data = *std::as_const(d);
    // The runs whose dictionary is not the shared one, with that one. A
    // text's runs mostly take turns with a few dictionaries (its text, its
    // links): the last few met are looked up once.
    std::vector<std::pair<qsizetype, QVariantMap>> changes;
    struct Met
    {
        QVariantMap given;
        QVariantMap shared;
    };
    // Slots are refilled in turn: runs that go A, B, A, B cost two pool lookups, and a fifth
    // dictionary takes the place of the first.
    std::array<Met, 4> met;
    size_t nextMet = 0;
    for (qsizetype run = 0; run < data.runCount(); ++run) {
        const QVariantMap &attributes = data.attributes(run);
        if (attributes.isEmpty())
            continue;
        const auto known = std::find_if(met.cbegin(), met.cend(), [&](const Met &m) {
            // Only the identity of the data is checked, which is cheap; an equal dictionary built
            // separately misses here and goes to the pool.
            return !m.given.isEmpty() && m.given.isSharedWith(attributes);
        });
        const QVariantMap *shared = known != met.cend() ? &known->shared : nullptr;
        if (!shared) {
            Met &slot = met[nextMet];
            nextMet = (nextMet + 1) % met.size();
            slot = Met{attributes, sharedAttributes(attributes)};
            shared = &slot.shared;
        }
        if (!shared->isSharedWith(attributes))
            changes.emplace_back(run, *shared);
    }
    if (changes.empty())
        return;
    // The collected indices still fit, as putting an equal dictionary in place moves no run
    // boundary.
    Data &own = *d;
    for (auto &[run, attributes] : changes)
        own.attributes(run) = std::move(attributes);
}

// Widens the range to whole paragraphs, terminator included. In "ab\ncd\n" the range from 3 to 4
// becomes 3 to 6, and a position after the final line feed gives an empty range there.
Range AttributedString::paragraphRange(Range range) const
{
    const QString &s = d->string;
    const qsizetype length = s.size();
    qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    // The last character of the range, not its end, so that a range already taking in a terminator
    // does not run on into the next paragraph. For an empty range this is its start.
    qsizetype last = std::clamp<qsizetype>(range.end() - 1, start, length);
    // Standing on the LF of a CR LF: the CR belongs to the same terminator.
    if (start > 0 && start < length && s[start] == u'\n' && s[start - 1] == u'\r')
        --start;
    while (start > 0 && !isParagraphSeparator(s[start - 1]))
        --start;
    qsizetype end = last;
    while (end < length && !isParagraphSeparator(s[end]))
        ++end;
    if (end < length) {
        if (s[end] == u'\r' && end + 1 < length && s[end + 1] == u'\n')
            end += 2;
        else
            end += 1;
    }
    return Range(start, end - start);
}

bool AttributedString::isEqualToAttributedString(const AttributedString &other) const
{
    // Copies still sharing a block need no comparing. Otherwise, as runs are maximal, equal texts
    // are split at the same places and can be compared run by run.
    if (d == other.d)
        return true;
    return d->string == other.d->string && d->runs == other.d->runs;
}

namespace {

QString describeValue(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(none)");
    // Tested before the general conversion, because a font converts to a string as well, a long
    // comma-separated one.
    if (value.metaType() == QMetaType::fromType<QFont>()) {
        const QFont font = value.value<QFont>();
        return QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF());
    }
    if (value.canConvert<QString>()) {
        // An empty result counts only for a real QString; another type that converts to nothing is
        // shown by its type name.
        const QString text = value.toString();
        if (!text.isEmpty() || value.metaType() == QMetaType::fromType<QString>())
            return text;
    }
    return QString::fromLatin1(value.typeName());
}

} // namespace

// Writes each run as its text and then its attributes in the key order of the map, for example
// ab{NSKern=1; NSSuperScript=-1}. Line feeds are escaped to keep such a run on one line.
QString AttributedString::description() const
{
    QString out;
    for (const Run &run : runs()) {
        QString text = d->string.mid(run.range.location, run.range.length);
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QStringList pairs;
        for (auto it = run.attributes.cbegin(); it != run.attributes.cend(); ++it)
            pairs << it.key() + QLatin1Char('=') + describeValue(it.value());
        out += text + QLatin1Char('{') + pairs.join(QStringLiteral("; ")) + QLatin1Char('}');
    }
    return out;
}

} // namespace kit
