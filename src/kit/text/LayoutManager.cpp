#include "kit/text/LayoutManager.h"

#include "kit/core/FlatHashTable.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString_p.h"
#include "kit/text/LayoutManager_p.h"
#include "kit/text/Shadow.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextFormat_p.h"
#include "kit/text/TextStorage.h"
#include "kit/text/Typesetter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kit {

using namespace textformat;

namespace {

constexpr qreal FitSlack = 1.0e-4;   // a line this much taller than the room still fits
constexpr qreal MaxLength = 1.0e6;   // indents, spacings and line heights are clipped to this
// Room a kept line needs beyond its width and overhang: Qt rounds widths to
// 1/64 of a point.
constexpr qreal KeptLineSlack = 0.05;

qreal clean(qreal v, qreal lo = 0.0, qreal hi = MaxLength)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

bool isTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085 || c == 0x000C;
}

bool mayBeRightToLeft(char16_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)
        || c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067 || QChar::isSurrogate(c);
}

TextAttachmentCell *cellAt(const TextStorage *storage, qsizetype index)
{
    if (!storage || index < 0 || index >= storage->length())
        return nullptr;
    if (storage->string().at(index).unicode() != AttachmentCharacter)
        return nullptr;
    const QVariant value = storage->attribute(AttachmentAttributeName, index);
    const auto attachment = value.value<TextAttachmentRef>();
    if (!attachment)
        return nullptr;
    return attachment->attachmentCell().get();
}

QSizeF cleanCellSize(const TextAttachmentCell *cell)
{
    const QSizeF size = cell->cellSize();
    return QSizeF(clean(size.width()), clean(size.height()));
}

QPointF cleanCellOffset(const TextAttachmentCell *cell)
{
    const QPointF offset = cell->cellBaselineOffset();
    return QPointF(clean(offset.x(), -MaxLength), clean(offset.y(), -MaxLength));
}

// The character formats the engine makes of run dictionaries, kept for the
// recent dictionaries, each with its font and the same format without the
// font (for runs in their layout's own font: Qt then resolves their font to
// the layout's, whose font engine it keeps, where a run's own font would be
// looked up again for every item and line). A format depends only on the
// attributes that make it, so dictionaries that differ only in others (links,
// tool tips) share one; a dictionary met before is known by its data, without
// comparing it.
class RunFormats
{
public:
    struct Entry
    {
        QTextCharFormat format;
        QTextCharFormat fontless;
        // Resolved for the reference device: a layout made with it shares
        // its font data, so the font engine it finds is kept for the next
        // layout in that font (a font of another dpi is copied, engine
        // unknown, by every layout made with it).
        QFont font;
        int fontId = -1;   // equal for the equal fonts of the entries kept
        // How far the font's glyphs reach past their advance at most, as Qt
        // reckons when it breaks lines (found once for each font engine).
        qreal overhang = 0.0;
        // Whether `fontless` holds nothing but a plain colour, `colour`.
        bool colourOnly = false;
        QColor colour;
        // Told apart from the formats made before and after (dictionaries
        // of the same attributes find the same entry).
        quint64 id = 0;
    };

    const Entry &formatFor(const QVariantMap &attributes)
    {
        const void *data = dataOf(attributes);
        Alias *stale = nullptr;
        if (data) {
            if (m_aliases.empty()) [[unlikely]] {
                m_aliases.resize(Sets_k);
                m_styles.resize(Sets_k * Ways_k);
            }
            AliasSet &set = m_aliases[setOf(data)];
            for (Alias &alias : set.ways) {
                if (alias.data != data)
                    continue;
                const Slot &slot = m_slots[size_t(alias.slot)];
                if (slot.generation == alias.generation) [[likely]]
                    return slot.entry;
                // Its slot has been given to another format since.
                stale = &alias;
                break;
            }
        }
        return formatOfValues(attributes, data, stale);
    }

    // The paragraph style a dictionary sets (the default style where it sets
    // none), read once for each dictionary known by its data: reading it
    // again would search the dictionary by the style's name.
    const ParagraphStyle &paragraphStyleFor(const QVariantMap &attributes)
    {
        const void *data = dataOf(attributes);
        if (data) {
            size_t at = aliasIndexOf(data);
            if (at == NotFound_k) {
                formatFor(attributes);
                at = aliasIndexOf(data);
            }
            if (at != NotFound_k) [[likely]] {
                KnownStyle &known = m_styles[at];
                if (!known.known) {
                    known.style = styleOf(attributes);
                    known.known = true;
                }
                return known.style;
            }
        }
        thread_local ParagraphStyle style;
        style = styleOf(attributes);
        return style;
    }

private:
    // A dictionary not known by its data: its format found by the values it
    // is made of, or made. (Out of line: the lookup above is what runs most.)
    struct Alias;
    [[gnu::noinline]] const Entry &formatOfValues(const QVariantMap &attributes, const void *data, Alias *stale)
    {
        // One pass over the dictionary (its keys are few, the names' lengths
        // mostly tell them apart) rather than a search for each name.
        Values values;
        const auto &names = formatAttributeNames();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            const QString &key = it.key();
            for (size_t i = 0; i < names.size(); ++i) {
                if (key.size() == names[i]->size() && key == *names[i]) {
                    values[i] = it.value();
                    break;
                }
            }
        }
        const size_t hash = hashOf(values);
        for (auto it = m_byValues.constFind(hash); it != m_byValues.cend() && it.key() == hash; ++it) {
            Slot &slot = m_slots[size_t(it.value())];
            if (slot.values != values)
                continue;
            if (data)
                remember(attributes, it.value(), stale);
            return slot.entry;
        }
        // A new format, in the next slot.
        size_t index = m_slots.size();
        if (index < Slots_k) {
            m_slots.emplace_back();
        } else {
            index = m_next;
            m_next = (m_next + 1) % Slots_k;
            Slot &old = m_slots[index];
            m_byValues.remove(old.hash, int(index));
            const quint64 generation = old.generation + 1;
            old = Slot();
            old.generation = generation;
        }
        Slot &slot = m_slots[index];
        slot.values = values;
        slot.hash = hash;
        slot.entry.format = layoutCharFormat(attributes);
        slot.entry.fontless = layoutCharFormat(attributes, false);
        const QBrush foreground = slot.entry.fontless.foreground();
        slot.entry.colourOnly = slot.entry.fontless.properties().size() == 1 && foreground.style() == Qt::SolidPattern;
        slot.entry.colour = foreground.color();
        slot.entry.font = QFont(layoutFontForAttributes(attributes), referenceDevice());
        for (const Slot &other : m_slots) {
            if (&other != &slot && other.entry.fontId >= 0 && other.entry.font == slot.entry.font) {
                slot.entry.fontId = other.entry.fontId;
                break;
            }
        }
        if (slot.entry.fontId < 0)
            slot.entry.fontId = m_nextFontId++;
        slot.entry.overhang = std::max(0.0, -QFontMetricsF(slot.entry.font).minRightBearing());
        slot.entry.id = ++m_lastId;
        if (data)
            remember(attributes, int(index), stale);
        m_byValues.insert(hash, int(index));
        return slot.entry;
    }

    static constexpr size_t Slots_k = 64;
    using Values = std::array<QVariant, 9>;

    // What the formats are made of (see layoutCharFormat).
    static const std::array<const QString *, 9> &formatAttributeNames()
    {
        static const std::array<const QString *, 9> names{
            &FontAttributeName,        &KernAttributeName,        &ExpansionAttributeName,
            &LigatureAttributeName,    &ForegroundColorAttributeName, &StrokeWidthAttributeName,
            &StrokeColorAttributeName, &BaselineOffsetAttributeName,  &SuperscriptAttributeName};
        return names;
    }

    // The dictionary's shared data (kept alive by the alias that names it).
    static const void *dataOf(const QVariantMap &attributes)
    {
        return attributes.isEmpty() ? nullptr : &attributes.constBegin().value();
    }

    static size_t hashOf(const Values &values)
    {
        size_t hash = 0;
        for (const QVariant &value : values) {
            size_t h = size_t(value.metaType().id());
            if (value.metaType() == QMetaType::fromType<QFont>())
                h ^= qHash(value.value<QFont>());
            else if (value.metaType() == QMetaType::fromType<QColor>())
                h ^= size_t(value.value<QColor>().rgba());
            hash = hash * 1000003u ^ h;
        }
        return hash;
    }

    // Keeps `attributes` (a dictionary with data) as a name of slot `index`:
    // in the alias it had (`stale`, when its slot went to another format),
    // or first in the set its data falls in, the set's other dictionaries
    // moving down a way (the last one goes; a look-up moves none). A text's runs are mostly the
    // same few dictionaries, but a document holds thousands of them.
    void remember(const QVariantMap &attributes, int index, Alias *stale)
    {
        Alias *alias = stale;
        if (!alias) {
            const size_t first = setOf(dataOf(attributes)) * Ways_k;
            AliasSet &set = m_aliases[first / Ways_k];
            for (int way = Ways_k - 1; way > 0; --way) {
                set.ways[way] = std::move(set.ways[way - 1]);
                m_styles[first + size_t(way)] = std::move(m_styles[first + size_t(way) - 1]);
            }
            alias = &set.ways[0];
            m_styles[first] = KnownStyle();
        }
        alias->attributes = attributes;
        alias->data = dataOf(attributes);
        alias->slot = index;
        alias->generation = m_slots[size_t(index)].generation;
    }

    struct Slot
    {
        Values values;
        size_t hash = 0;
        quint64 generation = 0;   // counts the formats the slot has held
        Entry entry;
    };
    // A dictionary known by its data: holding it keeps that data its own.
    struct Alias
    {
        QVariantMap attributes;
        const void *data = nullptr;   // dataOf(attributes), null for none
        quint64 generation = 0;
        int slot = 0;
    };
    // The aliases of the dictionaries whose data falls in one set, the one
    // remembered last first: a look-up reads one cache line, and a
    // dictionary new to the set takes the place of the oldest.
    static constexpr int Ways_k = 2;
    struct alignas(64) AliasSet
    {
        Alias ways[Ways_k];
    };
    static constexpr size_t Sets_k = 2048;
    static size_t setOf(const void *data)
    {
        // The high bits of the address's product with an odd constant.
        return size_t((quint64(quintptr(data)) * 0x9E3779B97F4A7C15ull) >> (64 - 11));
    }
    static_assert(Sets_k == size_t(1) << 11);
    std::vector<Slot> m_slots;
    size_t m_next = 0;
    int m_nextFontId = 0;
    quint64 m_lastId = 0;
    // The index of the alias of `data` (set by set, way by way), NotFound_k
    // for none.
    static constexpr size_t NotFound_k = ~size_t(0);
    size_t aliasIndexOf(const void *data) const
    {
        if (m_aliases.empty())
            return NotFound_k;
        const size_t set = setOf(data);
        for (int way = 0; way < Ways_k; ++way) {
            if (m_aliases[set].ways[way].data == data)
                return set * Ways_k + size_t(way);
        }
        return NotFound_k;
    }
    static ParagraphStyle styleOf(const QVariantMap &attributes)
    {
        const QVariant value = attributes.value(ParagraphStyleAttributeName);
        return value.canConvert<ParagraphStyle>() ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle();
    }
    // The paragraph style of each alias's dictionary, once asked for (kept
    // apart: most look-ups ask only for the format).
    struct KnownStyle
    {
        ParagraphStyle style;
        bool known = false;
    };
    std::vector<AliasSet> m_aliases;   // Sets_k of them, once a dictionary with data is met
    std::vector<KnownStyle> m_styles;   // Sets_k * Ways_k, as the aliases
    QMultiHash<size_t, int> m_byValues;
};

// The formats of the run dictionaries met by this thread's layouts and
// mirrors.
RunFormats &runFormats()
{
    thread_local RunFormats formats;
    return formats;
}

// The metrics of the font that attributes set, from their format's font,
// which keeps the font engine found for it (a font made afresh from the
// attributes would look its engine up again).
QFontMetricsF metricsFor(const QVariantMap &attributes)
{
    // Empty paragraphs ask for the same few fonts again and again.
    thread_local QVariantMap lastAttributes;
    thread_local std::optional<QFontMetricsF> lastMetrics;
    if (lastMetrics && (lastAttributes.isSharedWith(attributes) || lastAttributes == attributes))
        return *lastMetrics;
    lastAttributes = attributes;
    lastMetrics.emplace(runFormats().formatFor(attributes).font);
    return *lastMetrics;
}

using SharedContent = LayoutManager::Private::SharedContent;
using LineBreaks = LayoutManager::Private::LineBreaks;

