#include "layout/text/PFTextServices.h"

#include "kit/core/FlatHashTable.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "page/table/MQImageDataCell.h"
#include "util/MarlquistStringExtensions.h"

#include <QDebug>
#include <QHash>
#include <QRawFont>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// White space and line breaks: Unicode's separators (Zs, Zl, Zp), the
// controls U+0009 to U+000D and U+0085 (next line), as inclusive ranges in
// code point order.
struct CodeRange
{
    char16_t first;
    char16_t last;
};
constexpr CodeRange wordDividers_k[] = {
    {0x0009, 0x000D}, // tab, line feed, vertical tab, form feed, carriage return
    {0x0020, 0x0020}, // space
    {0x0085, 0x0085}, // next line
    {0x00A0, 0x00A0}, // no-break space
    {0x1680, 0x1680}, // ogham space mark
    {0x2000, 0x200A}, // en quad .. hair space
    {0x2028, 0x2028}, // line separator
    {0x2029, 0x2029}, // paragraph separator
    {0x202F, 0x202F}, // narrow no-break space
    {0x205F, 0x205F}, // medium mathematical space
    {0x3000, 0x3000}, // ideographic space
};

bool hasAttachmentAt(const kit::AttributedString &text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return false;
    return text.attribute(kit::AttachmentAttributeName, index).isValid();
}

kit::TextAttachmentRef attachmentAt(const kit::AttributedString &text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return nullptr;
    const QVariant value = text.attribute(kit::AttachmentAttributeName, index);
    return value.canConvert<kit::TextAttachmentRef>() ? value.value<kit::TextAttachmentRef>() : nullptr;
}

// A text as a key of the measurement cache: equal texts (characters and
// attribute runs) set alike, so they have one size.
struct MeasuredText
{
    kit::AttributedString text;
    size_t hash = 0;
    bool operator==(const MeasuredText &other) const { return hash == other.hash && text == other.text; }
};

size_t qHash(const MeasuredText &key, size_t seed = 0)
{
    return key.hash ^ seed;
}

size_t hashOfText(const kit::AttributedString &text)
{
    size_t hash = qHash(text.string());
    // The run boundaries tell most texts with equal characters apart; the
    // dictionaries are compared on a hit.
    for (const kit::AttributedString::Run &run : text.runs())
        hash = hash * 1000003u ^ size_t(run.range.location) ^ (size_t(run.attributes.size()) << 20);
    return hash;
}

// What the text engine sets a text by: the attributes that make its
// character formats (font, kerning, expansion, ligatures, colour, outline,
// baseline), paragraph styles and attachments. Runs that differ only in
// others (links, underlines, tool tips) set alike.
bool isLayoutAttribute(const QString &name)
{
    // (Compared one by one: the names' lengths tell most of them apart.)
    static const QString *const names[] = {&kit::FontAttributeName,          &kit::KernAttributeName,
                                           &kit::ExpansionAttributeName,     &kit::LigatureAttributeName,
                                           &kit::ForegroundColorAttributeName, &kit::StrokeWidthAttributeName,
                                           &kit::StrokeColorAttributeName,   &kit::BaselineOffsetAttributeName,
                                           &kit::SuperscriptAttributeName,   &kit::ParagraphStyleAttributeName,
                                           &kit::AttachmentAttributeName};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const QString *known) { return known->size() == name.size() && *known == name; });
}

// `text` with only the attributes the engine sets it by.
kit::AttributedString layoutProjection(const kit::AttributedString &text)
{
    const QList<kit::AttributedString::Run> runs = text.runs();
    const bool reduced = std::all_of(runs.begin(), runs.end(), [](const kit::AttributedString::Run &run) {
        const QList<QString> keys = run.attributes.keys();
        return std::all_of(keys.begin(), keys.end(), isLayoutAttribute);
    });
    if (reduced)
        return text;
    kit::MutableAttributedString projected(text);
    QVariantMap lastSource;
    QVariantMap lastProjection;
    bool any = false;
    for (const kit::AttributedString::Run &run : runs) {
        if (!any || !run.attributes.isSharedWith(lastSource)) {
            lastSource = run.attributes;
            lastProjection.clear();
            for (auto it = run.attributes.cbegin(); it != run.attributes.cend(); ++it) {
                if (isLayoutAttribute(it.key()))
                    lastProjection.insert(it.key(), it.value());
            }
            any = true;
        }
        projected.setAttributes(lastProjection, run.range);
    }
    return projected;
}

bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085 || c == 0x000C;
}

// The paragraphs of `text` as the text engine divides it, terminators
// included (CR LF is one); the empty paragraph after a final terminator,
// which sets no line, is left out.
QList<kit::Range> paragraphRanges(const QString &text)
{
    QList<kit::Range> ranges;
    qsizetype start = 0;
    const qsizetype length = text.length();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!endsParagraph(c))
            continue;
        if (c == u'\r' && i + 1 < length && text.at(i + 1) == u'\n')
            ++i;
        ranges.append(kit::Range(start, i + 1 - start));
        start = i + 1;
    }
    if (start < length)
        ranges.append(kit::Range(start, length - start));
    return ranges;
}

// Sets texts with the text engine in one container wider than any line, so
// that only paragraph ends break lines. One storage, layout manager and
// container serve every measurement (main thread only, like all layout).
//
// Column widths ask for the same texts again and again (a cell's words, the
// words of each first line, the same link texts on every page), so sizes are
// kept per text and per paragraph, of the text reduced to what sets it
// (layoutProjection). In that container a paragraph sets the
// same lines wherever it stands (only the spacing before a paragraph that
// is not the first depends on its place), so a text of several paragraphs
// is as wide as its widest paragraph and as tall as their lines stacked;
// the paragraphs not measured before are set together in one text. Texts
// with attachments are measured each time: their cells may change size
// under the same attachment.
class EngineMeasurer final : public PFTextServices::Measurer
{
public:
    EngineMeasurer()
    {
        m_container.setLineFragmentPadding(0.0);
        m_storage.addLayoutManager(&m_layoutManager);
        m_layoutManager.addTextContainer(&m_container);
    }

    QSizeF sizeOfAttributedString(const kit::AttributedString &text) const override
    {
        if (text.isEmpty())
            return QSizeF(0.0, 0.0);
        if (text.string().contains(QChar(kit::AttachmentCharacter)))
            return sizeOfLines(measure(text));
        const kit::AttributedString projected = layoutProjection(text);
        MeasuredText key{projected, hashOfText(projected)};
        const auto found = m_sizes.constFind(key);
        if (found != m_sizes.constEnd())
            return found.value();
        const QSizeF size = sizeByParagraphs(projected);
        if (m_sizes.size() >= MaximumCachedSizes_k)
            m_sizes.clear();
        m_sizes.insert(std::move(key), size);
        return size;
    }

