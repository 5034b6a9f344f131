/*
 * Editing of attributed text kept as one string plus an ordered list of runs, where a run stores
 * its start and an attribute map and reaches to the start of the next run. Inserting, deleting and
 * replacing go through the replaceCharacters that takes an attributed string, while text appended
 * with given attributes goes straight to the end of the string and then to attributeAppended.
 * Attribute changes cut the runs at both edges of the range, change the whole runs between them,
 * and merge neighbours that have become equal. The fix functions at the end leave the characters
 * alone and correct attributes through addAttribute and removeAttribute.
 */
#include "kit/text/MutableAttributedString.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString_p.h"
#include "kit/text/FontFallback.h"
#include "kit/text/ParagraphStyle.h"

namespace kit {

namespace {

// Forces a range into 0 to `length`, counting a negative length as zero. With a length of 10, (8,
// 5) becomes (8, 2), (-2, 5) becomes (0, 3), and (12, 3) becomes the empty range (10, 0).
Range clipped(Range range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length);
    return Range(start, end - start);
}

} // namespace

// Plain text takes the attributes of the first character it replaces; a pure insertion takes those
// of the character before it, or at the start of the text those of the first character. In an
// empty text it gets none.
void MutableAttributedString::replaceCharacters(Range range, const QString &string)
{
    range = clipped(range, length());
    QVariantMap attributes;
    if (range.length > 0)
        attributes = attributesAtIndex(range.location);
    else if (range.location > 0)
        attributes = attributesAtIndex(range.location - 1);
    else if (length() > 0)
        attributes = attributesAtIndex(0);
    replaceCharacters(range, AttributedString(string, attributes));
}

void MutableAttributedString::replaceCharacters(Range range, const AttributedString &replacement)
{
    // Hold the replacement's data: it may be this very text.
    const AttributedString source = replacement;
    // Run starts must be kept in step with the string by hand. Replacing (2, 2) of the single-run
    // "abcdef" by "XYZ" cuts the runs at 0, 2 and 4 and erases the middle one; the last start goes
    // from 4 back to 2, then on to 5 for the three new characters, and the new run is placed at 2.
    const Data &src = *source.d;
    Data &data = *d;
    range = clipped(range, data.length());

    qsizetype at;
    if (range.length > 0) {
        at = data.splitAt(range.location);
        // The cut at the end comes second: it can only add a run after `at`, so that index stays
        // good.
        const qsizetype stop = data.splitAt(range.end());
        data.runs.erase(data.runs.begin() + at, data.runs.begin() + stop);
        data.string.remove(range.location, range.length);
        data.charactersChanged();
        data.shiftStarts(at, -range.length);
    } else {
        at = data.splitAt(range.location);
    }

    const qsizetype inserted = src.length();
    if (inserted > 0) {
        // The old runs move before the new ones are put in, so the shift does not touch the new
        // ones, whose starts still count from the replacement's own beginning.
        data.shiftStarts(at, inserted);
        data.string.insert(range.location, src.string);
        data.charactersChanged();
        const qsizetype count = src.runCount();
        data.runs.insert(data.runs.begin() + at, src.runs.begin(), src.runs.end());
        for (qsizetype run = at; run < at + count; ++run) {
            Data::StoredRun &inserted = data.runs[size_t(run)];
            inserted.start += range.location;
            const QVariantMap stored = storedAttributes(std::as_const(inserted.attributes));
            // A map that needed no conversion is left in place, so it goes on sharing its data
            // with the source.
            if (!stored.isSharedWith(inserted.attributes))
                inserted.attributes = stored;
        }
        // Runs inside the replacement are already canonical; only its two
        // edges can meet an equal neighbour.
        data.coalesce(at + count, at + count);
        // The far edge is merged before this one: a merge here removes a run and would make `at +
        // count` point one too far.
        data.coalesce(at, at);
    } else {
        // With nothing inserted, the runs on both sides of the cut now meet; this also undoes a
        // split made by an empty replacement.
        data.coalesce(at, at);
    }
}

void MutableAttributedString::insert(const AttributedString &string, qsizetype index)
{
    replaceCharacters(Range(index, 0), string);
}

void MutableAttributedString::append(const AttributedString &string)
{
    replaceCharacters(Range(length(), 0), string);
}

void MutableAttributedString::append(const QString &string)
{
    replaceCharacters(Range(length(), 0), string);
}

void MutableAttributedString::append(const QString &string, const QVariantMap &attributes)
{
    // Going on with an empty string could add a run that covers no characters.
    if (string.isEmpty())
        return;
    Data &data = *d;
    const qsizetype at = data.length();
    data.string.append(string);
    data.charactersChanged();
    attributeAppended(at, attributes);
}