bool sameBreaks(const LineBreaks &a, const LineBreaks &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a[i].width == b[i].width && a[i].x == b[i].x))
            return false;
    }
    return true;
}

// Where QTextLine::setPosition puts a coordinate (it keeps 1/64 of a
// point, cut toward zero).
qreal placedCoordinate(qreal v)
{
    return std::trunc(v * 64.0) / 64.0;
}

// The contents of the shareable paragraphs this thread's layouts laid,
// found by what they are made of. A content stays while a paragraph names
// it; the others go at the next sweep.
class SharedLayouts
{
public:
    // The content of the characters `length` long from `from` of `string`
    // (which it shares when they are the whole string).
    std::shared_ptr<SharedContent> find(const QString &string, qsizetype from, qsizetype length,
                                        const std::vector<std::pair<int, quint64>> &runs, int options)
    {
        const QStringView chars = QStringView(string).mid(from, length);
        size_t hash = qHash(chars) ^ (size_t(options) * 0x9E3779B97F4A7C15ull);
        for (const auto &[start, id] : runs)
            hash = (hash * 1000003u) ^ (size_t(start) * 31u + size_t(id));
        const std::shared_ptr<SharedContent> *found =
            m_contents.find(hash, [&](const std::shared_ptr<SharedContent> &content) {
                return content->options == options
                    && std::equal(content->runs.begin(), content->runs.end(), runs.begin(), runs.end())
                    && QStringView(content->chars) == chars;
            });
        if (found)
            return *found;
        auto content = std::make_shared<SharedContent>();
        content->chars = from == 0 && length == string.size() ? string : chars.toString();
        content->runs.insert(content->runs.end(), runs.begin(), runs.end());
        content->options = options;
        m_contents.insert(hash, content);
        if (m_contents.size() >= m_sweepAt)
            sweep();
        return content;
    }

    void clear()
    {
        m_contents.clear();
        m_sweepAt = SweepFloor_k;
    }

private:
    static constexpr size_t SweepFloor_k = 4096;

    void sweep()
    {
        m_contents.eraseIf([](const std::shared_ptr<SharedContent> &c) { return c.use_count() == 1; });
        m_sweepAt = std::max(SweepFloor_k, 2 * m_contents.size());
    }

    FlatHashTable<std::shared_ptr<SharedContent>> m_contents;
    size_t m_sweepAt = SweepFloor_k;
};

SharedLayouts &sharedLayouts()
{
    thread_local SharedLayouts layouts;
    return layouts;
}

// A content keeps the layouts of this many sets of line widths at most.
constexpr size_t SharedVariants_k = 8;

// Takes the layout out of those its content offers: it is about to change.
void withdrawLayout(SharedContent &content, const QTextLayout *layout)
{
    auto &variants = content.variants;
    variants.erase(std::remove_if(variants.begin(), variants.end(),
                                  [&](const SharedContent::Variant &v) {
                                      const auto held = v.layout.lock();
                                      return !held || held.get() == layout;
                                  }),
                   variants.end());
}

// The paragraph layouts laid on this thread while a shaping scope is open,
// the innermost scope's from `scopeStart` on (-1 while no scope is open);
// null where a layout went or was laid again in a scope opened since.
struct NotedLayouts
{
    std::vector<ParagraphLayout *> list;
    qsizetype scopeStart = -1;
};

NotedLayouts &notedLayouts()
{
    thread_local NotedLayouts noted;
    return noted;
}

// Notes a layout just laid in the innermost open scope, which drops its
// shaping when it ends.
void noteLaidLayout(ParagraphLayout *layout)
{
    NotedLayouts &noted = notedLayouts();
    if (noted.scopeStart < 0 || !layout->inLayout || layout->notedAt >= noted.scopeStart)
        return;
    if (layout->notedAt >= 0)
        noted.list[size_t(layout->notedAt)] = nullptr;
    layout->notedAt = qsizetype(noted.list.size());
    noted.list.push_back(layout);
}

// Ends the layout with its cache off, which frees Qt's layout data (the
// items, their glyphs and the character attributes) and keeps the lines.
// Every line was given its width, so ending finishes none.
void dropShaping(ParagraphLayout *layout)
{
    if (!layout->inLayout)
        return;
    layout->setCacheEnabled(false);
    layout->endLayout();
    layout->inLayout = false;
}

} // namespace

void LayoutManager::clearSharedLayouts()
{
    sharedLayouts().clear();
}

LayoutManager::ShapingScope::ShapingScope()
{
    NotedLayouts &noted = notedLayouts();
    m_outer = noted.scopeStart;
    m_start = qsizetype(noted.list.size());
    noted.scopeStart = m_start;
}

LayoutManager::ShapingScope::~ShapingScope()
{
    NotedLayouts &noted = notedLayouts();
    for (size_t i = size_t(m_start); i < noted.list.size(); ++i) {
        if (ParagraphLayout *layout = noted.list[i]) {
            layout->notedAt = -1;
            dropShaping(layout);
        }
    }
    noted.list.resize(size_t(m_start));
    noted.scopeStart = m_outer;
}

ParagraphLayout::~ParagraphLayout()
{
    if (notedAt >= 0)
        notedLayouts().list[size_t(notedAt)] = nullptr;
}

// ---------------------------------------------------------------- mirror layout

MirrorDocumentLayout::MirrorDocumentLayout(QTextDocument *document, LayoutManager::Private *owner)
    : QAbstractTextDocumentLayout(document), m_owner(owner)
{
    setPaintDevice(referenceDevice());
}

void MirrorDocumentLayout::documentChanged(int from, int, int charsAdded)
{
    const qsizetype to = qsizetype(from) + std::max(0, charsAdded);
    m_owner->changedFrom = m_owner->changedFrom < 0 ? from : std::min<qsizetype>(m_owner->changedFrom, from);
    m_owner->changedTo = std::max(m_owner->changedTo, to);
}

void MirrorDocumentLayout::resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &)
{
    const TextAttachmentCell *cell = cellAt(m_owner->storage, posInDocument);
    if (!cell) {
        item.setWidth(0);
        item.setAscent(0);
        item.setDescent(0);
        return;
    }
    const QSizeF size = cleanCellSize(cell);
    const qreal lowered = cleanCellOffset(cell).y();
    item.setWidth(size.width());
    // The cell's bottom stands `lowered` below the baseline.
    item.setAscent(std::max(0.0, size.height() - lowered));
    item.setDescent(std::max(0.0, lowered));
}

void MirrorDocumentLayout::drawInlineObject(QPainter *painter, const QRectF &rect, QTextInlineObject object,
                                            int posInDocument, const QTextFormat &)
{
    TextAttachmentCell *cell = cellAt(m_owner->storage, posInDocument);
    if (!cell)
        return;
    const QSizeF size = cleanCellSize(cell);
    const QPointF offset = cleanCellOffset(cell);
    const qreal baseline = rect.y() + object.ascent();
    const QRectF frame(rect.x() + offset.x(), baseline + offset.y() - size.height(), size.width(), size.height());
    painter->save();
    cell->draw(painter, frame);
    painter->restore();
}

// ---------------------------------------------------------------- private

LayoutManager::Private::Private(LayoutManager *q) : q(q)
{
    // Without a text there is one empty paragraph and nothing to lay out; the
    // mirror is made once a text storage comes (every layout manager gets
    // one, so making an empty mirror first would only be thrown away).
    splitParagraphs(0, 0, true, &paragraphs);
}

qsizetype LayoutManager::Private::textLength() const
{
    return storage ? storage->length() : 0;
}

void LayoutManager::Private::rebuild()
{
    // The mirror itself is made when a paragraph is first laid out or
    // asked for (buildMirror): a text read from a file and never shown
    // costs no document, and one replaced before it is shown costs one.
    documentLayout = nullptr;
    document.reset();
    dropLines(0);
    paragraphs.clear();
    standalone = storage && !storage->attributedString().containsAttachmentCharacter();
    splitParagraphs(0, textLength(), true, &paragraphs);
    partial = PartialParagraph();
    nextParagraph = 0;
    currentContainer = 0;
    currentY = 0.0;
    complete = false;
    hasExtraLine = false;
    extraContainer = -1;
}

void LayoutManager::Private::buildMirror()
{
    document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    // Every format's font takes the default font's dpi, that of the device
    // the mirror lays out for: Qt then finds each item's font as the
    // format holds it, with the font engine it found for it before, where a
    // font of another dpi is copied, engine unknown, for every item and line.
    document->setDefaultFont(QFont(document->defaultFont(), referenceDevice()));
    documentLayout = new MirrorDocumentLayout(document.get(), this);
    document->setDocumentLayout(documentLayout);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    insertParagraphs(cursor, paragraphs);
    cursor.endEditBlock();
}

void LayoutManager::Private::splitParagraphs(qsizetype from, qsizetype to, bool final,
                                             ParagraphList *out) const
{
    const QString empty;
    const QString &text = storage ? storage->string() : empty;
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    Paragraph para;
    para.start = from;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = chars[i];
        // Below U+0590 no character is right to left, and only the line
        // feed, form feed, CR and U+0085 end a paragraph.
        if (c < 0x0590) {
            if ((c > 0x000D && c != 0x0085) || !isTerminator(c))
                continue;
        } else {
            if (mayBeRightToLeft(c))
                para.bidi = true;
            if (!isTerminator(c))
                continue;
        }
        int terminatorLength = 1;
        if (c == u'\r' && i + 1 < to && chars[i + 1] == u'\n') {
            terminatorLength = 2;
            ++i;
        }
        para.length = i + 1 - para.start;
        para.terminatorLength = terminatorLength;
        para.formFeed = c == 0x000C;
        out->push_back(para);
        para = Paragraph();
        para.start = i + 1;
    }
    if (para.start < to || final) {
        para.length = to - para.start;
        out->push_back(para);
    }
}

void LayoutManager::Private::insertParagraphs(QTextCursor &cursor, const ParagraphList &list) const
{
    if (!storage || list.empty())
        return;
    const AttributedString &text = storage->attributedString();
    const QString &string = text.string();
    // The formats of the paragraph layouts: runs of neighbouring paragraphs,
    // and of the texts laid out before, mostly make the same few.
    RunFormats &formats = runFormats();
    // One insertion per stretch of runs that make the same format (runs often
    // differ only in attributes layout does not read, such as links):
    // QTextCursor::insertText makes a block at each line feed and U+2029
    // itself, the separator taking the run's format as the terminator's. The
    // other terminators become U+2029 (never a line feed: Qt takes CR LF as
    // one separator, and a lone CR before one), the CR of a CR LF a space
    // (every font has one: a zero-width space would call in a fallback font
    // and make the line taller; it hangs at the line's end), and the
    // characters Qt reserves for frames U+FFFD.
    const qsizetype start = list.front().start;
    const qsizetype end = list.back().end();
    const qsizetype textLength = string.length();
    QString pending;
    QTextCharFormat pendingFormat;
    quint64 pendingId = 0;
    text.enumerateAttributes(Range(start, end - start), [&](const QVariantMap &attributes, Range run, bool *) {
        // (The entry holds until the next dictionary is looked up.)
        const RunFormats::Entry &entry = formats.formatFor(attributes);
        if (entry.id != pendingId) {
            if (!pending.isEmpty())
                cursor.insertText(pending, pendingFormat);
            pending.clear();
            pendingFormat = entry.format;
            pendingId = entry.id;
        }
        const qsizetype from = pending.size();
        pending.append(QStringView(string).mid(run.location, run.length));
        char16_t *chars = reinterpret_cast<char16_t *>(pending.data()) + from;
        for (qsizetype i = 0; i < run.length; ++i) {
            switch (chars[i]) {
            case u'\r': {
                // Qt would take a CR and a line feed after it as one separator.
                const qsizetype at = run.location + i;
                chars[i] = at + 1 < textLength && string.at(at + 1) == u'\n' ? u' ' : char16_t(0x2029);
                break;
            }
            case 0x0085:
            case 0x000C: chars[i] = 0x2029; break;
            case 0xFDD0:
            case 0xFDD1: chars[i] = 0xFFFD; break;
            default: break;
            }
        }
    });
    if (!pending.isEmpty())
        cursor.insertText(pending, pendingFormat);

    // A line holding no glyphs (a line separator alone, or the empty line Qt
    // makes after one that ends a paragraph) is as tall as its block's
    // character format's font in the mirror, and as its layout's font, that
    // of the paragraph's first character, in a paragraph's own layout. A
    // block takes the format of the separator before it (the first block
    // none, an edit's next block that of the last separator inserted): each
    // block inserted, and the one after them, gets the format of its first
    // character, so the mirror sets the same lines as a layout of its own
    // and as a mirror made afresh.
    QTextBlock block = cursor.document()->findBlock(int(start));
    for (size_t i = 0; i <= list.size() && block.isValid(); ++i, block = block.next()) {
        if (textLength == 0)
            break;
        const qsizetype at = std::min<qsizetype>(block.position(), textLength - 1);
        const RunFormats::Entry &entry = formats.formatFor(text.attributesAtIndex(at));
        if (block.charFormat() != entry.format)
            QTextCursor(block).setBlockCharFormat(entry.format);
    }
}

