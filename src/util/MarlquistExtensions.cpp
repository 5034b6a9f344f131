/*
 * Answers questions about text, from a single code unit to an estimate of the width a styled text
 * wants. The estimate looks at the longest paragraph first: a very long one is judged by length
 * and font size, otherwise each paragraph is laid out and the widest counts. Paragraphs are split
 * at line feeds alone.
 */
#include "util/MarlquistExtensions.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"

#include <QFont>
#include <QTextLayout>

#include <cmath>

namespace MarlquistExtensions {

namespace {

float sizeOf(const QFont &font)
{
    // A font sized in pixels reports -1 as its point size; the pixel size then stands in.
    if (font.pointSizeF() > 0)
        return float(font.pointSizeF());
    return float(font.pixelSize());
}

// The natural width of one paragraph laid out in the fonts of its runs.
qreal paragraphWidth(const kit::AttributedString &text, kit::Range paragraph)
{
    QTextLayout layout(text.string().mid(paragraph.location, paragraph.length), kit::defaultFont());
    QList<QTextLayout::FormatRange> formats;
    text.enumerateAttribute(kit::FontAttributeName, paragraph, [&](const QVariant &value, kit::Range run, bool *) {
        if (value.metaType() != QMetaType::fromType<QFont>())
            return;
        QTextLayout::FormatRange format;
        // Runs are counted from the start of the whole text, formats from the start of the
        // paragraph: a run at 25 in a paragraph starting at 20 becomes 5.
        format.start = int(run.location - paragraph.location);
        format.length = int(run.length);
        format.format.setFont(value.value<QFont>());
        formats.append(format);
    });
    layout.setFormats(formats);
    layout.beginLayout();
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Wide enough that width alone does not wrap the text. Further lines can come from break
        // characters inside the paragraph, hence the maximum.
        line.setLineWidth(1e9);
        width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return width;
}

} // namespace

bool hasCharacter(const QString &text, char16_t c, qsizetype index)
{
    return index >= 0 && index < text.size() && text.at(index).unicode() == c;
}

kit::Range longestParagraphRange(const kit::AttributedString &text)
{
    const QString &string = text.string();
    kit::Range longest(0, 0);
    qsizetype start = 0;
    // At the end of the text, start becomes size + 1, which ends the loop. For "ab\ncdef" the
    // stretches are (0, 2) and (3, 4).
    while (start <= string.size()) {
        qsizetype end = string.indexOf(u'\n', start);
        if (end < 0)
            end = string.size();
        if (end - start > longest.length)
            longest = kit::Range(start, end - start);
        start = end + 1;
    }
    return longest;
}

float firstFontSizeInRange(const kit::AttributedString &text, kit::Range range)
{
    const kit::Range r = kit::intersection(range, kit::Range(0, text.length()));
    float size = 12.0f;
    bool found = false;
    if (r.length > 0) {
        text.enumerateAttribute(kit::FontAttributeName, r, [&](const QVariant &value, kit::Range, bool *stop) {
            if (value.metaType() == QMetaType::fromType<QFont>()) {
                size = sizeOf(value.value<QFont>());
                found = true;
                *stop = true;
            }
        });
    }
    return found ? size : 12.0f;
}

float estimatedMaximumWidth(const kit::AttributedString &text)
{
    if (text.isEmpty())
        return 0.0f;
    const kit::Range longest = longestParagraphRange(text);
    // Spares the layout of very long text: 2001 characters at size 12 give 12 * 0.5 * 2001 =
    // 12006.
    if (longest.length > 2000)
        return firstFontSizeInRange(text, longest) * 0.5f * float(longest.length);
    const QString &string = text.string();
    qreal widest = 0;
    qsizetype start = 0;
    while (start <= string.size()) {
        qsizetype end = string.indexOf(u'\n', start);
        if (end < 0)
            end = string.size();
        if (end > start)
            widest = qMax(widest, paragraphWidth(text, kit::Range(start, end - start)));
        start = end + 1;
    }
    return float(widest + 12.0);
}

} // namespace MarlquistExtensions