    // What PFTextServices::largestWord answers for `text` (not empty, no
    // attachment character in it), `measure` called the first time. The
    // answer depends on the characters and, of the attributes, only on
    // what each run sets a lone word by (no paragraph style, no links), so
    // texts are told apart by their characters, their run boundaries and
    // each run's word attributes: the same navigation link, bullet or
    // heading on every page is measured once.
    template <typename Measure>
    float largestWordOf(const kit::AttributedString &text, const Measure &measure) const
    {
        // (Cleared here rather than by the measurement: the key holds
        // indexes of m_wordAttributes.)
        if (m_wordAttributes.size() >= MaximumWordAttributes_k)
            clearWords();
        LargestWordKey key;
        key.string = text.string();
        size_t hash = qHash(key.string);
        const qsizetype length = text.length();
        for (qsizetype start = 0; start < length;) {
            kit::Range run;
            const int id = wordAttributesId(text.attributesAtIndex(start, &run));
            key.runs.append({start, id});
            hash = (hash * 1000003u) ^ size_t(start) ^ (size_t(id) << 24);
            start = std::max(run.end(), start + 1);
        }
        key.hash = hash;
        if (const auto *found = m_largestWords.find(hash, [&key](const std::pair<LargestWordKey, float> &entry) {
                return entry.first == key;
            }))
            return found->second;
        const quint64 generation = m_wordsGeneration;
        // The measurement takes the runs and their word attributes from the
        // key rather than telling them apart again.
        m_measuring = {&text, &key.runs, generation};
        const float width = measure();
        m_measuring = {};
        // A measurement that forgot the word attributes leaves the key's
        // indexes naming others.
        if (generation == m_wordsGeneration) {
            if (qsizetype(m_largestWords.size()) >= MaximumCachedSizes_k)
                m_largestWords.clear();
            m_largestWords.insert(hash, {std::move(key), width});
        }
        return width;
    }

    // The widest of the words `words` of `text` (none empty, none holding a
    // line break or an attachment), each set alone as a paragraph of its
    // own in the default paragraph style, as the largest-word string sets
    // it; the words of several runs as that string sets them, the others
    // from the widths kept per word and dictionary (minimum widths ask for
    // the same words of every run of a text, and of the same run again on
    // every page), the words not known yet set together. A word that cannot
    // be as wide as another, by an upper bound of its width, is neither
    // looked up nor set: the words are taken by their bounds, the largest
    // first, until the widest found leaves the rest out.
    qreal widestWord(const kit::AttributedString &text, const kit::Range *words, qsizetype count) const
    {
        // The dictionaries told apart are forgotten, with the widths that
        // name them, before they grow without bound (never during one
        // call: the words hold their indexes).
        if (m_wordAttributes.size() >= MaximumWordAttributes_k)
            clearWords();
        const QString &string = text.string();
        // The runs, (start, word attributes), and where each ends: those of
        // the key being measured when it is this text's.
        RunStarts ownRuns;
        const RunStarts *known = m_measuring.text == &text && m_measuring.generation == m_wordsGeneration
                                     ? m_measuring.runs
                                     : nullptr;
        if (!known) {
            for (qsizetype start = 0; start < text.length();) {
                kit::Range run;
                const int id = wordAttributesId(text.attributesAtIndex(start, &run));
                ownRuns.append({start, id});
                start = std::max(run.end(), start + 1);
            }
        }
        const RunStarts &runs = known ? *known : ownRuns;
        const qsizetype length = text.length();
        const auto runEnd = [&runs, length](qsizetype run) {
            return run + 1 < runs.size() ? runs[run + 1].first : length;
        };
        // The run holding `index`; runs.size() past the text.
        const auto runAt = [&runs, length](qsizetype index) {
            if (index >= length)
                return runs.size();
            const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                                [](qsizetype i, const std::pair<qsizetype, int> &run) { return i < run.first; });
            return qsizetype(after - runs.begin()) - 1;
        };
        const auto idOfRun = [&runs](qsizetype run) { return runs[run].second; };