int LayoutManager::Private::paragraphAt(qsizetype index) const
{
    auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), index,
                               [](qsizetype i, const Paragraph &p) { return i < p.start; });
    return it == paragraphs.begin() ? 0 : int(it - paragraphs.begin()) - 1;
}

QTextBlock LayoutManager::Private::blockOf(int paragraph) const
{
    if (!document && storage)
        const_cast<Private *>(this)->buildMirror();
    return document ? document->findBlock(int(paragraphs[paragraph].start)) : QTextBlock();
}

QTextLayout *LayoutManager::Private::layoutOf(int paragraph) const
{
    if (!standalone) {
        const QTextBlock block = blockOf(paragraph);
        return block.isValid() ? block.layout() : nullptr;
    }
    const Paragraph &para = paragraphs[paragraph];
    if (!para.ownLayout) {
        holdLayout(para, makeOwnLayout(para));
        para.breaks.clear();
        para.published = false;
    }
    return para.ownLayout.get();
}

void LayoutManager::Private::holdLayout(const Paragraph &para, std::shared_ptr<ParagraphLayout> layout)
{
    para.layoutVersion = layout ? layout->version : 0;
    para.ownLayout = std::move(layout);
}

bool LayoutManager::Private::othersHoldLayout(const Paragraph &para)
{
    const ParagraphLayout *layout = para.ownLayout.get();
    return para.ownLayout.use_count() > 1 && !(layout->exclusive && para.layoutVersion == layout->version);
}

std::shared_ptr<ParagraphLayout> LayoutManager::Private::makeOwnLayout(const Paragraph &para) const
{
    const AttributedString &text = storage->attributedString();
    const QString &string = text.string();
    const qsizetype length = std::clamp<qsizetype>(para.textLength(), 0, std::max<qsizetype>(0, string.length() - para.start));
    // The characters as the mirror's block would hold them: the CR of a
    // CR LF as a space, the characters Qt reserves for frames U+FFFD (the
    // other terminators end the paragraph and are not part of it).
    // A paragraph that is the whole text and holds none of them shares the
    // text's characters, and one whose shared content was looked up shares
    // the content's.
    const QStringView own = QStringView(string).mid(para.start, length);
    QString chars = para.content && QStringView(para.content->chars) == own ? para.content->chars
                                                                             : string.mid(para.start, length);
    bool softHyphen = false;
    const char16_t *read = reinterpret_cast<const char16_t *>(chars.constData());
    char16_t *written = nullptr;   // the characters once made the paragraph's own
    for (qsizetype i = 0; i < length; ++i) {
        char16_t replacement;
        switch (read[i]) {
        case u'\r': replacement = u' '; break;
        case 0xFDD0:
        case 0xFDD1: replacement = 0xFFFD; break;
        case 0x00AD: softHyphen = true; continue;
        default: continue;
        }
        if (!written) {
            written = reinterpret_cast<char16_t *>(chars.data());
            read = written;
        }
        written[i] = replacement;
    }
    para.softHyphen = softHyphen;
    // The layout's font is that of the run holding the paragraph's start
    // (of its last character for the empty paragraph at the end).
    RunFormats &formats = runFormats();
    const AttributedString::Data &runs = runStorage(text);
    qsizetype run = string.isEmpty() ? -1 : runs.runIndex(std::min(para.start, string.length() - 1));
    static const QVariantMap none;
    // (A copy: the next dictionary met may take its slot.)
    const RunFormats::Entry firstEntry = formats.formatFor(run < 0 ? none : runs.attributes(run));
    const QFont &font = firstEntry.font;
    const int fontId = firstEntry.fontId;
    auto layout = std::make_shared<ParagraphLayout>(chars, font, referenceDevice());
    ++layoutsMade;
    qreal overhang = firstEntry.overhang;
    para.overhang = overhang;
    if (length == 0)
        return layout;
    // One format range per stretch of runs that make the same format (runs
    // often differ only in attributes layout does not read, such as links).
    // The stretches in the layout's font and nothing but the paragraph's
    // base colour (that of the first such stretch) get no range: the colour
    // is given when the paragraph is drawn, and Qt takes their font to be the
    // layout's, as it does for a format without a font. Qt builds a
    // collection of formats for each layout and finds each item's format in
    // it, so each range left out is work saved; the items are divided where
    // they were, since the stretches around one left out keep their ranges
    // (equal neighbours are merged first, so two left out never meet).
    const qsizetype end = para.start + length;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(runs.runIndex(end - 1) - run + 1);   // at most one for each run
    QColor colour;             // the base colour, once a stretch in it is met
    QTextCharFormat last;      // the last stretch's format (a copy: the entry's may go with the next look-up)
    qsizetype lastEnd = -1;    // where the last stretch ends
    bool lastKept = false;     // whether it has a range
    for (bool firstRun = true; run < runs.runCount() && runs.start(run) < end; ++run, firstRun = false) {
        const RunFormats::Entry &entry = firstRun ? firstEntry : formats.formatFor(runs.attributes(run));
        const bool own = entry.fontId == fontId || entry.font == font;
        const QTextCharFormat &format = own ? entry.fontless : entry.format;
        overhang = std::max(overhang, entry.overhang);
        const int start = int(std::max(runs.start(run), para.start) - para.start);
        const int runLength = int(std::min(runs.runEnd(run), end) - para.start) - start;
        if (lastEnd == start && last == format) {
            lastEnd += runLength;
            if (lastKept)
                ranges.last().length += runLength;
            continue;
        }
        const bool plain = own && entry.colourOnly;
        if (plain && !colour.isValid())
            colour = entry.colour;
        last = format;
        lastEnd = start + runLength;
        lastKept = !(plain && entry.colour == colour);
        if (lastKept)
            ranges.append(QTextLayout::FormatRange{start, runLength, format});
    }
    para.overhang = overhang;
    para.colour = colour;
    if (!ranges.isEmpty())
        layout->setFormats(ranges);
    return layout;
}

std::shared_ptr<LayoutManager::Private::SharedContent>
LayoutManager::Private::sharedContentOf(const Paragraph &para, int options) const
{
    // What makeOwnLayout reads: the characters, and the formats of the runs
    // over them (a format's id names it, font and all).
    const AttributedString &text = storage->attributedString();
    const QString &string = text.string();
    const qsizetype length = std::clamp<qsizetype>(para.textLength(), 0, std::max<qsizetype>(0, string.length() - para.start));
    RunFormats &formats = runFormats();
    const AttributedString::Data &runs = runStorage(text);
    // (Made once per thread: the key is copied only into a content made.)
    thread_local std::vector<std::pair<int, quint64>> key;
    key.clear();
    const qsizetype end = para.start + length;
    if (length == 0) {
        // An empty paragraph's layout holds no run: its font, that of the
        // run holding its terminator, is all it is made of.
        const qsizetype run = string.isEmpty() ? -1 : runs.runIndex(std::min(para.start, string.length() - 1));
        static const QVariantMap none;
        key.emplace_back(0, formats.formatFor(run < 0 ? none : runs.attributes(run)).id);
        return sharedLayouts().find(string, para.start, length, key, options);
    }
    for (qsizetype run = runs.runIndex(para.start); run < runs.runCount() && runs.start(run) < end; ++run) {
        const quint64 id = formats.formatFor(runs.attributes(run)).id;
        if (!key.empty() && key.back().second == id)
            continue;
        key.emplace_back(int(std::max(runs.start(run), para.start) - para.start), id);
    }
    return sharedLayouts().find(string, para.start, length, key, options);
}

void LayoutManager::Private::publishLayout(const Paragraph &para) const
{
    const QTextLayout *layout = para.ownLayout.get();
    if (!layout || !para.content || !para.shaped || para.breaks.empty() || para.breaks.size() != layout->lineCount())
        return;
    for (qsizetype i = 0; i < para.breaks.size(); ++i) {
        if (!std::isfinite(para.breaks[i].width))
            return;
    }
    SharedContent &content = *para.content;
    auto &variants = content.variants;
    bool known = false;
    for (auto it = variants.begin(); it != variants.end();) {
        if (it->layout.expired()) {
            it = variants.erase(it);
            continue;
        }
        known = known || sameBreaks(it->breaks, para.breaks);
        ++it;
    }
    if (known)
        return;
    if (variants.size() >= SharedVariants_k)
        variants.erase(variants.begin());
    variants.push_back(SharedContent::Variant{para.ownLayout, para.breaks});
    para.ownLayout->exclusive = false;
    content.overhang = para.overhang;
    content.colour = para.colour;
    content.softHyphen = para.softHyphen;
    para.published = true;
}

