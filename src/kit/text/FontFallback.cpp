/*
 * Finds a family with a glyph for a character by asking raw fonts, in this order: the font's
 * substitutes, the family that answered last, the answer remembered for the character, then a scan
 * of the installed families. Both lookups share one cache of raw fonts. Fonts are told apart by
 * family name alone, so weight and style do not affect an answer.
 */
#include "kit/text/FontFallback.h"

#include "kit/text/AttributeNames.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

namespace kit {

namespace {

constexpr qsizetype kMostCachedFonts = 256;
constexpr qsizetype kMostCachedCharacters = 65536;

struct Cache
{
    QHash<QString, QRawFont> rawFonts;        // by family as asked
    QHash<char32_t, QString> fallbacks;       // character -> family that has it ("" none)
    QString lastFallback;                     // tried first: scripts come in runs
};

Cache &cache()
{
    thread_local Cache c;
    return c;
}

// The reference points into the hash, so use it before the next call, which may insert or clear.
const QRawFont &rawFontFor(const QString &family)
{
    Cache &c = cache();
    auto it = c.rawFonts.find(family);
    if (it == c.rawFonts.end()) {
        // Family names come from documents: keep the cache from growing
        // without bound on a file that names thousands of them.
        if (c.rawFonts.size() >= kMostCachedFonts)
            c.rawFonts.clear();
        QFont font(family);
        font.setPointSizeF(12.0);
        it = c.rawFonts.insert(family, QRawFont::fromFont(font));
    }
    return it.value();
}

bool familySupports(const QString &family, char32_t ucs4)
{
    const QRawFont &raw = rawFontFor(family);
    return raw.isValid() && raw.supportsCharacter(ucs4);
}

} // namespace

bool FontFallback::fontSupports(const QFont &font, char32_t ucs4)
{
    return familySupports(font.family(), ucs4);
}

QString FontFallback::fallbackFamily(const QFont &font, char32_t ucs4)
{
    Cache &c = cache();
    for (const QString &family : QFont::substitutes(font.family())) {
        if (familySupports(family, ucs4))
            return c.lastFallback = family;
    }
    if (!c.lastFallback.isEmpty() && familySupports(c.lastFallback, ucs4))
        return c.lastFallback;
    // Keyed by character alone, since the scan below does not depend on the font. An empty entry
    // records that the scan found nothing, which spares repeating it.
    auto known = c.fallbacks.constFind(ucs4);
    if (known != c.fallbacks.cend()) {
        if (!known->isEmpty())
            c.lastFallback = *known;
        return *known;
    }
    QString found;
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        if (familySupports(family, ucs4)) {
            found = family;
            break;
        }
    }
    // Emptied before the insert, so the map never holds more than 65536 entries.
    if (c.fallbacks.size() >= kMostCachedCharacters)
        c.fallbacks.clear();
    c.fallbacks.insert(ucs4, found);
    if (!found.isEmpty())
        c.lastFallback = found;
    return found;
}

bool FontFallback::needsNoGlyph(char32_t ucs4)
{
    // U+FFFC is a symbol by category, so the switch below would answer false for it.
    if (ucs4 == AttachmentCharacter)
        return true;
    switch (QChar::category(ucs4)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return true;
    default:
        return false;
    }
}

} // namespace kit