        QVarLengthArray<Candidate, PFTextServices::MaximumWords_k> candidates;
        WordsOfRuns ofRuns;
        QVarLengthArray<kit::Range, 8> severalRuns;
        for (qsizetype i = 0; i < count; ++i) {
            const kit::Range word = words[i];
            const qsizetype run = runAt(word.location);
            if (run >= runs.size() || length < word.end()) {
                severalRuns.append(word);
                continue;
            }
            const QStringView characters = QStringView(string).mid(word.location, word.length);
            if (runEnd(run) < word.end()) {
                // A word of several runs, known by its characters and its
                // parts' lengths and word attributes.
                WordOfRuns &parts = ofRuns.emplace_back();
                parts.key.reserve(word.length + 2 + 4 * 4);
                appendLength(&parts.key, word.length);
                parts.key.append(characters);
                // (Parts that fall short of the word leave it to be set by
                // itself.)
                for (qsizetype r = run, at = word.location; at < word.end() && r < runs.size(); ++r) {
                    const qsizetype end = std::min(runEnd(r), word.end());
                    const int id = idOfRun(r);
                    parts.parts.append({end - at, id});
                    appendLength(&parts.key, end - at);
                    appendLength(&parts.key, id);
                    at = end;
                }
                const qreal bound = upperBoundOfRuns(string, word, runs.size(), run, runEnd, idOfRun);
                candidates.append(Candidate{characters, parts.key, SeveralRuns_k, bound, 0, qsizetype(ofRuns.size()) - 1});
                continue;
            }
            const int id = idOfRun(run);
            candidates.append(Candidate{characters, characters, id, upperBoundOfWord(characters, id), 0, -1});
        }
        // The words are taken without a bound first, then by bound, the
        // largest first (equal ones in the order they come), from a heap:
        // most texts leave the most of their words out.
        QVarLengthArray<std::pair<qreal, qsizetype>, PFTextServices::MaximumWords_k> order;   // (bound, -index)
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const qreal bound = candidates[i].bound;
            order.append({bound < 0.0 ? std::numeric_limits<qreal>::infinity() : bound, -i});
        }
        std::make_heap(order.begin(), order.end());
        qreal widest = 0.0;
        const auto outOfReach = [&widest](const Candidate &word) { return word.bound >= 0.0 && word.bound < widest; };
        // The words not known yet. The first bounded one (the largest bound)
        // is set as soon as it is taken, with those without a bound taken
        // before it, so that its width leaves out the words after it; the
        // others still in reach at the end are set together.
        QVarLengthArray<const Candidate *, PFTextServices::MaximumWords_k> missing;
        bool boundedSet = false;
        while (!order.isEmpty()) {
            std::pop_heap(order.begin(), order.end());
            Candidate &word = candidates[-order.back().second];
            order.removeLast();
            if (outOfReach(word))
                break;
            // (Hashed once taken: most words are left out by their bounds.)
            word.hash = hashOfWord(word.key, word.attributes);
            const WordView view{word.key, word.attributes, word.hash};
            const auto *found = m_words.find(word.hash, [&view](const std::pair<WordKey, qreal> &entry) {
                return entry.first == view;
            });
            if (found) {
                widest = std::max(widest, found->second);
                continue;
            }
            const bool again = std::any_of(missing.begin(), missing.end(), [&word](const Candidate *other) {
                return other->hash == word.hash && other->attributes == word.attributes && other->key == word.key;
            });
            if (again)
                continue;
            missing.append(&word);
            if (word.bound >= 0.0 && !boundedSet) {
                boundedSet = true;
                widest = std::max(widest, setWords(missing, text, ofRuns));
                missing.clear();
            }
        }
        if (!missing.isEmpty()) {
            QVarLengthArray<const Candidate *, PFTextServices::MaximumWords_k> toSet;
            for (const Candidate *word : missing) {
                if (!outOfReach(*word))
                    toSet.append(word);
            }
            widest = std::max(widest, setWords(toSet, text, ofRuns));
        }

        // A word beyond the runs is set alone as the word string sets it,
        // unless its bound leaves it narrower than a word measured.
        for (const kit::Range &slot : severalRuns) {
            const qreal bound = upperBoundOfRuns(string, slot, runs.size(), runAt(slot.location), runEnd, idOfRun);
            if (bound >= 0.0 && bound < widest)
                continue;
            kit::MutableAttributedString word(text.attributedSubstring(slot));
            word.removeAttribute(kit::ParagraphStyleAttributeName, kit::Range(0, word.length()));
            widest = std::max(widest, sizeOfAttributedString(word).width());
        }
        return widest;
    }

    // An upper bound of what PFTextServices::largestWord answers for `text`
    // (without attachment characters), found without setting it; -1 when
    // it has none. Each word lies within a stretch of characters between
    // separators (controls and space: nextWordRange never puts one in a
    // word), so the largest of the stretches' bounds (boundOfAdvances of
    // their design advances, the largest em of their runs) bounds the
    // widest word, plus 3. The characters are walked once, run by run,
    // without finding the words. A character no bound covers (beyond
    // Latin and the general punctuation, a control, a soft hyphen, one the
    // run's font does not hold or that advances by nothing) leaves the text
    // without one, as does a stretch that might meet the fallbacks for
    // implausible widths.
    float largestWordUpperBound(const kit::AttributedString &text, qreal *advances) const
    {
        if (m_wordAttributes.size() >= MaximumWordAttributes_k)
            clearWords();
        if (m_punctuationGeneration != m_wordsGeneration) {
            m_punctuationAdvances.clear();
            m_punctuationGeneration = m_wordsGeneration;
        }
        const QString &string = text.string();
        const char16_t *chars = reinterpret_cast<const char16_t *>(string.utf16());
        const qsizetype length = string.size();
        qreal widest = 0.0;
        qreal sum = 0.0;   // of the stretch so far
        qreal em = 0.0;
        qreal total = 0.0;   // of the stretches before it
        bool any = false;
        for (qsizetype start = 0; start < length;) {
            kit::Range run;
            const QVariantMap attributes = text.attributesAtIndex(start, &run);
            if (run.isNotFound() || run.length <= 0 || run.location > start)
                return -1.0f;
            const int id = wordAttributesId(attributes);
            WordBounds *bounds = boundsFor(id);
            const qsizetype end = std::min(run.end(), length);
            for (qsizetype at = start; at < end; ++at) {
                const char16_t c = chars[at];
                if (c <= 0x0020) {
                    if (sum > 0.0)
                        widest = std::max(widest, boundOfAdvances(sum, em));
                    total += sum;
                    sum = 0.0;
                    em = 0.0;
                    continue;
                }
                if (!bounds)
                    return -1.0f;
                float advance;
                if (c < BoundedCharacters_k) {
                    float &kept = bounds->advances[c];
                    if (std::isnan(kept))
                        kept = advanceInRawFont(bounds->font, c);
                    advance = kept;
                } else if (isBoundedPunctuation(c)) {
                    advance = punctuationAdvance(id, bounds->font, c);
                } else {
                    return -1.0f;
                }
                if (!(advance > 0.0f))
                    return -1.0f;
                any = true;
                sum += qreal(advance);
                em = std::max(em, bounds->em);
            }
            start = end;
        }
        if (sum > 0.0)
            widest = std::max(widest, boundOfAdvances(sum, em));
        *advances = total + sum;
        // (Without a word the text holds nothing visible: no widest word.)
        if (!any)
            return 0.0f;
        if (!(widest < qreal(PFTextServices::ImplausibleWordWidth_k) / 2.0))
            return -1.0f;
        return float(widest) + 3.0f;
    }

    // The general punctuation the bounds cover: dashes, quotes, bullets,
    // primes and the like, and the spaces of set widths; not the ones that
    // set to nothing, nor the line and paragraph separators or direction
    // controls.
    static bool isBoundedPunctuation(char16_t c)
    {
        return (c >= 0x2000 && c <= 0x200A) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x202F && c <= 0x205F);
    }
    // The design advance of the punctuation `c` in the font of the
    // dictionary `attributes`, kept per dictionary (-1 when the font does
    // not hold it).
    float punctuationAdvance(int attributes, const QRawFont &font, char16_t c) const
    {
        constexpr char16_t first = 0x2000;
        constexpr size_t count = 0x2060 - first;
        if (size_t(attributes) >= m_punctuationAdvances.size())
            m_punctuationAdvances.resize(size_t(attributes) + 1);
        std::unique_ptr<std::array<float, count>> &advances = m_punctuationAdvances[size_t(attributes)];
        if (!advances) {
            advances = std::make_unique<std::array<float, count>>();
            advances->fill(std::numeric_limits<float>::quiet_NaN());
        }
        float &kept = (*advances)[size_t(c - first)];
        if (std::isnan(kept))
            kept = advanceInRawFont(font, c);
        return kept;
    }

    // An upper bound of the width `word` sets to alone in the font of the
    // dictionary `attributes` (an index in m_wordAttributes); -1 when it
    // has none. Words of Latin characters (below U+0250, no controls) that
    // the font itself holds are bounded by their glyphs' design advances:
    // shaping them (kerning, ligatures) and the overhang of their last
    // glyph change a word's width by less than a tenth of it plus half an
    // em (by at most a fifth of an em over the pages of a large site).
    static qreal boundOfAdvances(qreal sum, qreal em) { return 1.1 * sum + 0.5 * em; }
    qreal upperBoundOfWord(QStringView word, int attributes) const
    {
        qreal em = 0.0;
        const qreal sum = advancesOfWord(word, attributes, &em);
        return sum < 0.0 ? -1.0 : boundOfAdvances(sum, em);
    }

    // The same for the word `range` of `string`, which spans several of the
    // `runs` from `run` on: each run is set by itself, in its own font (-1
    // when a run has no bound).
    template <typename RunEnd, typename IdOfRun>
    qreal upperBoundOfRuns(const QString &string, kit::Range range, qsizetype runCount, qsizetype run,
                           const RunEnd &runEnd, const IdOfRun &idOfRun) const
    {
        qreal sum = 0.0;
        qreal em = 0.0;
        for (qsizetype at = range.location; at < range.end(); ++run) {
            if (run >= runCount)
                return -1.0;
            const qsizetype end = std::min(runEnd(run), range.end());
            qreal runEm = 0.0;
            const qreal advances = advancesOfWord(QStringView(string).mid(at, end - at), idOfRun(run), &runEm);
            if (advances < 0.0)
                return -1.0;
            sum += advances;
            em = std::max(em, runEm);
            at = end;
        }
        return boundOfAdvances(sum, em);
    }

    // The sum of the design advances of `word` in the font of `attributes`
    // and, in `em`, that font's size; -1 for a word without a bound.
    qreal advancesOfWord(QStringView word, int attributes, qreal *em) const
    {
        WordBounds *bounds = boundsFor(attributes);
        if (!bounds)
            return -1.0;
        qreal sum = 0.0;
        for (QChar qc : word) {
            const char16_t c = qc.unicode();
            if (c >= BoundedCharacters_k)
                return -1.0;
            float advance = bounds->advances[c];
            // (One test for the advances known: NaN and -1 both fail it.)
            if (!(advance >= 0.0f)) {
                if (std::isnan(advance))
                    advance = bounds->advances[c] = advanceInRawFont(bounds->font, c);
                if (advance < 0.0f)
                    return -1.0;
            }
            sum += qreal(advance);
        }
        *em = bounds->em;
        return sum;
    }

    void clearCache()
    {
        m_sizes.clear();
        m_paragraphs.clear();
        clearWords();
        m_bounds.clear();
        m_boundsByFont.clear();
        m_punctuationAdvances.clear();
    }

    static constexpr size_t MaximumWordAttributes_k = 2048;