QString &MutableAttributedString::stringToAppendTo()
{
    Data &data = *d;
    // The caller appends to it at once.
    data.charactersChanged();
    return data.string;
}

// Expects the characters from `from` to the end to be in the string already, with `from` the
// length before they were added. When the last run has equal attributes nothing is stored, since
// that run reaches to the end of the string anyway.
void MutableAttributedString::attributeAppended(qsizetype from, const QVariantMap &attributes)
{
    Data &data = *d;
    // The dictionary of the last run, given again (runs appended in one
    // format share it), extends that run as it is: it holds nothing to convert.
    if (!data.runs.empty() && data.runs.back().attributes.isSharedWith(attributes))
        return;
    QVariantMap stored = storedAttributes(attributes);
    // A new run, unless the last one has the same attributes.
    if (data.runs.empty() || !(data.runs.back().attributes == stored))
        data.appendRun(from, std::move(stored));
}

void MutableAttributedString::deleteCharacters(Range range)
{
    replaceCharacters(range, AttributedString());
}

void MutableAttributedString::setAttributedString(const AttributedString &string)
{
    AttributedString::operator=(string);
}

void MutableAttributedString::setAttributes(const QVariantMap &attributes, Range range)
{
    Data &data = *d;
    range = clipped(range, data.length());
    if (range.isEmpty())
        return;
    const qsizetype first = data.splitAt(range.location);
    const qsizetype stop = data.splitAt(range.end());
    // The run at `first` is kept to carry the new attributes for the whole range. With runs at 0,
    // 4 and 8 and the range (2, 4), the cuts give 0, 2, 4, 6 and 8; the run at 4 goes, and the one
    // at 2 then reaches to 6.
    data.runs.erase(data.runs.begin() + first + 1, data.runs.begin() + stop);
    data.attributes(first) = storedAttributes(attributes);
    data.coalesce(first, first + 1);
}

// Calls `change` once for each run in the range, not for each character. Merging covers both outer
// edges as well as the inner ones, as a change can make any of these neighbours equal.
void MutableAttributedString::addAttributesIn(Range range, const std::function<void(QVariantMap &)> &change)
{
    Data &data = *d;
    range = clipped(range, data.length());
    if (range.isEmpty())
        return;
    const qsizetype first = data.splitAt(range.location);
    const qsizetype stop = data.splitAt(range.end());
    for (qsizetype run = first; run < stop; ++run)
        change(data.attributes(run));
    data.coalesce(first, stop);
}

void MutableAttributedString::addAttribute(const QString &name, const QVariant &value, Range range)
{
    if (!value.isValid()) {
        removeAttribute(name, range);
        return;
    }
    const QVariant stored = storedValue(value);
    addAttributesIn(range, [&](QVariantMap &attributes) { attributes.insert(name, stored); });
}

void MutableAttributedString::addAttributes(const QVariantMap &attributes, Range range)
{
    if (attributes.isEmpty())
        return;
    const QVariantMap stored = storedAttributes(attributes);
    // An invalid value takes its key out of the runs instead of being stored.
    addAttributesIn(range, [&](QVariantMap &target) {
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (it.value().isValid())
                target.insert(it.key(), it.value());
            else
                target.remove(it.key());   // as addAttribute does with an invalid value
        }
    });
}

void MutableAttributedString::removeAttribute(const QString &name, Range range)
{
    addAttributesIn(range, [&](QVariantMap &attributes) { attributes.remove(name); });
}

void MutableAttributedString::superscriptRange(Range range)
{
    addAttributesIn(range, [](QVariantMap &attributes) {
        attributes.insert(SuperscriptAttributeName, attributes.value(SuperscriptAttributeName).toInt() + 1);
        // Level 0 is stored as no attribute at all, so text raised from -1 equals text that never
        // had a level and can merge with it. A missing level counts as 0.
        if (attributes.value(SuperscriptAttributeName).toInt() == 0)
            attributes.remove(SuperscriptAttributeName);
    });
}

void MutableAttributedString::subscriptRange(Range range)
{
    addAttributesIn(range, [](QVariantMap &attributes) {
        attributes.insert(SuperscriptAttributeName, attributes.value(SuperscriptAttributeName).toInt() - 1);
        if (attributes.value(SuperscriptAttributeName).toInt() == 0)
            attributes.remove(SuperscriptAttributeName);
    });
}

void MutableAttributedString::unscriptRange(Range range)
{
    removeAttribute(SuperscriptAttributeName, range);
}

void MutableAttributedString::fixAttributesInRange(Range range)
{
    fixFontAttributeInRange(range);
    fixParagraphStyleAttributeInRange(range);
    fixAttachmentAttributeInRange(range);
}