void LayoutManager::Private::syncEdit(Range newRange, qsizetype changeInLength)
{
    const qsizetype newLength = textLength();
    qsizetype oldLength = paragraphs.empty() ? 0 : paragraphs.back().end();
    const QString &text = storage->string();
    // No mirror yet: only the paragraphs need splitting again. A text
    // without one that gains an attachment needs one from now on; one
    // replaced whole by a text without attachments (a layout manager that
    // measures one text after another) goes on without it.
    const bool consistent = !paragraphs.empty() && oldLength + changeInLength == newLength && newRange.end() <= newLength
        && newRange.location >= 0;
    const bool wholeText = newRange.location == 0 && newRange.length == newLength;
    const auto bringsAttachment = [&] {
        return QStringView(text).mid(newRange.location, newRange.length).contains(QChar(AttachmentCharacter));
    };
    if (!consistent || (!standalone && !document) || (standalone && bringsAttachment())
        || (!standalone && wholeText && !bringsAttachment())) {
        rebuild();
        return;
    }
    const qsizetype oldStart = std::clamp<qsizetype>(newRange.location, 0, oldLength);
    const qsizetype oldEnd = std::clamp<qsizetype>(newRange.end() - changeInLength, oldStart, oldLength);
    int p0 = paragraphAt(oldStart);
    // A CR before the edit may pair with an LF the edit brings.
    if (p0 > 0 && oldStart == paragraphs[p0].start && paragraphs[p0 - 1].terminatorLength == 1
        && text.at(oldStart - 1) == u'\r')
        --p0;
    int p1 = paragraphAt(oldEnd);
    const qsizetype start = paragraphs[p0].start;
    ParagraphList fresh;
    for (;;) {
        const qsizetype oldStop = paragraphs[p1].end();
        const qsizetype newStop = oldStop + changeInLength;
        fresh.clear();
        // Only the text's last paragraph may end without a terminator (or be
        // empty): when p1 is not the last, the last one stays as it was.
        const bool last = p1 == int(paragraphs.size()) - 1;
        splitParagraphs(start, newStop, last, &fresh);
        const bool unterminated = !fresh.empty() && fresh.back().terminatorLength == 0 && !last;
        const bool splitPair = newStop < newLength && newStop > start && text.at(newStop - 1) == u'\r'
            && text.at(newStop) == u'\n';
        if ((unterminated || splitPair) && p1 + 1 < int(paragraphs.size())) {
            ++p1;
            continue;
        }
        break;
    }
    const qsizetype oldStop = paragraphs[p1].end();
    changedFrom = changedTo = -1;
    if (!standalone) {
        QTextCursor cursor(document.get());
        cursor.beginEditBlock();
        cursor.setPosition(int(start));
        cursor.setPosition(int(oldStop), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        insertParagraphs(cursor, fresh);
        cursor.endEditBlock();
    }

    // The lines of the paragraphs replaced and moved go first, while their
    // indexes still name them.
    invalidateFromParagraph(p0);
    const qsizetype shift = changeInLength;
    paragraphs.erase(paragraphs.begin() + p0, paragraphs.begin() + p1 + 1);
    for (auto it = paragraphs.begin() + p0; it != paragraphs.end(); ++it)
        it->start += shift;
    paragraphs.insert(paragraphs.begin() + p0, fresh.begin(), fresh.end());
    // The blocks the document changed, and the one after them (a split
    // block's second half is a new block), lost their shaping.
    const int after = std::min<int>(int(paragraphs.size()) - 1, p0 + int(fresh.size()));
    if (changedFrom >= 0) {
        const int from = std::min(p0, paragraphAt(changedFrom));
        const int to = std::max(after, std::min<int>(int(paragraphs.size()) - 1, paragraphAt(changedTo) + 1));
        for (int i = from; i <= to; ++i)
            paragraphs[i].shaped = false;
    }
    for (int i = p0; i <= after; ++i)
        paragraphs[i].shaped = false;
    changedFrom = changedTo = -1;

    if (!standalone && document->characterCount() != newLength + 1) {
        qWarning("LayoutManager: the mirror lost track of the text; building it again");
        rebuild();
        return;
    }
    invalidateFromParagraph(p0);
}

void LayoutManager::Private::resumeAfterLastLine()
{
    if (lines.empty()) {
        currentContainer = 0;
        currentY = 0.0;
        return;
    }
    const Line &last = lines.back();
    currentContainer = last.container;
    currentY = last.rect.bottom();
    // A partial paragraph goes on after its last line (its form feed, if it
    // ends with one, is still to come).
    if (partial.paragraph < 0 && paragraphs[last.paragraph].formFeed && currentContainer + 1 < containers.size()) {
        ++currentContainer;
        currentY = 0.0;
    }
}

void LayoutManager::Private::dropLines(size_t from)
{
    int last = -1;
    for (size_t i = from; i < lines.size(); ++i) {
        const int paragraph = lines[i].paragraph;
        if (paragraph == last)
            continue;
        last = paragraph;
        const Paragraph &para = paragraphs[size_t(paragraph)];
        if (para.holdsLines) {
            para.holdsLines = false;
            if (para.ownLayout)
                --para.ownLayout->linesHeld;
        }
    }
    if (from < lines.size())
        lines.resize(from);
}

void LayoutManager::Private::noteLinesHeld(const Paragraph &para) const
{
    if (para.ownLayout && !para.holdsLines) {
        para.holdsLines = true;
        ++para.ownLayout->linesHeld;
    }
}

void LayoutManager::Private::dropPartialParagraph()
{
    if (partial.paragraph < 0)
        return;
    dropLines(partial.firstLine);
    currentContainer = partial.startContainer;
    currentY = partial.startY;
    partial = PartialParagraph();
}

void LayoutManager::Private::invalidateFromParagraph(int paragraph)
{
    hasExtraLine = false;
    extraContainer = -1;
    complete = false;
    if (paragraph <= partial.paragraph)
        dropPartialParagraph();
    if (paragraph >= nextParagraph)
        return;
    auto it = std::lower_bound(lines.begin(), lines.end(), paragraph,
                               [](const Line &l, int p) { return l.paragraph < p; });
    dropLines(size_t(it - lines.begin()));
    nextParagraph = paragraph;
    // Lines of the paragraphs kept stand as they were; go on after the last.
    resumeAfterLastLine();
}

void LayoutManager::Private::invalidateFromContainer(int container)
{
    auto it = std::lower_bound(lines.begin(), lines.end(), container,
                               [](const Line &l, int c) { return l.container < c; });
    if (it != lines.end()) {
        invalidateFromParagraph(it->paragraph);
        return;
    }
    // Nothing laid there yet: only the place where layout goes on may change.
    hasExtraLine = false;
    extraContainer = -1;
    complete = false;
    resumeAfterLastLine();
}

int LayoutManager::Private::containerIndex(const TextContainer *container) const
{
    return int(containers.indexOf(const_cast<TextContainer *>(container)));
}

namespace {

// Reads what a paragraph is set by, once, when it is first laid out (a
// paragraph is laid out again at each pass over its text: measured wide,
// then poured, then moved).
[[gnu::noinline]] void setUpParagraph(LayoutManager::Private::Paragraph &para, const AttributedString &text,
                                      bool standalone)
{
    const qsizetype textLength = para.textLength();
    if (para.start < text.length()) {
        const AttributedString::Data &runs = runStorage(text);
        para.style = runFormats().paragraphStyleFor(runs.attributes(runs.runIndex(para.start)));
    } else {
        const QVariant styleValue = text.attribute(ParagraphStyleAttributeName, para.start);
        para.style = styleValue.canConvert<ParagraphStyle>() ? styleValue.value<ParagraphStyle>()
                                                             : ParagraphStyle::defaultParagraphStyle();
    }
    const QStringView chars = QStringView(text.string()).mid(para.start, textLength);
    para.hasTabs = chars.contains(QLatin1Char('\t'));
    // A standalone text holds no attachment (see rebuild and syncEdit).
    para.hasAttachment = !standalone && chars.contains(QChar(AttachmentCharacter));
    para.endsWithLineSeparator = textLength > 0 && chars.back() == QChar::LineSeparator;
    switch (para.style.baseWritingDirection()) {
    case WritingDirection::RightToLeft: para.rtl = true; break;
    case WritingDirection::LeftToRight: para.rtl = false; break;
    case WritingDirection::Natural: para.rtl = para.bidi && chars.isRightToLeft(); break;
    }
    // (An empty paragraph shares too: texts hold many blank lines, each of
    // which would otherwise make a layout of its own in its terminator's
    // font.)
    para.shareable = standalone && !para.hasTabs && !para.hasAttachment && !para.endsWithLineSeparator
        && para.style.alignment() != TextAlignment::Justified && !chars.contains(QChar::SoftHyphen);
    para.setUp = true;
}

// Qt's tab stops for a line whose text starts `lead` from the container's
// text edge (Qt measures them from the line's start, in the device's dots).
[[gnu::noinline]] QList<QTextOption::Tab> tabsFrom(const QList<TextTab> &tabStops, qreal lead, qreal scale)
{
    QList<QTextOption::Tab> tabs;
    for (const TextTab &tab : tabStops) {
        const qreal at = clean(tab.location) - lead;
        if (at <= 0.0)
            continue;
        QTextOption::Tab qtTab;
        qtTab.position = at * scale;
        switch (tab.type) {
        case TextTab::Left: qtTab.type = QTextOption::LeftTab; break;
        case TextTab::Right: qtTab.type = QTextOption::RightTab; break;
        case TextTab::Center: qtTab.type = QTextOption::CenterTab; break;
        case TextTab::Decimal:
            qtTab.type = QTextOption::DelimiterTab;
            qtTab.delimiter = QLatin1Char('.');
            break;
        }
        tabs.append(qtTab);
    }
    return tabs;
}

} // namespace

bool LayoutManager::Private::layoutNextParagraph(qsizetype stopAfter)
{
    if (containers.isEmpty() || !storage || nextParagraph >= int(paragraphs.size()))
        return false;
    // A paragraph laid partly is laid again whole: its lines are taken as
    // they stand (see `reusable` below) and the rest are broken after them.
    dropPartialParagraph();
    const int index = nextParagraph;
    Paragraph &para = paragraphs[index];
    if (index == int(paragraphs.size()) - 1 && para.length == 0) {
        // The empty last paragraph is the extra line fragment.
        ++nextParagraph;
        return true;
    }
    const AttributedString &text = storage->attributedString();
    const qsizetype textLength = para.textLength();
    // (A paragraph's own layout is made below, once it is known whether an
    // identical paragraph's serves.)
    QTextLayout *layout = standalone ? nullptr : layoutOf(index);
    if (!standalone && !layout) [[unlikely]] {
        // The mirror lost a paragraph (it never should): lay out the rest
        // from a fresh mirror rather than crash.
        qWarning("LayoutManager: no block for paragraph %d; building the mirror again", index);
        rebuild();
        return false;
    }
    if (!para.setUp) [[unlikely]]
        setUpParagraph(para, text, standalone);
    const ParagraphStyle &style = para.style;
    const bool rtl = para.rtl;

    // Tab stops matter only to a paragraph that holds tabs.
    const bool hasTabs = para.hasTabs;
    const qreal scale = hasTabs ? tabPositionScale() : 1.0;
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    switch (style.lineBreakMode()) {
    case LineBreakMode::WordWrapping: option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); break;
    case LineBreakMode::CharWrapping: option.setWrapMode(QTextOption::WrapAnywhere); break;
    default: option.setWrapMode(QTextOption::NoWrap); break;
    }
    // QTextLayout takes the alignment as it stands (left is left); natural
    // alignment follows the paragraph's direction.
    switch (style.alignment()) {
    case TextAlignment::Left: option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case TextAlignment::Right: option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case TextAlignment::Center: option.setAlignment(Qt::AlignHCenter); break;
    case TextAlignment::Justified: option.setAlignment(Qt::AlignJustify); break;
    case TextAlignment::Natural: option.setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute); break;
    }
    if (hasTabs) [[unlikely]] {
        const qreal interval = clean(style.defaultTabInterval());
        option.setTabStopDistance((interval > 0.5 ? interval : 28.0) * scale);
    }
    // Qt measures tab positions from the start of each line (and scales them by
    // the device's dpi); the stops count from the container's text edge, so
    // each line gets them moved by its own indent.
    qreal tabsLead = -1.0;
    auto setTabsFor = [&](qreal lead) {
        if (!hasTabs || lead == tabsLead) [[likely]]
            return;
        tabsLead = lead;
        option.setTabs(tabsFrom(style.tabStops(), lead, scale));
        layout->setTextOption(option);
    };

    const qreal multiple = clean(style.lineHeightMultiple(), 0.0, 1000.0);
    const qreal minimum = clean(style.minimumLineHeight());
    const qreal maximum = clean(style.maximumLineHeight());
    const qreal lineSpacing = clean(style.lineSpacing());
    const qreal spacingBefore = index > 0 ? clean(style.paragraphSpacingBefore()) : 0.0;
    const qreal spacingAfter = clean(style.paragraphSpacing());
    const qreal firstHead = clean(style.firstLineHeadIndent());
    const qreal head = clean(style.headIndent());
    const qreal tail = clean(style.tailIndent(), -MaxLength);
    // The width and place of a line in a container.
    struct LinePlace
    {
        qreal lead = 0.0;
        qreal width = 0.0;
        qreal x = 0.0;
    };
    auto placeOfLine = [&](const TextContainer *box, bool firstLine) {
        const qreal pad = box->lineFragmentPadding();
        const qreal area = std::max(0.0, box->width() - 2.0 * pad);
        const qreal lead = std::min(firstLine ? firstHead : head, area);
        const qreal trailEdge = std::clamp(tail > 0.0 ? tail : area + tail, lead, std::max(lead, area));
        return LinePlace{lead, std::max(0.0, trailEdge - lead), pad + (rtl ? area - trailEdge : lead)};
    };

    // A shareable paragraph takes the layout of an identical paragraph laid
    // at the width and place its first line gets, when it holds none that
    // was broken there itself. A layout others may hold (`shared`) is read
    // and never changed: where the paragraph would change it (break its
    // lines again, move a line to another place), it takes a layout of its
    // own first (takeOwnLayout).
    bool shared = false;
    if (standalone) {
        if (para.ownLayout && para.layoutVersion != para.ownLayout->version) {
            // Another paragraph holding the layout broke its lines again:
            // the breaks kept here are not its own any more.
            para.ownLayout.reset();
            para.breaks.clear();
            para.shaped = false;
            para.published = false;
        }
        if (para.ownLayout && !para.shaped && (para.published || othersHoldLayout(para))) {
            // To be shaped again (an edit next to it): not in a layout
            // others may hold.
            if (othersHoldLayout(para))
                para.ownLayout.reset();
            else if (para.content)
                withdrawLayout(*para.content, para.ownLayout.get());
            para.breaks.clear();
            para.published = false;
        }
        if (para.shareable) {
            const LinePlace place = placeOfLine(containers[std::min<int>(currentContainer, int(containers.size()) - 1)], true);
            const bool ownFits = para.ownLayout && para.shaped && !para.breaks.empty()
                && para.breaks[0].width == place.width && para.breaks[0].x == place.x;
            if (!ownFits) {
                if (!para.content) {
                    const int options = (int(style.lineBreakMode()) * 16 + int(style.alignment())) * 2 + (rtl ? 1 : 0);
                    para.content = sharedContentOf(para, options);
                }
                for (const SharedContent::Variant &variant : para.content->variants) {
                    if (!(variant.breaks[0].width == place.width && variant.breaks[0].x == place.x))
                        continue;
                    std::shared_ptr<ParagraphLayout> held = variant.layout.lock();
                    if (!held || held == para.ownLayout)
                        continue;
                    holdLayout(para, std::move(held));
                    para.breaks = variant.breaks;
                    para.shaped = true;
                    para.published = true;
                    para.overhang = para.content->overhang;
                    para.colour = para.content->colour;
                    para.softHyphen = para.content->softHyphen;
                    break;
                }
            }
        }
        layout = layoutOf(index);
        shared = para.published || othersHoldLayout(para);
    }
    if (!shared)
        layout->setTextOption(option);
    // Makes the paragraph's layout its own: the one it holds when no other
    // paragraph does (taken out of those offered), or when none of those
    // that do has lines laid in it (they find it broken by another and let
    // it go), a new one otherwise. (This paragraph has no lines laid yet.)
    auto takeOwnLayout = [&] {
        if (othersHoldLayout(para) && para.shaped && para.ownLayout->linesHeld == 0) {
            para.layoutVersion = ++para.ownLayout->version;
            para.ownLayout->exclusive = true;
            if (para.content)
                withdrawLayout(*para.content, para.ownLayout.get());
        } else if (othersHoldLayout(para)) {
            holdLayout(para, makeOwnLayout(para));
            para.breaks.clear();
            para.shaped = false;
        } else if (para.content) {
            withdrawLayout(*para.content, para.ownLayout.get());
        }
        para.published = false;
        layout = para.ownLayout.get();
        layout->setTextOption(option);
        shared = false;
    };
    // Whether a line of a layout others hold stands where `x` would put it.
    auto standsAt = [&](const QTextLine &line, qreal x) { return line.x() == placedCoordinate(x); };
    // An empty paragraph is as tall as its terminator's font.
    qreal emptyAscent = 0.0;
    qreal emptyHeight = 0.0;
    if (textLength == 0) {
        const QFontMetricsF metrics = metricsFor(text.attributesAtIndex(para.start));
        emptyAscent = metrics.ascent();
        emptyHeight = metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
    }

    const bool endsWithLineSeparator = para.endsWithLineSeparator;
    const bool hasAttachment = para.hasAttachment;
    int container = currentContainer;
    qreal y = currentY;
    bool first = true;
    const int lastContainer = int(containers.size()) - 1;
    // The shaping is kept until the paragraph changes: beginLayout() would
    // throw it away, so a paragraph that has lines (its block has not changed
    // since) only has them cleared and is broken again. The layout stays "in
    // layout" (no endLayout(), which only finishes an unfinished last line:
    // every line here is given its width), so lines can be made again at any
    // time. An edit of the block clears its lines and its shaping together.
    // A paragraph of its own whose shaping went at the end of a shaping
    // scope takes its lines as they stand where they still fit, and is
    // otherwise shaped and broken afresh (Qt makes no lines in a layout
    // that is not "in layout"). Its layout is noted in the scope open when
    // it is laid, but for one with tabs: each line is broken with the tab
    // stops of its own indent, and Qt shaping it again would take those the
    // layout was left with.
    // (Justifying a line stores its stretch in the shaped glyphs, which the
    // next breaking would count: justified paragraphs are shaped afresh.)
    //
    // A paragraph set whole on one line before (measured at a width no line
    // reaches) keeps that line where the new width still holds it with room
    // to spare: breaking it again would give the same line. Qt counts in a
    // line's width how far its last glyph reaches past its advance, and
    // looks at how far the glyph ending each word does only when the line
    // is within its font's largest overhang of the width: the room covers
    // that. Spaces at its end count in its width only where they fit, so a
    // paragraph ending in one is broken again; only a left-set line without
    // tabs stands where it stood at another width.
    //
    // A paragraph laid again where each of its lines gets the width and
    // place its line of the layout was broken at takes those lines as they
    // are (breaking one again at the same width gives the same line): a
    // container that changes its height, or the next container taking the
    // paragraph, moves lines without breaking them. A line set twice at two
    // widths keeps the taller height of both in Qt, so it is never taken:
    // the paragraph is broken afresh from its first line, as it would be
    // without the lines kept.
    const size_t firstRecord = lines.size();
    const int startContainer = container;
    const qreal startY = y;
    auto &breaks = para.breaks;
    // Whether Qt holds the layout's data "in layout", as making and breaking
    // lines in place needs (a block of the mirror always does; a layout of
    // its own not once its shaping was dropped).
    auto inLayout = [&] { return !standalone || para.ownLayout->inLayout; };
    int reusable = para.shaped && !breaks.empty() && breaks.size() == layout->lineCount()
        ? layout->lineCount()
        : 0;
    QTextLine kept;
    // Whether the lines were broken here (or kept at another width): the
    // layout and its breaks are then offered anew.
    bool broken = false;
    auto startBreaking = [&] {
        broken = true;
        breaks.clear();
        kept = QTextLine();
        if (para.shaped && inLayout() && layout->lineCount() == 1 && para.overhang >= 0.0 && !rtl && !para.bidi && !hasTabs
            && !para.softHyphen && option.wrapMode() != QTextOption::NoWrap && textLength > 0
            && !text.string().at(para.start + textLength - 1).isSpace()
            && (style.alignment() == TextAlignment::Left || style.alignment() == TextAlignment::Natural)) {
            const QTextLine only = layout->lineAt(0);
            if (only.textStart() == 0 && only.textLength() >= textLength)
                kept = only;
        }
        if (kept.isValid())
            return;   // Lines are made again from the kept one on.
        if (shared)
            takeOwnLayout();
        if (para.shaped && inLayout() && layout->lineCount() > 0 && style.alignment() != TextAlignment::Justified) {
            layout->clearLayout();
        } else {
            layout->setCacheEnabled(true);
            layout->beginLayout();
            para.shaped = true;
            if (standalone)
                para.ownLayout->inLayout = true;
        }
    };
    if (reusable == 0)
        startBreaking();
    // Whether the kept line is as `width` would break it.
    auto keptLineHolds = [&](qreal width) {
        if (!kept.isValid())
            return false;
        if (width >= kept.width())
            return true;
        return width >= std::max(kept.naturalTextWidth(), kept.horizontalAdvance()) + para.overhang + KeptLineSlack;
    };
    bool keptTried = false;
    bool lastRecordIsLast = false;
    for (int lineIndex = 0;; ++lineIndex) {
        const bool reused = lineIndex < reusable;
        if (!reused && !(lineIndex == 0 && kept.isValid()) && !shared && !inLayout()) [[unlikely]] {
            // The lines taken as they stood in a layout whose shaping was
            // dropped: after the paragraph's last line Qt would make no
            // more; lines still to come (a paragraph laid only through a
            // line before) are broken afresh with the rest.
            if (lastRecordIsLast)
                break;
            dropLines(firstRecord);
            container = startContainer;
            y = startY;
            first = true;
            reusable = 0;
            startBreaking();
            lineIndex = -1;
            continue;
        }
        // (A layout others hold has all its lines: it makes none.)
        QTextLine line = reused                             ? layout->lineAt(lineIndex)
            : lineIndex == 0 && kept.isValid()              ? kept
            : shared                                        ? QTextLine()
                                                            : layout->createLine();
        if (!line.isValid())
            break;
        if (!shared)
            line.setLeadingIncluded(true);
        Line record;
        record.paragraph = index;
        record.qtLine = lineIndex;
        bool recordIsLast = false;
        bool brokenAgain = false;
        bool needsOwnLayout = false;
        for (bool offered = false;; offered = true) {
            TextContainer *box = containers[container];
            const qreal width = box->width();
            const qreal pad = box->lineFragmentPadding();
            const LinePlace place = placeOfLine(box, first);
            const qreal lineWidth = place.width;
            const qreal x = place.x;
            setTabsFor(place.lead);
            if (reused) {
                const LineBreak &was = breaks[lineIndex];
                if (!(was.width == lineWidth && was.x == x)) {
                    brokenAgain = true;
                    break;
                }
            } else if (offered) [[unlikely]] {
                // Offered again in the next container: at the width it was
                // broken at it stays as it is.
                LineBreak &was = breaks[lineIndex];
                if (!(was.width == lineWidth && was.x == x) && shared) {
                    // Only the kept line can stand in a layout others hold.
                    if (!(kept.isValid() && lineIndex == 0 && keptLineHolds(lineWidth) && standsAt(line, x))) {
                        needsOwnLayout = brokenAgain = true;
                        break;
                    }
                    was = LineBreak{lineWidth, x};
                } else if (!(was.width == lineWidth && was.x == x)) {
                    line.setPosition(QPointF(x, 0.0));
                    if (!kept.isValid() || lineIndex != 0) {
                        line.setLineWidth(lineWidth);
                        was.width = qQNaN();
                    } else if (keptLineHolds(lineWidth)) {
                        was = LineBreak{lineWidth, x};
                    } else {
                        line.setLineWidth(lineWidth);
                        kept = QTextLine();
                        was.width = qQNaN();
                    }
                }
            } else {
                if (shared && !(kept.isValid() && lineIndex == 0 && keptLineHolds(lineWidth) && standsAt(line, x))) {
                    needsOwnLayout = brokenAgain = true;
                    break;
                }
                if (!shared)
                    line.setPosition(QPointF(x, 0.0));
                if (!kept.isValid() || lineIndex != 0) {
                    line.setLineWidth(lineWidth);
                } else if (!keptLineHolds(lineWidth)) {
                    if (!keptTried) {
                        // Broken afresh: a line broken again keeps the height
                        // it had.
                        layout->clearLayout();
                        line = layout->createLine();
                        line.setLeadingIncluded(true);
                        line.setPosition(QPointF(x, 0.0));
                    }
                    line.setLineWidth(lineWidth);
                    kept = QTextLine();
                }
                keptTried = true;
                broken = true;
                breaks.push_back(LineBreak{lineWidth, x});
            }
            const qreal qtAscent = textLength == 0 ? emptyAscent : line.ascent();
            qreal ascent = qtAscent;
            qreal natural = textLength == 0 ? emptyHeight
                                            // QTextLine::height() rounds up; lines stack at their exact height.
                                            : line.ascent() + line.descent() + std::max(0.0, line.leading());
            if (hasAttachment && textLength > 0) [[unlikely]] {
                // A line of attachments alone is still as tall as their font.
                const QFontMetricsF metrics = metricsFor(text.attributesAtIndex(para.start + line.textStart()));
                const qreal descent = std::max(natural - ascent, metrics.descent() + std::max(0.0, metrics.leading()));
                ascent = std::max(ascent, metrics.ascent());
                natural = ascent + descent;
            }
            qreal height = multiple > 0.0 ? natural * multiple : natural;
            if (minimum > 0.0)
                height = std::max(height, minimum);
            if (maximum > 0.0)
                height = std::min(height, maximum);
            // (After a line ending in U+2028 at the end of the paragraph Qt makes
            // one more, empty line: that one is the last.)
            const bool lastLine = line.textStart() + line.textLength() >= textLength
                && !(endsWithLineSeparator && line.textLength() > 0);
            const qreal before = first ? spacingBefore : 0.0;
            const qreal after = lastLine ? spacingAfter : 0.0;
            QRectF rect(0.0, y, width, before + height + lineSpacing + after);
            qreal baseline = before + height - (natural - ascent);
            // (A line of a layout others hold stays where it was set: it
            // is drawn moved to where this one would set it, see drawLine.)
            if (!shared)
                line.setPosition(QPointF(x, y + baseline - qtAscent));
            const QRectF natRect = line.naturalTextRect();
            QRectF used(natRect.x() - pad, y + before, natRect.width() + 2.0 * pad, height);
            record.start = para.start + line.textStart();
            record.length = lastLine ? para.end() - record.start : line.textLength();
            if (typesetter) {
                typesetter->m_layoutManager = q;
                typesetter->m_textContainer = box;
                typesetter->willSetLineFragmentRect(&rect, Range(record.start, record.length), &used, &baseline);
                typesetter->m_layoutManager = nullptr;
                typesetter->m_textContainer = nullptr;
                rect = QRectF(0.0, y, clean(rect.width()), clean(rect.height()));
                used = QRectF(clean(used.x(), -MaxLength), clean(used.y(), -MaxLength), clean(used.width()),
                              clean(used.height()));
                baseline = clean(baseline, -MaxLength);
                if (!shared)
                    line.setPosition(QPointF(x, y + baseline - qtAscent));
            }
            const bool fits = y + rect.height() <= box->height() + FitSlack || container == lastContainer;
            if (!fits) {
                ++container;
                y = 0.0;
                continue;
            }
            record.container = container;
            record.rect = rect;
            record.used = used;
            record.baseline = baseline;
            recordIsLast = lastLine;
            break;
        }
        if (brokenAgain) [[unlikely]] {
            // A line at another width than it was broken at: the paragraph
            // is broken afresh.
            dropLines(firstRecord);
            container = startContainer;
            y = startY;
            first = true;
            reusable = 0;
            if (needsOwnLayout)
                takeOwnLayout();
            startBreaking();
            lineIndex = -1;
            continue;
        }
        lines.push_back(record);
        y += record.rect.height();
        first = false;
        lastRecordIsLast = recordIsLast;
        if (stopAfter >= 0 && !recordIsLast && record.end() > stopAfter) {
            // Only this far was asked for: the rest of the paragraph waits
            // (a text's first line is often asked for at a width the text is
            // then poured at no more). When it goes on, its lines are taken
            // as they stand and the rest broken after them, as now.
            partial = PartialParagraph{index, firstRecord, startContainer, startY};
            noteLinesHeld(para);
            if (standalone && !hasTabs)
                noteLaidLayout(para.ownLayout.get());
            currentContainer = container;
            currentY = y;
            return true;
        }
    }
    if (lines.size() > firstRecord)
        noteLinesHeld(para);
    if (standalone && !hasTabs)
        noteLaidLayout(para.ownLayout.get());
    if (para.formFeed && container < lastContainer) {
        ++container;
        y = 0.0;
    }
    currentContainer = container;
    currentY = y;
    ++nextParagraph;
    ++paragraphsLaid;
    if (para.shareable && para.content && broken)
        publishLayout(para);
    return true;
}