private:
    struct Line
    {
        qreal width;    // what the line adds to the text's width
        qreal height;   // its line fragment's height
    };
    using Lines = QVarLengthArray<Line, 2>;

    static qreal widthOfLine(const QRectF &used)
    {
        // A left-set line counts from the container's edge (its indent
        // included); a centred or right-set one by its own width.
        return used.left() < kWidth / 4.0 ? used.right() : used.width();
    }

    // The lines of `text` set in the container, each with the range of its
    // characters.
    QList<kit::LineFragment> measure(const kit::AttributedString &text) const
    {
        m_storage.setAttributedString(text);
        QList<kit::LineFragment> lines = m_layoutManager.lineFragmentsForTextContainer(&m_container);
        m_storage.setAttributedString(kit::AttributedString());
        return lines;
    }

    static QSizeF sizeOfLines(const QList<kit::LineFragment> &lines)
    {
        qreal width = 0.0;
        qreal top = 0.0;
        qreal bottom = 0.0;
        bool first = true;
        for (const kit::LineFragment &line : lines) {
            width = std::max(width, widthOfLine(line.usedRect));
            top = first ? line.rect.top() : std::min(top, line.rect.top());
            bottom = first ? line.rect.bottom() : std::max(bottom, line.rect.bottom());
            first = false;
        }
        return QSizeF(width, bottom - top);
    }

    void clearWords() const
    {
        ++m_wordsGeneration;
        m_largestWords.clear();
        m_words.clear();
        forgetMetWordAttributes();
        m_wordAttributesByHash.clear();
        m_wordAttributes.clear();
        m_emptyWordAttributesId = -1;
        m_wordFonts.clear();
        m_boundsOfAttributes.clear();
    }

    static bool hasSpacingBefore(const kit::AttributedString &text, qsizetype index)
    {
        const QVariant value = text.attribute(kit::ParagraphStyleAttributeName, index);
        return value.canConvert<kit::ParagraphStyle>() && value.value<kit::ParagraphStyle>().paragraphSpacingBefore() != 0.0f;
    }

    QSizeF sizeByParagraphs(const kit::AttributedString &text) const
    {
        const QString &string = text.string();
        const QList<kit::Range> ranges = paragraphRanges(string);
        // Paragraphs are set apart from their places only when none but the
        // first has spacing before it (the first never shows its spacing,
        // and it comes first among those set together too).
        bool spacing = false;
        for (qsizetype i = 1; i < ranges.size() && !spacing; ++i)
            spacing = hasSpacingBefore(text, ranges.at(i).location);
        if (ranges.size() <= 1 || spacing)
            return sizeOfLines(measure(text));

        // Each paragraph's lines, from the cache or set now.
        std::vector<Lines> lines(size_t(ranges.size()));
        std::vector<MeasuredText> keys;
        keys.reserve(size_t(ranges.size()));
        std::vector<qsizetype> missing;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const kit::AttributedString paragraph = text.attributedSubstring(ranges.at(i));
            keys.push_back(MeasuredText{paragraph, hashOfText(paragraph)});
            const auto found = m_paragraphs.constFind(keys.back());
            if (found != m_paragraphs.constEnd())
                lines[size_t(i)] = found.value();
            else
                missing.push_back(i);
        }
        if (!missing.empty()) {
            if (m_paragraphs.size() + qsizetype(missing.size()) >= MaximumCachedSizes_k) {
                m_paragraphs.clear();
                // What was found is gone with the cache: set all of them.
                missing.clear();
                for (qsizetype i = 0; i < ranges.size(); ++i)
                    missing.push_back(i);
            }
            measureParagraphs(keys, missing);
            for (qsizetype i : missing)
                lines[size_t(i)] = m_paragraphs.value(keys[size_t(i)]);
        }

        // Stacked as the engine stacks them: each line's top is the sum of
        // the heights above it, in order.
        qreal width = 0.0;
        qreal y = 0.0;
        qreal bottom = 0.0;
        for (const Lines &paragraph : lines) {
            for (const Line &line : paragraph) {
                width = std::max(width, line.width);
                bottom = QRectF(0.0, y, 1.0, line.height).bottom();
                y += line.height;
            }
        }
        return QSizeF(width, bottom);
    }

    // Sets the paragraphs `indexes` of `keys` in as few texts as it can and
    // keeps their lines.
    void measureParagraphs(const std::vector<MeasuredText> &keys, const std::vector<qsizetype> &indexes) const
    {
        kit::MutableAttributedString batch;
        std::vector<std::pair<qsizetype, qsizetype>> starts;   // (start in the batch, index)
        auto flush = [&]() {
            if (starts.empty())
                return;
            const QList<kit::LineFragment> fragments = measure(batch);
            size_t next = 0;
            std::vector<Lines> found(starts.size());
            for (const kit::LineFragment &fragment : fragments) {
                while (next + 1 < starts.size() && fragment.glyphRange.location >= starts[next + 1].first)
                    ++next;
                found[next].append(Line{widthOfLine(fragment.usedRect), fragment.rect.height()});
            }
            for (size_t i = 0; i < starts.size(); ++i)
                m_paragraphs.insert(keys[size_t(starts[i].second)], found[i]);
            batch = kit::MutableAttributedString();
            starts.clear();
        };
        for (qsizetype index : indexes) {
            const kit::AttributedString &paragraph = keys[size_t(index)].text;
            // A lone CR and a line feed after it would make one terminator.
            if (!batch.isEmpty() && batch.string().endsWith(u'\r') && paragraph.string().startsWith(u'\n'))
                flush();
            starts.emplace_back(batch.length(), index);
            batch.append(paragraph);
            // Only the text's last paragraph goes without a terminator.
            if (!endsParagraph(paragraph.string().back().unicode()))
                flush();
        }
        flush();
    }

    // A word asked for: its characters, its key in m_words, what its run
    // sets it by (an index in m_wordAttributes; SeveralRuns_k for a word of
    // several runs), the bound of its width (-1 for none), its hash as a key
    // of m_words (once it is looked up) and, for a word of several runs, its
    // index in the WordsOfRuns of the call.
    struct Candidate
    {
        QStringView text;
        QStringView key;
        int attributes;
        qreal bound;
        size_t hash;
        qsizetype ofRuns;
    };
    // A word of several runs (a link ending inside it, a bold part): the
    // length and word attributes of each of its parts, in order, and its key
    // in m_words, made of its length, its characters and its parts. (A
    // candidate views its key's characters, which stay where they are when
    // the WordOfRuns is moved or copied: the strings share them.)
    struct WordOfRuns
    {
        QString key;
        QVarLengthArray<std::pair<qsizetype, int>, 4> parts;
    };
    using WordsOfRuns = std::vector<WordOfRuns>;
    static constexpr int SeveralRuns_k = -1;

    static void appendLength(QString *key, qsizetype length)
    {
        key->append(QChar(char16_t(length & 0xFFFF)));
        key->append(QChar(char16_t((length >> 16) & 0xFFFF)));
    }

    static size_t hashOfWord(QStringView word, int attributes)
    {
        // (FNV-1a over the UTF-16 units: words are short, and the table's
        // buckets take the hash modulo a prime.)
        size_t hash = 14695981039346656037ull ^ size_t(attributes);
        for (QChar c : word)
            hash = (hash ^ c.unicode()) * 1099511628211ull;
        return hash;
    }

    struct WordKey
    {
        QString word;
        int attributes;   // index in m_wordAttributes
        size_t hash;
        bool operator==(const WordKey &) const = default;
    };
    // A word looked up without a copy of its characters.
    struct WordView
    {
        QStringView word;
        int attributes;
        size_t hash;
        friend bool operator==(const WordKey &key, const WordView &view)
        {
            return key.hash == view.hash && key.attributes == view.attributes && QStringView(key.word) == view.word;
        }
    };

    // Sets the words `words` of `text` (those of several runs described in
    // `ofRuns`), keeps their widths and answers the widest (0 for none).
    template <typename Words>
    qreal setWords(const Words &words, const kit::AttributedString &text, const WordsOfRuns &ofRuns) const
    {
        if (words.isEmpty())
            return 0.0;
        // Most words are set a line each in one layout; the others one a
        // paragraph, each line feed in its word's dictionary as the word
        // string has it.
        QList<kit::LayoutManager::Word> asked;
        asked.reserve(qsizetype(words.size()));
        if (m_wordFonts.size() < m_wordAttributes.size())
            m_wordFonts.resize(m_wordAttributes.size());
        const auto fontOf = [this](int attributes) -> const QFont * {
            std::optional<QFont> &font = m_wordFonts[size_t(attributes)];
            if (!font)
                font = kit::LayoutManager::wordFont(m_wordAttributes.at(size_t(attributes)));
            return &*font;
        };
        for (const Candidate *word : words) {
            if (word->ofRuns < 0) {
                asked.append({word->text, m_wordAttributes.at(size_t(word->attributes)), fontOf(word->attributes), {}});
                continue;
            }
            const auto &parts = ofRuns[size_t(word->ofRuns)].parts;
            kit::LayoutManager::Word several{word->text, m_wordAttributes.at(size_t(parts.first().second)),
                                             fontOf(parts.first().second), {}};
            several.parts.reserve(parts.size());
            for (const auto &[length, attributes] : parts)
                several.parts.append({length, m_wordAttributes.at(size_t(attributes))});
            asked.append(std::move(several));
        }
        const QList<qreal> alone = kit::LayoutManager::widthsOfWordsSetAlone(asked, kWidth);
        QVarLengthArray<qreal, PFTextServices::MaximumWords_k> widths(words.size());
        std::vector<qsizetype> rest;
        for (qsizetype j = 0; j < words.size(); ++j) {
            widths[j] = alone.at(j);
            if (widths[j] >= 0.0)
                continue;
            if (words[j]->ofRuns < 0) {
                rest.push_back(j);
                continue;
            }
            // A word of several runs the layout of words cannot tell is set
            // by itself as the word string has it.
            const QStringView characters = words[j]->text;
            const kit::Range slot(characters.data() - text.string().constData(), characters.size());
            kit::MutableAttributedString lone(text.attributedSubstring(slot));
            lone.removeAttribute(kit::ParagraphStyleAttributeName, kit::Range(0, lone.length()));
            widths[j] = sizeOfAttributedString(lone).width();
        }
        if (!rest.empty()) {
            kit::MutableAttributedString batch;
            std::vector<qsizetype> starts;
            starts.reserve(rest.size());
            for (qsizetype j : rest) {
                starts.push_back(batch.length());
                const bool last = starts.size() == rest.size();
                const Candidate &word = *words[j];
                const QString characters = word.text.toString();
                batch.append(kit::AttributedString(last ? characters : characters + u'\n',
                                                   m_wordAttributes.at(size_t(word.attributes))));
            }
            std::vector<qreal> set(rest.size(), 0.0);
            size_t next = 0;
            for (const kit::LineFragment &fragment : measure(batch)) {
                while (next + 1 < starts.size() && fragment.glyphRange.location >= starts[next + 1])
                    ++next;
                set[next] = std::max(set[next], widthOfLine(fragment.usedRect));
            }
            for (size_t r = 0; r < rest.size(); ++r)
                widths[rest[r]] = set[r];
        }
        if (qsizetype(m_words.size()) + words.size() >= MaximumCachedSizes_k)
            m_words.clear();
        qreal widest = 0.0;
        for (qsizetype j = 0; j < words.size(); ++j) {
            const Candidate &word = *words[j];
            widest = std::max(widest, widths[j]);
            const WordView view{word.key, word.attributes, word.hash};
            if (auto *known = m_words.find(word.hash, [&view](const std::pair<WordKey, qreal> &entry) {
                    return entry.first == view;
                }))
                known->second = widths[j];
            else
                m_words.insert(word.hash, {WordKey{word.key.toString(), word.attributes, word.hash}, widths[j]});
        }
        return widest;
    }

    // What a run's dictionary sets a lone word by: its layout attributes
    // but the paragraph style.
    static bool setsLoneWord(const QString &name)
    {
        return name != kit::ParagraphStyleAttributeName && isLayoutAttribute(name);
    }

    // The entries of a dictionary that set a lone word (its word
    // projection), in key order, found in one pass (most dictionaries hold
    // a handful of keys).
    using WordEntries = QVarLengthArray<QVariantMap::const_iterator, 12>;
    static void collectWordEntries(const QVariantMap &attributes, WordEntries *entries)
    {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (setsLoneWord(it.key()))
                entries->append(it);
        }
    }

    // The hash of the projection `entries` make: their count and font.
    static size_t hashOfWordEntries(const WordEntries &entries)
    {
        size_t hash = size_t(entries.size());
        for (const QVariantMap::const_iterator &entry : entries) {
            if (entry.key().size() == kit::FontAttributeName.size() && entry.key() == kit::FontAttributeName) {
                const QVariant &font = entry.value();
                if (font.metaType() == QMetaType::fromType<QFont>()) {
                    // What mostly tells a document's fonts apart, cheaper
                    // than the hash of the whole font (equal fonts agree).
                    const QFont &f = *static_cast<const QFont *>(font.constData());
                    hash ^= (::qHash(f.family()) ^ ::qHash(f.pointSizeF()) * 31u ^ size_t(f.weight()) * 131u
                             ^ size_t(f.style()))
                            << 4;
                }
                break;
            }
        }
        return hash;
    }

    // Whether the projection `entries` make is `projected` (both in key
    // order).
    static bool projectsTo(const WordEntries &entries, const QVariantMap &projected)
    {
        if (entries.size() != projected.size())
            return false;
        auto other = projected.cbegin();
        for (const QVariantMap::const_iterator &entry : entries) {
            if (other.key() != entry.key() || other.value() != entry.value())
                return false;
            ++other;
        }
        return true;
    }

    static QVariantMap projectionOf(const WordEntries &entries)
    {
        QVariantMap projected;
        for (const QVariantMap::const_iterator &entry : entries)
            projected.insert(projected.cend(), entry.key(), entry.value());
        return projected;
    }

    // The index of what `attributes` set a word by, equal for dictionaries
    // that set words alike. The dictionaries met before are known by their
    // shared data without comparing them (runs of many cells and pages
    // share one dictionary).
    int wordAttributesId(const QVariantMap &attributes) const
    {
        const void *data = dataOf(attributes);
        // (Runs without attributes have no data to be known by.)
        if (!data && m_emptyWordAttributesId >= 0)
            return m_emptyWordAttributesId;
        // (A text's runs mostly take turns among a few dictionaries, met
        // again in the texts around it.)
        RecentWordAttributes &recent = m_recentWordAttributes[recentSlot(data)];
        if (data && data == recent.data)
            return recent.id;
        if (data) {
            const auto known = m_wordAttributesByData.constFind(data);
            if (known != m_wordAttributesByData.cend()) {
                recent = {data, known.value()};
                return known.value();
            }
        }
        WordEntries entries;
        collectWordEntries(attributes, &entries);
        const size_t hash = hashOfWordEntries(entries);
        int id = -1;
        for (auto it = m_wordAttributesByHash.constFind(hash); it != m_wordAttributesByHash.cend() && it.key() == hash;
             ++it) {
            if (projectsTo(entries, m_wordAttributes.at(it.value()))) {
                id = it.value();
                break;
            }
        }
        if (id < 0) {
            id = int(m_wordAttributes.size());
            m_wordAttributes.push_back(projectionOf(entries));
            m_wordAttributesByHash.insert(hash, id);
        }
        if (data) {
            if (m_metWordAttributes.size() >= MetWordAttributes_k)
                forgetMetWordAttributes();
            // (Kept alive here, so that its data is never another's.)
            m_metWordAttributes.push_back(attributes);
            m_wordAttributesByData.insert(data, id);
            m_recentWordAttributes[recentSlot(data)] = {data, id};
        } else {
            m_emptyWordAttributesId = id;
        }
        return id;
    }

    void forgetMetWordAttributes() const
    {
        m_wordAttributesByData.clear();
        m_metWordAttributes.clear();
        m_recentWordAttributes.fill({});
    }

    // A dictionary's shared data: the address of its first value, which
    // stays where it is while any copy of the dictionary lives unchanged.
    static const void *dataOf(const QVariantMap &attributes)
    {
        return attributes.isEmpty() ? nullptr : &attributes.constBegin().value();
    }

    // The design advances of a font's Latin glyphs, for the bounds of
    // word widths.
    static constexpr char16_t BoundedCharacters_k = 0x0250;
    struct WordBounds
    {
        QRawFont font;
        qreal em = 0.0;
        std::array<float, BoundedCharacters_k> advances;   // NaN: not looked up yet; -1: not bounded
    };

    // The bounds of the words of a dictionary's font; null for a font whose
    // words are not bounded (letter or word spacing, stretching, capitals,
    // sizes the engine changes, no font of its own).
    WordBounds *boundsFor(int attributes) const
    {
        if (size_t(attributes) >= m_boundsOfAttributes.size())
            m_boundsOfAttributes.resize(m_wordAttributes.size(), NotLookedUp_k);
        int &index = m_boundsOfAttributes[size_t(attributes)];
        if (index == NotLookedUp_k)
            index = makeBounds(m_wordAttributes.at(size_t(attributes)));
        return index >= 0 ? m_bounds[size_t(index)].get() : nullptr;
    }

    int makeBounds(const QVariantMap &attributes) const
    {
        for (const QString &name : {kit::KernAttributeName, kit::ExpansionAttributeName}) {
            const auto found = attributes.constFind(name);
            if (found != attributes.cend() && found->toDouble() != 0.0)
                return -1;
        }
        const QVariant value = attributes.value(kit::FontAttributeName);
        if (!value.canConvert<QFont>())
            return -1;
        const QFont font = value.value<QFont>();
        const qreal points = font.pointSizeF();
        if (!(points > 0.0 && points <= 2000.0) || font.letterSpacing() != 0.0 || font.wordSpacing() != 0.0
            || font.capitalization() != QFont::MixedCase || (font.stretch() != 0 && font.stretch() != 100))
            return -1;
        const QFont laid = kit::LayoutManager::layoutFont(font);
        if (const auto known = m_boundsByFont.constFind(laid); known != m_boundsByFont.cend())
            return known.value();
        auto bounds = std::make_unique<WordBounds>();
        bounds->font = QRawFont::fromFont(laid);
        if (!bounds->font.isValid())
            return -1;
        bounds->font.setPixelSize(points);
        bounds->em = points;
        bounds->advances.fill(std::numeric_limits<float>::quiet_NaN());
        const int index = int(m_bounds.size());
        m_bounds.push_back(std::move(bounds));
        m_boundsByFont.insert(laid, index);
        return index;
    }

    // The design advance of the font's glyph for `c`; -1 for a control, a
    // soft hyphen or a character the font does not hold.
    static float advanceInRawFont(const QRawFont &font, char16_t c)
    {
        if (c < 0x0020 || (c >= 0x007F && c <= 0x009F) || c == 0x00AD)
            return -1.0f;
        const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
        if (glyphs.size() != 1 || glyphs.first() == 0)
            return -1.0f;
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        if (advances.size() != 1 || !(advances.first().x() >= 0.0 && advances.first().x() < 1.0e6))
            return -1.0f;
        return float(advances.first().x());
    }

    // A text as a key of m_largestWords: its characters and each run's
    // start with the index of its word attributes in m_wordAttributes.
    using RunStarts = QVarLengthArray<std::pair<qsizetype, int>, 4>;
    struct LargestWordKey
    {
        QString string;
        RunStarts runs;
        size_t hash = 0;
        bool operator==(const LargestWordKey &other) const
        {
            return hash == other.hash && runs == other.runs && string == other.string;
        }
    };

    static constexpr int NotLookedUp_k = -2;
    static constexpr qreal kWidth = 10000000.0;
    static constexpr size_t MetWordAttributes_k = 8192;
    static constexpr qsizetype MaximumCachedSizes_k = 50000;
    mutable kit::TextStorage m_storage;
    mutable kit::LayoutManager m_layoutManager;
    mutable kit::TextContainer m_container{QSizeF(kWidth, kWidth)};
    mutable QHash<MeasuredText, QSizeF> m_sizes;
    mutable QHash<MeasuredText, Lines> m_paragraphs;
    mutable kit::FlatHashTable<std::pair<WordKey, qreal>> m_words;
    mutable kit::FlatHashTable<std::pair<LargestWordKey, float>> m_largestWords;
    // The advances of the general punctuation by word attributes (for the
    // bounds of whole texts), and the m_wordsGeneration they name.
    mutable std::vector<std::unique_ptr<std::array<float, 0x60>>> m_punctuationAdvances;
    mutable quint64 m_punctuationGeneration = 0;
    mutable quint64 m_wordsGeneration = 0;   // counts the times the word attributes were forgotten
    // The text largestWordOf measures, with its key's runs, while it does.
    struct Measuring
    {
        const kit::AttributedString *text = nullptr;
        const RunStarts *runs = nullptr;
        quint64 generation = 0;
    };
    mutable Measuring m_measuring;
    mutable QHash<const void *, int> m_wordAttributesByData;
    mutable std::vector<QVariantMap> m_metWordAttributes;
    // The dictionaries met last, by their data's address (each kept in
    // m_metWordAttributes).
    struct RecentWordAttributes
    {
        const void *data = nullptr;
        int id = -1;
    };
    static constexpr size_t RecentWordAttributes_k = 16;
    static size_t recentSlot(const void *data)
    {
        return (quintptr(data) >> 4 ^ quintptr(data) >> 9) % RecentWordAttributes_k;
    }
    mutable std::array<RecentWordAttributes, RecentWordAttributes_k> m_recentWordAttributes{};
    mutable int m_emptyWordAttributesId = -1;   // that of a dictionary without entries, once asked
    mutable QMultiHash<size_t, int> m_wordAttributesByHash;
    mutable std::vector<QVariantMap> m_wordAttributes;
    mutable std::vector<std::optional<QFont>> m_wordFonts;   // per index of m_wordAttributes, once asked
    mutable std::vector<int> m_boundsOfAttributes;   // per index of m_wordAttributes: in m_bounds, or -1
    mutable std::vector<std::unique_ptr<WordBounds>> m_bounds;
    mutable QHash<QFont, int> m_boundsByFont;
};