void MutableAttributedString::fixFontAttributeInRange(Range range)
{
    range = clipped(range, length());
    // Pieces to change are gathered first and applied after the walk, so
    // the walk sees the fonts as they were.
    struct Piece
    {
        Range range;
        // The font of the run with only its family changed.
        QFont font;
    };
    QList<Piece> pieces;
    const QString text = string();
    enumerateAttribute(FontAttributeName, range, [&](const QVariant &value, Range run, bool *) {
        // Text with no font, or with a value of another type, is checked against the default font.
        const QFont font =
            value.metaType() == QMetaType::fromType<QFont>() ? value.value<QFont>() : defaultFont();
        QString current;   // the substitute family of the piece being gathered
        qsizetype pieceStart = 0;
        qsizetype pieceEnd = 0;   // after its last character that needed it
        auto flush = [&]() {
            if (!current.isEmpty() && pieceEnd > pieceStart) {
                QFont substitute = font;
                substitute.setFamily(current);
                pieces.append(Piece{Range(pieceStart, pieceEnd - pieceStart), substitute});
            }
            current.clear();
        };
        qsizetype i = run.location;
        while (i < run.end()) {
            char32_t ucs4 = text[i].unicode();
            qsizetype width = 1;
            // A surrogate pair is read as one character only when both halves lie in the run.
            if (QChar::isHighSurrogate(ucs4) && i + 1 < run.end() && text[i + 1].isLowSurrogate()) {
                ucs4 = QChar::surrogateToUcs4(text[i], text[i + 1]);
                width = 2;
            }
            if (FontFallback::needsNoGlyph(ucs4)) {
                // Spaces and controls neither start nor end a piece: the
                // space between two foreign words joins the piece, a space
                // before text the font shows does not.
            } else if (!current.isEmpty() && QChar::isMark(ucs4)
                       && FontFallback::fontSupports(QFont(current), ucs4)) {
                // Asked before the run's own font, which may have the mark too: otherwise the mark
                // would end the piece and be parted from its base.
                pieceEnd = i + width;   // a mark stays with its base
            } else if (FontFallback::fontSupports(font, ucs4)) {
                flush();
            } else if (!current.isEmpty() && FontFallback::fontSupports(QFont(current), ucs4)) {
                pieceEnd = i + width;
            } else {
                flush();
                // When no family comes back, `current` stays empty and flush drops the piece,
                // leaving the font as it was.
                current = FontFallback::fallbackFamily(font, ucs4);
                pieceStart = i;
                pieceEnd = i + width;
            }
            i += width;
        }
        flush();
    });
    for (const Piece &piece : pieces)
        addAttribute(FontAttributeName, piece.font, piece.range);
}

// The style at the start of each paragraph the range touches is spread over the whole paragraph,
// even outside the range. If a paragraph of 10 characters has a style on its first 4 only, the
// other 6 get it too; if its start has none, the rest loses its own.
void MutableAttributedString::fixParagraphStyleAttributeInRange(Range range)
{
    range = clipped(range, length());
    if (length() == 0)
        return;
    Range paragraphs = paragraphRange(range);
    qsizetype position = paragraphs.location;
    while (position < paragraphs.end()) {
        const Range paragraph = paragraphRange(Range(position, 0));
        // An empty paragraph would leave `position` where it is and the loop would not end.
        if (paragraph.isEmpty())
            break;
        Range styleRange;
        const QVariant style = attribute(ParagraphStyleAttributeName, paragraph.location, &styleRange, paragraph);
        if (styleRange.end() < paragraph.end()) {
            const Range rest(styleRange.end(), paragraph.end() - styleRange.end());
            if (style.isValid())
                addAttribute(ParagraphStyleAttributeName, style, rest);
            else
                removeAttribute(ParagraphStyleAttributeName, rest);
        }
        position = paragraph.end();
    }
}

void MutableAttributedString::fixAttachmentAttributeInRange(Range range)
{
    range = clipped(range, length());
    // Gathered during the walk and removed after it, since removing changes the runs being walked.
    // For an attachment set over "x", the attachment character and "y", the pieces are (0, 1) and
    // (2, 1).
    QList<Range> wrong;
    const QString text = string();
    enumerateAttribute(AttachmentAttributeName, range, [&](const QVariant &value, Range run, bool *) {
        if (!value.isValid())
            return;
        qsizetype start = -1;
        for (qsizetype i = run.location; i < run.end(); ++i) {
            const bool bad = text[i] != QChar(AttachmentCharacter);
            if (bad && start < 0)
                start = i;
            if (!bad && start >= 0) {
                wrong.append(Range(start, i - start));
                start = -1;
            }
        }
        if (start >= 0)
            wrong.append(Range(start, run.end() - start));
    });
    for (const Range &piece : wrong)
        removeAttribute(AttachmentAttributeName, piece);
}

} // namespace kit
