/*
 * Reads, compares, describes and edits the fields of a paragraph style, which sit in one
 * reference-counted block behind the pointer d. The getters read that block directly. The setters
 * of the mutable subclass write through the non-const pointer, which first copies the block when
 * another style shares it, so a change stays in the style it was made on. Tab stops are kept in
 * ascending order of location by the two methods that put them in. A new style starts on the
 * shared default block, which description() also measures against.
 */
#include "kit/text/ParagraphStyle.h"

#include "kit/text/ParagraphStyle_p.h"

#include <QStringList>

#include <algorithm>

namespace kit {


// The static pointer holds a reference to the default block as well, so the first setter call
// finds the block shared and detaches a copy. That is what keeps the defaults unchanged.
ParagraphStyle::ParagraphStyle() : d(sharedDefaultData()) {}
// The copy operations and the destructor are defined here because QSharedDataPointer needs Data to
// be a complete type when it copies or deletes the block, and the class header merely declares it.
ParagraphStyle::ParagraphStyle(const ParagraphStyle &) = default;
ParagraphStyle &ParagraphStyle::operator=(const ParagraphStyle &) = default;
ParagraphStyle::~ParagraphStyle() = default;

// Every default-constructed style shares one block, so default styles
// compare by pointer first and cost no allocation.
const QSharedDataPointer<ParagraphStyle::Data> &ParagraphStyle::sharedDefaultData()
{
    // Building Data calls defaultTabStops(), so that function must not construct a ParagraphStyle:
    // it would come back here while this static is still being initialised.
    static const QSharedDataPointer<Data> data(new Data);
    return data;
}

const ParagraphStyle &ParagraphStyle::defaultParagraphStyle()
{
    static const ParagraphStyle style;
    return style;
}

QList<TextTab> ParagraphStyle::defaultTabStops()
{
    // The locations run from 28 * 1 = 28 to 28 * 12 = 336 points, already in the ascending order
    // that addTabStop() relies on.
    QList<TextTab> tabs;
    tabs.reserve(12);
    for (int i = 1; i <= 12; ++i)
        tabs.append(TextTab{TextTab::Left, 28.0f * float(i)});
    return tabs;
}

TextAlignment ParagraphStyle::alignment() const { return d->alignment; }
float ParagraphStyle::firstLineHeadIndent() const { return d->firstLineHeadIndent; }
float ParagraphStyle::headIndent() const { return d->headIndent; }
float ParagraphStyle::tailIndent() const { return d->tailIndent; }
QList<TextTab> ParagraphStyle::tabStops() const { return d->tabStops; }
float ParagraphStyle::defaultTabInterval() const { return d->defaultTabInterval; }
float ParagraphStyle::minimumLineHeight() const { return d->minimumLineHeight; }
float ParagraphStyle::maximumLineHeight() const { return d->maximumLineHeight; }
float ParagraphStyle::lineHeightMultiple() const { return d->lineHeightMultiple; }
float ParagraphStyle::lineSpacing() const { return d->lineSpacing; }
float ParagraphStyle::paragraphSpacing() const { return d->paragraphSpacing; }
float ParagraphStyle::paragraphSpacingBefore() const { return d->paragraphSpacingBefore; }
WritingDirection ParagraphStyle::baseWritingDirection() const { return d->baseWritingDirection; }
LineBreakMode ParagraphStyle::lineBreakMode() const { return d->lineBreakMode; }

bool ParagraphStyle::operator==(const ParagraphStyle &other) const
{
    // Two styles on different blocks can still be equal, so the fields are compared when the
    // pointers differ.
    return d == other.d || *d == *other.d;
}

QString ParagraphStyle::description() const
{
    const Data &def = *sharedDefaultData();
    QStringList parts;
    auto num = [&](const char *name, float value, float defaultValue) {
        // The comparison is exact: a value is left out if it is the very float the default has. A
        // default style therefore prints as "ParagraphStyle{}".
        if (value != defaultValue)
            parts << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(double(value));
    };
    if (d->alignment != def.alignment)
        parts << QStringLiteral("alignment %1").arg(int(d->alignment));
    num("firstLineHeadIndent", d->firstLineHeadIndent, def.firstLineHeadIndent);
    num("headIndent", d->headIndent, def.headIndent);
    num("tailIndent", d->tailIndent, def.tailIndent);
    // A style whose stops were all removed differs from the default too and prints "tabs ()".
    if (d->tabStops != def.tabStops) {
        QStringList tabs;
        // The stop's type is the index into "LRCD", so a right tab at 100 points prints as "100R".
        // The letters must stay in the order of the TextTab::Type numbers.
        for (const TextTab &tab : d->tabStops)
            tabs << QStringLiteral("%1%2").arg(double(tab.location)).arg(QLatin1String("LRCD").mid(tab.type, 1));
        parts << QStringLiteral("tabs (%1)").arg(tabs.join(QLatin1Char(' ')));
    }
    num("defaultTabInterval", d->defaultTabInterval, def.defaultTabInterval);
    num("minimumLineHeight", d->minimumLineHeight, def.minimumLineHeight);
    num("maximumLineHeight", d->maximumLineHeight, def.maximumLineHeight);
    num("lineHeightMultiple", d->lineHeightMultiple, def.lineHeightMultiple);
    num("lineSpacing", d->lineSpacing, def.lineSpacing);
    num("paragraphSpacing", d->paragraphSpacing, def.paragraphSpacing);
    num("paragraphSpacingBefore", d->paragraphSpacingBefore, def.paragraphSpacingBefore);
    if (d->baseWritingDirection != def.baseWritingDirection)
        parts << QStringLiteral("direction %1").arg(int(d->baseWritingDirection));
    if (d->lineBreakMode != def.lineBreakMode)
        parts << QStringLiteral("lineBreakMode %1").arg(int(d->lineBreakMode));
    return QStringLiteral("ParagraphStyle{%1}").arg(parts.join(QStringLiteral(", ")));
}

void MutableParagraphStyle::setAlignment(TextAlignment alignment) { d->alignment = alignment; }
void MutableParagraphStyle::setFirstLineHeadIndent(float indent) { d->firstLineHeadIndent = indent; }
void MutableParagraphStyle::setHeadIndent(float indent) { d->headIndent = indent; }
void MutableParagraphStyle::setTailIndent(float indent) { d->tailIndent = indent; }

void MutableParagraphStyle::setTabStops(const QList<TextTab> &tabs)
{
    QList<TextTab> sorted = tabs;
    // The sort is stable, so stops at the same location keep the order the caller gave them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextTab &a, const TextTab &b) { return a.location < b.location; });
    d->tabStops = sorted;
}

void MutableParagraphStyle::addTabStop(const TextTab &tab)
{
    QList<TextTab> &tabs = d->tabStops;
    // The binary search needs the list to be sorted already. It finds the first stop beyond the
    // new one, so adding 56 to 28, 56, 84 puts it after the existing 56.
    auto at = std::upper_bound(tabs.begin(), tabs.end(), tab.location,
                               [](float location, const TextTab &t) { return location < t.location; });
    tabs.insert(at, tab);
}

void MutableParagraphStyle::removeTabStop(const TextTab &tab)
{
    // Equality covers both type and location, so a left tab at 56 does not remove a right tab at
    // 56. One match goes per call; without a match the list stays as it is.
    d->tabStops.removeOne(tab);
}

void MutableParagraphStyle::setDefaultTabInterval(float interval) { d->defaultTabInterval = interval; }
void MutableParagraphStyle::setMinimumLineHeight(float height) { d->minimumLineHeight = height; }
void MutableParagraphStyle::setMaximumLineHeight(float height) { d->maximumLineHeight = height; }
void MutableParagraphStyle::setLineHeightMultiple(float multiple) { d->lineHeightMultiple = multiple; }
void MutableParagraphStyle::setLineSpacing(float spacing) { d->lineSpacing = spacing; }
void MutableParagraphStyle::setParagraphSpacing(float spacing) { d->paragraphSpacing = spacing; }
void MutableParagraphStyle::setParagraphSpacingBefore(float spacing) { d->paragraphSpacingBefore = spacing; }
void MutableParagraphStyle::setBaseWritingDirection(WritingDirection direction) { d->baseWritingDirection = direction; }
void MutableParagraphStyle::setLineBreakMode(LineBreakMode mode) { d->lineBreakMode = mode; }

} // namespace kit