EngineMeasurer &engineMeasurer()
{
    static EngineMeasurer measurer;
    return measurer;
}

} // namespace

const PFTextServices::Measurer &PFTextServices::defaultMeasurer()
{
    return engineMeasurer();
}

void PFTextServices::clearMeasurementCache()
{
    engineMeasurer().clearCache();
    kit::LayoutManager::clearSharedLayouts();
    PFTextContent::clearFirstLineCache();
}

bool PFTextServices::isWordDivider(char16_t c)
{
    const auto *end = std::end(wordDividers_k);
    const auto *it = std::lower_bound(std::begin(wordDividers_k), end, c,
                                      [](const CodeRange &r, char16_t value) { return r.last < value; });
    return it != end && c >= it->first;
}

std::unique_ptr<PFTextServices> PFTextServices::serviceForMutableAttributedString(const kit::AttributedString &text,
                                                                                  const Measurer *measurer)
{
    return std::make_unique<PFTextServices>(text, measurer);
}

PFTextServices::PFTextServices(kit::MutableAttributedString *text, const Measurer *measurer)
    : string_m(text ? text : &own_m)
    , measurer_m(measurer ? measurer : &defaultMeasurer())
{
}

PFTextServices::PFTextServices(const kit::AttributedString &text, const Measurer *measurer)
    : own_m(text)
    , string_m(&own_m)
    , measurer_m(measurer ? measurer : &defaultMeasurer())
{
}