void LayoutManager::Private::layoutExtraLine()
{
    complete = true;
    hasExtraLine = false;
    extraContainer = -1;
    if (containers.isEmpty() || !storage)
        return;
    const qsizetype length = textLength();
    if (length > 0 && !isTerminator(storage->string().at(length - 1).unicode()))
        return;
    const QVariantMap attributes = length > 0 ? storage->attributesAtIndex(length - 1) : QVariantMap();
    const ParagraphStyle style = paragraphStyleOf(attributes);
    const QFontMetricsF metrics = metricsFor(attributes);
    const qreal natural = metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
    qreal height = style.lineHeightMultiple() > 0 ? natural * clean(style.lineHeightMultiple(), 0, 1000) : natural;
    if (style.minimumLineHeight() > 0)
        height = std::max(height, clean(style.minimumLineHeight()));
    if (style.maximumLineHeight() > 0)
        height = std::min(height, clean(style.maximumLineHeight()));
    const qreal before = length > 0 ? clean(style.paragraphSpacingBefore()) : 0.0;
    const qreal total = before + height + clean(style.lineSpacing());
    int container = std::min<int>(currentContainer, int(containers.size()) - 1);
    qreal y = currentY;
    while (container + 1 < containers.size() && y + total > containers[container]->height() + FitSlack) {
        ++container;
        y = 0.0;
    }
    const TextContainer *box = containers[container];
    const qreal pad = box->lineFragmentPadding();
    const qreal area = std::max(0.0, box->width() - 2.0 * pad);
    const qreal lead = std::min(clean(length > 0 && storage->string().at(length - 1) != u'\u2028'
                                          ? style.firstLineHeadIndent()
                                          : style.headIndent()),
                                area);
    hasExtraLine = true;
    extraContainer = container;
    extraRect = QRectF(0.0, y, box->width(), total);
    extraUsed = QRectF(lead, y + before, 2.0 * pad, height);
}