PFTextServices::~PFTextServices() = default;

void PFTextServices::setPaddingforTextView(MQFlowTextView *view, float padding)
{
    if (view && view->textContainer())
        view->textContainer()->setLineFragmentPadding(padding);
}

float PFTextServices::widthOf(const kit::AttributedString &text) const
{
    return float(measurer_m->sizeOfAttributedString(text).width());
}

QFont PFTextServices::fontAtIndex(qsizetype index) const
{
    const QVariant value = string_m->attribute(kit::FontAttributeName, index);
    return value.canConvert<QFont>() ? value.value<QFont>() : kit::defaultFont();
}

float PFTextServices::plainWidthInFirstFont(const QString &string) const
{
    QVariantMap attributes;
    attributes.insert(kit::FontAttributeName, fontAtIndex(0));
    const float width = std::ceil(widthOf(kit::AttributedString(string, attributes)));
    return std::max(1.0f, width);
}

float PFTextServices::maxWidth()
{
    float w = stringWidth();
    if (w > ImplausibleWidth_k && string_m->length() == 1) {
        const char16_t c = string_m->string().at(0).unicode();
        const kit::TextAttachmentRef attachment = c == kit::AttachmentCharacter ? attachmentAt(*string_m, 0) : nullptr;
        if (attachment)
            w = float(attachment->attachmentCell()->cellSize().width());
        else
            w = plainWidthInFirstFont(string_m->string());
    }
    if (w > ImplausibleWidth_k)
        w = 100.0f;
    return w;
}