bool stepLayout(LayoutManager::Private *d, qsizetype stopAfter = -1)
{
    if (d->complete || d->containers.isEmpty() || !d->storage)
        return false;
    if (d->nextParagraph < int(d->paragraphs.size()))
        return d->layoutNextParagraph(stopAfter);
    d->layoutExtraLine();
    return true;
}

void LayoutManager::Private::layoutThroughCharacter(qsizetype index, bool wholeParagraphs)
{
    while (!complete
           && (lines.empty() || lines.back().end() <= index || (wholeParagraphs && partial.paragraph >= 0))) {
        if (!stepLayout(this, wholeParagraphs ? -1 : index))
            break;
    }
}

void LayoutManager::Private::layoutThroughContainer(int container)
{
    while (!complete && currentContainer <= container) {
        if (!stepLayout(this))
            break;
    }
}

void LayoutManager::Private::layoutAll()
{
    while (!complete) {
        if (!stepLayout(this))
            break;
    }
}

int LayoutManager::Private::lineAt(qsizetype index) const
{
    auto it = std::upper_bound(lines.begin(), lines.end(), index,
                               [](qsizetype i, const Line &l) { return i < l.start; });
    if (it == lines.begin())
        return -1;
    --it;
    return index < it->end() ? int(it - lines.begin()) : -1;
}

std::pair<int, int> LayoutManager::Private::linesOfContainer(int container) const
{
    auto first = std::lower_bound(lines.begin(), lines.end(), container,
                                  [](const Line &l, int c) { return l.container < c; });
    auto last = std::upper_bound(first, lines.end(), container,
                                 [](int c, const Line &l) { return c < l.container; });
    return {int(first - lines.begin()), int(last - lines.begin())};
}

QTextLine LayoutManager::Private::qtLine(const Line &line) const
{
    const QTextLine tl = layoutOf(line.paragraph)->lineAt(line.qtLine);
    // Qt shows a soft hyphen at a line's end by changing the shaped glyph in
    // place when it draws the line or answers its glyph runs (also when
    // format characters follow the hyphen); broken again on that shaping, the
    // paragraph would count the hyphen as printed and break elsewhere than a
    // fresh layout. A paragraph whose line holds a soft hyphen is shaped
    // afresh when it is laid out again.
    const Paragraph &para = paragraphs[line.paragraph];
    if (para.shaped && tl.isValid() && storage) {
        const qsizetype from = std::clamp<qsizetype>(para.start + tl.textStart(), 0, storage->length());
        const qsizetype to = std::clamp<qsizetype>(from + tl.textLength(), from, storage->length());
        if (QStringView(storage->string()).mid(from, to - from).contains(QChar::SoftHyphen))
            para.shaped = false;
    }
    return tl;
}

QList<QRectF> LayoutManager::Private::lineRects(const Line &line, qsizetype from, qsizetype to,
                                                bool toTrailingEdge) const
{
    QList<QRectF> out;
    const Paragraph &para = paragraphs[line.paragraph];
    const QTextLine tl = qtLine(line);
    const qsizetype textEnd = para.start + para.textLength();
    const int a = int(std::clamp(from, line.start, line.end()) - para.start);
    const int b = int(std::clamp(std::min(to, textEnd), line.start, line.end()) - para.start);
    const qreal top = line.rect.top();
    const qreal height = line.rect.height();
    if (b > a) {
        if (!para.bidi && !para.rtl) {
            const qreal x0 = tl.cursorToX(a);
            const qreal x1 = tl.cursorToX(b);
            out.append(QRectF(std::min(x0, x1), top, std::abs(x1 - x0), height));
        } else {
            std::vector<std::pair<qreal, qreal>> spans;
            for (const QGlyphRun &run : tl.glyphRuns(a, b - a)) {
                const QRectF box = run.boundingRect();
                spans.emplace_back(box.left(), box.right());
            }
            // Attachments have no glyphs: take their edges.
            const QString &string = storage->string();
            for (int i = a; i < b; ++i) {
                if (string.at(para.start + i).unicode() == AttachmentCharacter) {
                    const qreal x0 = tl.cursorToX(i);
                    const qreal x1 = tl.cursorToX(i + 1);
                    spans.emplace_back(std::min(x0, x1), std::max(x0, x1));
                }
            }
            std::sort(spans.begin(), spans.end());
            for (const auto &[left, right] : spans) {
                if (!out.isEmpty() && left <= out.last().right() + 0.01) {
                    QRectF &last = out.last();
                    last.setRight(std::max(last.right(), right));
                } else {
                    out.append(QRectF(left, top, right - left, height));
                }
            }
        }
    }
    if (toTrailingEdge) {
        const TextContainer *box = containers[line.container];
        const qreal pad = box->lineFragmentPadding();
        if (!para.rtl) {
            const qreal edge = std::max(pad, box->width() - pad);
            if (out.isEmpty()) {
                const qreal x = caretX(line, from);
                out.append(QRectF(x, top, std::max(0.0, edge - x), height));
            } else {
                QRectF &last = out.last();
                last.setRight(std::max(last.right(), edge));
            }
        } else {
            if (out.isEmpty()) {
                const qreal x = caretX(line, from);
                out.append(QRectF(pad, top, std::max(0.0, x - pad), height));
            } else {
                QRectF &firstRect = out.first();
                firstRect.setLeft(std::min(firstRect.left(), pad));
            }
        }
    }
    return out;
}

qreal LayoutManager::Private::caretX(const Line &line, qsizetype index) const
{
    const Paragraph &para = paragraphs[line.paragraph];
    const QTextLine tl = qtLine(line);
    const qsizetype textEnd = para.start + para.textLength();
    const int a = int(std::clamp(std::min(index, textEnd), line.start, std::min(line.end(), textEnd)) - para.start);
    return tl.cursorToX(a);
}

void LayoutManager::Private::drawLine(QPainter *painter, const Line &line, QPointF origin, bool textColors) const
{
    const QTextLine tl = qtLine(line);
    const Paragraph &para = paragraphs[line.paragraph];
    const AttributedString &text = storage->attributedString();
    const qsizetype textEnd = std::min(line.end(), para.start + para.textLength());
    if (textEnd <= line.start) {
        return;
    }
    // A line of a layout shared with an identical paragraph stands where
    // that paragraph set it: it is drawn moved by the difference, from an
    // origin Qt takes as it is, as if it stood where this line was laid.
    QPointF lineOrigin = origin;
    QPointF shift;
    if (para.ownLayout && tl.isValid()) {
        const qreal placed = placedCoordinate(line.rect.top() + line.baseline - tl.ascent());
        if (placed != tl.y()) {
            shift = QPointF(0.0, placed - tl.y());
            lineOrigin = QPointF(origin.x(), placedCoordinate(origin.y()) + shift.y());
        }
    }
    const QPointF runOrigin = origin + shift;   // for glyph runs, which hold the line's place
    const Range range(line.start, textEnd - line.start);
    // Shadows go under the glyphs.
    text.enumerateAttribute(ShadowAttributeName, range, [&](const QVariant &value, Range run, bool *) {
        if (!textColors || !value.isValid() || !value.canConvert<Shadow>())
            return;
        const Shadow shadow = value.value<Shadow>();
        const QPointF offset(clean(shadow.offset().width(), -MaxLength), clean(shadow.offset().height(), -MaxLength));
        painter->save();
        painter->setPen(shadow.effectiveColor());
        for (const QGlyphRun &glyphs : tl.glyphRuns(int(run.location - para.start), int(run.length)))
            painter->drawGlyphRun(runOrigin + offset, glyphs);
        painter->restore();
    });
    if (textColors && para.colour.isValid() && para.ownLayout) {
        // A paragraph set without formats (see makeOwnLayout) is drawn in
        // its colour as the format would draw it.
        painter->save();
        painter->setPen(QPen(QBrush(para.colour), 0));
        tl.draw(painter, lineOrigin);
        painter->restore();
    } else if (textColors) {
        tl.draw(painter, lineOrigin);
    }
    if (textColors) {
        // Stroked text: the outline over the glyphs, from the fonts that
        // shaped them (each glyph run holds its own).
        text.enumerateAttribute(StrokeWidthAttributeName, range, [&](const QVariant &value, Range run, bool *) {
            if (!value.isValid())
                return;
            const QVariantMap attributes = text.attributesAtIndex(run.location);
            const QPen pen = strokePen(attributes, layoutFontForAttributes(attributes));
            if (pen.style() == Qt::NoPen)
                return;
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            for (const QGlyphRun &glyphs : tl.glyphRuns(int(run.location - para.start), int(run.length))) {
                const QRawFont font = glyphs.rawFont();
                const QList<quint32> indexes = glyphs.glyphIndexes();
                const QList<QPointF> positions = glyphs.positions();
                for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                    path.addPath(font.pathForGlyph(indexes[i]).translated(runOrigin + positions[i]));
            }
            if (path.isEmpty())
                return;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(path);
            painter->restore();
        });
    } else {
        painter->save();
        painter->setPen(Qt::black);
        for (const QGlyphRun &glyphs : tl.glyphRuns())
            painter->drawGlyphRun(runOrigin, glyphs);
        painter->restore();
        // Attachments have no glyphs: their cells draw themselves.
        const QString &string = text.string();
        for (qsizetype i = range.location; i < range.end(); ++i) {
            if (string.at(i).unicode() != AttachmentCharacter)
                continue;
            TextAttachmentCell *cell = cellAt(storage, i);
            if (!cell)
                continue;
            const QSizeF size = cleanCellSize(cell);
            const QPointF offset = cleanCellOffset(cell);
            const qreal x0 = tl.cursorToX(int(i - para.start));
            const qreal x1 = tl.cursorToX(int(i - para.start + 1));
            const QRectF frame(std::min(x0, x1) + offset.x(), line.rect.top() + line.baseline + offset.y() - size.height(),
                               size.width(), size.height());
            painter->save();
            cell->draw(painter, frame.translated(origin));
            painter->restore();
        }
    }
    // Underlines and lines through, as the attributes ask.
    const qreal baselineY = line.rect.top() + line.baseline;
    auto decorate = [&](const QString &styleName, const QString &colorName, bool under) {
        text.enumerateAttribute(styleName, range, [&](const QVariant &value, Range run, bool *) {
            const int style = value.toInt();
            if ((style & 0xFF) == 0)
                return;
            const QVariantMap attributes = text.attributesAtIndex(run.location);
            const QFont font(layoutFontForAttributes(attributes), referenceDevice());
            const QFontMetricsF metrics(font);
            QColor color = attributes.value(colorName).value<QColor>();
            if (!color.isValid())
                color = foregroundColor(attributes);
            if (!textColors)
                color = Qt::black;
            qreal thickness = std::max(0.5, metrics.lineWidth());
            if ((style & 0xFF) == UnderlineStyleThick)
                thickness *= 2.0;
            const qreal rise = baselineRise(attributes, font);
            const qreal y = baselineY - rise + (under ? metrics.underlinePos() + thickness / 2.0 : -metrics.strikeOutPos());
            QPen pen(color, thickness);
            pen.setCapStyle(Qt::FlatCap);
            switch (style & 0x0F00) {
            case UnderlinePatternDot: pen.setStyle(Qt::DotLine); break;
            case UnderlinePatternDash: pen.setStyle(Qt::DashLine); break;
            case UnderlinePatternDashDot: pen.setStyle(Qt::DashDotLine); break;
            case UnderlinePatternDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
            default: break;
            }
            painter->save();
            painter->setPen(pen);
            const bool isDouble = (style & 0xFF) == UnderlineStyleDouble;
            for (const QRectF &r : lineRects(line, run.location, run.end(), false)) {
                const QPointF a = origin + QPointF(r.left(), y);
                const QPointF b = origin + QPointF(r.right(), y);
                painter->drawLine(a, b);
                if (isDouble) {
                    const QPointF down(0.0, under ? 2.0 * thickness : -2.0 * thickness);
                    painter->drawLine(a + down, b + down);
                }
            }
            painter->restore();
        });
    };
    decorate(UnderlineStyleAttributeName, UnderlineColorAttributeName, true);
    decorate(StrikethroughStyleAttributeName, StrikethroughColorAttributeName, false);
}