float PFTextServices::stringWidth_vask()
{
    const QString &text = string_m->string();
    if (text.isEmpty())
        return 0.0f;

    const kit::Range paragraph = longestParagraphRange();
    const float estimate = firstFontSizeInRange(paragraph) * 0.5f * float(paragraph.length);
    if (paragraph.length > EstimatedParagraphLength_k)
        return estimate;

    bool hasNonAttachment = false;
    bool onlyInvisible = true;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c != kit::AttachmentCharacter)
            hasNonAttachment = true;
        if (c != u'\n' && c != 0x200B && c != 0x200C && c != 0x200D)
            onlyInvisible = false;
    }
    if (onlyInvisible)
        return 0.0f;

    float w = text.length() > LongText_k ? widthOf(string_m->attributedSubstring(paragraph)) : widthOf(*string_m);
    if (w > 10.0f * estimate)
        w = stringWidth_old();
    if (w == 0.0f)
        w = stringWidth_old();
    if (hasNonAttachment)
        w += 8.0f;
    return w;
}

float PFTextServices::stringWidth_old()
{
    const QString &text = string_m->string();
    const qsizetype length = text.length();
    if (length == 0)
        return 0.0f;

    float widest = 0.0f;
    qsizetype position = 0;
    while (position < length) {
        qsizetype start = kit::NotFound;
        for (qsizetype i = position; i < length; ++i) {
            if (isAlphaNumeric(text.at(i).unicode())) {
                start = i;
                break;
            }
        }
        const qsizetype attachment = indexOfNexttAttachmentFromIndex(position, kit::Range(position, length - position));
        if (start == kit::NotFound && attachment == kit::NotFound)
            break;
        if (attachment != kit::NotFound && attachment < start)
            start = attachment;
        qsizetype end = length;
        for (qsizetype i = start + 1; i < length; ++i) {
            if (isLineDivider(text.at(i).unicode())) {
                end = i;
                break;
            }
        }
        widest = std::max(widest, widthOf(string_m->attributedSubstring(kit::Range(start, end - start))));
        position = end;
    }
    if (widest == 0.0f)
        return plainWidthInFirstFont(text);
    return widest;
}

kit::Range PFTextServices::longestParagraphRange() const
{
    const QString &text = string_m->string();
    kit::Range longest(0, 0);
    qsizetype start = 0;
    const qsizetype length = text.length();
    for (qsizetype i = 0; i <= length; ++i) {
        if (i == length || text.at(i) == u'\n') {
            if (i - start > longest.length)
                longest = kit::Range(start, i - start);
            start = i + 1;
        }
    }
    return longest;
}

float PFTextServices::firstFontSizeInRange(kit::Range range) const
{
    const qsizetype length = string_m->length();
    const qsizetype end = std::min(range.end(), length);
    qsizetype index = std::max<qsizetype>(range.location, 0);
    while (index < end) {
        kit::Range run;
        const QVariant value = string_m->attribute(kit::FontAttributeName, index, &run);
        if (value.canConvert<QFont>()) {
            const QFont font = value.value<QFont>();
            return float(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize());
        }
        if (run.isNotFound() || run.end() <= index)
            break;
        index = run.end();
    }
    return 12.0f;
}

float PFTextServices::largestWordUpperBound(const kit::AttributedString &text, qreal *advances)
{
    qreal sum = 0.0;
    float bound = 0.0f;
    if (text.containsAttachmentCharacter())
        bound = -1.0f;
    else if (!text.isEmpty())
        bound = engineMeasurer().largestWordUpperBound(text, &sum);
    if (advances)
        *advances = bound < 0.0f ? 0.0 : sum;
    return bound;
}