// ---------------------------------------------------------------- public

LayoutManager::LayoutManager()
{
    // Every text holds a layout manager: its private data stands in its room
    // and takes no block of its own.
    static_assert(privateFitsInPlace<Private>(),
                  "the layout manager's private data outgrew its room: raise LayoutManager::PrivateSpace_k");
    d = new (privateSpace_m) Private(this);
}

LayoutManager::LayoutManager(TextStorage &storage, Typesetter *typesetter)
{
    d = new (privateSpace_m) Private(this, Private::WithoutParagraphs());
    if (typesetter != Typesetter::sharedSystemTypesetter())
        d->typesetter = typesetter;
    storage.addLayoutManager(this);
}

LayoutManager::~LayoutManager()
{
    if (d->storage)
        d->storage->removeLayoutManager(this);
    for (TextContainer *container : std::as_const(d->containers))
        container->m_layoutManager = nullptr;
    d->containers.clear();
    // The layouts it shares with other texts hold its lines no more.
    d->dropLines(0);
    // The document goes before the rest of the private data it calls back into.
    d->document.reset();
    d->~Private();
}

TextStorage *LayoutManager::textStorage() const
{
    return d->storage;
}

void LayoutManager::setTextStorage(TextStorage *storage)
{
    d->storage = storage;
    d->rebuild();
}

void LayoutManager::textStorageEdited(int, Range newRange, qsizetype changeInLength)
{
    d->syncEdit(newRange, changeInLength);
}

const QList<TextContainer *> &LayoutManager::textContainers() const
{
    return d->containers;
}

void LayoutManager::addTextContainer(TextContainer *container)
{
    insertTextContainer(container, d->containers.size());
}

void LayoutManager::insertTextContainer(TextContainer *container, qsizetype index)
{
    if (!container)
        return;
    if (container->m_layoutManager)
        container->m_layoutManager->removeTextContainer(container);
    index = std::clamp<qsizetype>(index, 0, d->containers.size());
    d->invalidateFromContainer(int(index));
    if (index > 0 && index == d->containers.size()) {
        // A container added at the end takes the lines the previous last one
        // held beyond its bottom.
        const int last = int(index) - 1;
        const qreal bottom = d->containers[last]->height() + FitSlack;
        const auto [first, end] = d->linesOfContainer(last);
        for (int i = first; i < end; ++i) {
            if (d->lines[i].rect.bottom() > bottom) {
                d->invalidateFromParagraph(d->lines[i].paragraph);
                break;
            }
        }
    }
    // Most chains hold two containers (a text view's and the trailing one
    // after it): room for both at the first, one allocation for the chain.
    // The container joins at the end and moves to its place: Qt's list
    // inserting before its first element would take a block of its own,
    // even with room to spare after the last.
    if (d->containers.isEmpty())
        d->containers.reserve(2);
    d->containers.append(container);
    std::rotate(d->containers.begin() + index, d->containers.end() - 1, d->containers.end());
    container->m_layoutManager = this;
}

void LayoutManager::removeTextContainerAtIndex(qsizetype index)
{
    if (index < 0 || index >= d->containers.size())
        return;
    d->invalidateFromContainer(int(index));
    TextContainer *container = d->containers.takeAt(index);
    container->m_layoutManager = nullptr;
    if (d->currentContainer >= d->containers.size())
        d->currentContainer = std::max<int>(0, int(d->containers.size()) - 1);
}

void LayoutManager::removeTextContainer(TextContainer *container)
{
    removeTextContainerAtIndex(d->containers.indexOf(container));
}

void LayoutManager::textContainerChangedGeometry(TextContainer *container)
{
    const int index = d->containerIndex(container);
    if (index >= 0)
        d->invalidateFromContainer(index);
}

void LayoutManager::setTypesetter(Typesetter *typesetter)
{
    if (typesetter == Typesetter::sharedSystemTypesetter())
        typesetter = nullptr;
    if (typesetter == d->typesetter)
        return;
    d->typesetter = typesetter;
    d->invalidateFromParagraph(0);
}

Typesetter *LayoutManager::typesetter() const
{
    return d->typesetter ? d->typesetter : Typesetter::sharedSystemTypesetter();
}

qsizetype LayoutManager::numberOfGlyphs() const
{
    return d->textLength();
}

Range LayoutManager::characterRangeForGlyphRange(Range glyphRange, Range *actualGlyphRange) const
{
    const qsizetype n = d->textLength();
    const qsizetype start = std::clamp<qsizetype>(glyphRange.location, 0, n);
    const Range range(start, std::clamp<qsizetype>(glyphRange.length, 0, n - start));
    if (actualGlyphRange)
        *actualGlyphRange = range;
    return range;
}

Range LayoutManager::glyphRangeForCharacterRange(Range characterRange, Range *actualCharacterRange) const
{
    return characterRangeForGlyphRange(characterRange, actualCharacterRange);
}

void LayoutManager::ensureLayoutForTextContainer(TextContainer *container)
{
    const int index = d->containerIndex(container);
    if (index >= 0)
        d->layoutThroughContainer(index);
}

void LayoutManager::ensureLayoutForGlyphRange(Range glyphRange)
{
    d->layoutThroughCharacter(glyphRange.end() - 1);
}

void LayoutManager::invalidateLayoutForCharacterRange(Range range)
{
    d->invalidateFromParagraph(d->paragraphAt(std::max<qsizetype>(0, range.location)));
}

qsizetype LayoutManager::firstUnlaidCharacterIndex() const
{
    if (d->lines.empty())
        return 0;
    return d->nextParagraph >= int(d->paragraphs.size()) ? d->textLength() : d->lines.back().end();
}

Range LayoutManager::glyphRangeForTextContainer(TextContainer *container)
{
    const int index = d->containerIndex(container);
    if (index < 0)
        return Range(NotFound, 0);
    d->layoutThroughContainer(index);
    const auto [first, last] = d->linesOfContainer(index);
    if (first < last)
        return Range(d->lines[first].start, d->lines[last - 1].end() - d->lines[first].start);
    if (first < int(d->lines.size()))
        return Range(d->lines[first].start, 0);
    return Range(d->lines.empty() ? 0 : d->lines.back().end(), 0);
}

TextContainer *LayoutManager::textContainerForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange)
{
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(NotFound, 0);
    if (glyphIndex < 0 || glyphIndex >= d->textLength())
        return nullptr;
    d->layoutThroughCharacter(glyphIndex);
    const int line = d->lineAt(glyphIndex);
    if (line < 0)
        return nullptr;
    TextContainer *container = d->containers[d->lines[line].container];
    if (effectiveGlyphRange)
        *effectiveGlyphRange = glyphRangeForTextContainer(container);
    return container;
}

QRectF LayoutManager::lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange)
{
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(NotFound, 0);
    if (glyphIndex < 0 || glyphIndex >= d->textLength())
        return QRectF();
    // The line is all that is asked for: a text's first line is asked for
    // its height before the text is poured, often at another width, and the
    // rest of its paragraph would be broken for nothing.
    d->layoutThroughCharacter(glyphIndex, false);
    const int line = d->lineAt(glyphIndex);
    if (line < 0)
        return QRectF();
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(d->lines[line].start, d->lines[line].length);
    return d->lines[line].rect;
}

QRectF LayoutManager::lineFragmentUsedRectForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange)
{
    if (lineFragmentRectForGlyphAtIndex(glyphIndex, effectiveGlyphRange).isNull())
        return QRectF();
    return d->lines[d->lineAt(glyphIndex)].used;
}

QList<LineFragment> LayoutManager::lineFragmentsForTextContainer(TextContainer *container)
{
    QList<LineFragment> out;
    const int index = d->containerIndex(container);
    if (index < 0)
        return out;
    d->layoutThroughContainer(index);
    const auto [first, last] = d->linesOfContainer(index);
    for (int i = first; i < last; ++i) {
        const auto &line = d->lines[i];
        out.append({line.rect, line.used, Range(line.start, line.length), line.baseline, container});
    }
    return out;
}

QRectF LayoutManager::usedRectForTextContainer(TextContainer *container)
{
    QRectF box;
    for (const LineFragment &line : lineFragmentsForTextContainer(container))
        box = box.isNull() ? line.usedRect : box.united(line.usedRect);
    if (d->complete && d->hasExtraLine && d->extraContainer == d->containerIndex(container))
        box = box.isNull() ? d->extraUsed : box.united(d->extraUsed);
    return box;
}

QPointF LayoutManager::locationForGlyphAtIndex(qsizetype glyphIndex)
{
    if (lineFragmentRectForGlyphAtIndex(glyphIndex).isNull())
        return QPointF();
    const auto &line = d->lines[d->lineAt(glyphIndex)];
    return QPointF(d->caretX(line, glyphIndex) - line.rect.left(), line.baseline);
}

QRectF LayoutManager::extraLineFragmentRect()
{
    d->layoutAll();
    return d->hasExtraLine ? d->extraRect : QRectF();
}

QRectF LayoutManager::extraLineFragmentUsedRect()
{
    d->layoutAll();
    return d->hasExtraLine ? d->extraUsed : QRectF();
}

TextContainer *LayoutManager::extraLineFragmentTextContainer()
{
    d->layoutAll();
    return d->hasExtraLine ? d->containers.value(d->extraContainer) : nullptr;
}