float PFTextServices::largestWord()
{
    const QString &text = string_m->string();
    if (text.isEmpty())
        return 0.0f;
    // (Attachment cells may change size under the same text.)
    if (measurer_m == &engineMeasurer() && !text.contains(QChar(kit::AttachmentCharacter)))
        return engineMeasurer().largestWordOf(*string_m, [this] { return measureLargestWord(true); });
    return measureLargestWord();
}

float PFTextServices::measureLargestWord(bool withoutAttachments)
{
    const QString &text = string_m->string();
    const float largestImage = withoutAttachments ? 0.0f : widthOfLargestImage();

    const bool hasVisible = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() > 0x0020 && c.unicode() != kit::AttachmentCharacter;
    });
    if (!hasVisible)
        return largestImage;

    float w = 0.0f;
    kit::MutableAttributedString words;
    const bool byWords = widthOfLargestWords(&w);
    if (!byWords) {
        words = createLargestWordString();
        w = widthOf(words);
    }
    if (w >= ImplausibleWordWidth_k) {
        if (byWords)
            words = createLargestWordString();
        qWarning().noquote() << QStringLiteral("largestWord can't sizeToFit %1 chars!").arg(words.length());
        const float again = widthOf(words);
        if (again > ImplausibleWordWidth_k) {
            qWarning().noquote() << QStringLiteral("sizeMe has bogus 'size' too (%1)").arg(double(again), 0, 'f', 6);
            w = 100.0f;
        } else {
            w = again + 5.0f;
        }
    } else if (w == 0.0f) {
        w = 8.0f * float(text.length());
    }
    return std::max(largestImage, w + 3.0f);
}

namespace {

using WordSlots = QVarLengthArray<kit::Range, PFTextServices::MaximumWords_k>;

// The words of `text` largestWordRanges keeps, in slot order.
void keepLargestWords(QStringView text, WordSlots &kept)
{
    constexpr int places = PFTextServices::MaximumWords_k;
    // Each word takes the next place while there is one; then the place of
    // the shortest word kept (the first of equal ones) when it is longer.
    // The places are then kept in a heap by length, then place.
    // (length, place), the least on top; filled once every place is taken
    // (most texts have fewer words).
    struct Place
    {
        qsizetype length;
        int place;
    };
    Place shortest[places];
    const auto after = [](const Place &a, const Place &b) {
        return a.length > b.length || (a.length == b.length && a.place > b.place);
    };
    qsizetype position = 0;
    kit::Range word;
    while (MarlquistStringExtensions::nextWordRange(text, &position, &word)) {
        if (kept.size() < places) {
            kept.append(word);
            if (kept.size() == places) {
                for (int i = 0; i < places; ++i)
                    shortest[i] = {kept[i].length, i};
                std::make_heap(std::begin(shortest), std::end(shortest), after);
            }
            continue;
        }
        if (word.length <= shortest[0].length)
            continue;
        std::pop_heap(std::begin(shortest), std::end(shortest), after);
        const int place = shortest[places - 1].place;
        kept[place] = word;
        shortest[places - 1] = {word.length, place};
        std::push_heap(std::begin(shortest), std::end(shortest), after);
    }
}

} // namespace

QList<kit::Range> PFTextServices::largestWordRanges() const
{
    WordSlots kept;
    keepLargestWords(string_m->string(), kept);
    return QList<kit::Range>(kept.begin(), kept.end());
}

kit::MutableAttributedString PFTextServices::createLargestWordString() const
{
    const QList<kit::Range> keptWords = largestWordRanges();
    if (keptWords.isEmpty())
        return *string_m;

    kit::MutableAttributedString result;
    for (const kit::Range &slot : keptWords) {
        if (slot.length == 0)
            continue;
        if (!result.isEmpty())
            result.append(QStringLiteral("\n"));
        result.append(string_m->attributedSubstring(slot));
    }
    result.removeAttribute(kit::ParagraphStyleAttributeName, kit::Range(0, result.length()));
    return result;
}

bool PFTextServices::widthOfLargestWords(float *width) const
{
    if (measurer_m != &engineMeasurer())
        return false;
    const QString &text = string_m->string();
    WordSlots keptWords;
    keepLargestWords(text, keptWords);
    if (keptWords.isEmpty())
        return false;
    // The word string sets each word as a paragraph of its own (the line
    // feeds between them only end paragraphs), so it is as wide as its
    // widest word set alone. A word holding what would break its line or
    // stand for a cell needs the word string set whole.
    // (The words' separators take in the controls up to the space and
    // U+FFFC, so a word holds one of these only where the text holds a
    // next line, line separator or paragraph separator: most hold none.)
    const QStringView all(text);
    if (!all.contains(QChar(0x0085)) && !all.contains(QChar(QChar::LineSeparator))
        && !all.contains(QChar(QChar::ParagraphSeparator))) {
        *width = float(engineMeasurer().widestWord(*string_m, keptWords.constData(), keptWords.size()));
        return true;
    }
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.utf16());
    for (const kit::Range &slot : keptWords) {
        for (qsizetype i = slot.location; i < slot.end(); ++i) {
            switch (chars[i]) {
            case kit::AttachmentCharacter:
            case 0x2028:   // line separator
            case 0x2029:   // paragraph separator (the terminators of kit::isParagraphSeparator)
            case u'\n':
            case u'\r':
            case 0x0085:
            case 0x000C:   // form feed
                return false;
            default: break;
            }
        }
    }
    *width = float(engineMeasurer().widestWord(*string_m, keptWords.constData(), keptWords.size()));
    return true;
}

float PFTextServices::widthOfLargestImage() const
{
    // Only an attachment character shows its attachment's cell (the layout
    // draws an attachment on any other character as that character); most
    // texts hold none.
    float widest = 0.0f;
    const QString &text = string_m->string();
    for (qsizetype at = text.indexOf(QChar(kit::AttachmentCharacter)); at >= 0;
         at = text.indexOf(QChar(kit::AttachmentCharacter), at + 1)) {
        if (const kit::TextAttachmentRef attachment = attachmentAt(*string_m, at))
            widest = std::max(widest, float(attachment->attachmentCell()->cellSize().width()));
    }
    return widest;
}

qsizetype PFTextServices::indexOfNexttAttachmentFromIndex(qsizetype index, kit::Range searchRange) const
{
    const qsizetype length = string_m->length();
    if (index < 0 || index >= length)
        return kit::NotFound;
    if (hasAttachmentAt(*string_m, index))
        return index;
    const kit::Range limit = kit::intersection(searchRange, kit::Range(0, length));
    if (!limit.contains(index))
        return kit::NotFound;
    kit::Range run;
    string_m->attribute(kit::AttachmentAttributeName, index, &run, limit);
    if (run.location <= limit.location && run.end() >= limit.end())
        return kit::NotFound;
    return hasAttachmentAt(*string_m, run.end()) ? run.end() : kit::NotFound;
}

bool PFTextServices::doesStringContainCharacters(const kit::AttributedString &text)
{
    const QString &string = text.string();
    return std::any_of(string.begin(), string.end(), [](QChar c) { return isAlphaNumeric(c.unicode()); });
}

void PFTextServices::setMaximumImageSize(QSizeF size)
{
    MQImageDataCell::specializeCellsInMutableAttributedString(string_m, size, nullptr);
}