qsizetype LayoutManager::glyphIndexForPoint(QPointF point, TextContainer *container, qreal *fraction)
{
    if (fraction)
        *fraction = 0.0;
    // A coordinate that is not finite counts as 0 (a NaN would make every
    // comparison below false and the fraction NaN).
    auto finite = [](qreal v) { return std::isfinite(v) ? v : 0.0; };
    point = QPointF(finite(point.x()), finite(point.y()));
    const int index = d->containerIndex(container);
    if (index < 0)
        return NotFound;
    d->layoutThroughContainer(index);
    const qsizetype length = d->textLength();
    const auto [first, last] = d->linesOfContainer(index);
    // Laid through this container: unless everything is laid, the text goes
    // on after it, so the extra line is elsewhere.
    const bool extraHere = d->complete && d->hasExtraLine && d->extraContainer == index;
    if (first == last) {
        if (!extraHere)
            return NotFound;
        if (fraction)
            *fraction = length > 0 ? 1.0 : 0.0;
        return std::max<qsizetype>(0, length - 1);
    }
    if (extraHere && point.y() >= d->extraRect.top()) {
        if (fraction)
            *fraction = 1.0;
        return std::max<qsizetype>(0, length - 1);
    }
    int pick = last - 1;
    for (int i = first; i < last; ++i) {
        if (point.y() < d->lines[i].rect.bottom()) {
            pick = i;
            break;
        }
    }
    const auto &line = d->lines[pick];
    const auto &para = d->paragraphs[line.paragraph];
    const QTextLine tl = d->qtLine(line);
    const qsizetype lastGlyph = line.end() - 1;
    int cursor = tl.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    qsizetype glyph = std::clamp<qsizetype>(para.start + cursor, line.start, lastGlyph);
    if (fraction) {
        const qsizetype textEnd = para.start + para.textLength();
        if (glyph < textEnd) {
            const int at = int(glyph - para.start);
            qreal x0 = tl.cursorToX(at);
            qreal x1 = tl.cursorToX(at + 1);
            bool rtl = x1 < x0;
            if (para.bidi || para.rtl) {
                const QList<QGlyphRun> runs = tl.glyphRuns(at, 1);
                if (!runs.isEmpty()) {
                    const QRectF box = runs.first().boundingRect();
                    rtl = runs.first().isRightToLeft();
                    x0 = rtl ? box.right() : box.left();
                    x1 = rtl ? box.left() : box.right();
                }
            }
            const qreal span = std::abs(x1 - x0);
            *fraction = span > 0.0 ? std::clamp((rtl ? x0 - point.x() : point.x() - x0) / span, 0.0, 1.0)
                                   : (point.x() > x0 ? 1.0 : 0.0);
        } else {
            *fraction = 0.0;
        }
    }
    return glyph;
}

qsizetype LayoutManager::characterIndexForPoint(QPointF point, TextContainer *container)
{
    qreal fraction = 0.0;
    const qsizetype glyph = glyphIndexForPoint(point, container, &fraction);
    if (glyph == NotFound)
        return NotFound;
    const qsizetype length = d->textLength();
    if (glyph < length && isTerminator(d->storage->string().at(glyph).unicode()) && fraction >= 1.0)
        return length;   // the extra line
    qsizetype index = fraction > 0.5 ? glyph + 1 : glyph;
    return std::clamp<qsizetype>(index, 0, length);
}

QList<QRectF> LayoutManager::rectsForCharacterRange(Range characterRange, TextContainer *container,
                                                    bool forSelection)
{
    QList<QRectF> out;
    const int index = d->containerIndex(container);
    if (index < 0 || characterRange.length <= 0)
        return out;
    d->layoutThroughContainer(index);
    const auto [first, last] = d->linesOfContainer(index);
    for (int i = first; i < last; ++i) {
        const auto &line = d->lines[i];
        if (line.end() <= characterRange.location || line.start >= characterRange.end())
            continue;
        const bool onward = forSelection && characterRange.end() >= line.end()
            && line.end() > line.start + 0 && (characterRange.end() > line.end()
                                                || isTerminator(d->storage->string().at(line.end() - 1).unicode()));
        out.append(d->lineRects(line, characterRange.location, characterRange.end(), onward));
    }
    return out;
}

QRectF LayoutManager::boundingRectForGlyphRange(Range glyphRange, TextContainer *container)
{
    QRectF box;
    for (const QRectF &r : rectsForCharacterRange(glyphRange, container))
        box = box.isNull() ? r : box.united(r);
    return box;
}

QRectF LayoutManager::insertionPointRect(qsizetype index, TextContainer **container)
{
    if (container)
        *container = nullptr;
    const qsizetype length = d->textLength();
    index = std::clamp<qsizetype>(index, 0, length);
    if (index >= length) {
        d->layoutAll();
        if (d->hasExtraLine) {
            if (container)
                *container = d->containers.value(d->extraContainer);
            const TextContainer *box = d->containers.value(d->extraContainer);
            const qreal pad = box ? box->lineFragmentPadding() : 0.0;
            return QRectF(d->extraUsed.x() + pad, d->extraUsed.y(), 0.0, d->extraUsed.height());
        }
        if (d->lines.empty())
            return QRectF();
        const auto &line = d->lines.back();
        if (container)
            *container = d->containers.value(line.container);
        return QRectF(d->caretX(line, index), line.used.y(), 0.0, line.used.height());
    }
    d->layoutThroughCharacter(index);
    const int at = d->lineAt(index);
    if (at < 0)
        return QRectF();
    const auto &line = d->lines[at];
    if (container)
        *container = d->containers.value(line.container);
    return QRectF(d->caretX(line, index), line.used.y(), 0.0, line.used.height());
}

qreal LayoutManager::defaultLineHeightForFont(const QFont &font)
{
    const QFontMetricsF metrics(layoutFont(font));
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

QFont LayoutManager::layoutFont(const QFont &font)
{
    QFont f(font);
    f.setHintingPreference(QFont::PreferNoHinting);
    return QFont(f, referenceDevice());
}

void LayoutManager::drawGlyphsForGlyphRange(QPainter *painter, Range glyphRange, QPointF origin, bool textColors)
{
    if (!painter || glyphRange.length <= 0)
        return;
    d->layoutThroughCharacter(glyphRange.end() - 1);
    int i = d->lineAt(std::max<qsizetype>(0, glyphRange.location));
    if (i < 0)
        return;
    for (; i < int(d->lines.size()) && d->lines[i].start < glyphRange.end(); ++i)
        d->drawLine(painter, d->lines[i], origin, textColors);
}

void LayoutManager::drawTextContainer(QPainter *painter, TextContainer *container, QPointF origin, bool textColors)
{
    const Range range = glyphRangeForTextContainer(container);
    if (range.isNotFound())
        return;
    drawGlyphsForGlyphRange(painter, range, origin, textColors);
}

namespace {

// The script a word's characters of no script of their own (common and
// inherited ones) take when the word is set alone: that of its first
// character of a script; common when it has none. -1 when a later
// character changes the script.
int loneScriptOf(QStringView word)
{
    int script = QChar::Script_Common;
    for (QChar c : word) {
        const int own = c.script();
        if (own <= QChar::Script_Common || own == script)
            continue;
        if (script != QChar::Script_Common)
            return -1;
        script = own;
    }
    return script;
}

// Appends the formats of a word of several `parts` that starts at `start`
// in a layout of words: the ranges a layout of the word's own divides it
// into (see makeOwnLayout: one range per stretch of parts that make the same
// format, the parts in the layout's font, the first part's, told apart by
// their formats without the font), each in its full format, so that the
// word is divided and shaped in the words' layout as in its own. A range in
// the words' layout's own font, `layoutFont`, is given its format without
// the font: Qt then takes the layout's font engine for it instead of looking
// one up for the range's font.
void appendFormatsOfParts(const QList<LayoutManager::Part> &parts, int start, const QFont &layoutFont,
                          QList<QTextLayout::FormatRange> *ranges)
{
    RunFormats &formats = runFormats();
    // (Copies: the next dictionary met may take an entry's slot.)
    const RunFormats::Entry first = formats.formatFor(parts.first().attributes);
    QTextCharFormat lastDivider;
    const qsizetype firstRange = ranges->size();
    int at = start;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const RunFormats::Entry &entry = i == 0 ? first : formats.formatFor(parts.at(i).attributes);
        const bool own = entry.fontId == first.fontId || entry.font == first.font;
        const QTextCharFormat &divider = own ? entry.fontless : entry.format;
        const int length = int(parts.at(i).length);
        if (ranges->size() > firstRange && divider == lastDivider) {
            ranges->last().length += length;
        } else {
            const bool inLayoutFont = entry.font == layoutFont;
            ranges->append(QTextLayout::FormatRange{at, length, inLayoutFont ? entry.fontless : entry.format});
            lastDivider = divider;
        }
        at += length;
    }
}

} // namespace

QFont LayoutManager::wordFont(const QVariantMap &attributes)
{
    return QFont(layoutFontForAttributes(attributes), referenceDevice());
}

QList<qreal> LayoutManager::widthsOfWordsSetAlone(const QList<Word> &words, qreal width)
{
    const auto fontOf = [](const Word &word) { return word.font ? *word.font : wordFont(word.attributes); };
    QList<qreal> widths(words.size(), -1.0);
    // The words of one script are set a line each in one layout, the lines
    // ended by line separators: a separator is an item of its own, so each
    // word is shaped by itself and its line ends on its own last glyph, as
    // when it is the whole text. Characters of no script of their own take
    // the script before them (so a word's first ones would take the previous
    // word's): in a layout of words of one script they take the one they
    // take alone.
    std::vector<std::pair<int, qsizetype>> order;   // (script, word)
    order.reserve(size_t(words.size()));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView word = words.at(i).text;
        if (word.isEmpty())
            continue;
        const QList<Part> &parts = words.at(i).parts;
        if (!parts.isEmpty()) {
            qsizetype length = 0;
            const bool positive = std::all_of(parts.begin(), parts.end(), [&length](const Part &part) {
                length += part.length;
                return part.length > 0;
            });
            if (!positive || length != word.size())
                continue;
        }
        const bool plain = std::none_of(word.begin(), word.end(), [](QChar qc) {
            const char16_t c = qc.unicode();
            return c < 0x0020 || c == 0x007F || c == 0x0085 || c == QChar::SoftHyphen || c == AttachmentCharacter
                || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || mayBeRightToLeft(c);
        });
        const int script = plain ? loneScriptOf(word) : -1;
        if (script >= 0)
            order.emplace_back(script, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    for (size_t groupStart = 0; groupStart < order.size();) {
        size_t groupEnd = groupStart;
        while (groupEnd < order.size() && order[groupEnd].first == order[groupStart].first)
            ++groupEnd;
        // (The characters a paragraph's own layout would change, U+FDD0 and
        // U+FDD1, are among those that may be right to left.)
        QString text;
        std::vector<qsizetype> starts;
        starts.reserve(groupEnd - groupStart);
        for (size_t k = groupStart; k < groupEnd; ++k) {
            if (k > groupStart)
                text.append(QChar::LineSeparator);
            starts.push_back(text.size());
            text.append(words.at(order[k].second).text);
        }
        // The layout's font is the first word's; the words in other fonts
        // get formats of their own (colours and the rest change no width).
        const QFont base = fontOf(words.at(order[groupStart].second));
        QTextLayout layout(text, base, referenceDevice());
        QList<QTextLayout::FormatRange> ranges;
        const QVariantMap *lastAttributes = nullptr;
        QFont lastFont = base;
        bool lastOfParts = false;   // whether the last range is a part of a word of several
        for (size_t k = groupStart; k < groupEnd; ++k) {
            const Word &word = words.at(order[k].second);
            if (!word.parts.isEmpty()) {
                appendFormatsOfParts(word.parts, int(starts[k - groupStart]), base, &ranges);
                lastAttributes = nullptr;
                lastOfParts = true;
                continue;
            }
            if (!lastAttributes || !word.attributes.isSharedWith(*lastAttributes))
                lastFont = fontOf(word);
            lastAttributes = &word.attributes;
            const bool afterParts = std::exchange(lastOfParts, false);
            if (lastFont == base)
                continue;
            const int start = int(starts[k - groupStart]);
            const int length = int(word.text.size());
            if (!afterParts && !ranges.isEmpty() && ranges.last().start + ranges.last().length + 1 == start
                && ranges.last().format.font() == lastFont) {
                ranges.last().length += 1 + length;
                continue;
            }
            QTextCharFormat format;
            format.setFont(lastFont, QTextCharFormat::FontPropertiesAll);
            ranges.append(QTextLayout::FormatRange{start, length, format});
        }
        if (!ranges.isEmpty())
            layout.setFormats(ranges);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        size_t next = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(std::max(0.0, width));
            line.setPosition(QPointF(0.0, 0.0));
            while (next + 1 < starts.size() && line.textStart() >= starts[next + 1])
                ++next;
            // The used rectangle's right edge, as a line of its own text sets it.
            const QRectF natural = line.naturalTextRect();
            qreal &w = widths[order[groupStart + next].second];
            w = std::max(w, QRectF(natural.x(), 0.0, natural.width(), 1.0).right());
        }
        layout.endLayout();
        groupStart = groupEnd;
    }
    return widths;
}

qsizetype LayoutManager::paragraphsLaidOut() const
{
    return d->paragraphsLaid;
}

qsizetype LayoutManager::paragraphLayoutsMade() const
{
    return d->layoutsMade;
}

void LayoutManager::resetParagraphsLaidOut()
{
    d->paragraphsLaid = 0;
    d->layoutsMade = 0;
}

} // namespace kit
