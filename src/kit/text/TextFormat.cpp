#include "kit/text/TextFormat_p.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/ParagraphStyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPen>

#include <cmath>
#include <mutex>

Q_GUI_EXPORT int qt_defaultDpiY();

namespace kit::textformat {

QPaintDevice *referenceDevice()
{
    // 72 dpi is 2834.6 dots per metre; QImage rounds dpi back to 72.
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

qreal tabPositionScale()
{
    const int screenDpi = qt_defaultDpiY();
    return screenDpi > 0 ? qreal(screenDpi) / 72.0 : 1.0;
}

namespace {
qreal finiteOr(const QVariant &value, qreal fallback)
{
    bool ok = false;
    const qreal v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}
} // namespace

QFont attributeFont(const QVariantMap &attributes)
{
    const auto it = attributes.constFind(FontAttributeName);
    if (it != attributes.cend() && it->canConvert<QFont>())
        return it->value<QFont>();
    return defaultFont();
}

QFont layoutFontForAttributes(const QVariantMap &attributes)
{
    QFont font = attributeFont(attributes);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (font.pointSizeF() <= 0 && font.pixelSize() <= 0)
        font.setPointSizeF(12.0);
    // Sizes beyond what a page can show only waste the font engine's time.
    if (font.pointSizeF() > 2000.0)
        font.setPointSizeF(2000.0);
    if (const auto kern = attributes.constFind(KernAttributeName); kern != attributes.cend()) {
        const qreal k = std::clamp(finiteOr(*kern, 0.0), -1000.0, 1000.0);
        if (k != 0.0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, k);
    }
    if (const auto exp = attributes.constFind(ExpansionAttributeName); exp != attributes.cend()) {
        const qreal e = std::clamp(finiteOr(*exp, 0.0), -4.0, 3.0);
        if (e != 0.0)
            font.setStretch(std::clamp(int(std::lround(100.0 * std::exp(e))), 1, 4000));
    }
    if (const auto lig = attributes.constFind(LigatureAttributeName); lig != attributes.cend()) {
        if (lig->toInt() == 0)
            font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    }
    return font;
}

qreal baselineRise(const QVariantMap &attributes, const QFont &layoutFont)
{
    qreal rise = 0.0;
    if (const auto off = attributes.constFind(BaselineOffsetAttributeName); off != attributes.cend())
        rise += std::clamp(finiteOr(*off, 0.0), -10000.0, 10000.0);
    if (const auto sup = attributes.constFind(SuperscriptAttributeName); sup != attributes.cend()) {
        const int level = std::clamp(sup->toInt(), -100, 100);
        // A third of the font size per level, as superscripts usually stand.
        rise += level * layoutFont.pointSizeF() / 3.0;
    }
    return rise;
}

QColor foregroundColor(const QVariantMap &attributes)
{
    const auto it = attributes.constFind(ForegroundColorAttributeName);
    if (it != attributes.cend()) {
        const QColor c = it->value<QColor>();
        if (c.isValid())
            return c;
    }
    return Qt::black;
}

QPen strokePen(const QVariantMap &attributes, const QFont &font)
{
    const auto it = attributes.constFind(StrokeWidthAttributeName);
    if (it == attributes.cend())
        return QPen(Qt::NoPen);
    const qreal percent = std::clamp(finiteOr(*it, 0.0), -1000.0, 1000.0);
    if (percent == 0.0)
        return QPen(Qt::NoPen);
    QColor color = attributes.value(StrokeColorAttributeName).value<QColor>();
    if (!color.isValid())
        color = foregroundColor(attributes);
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    return QPen(color, std::abs(percent) / 100.0 * size);
}

QTextCharFormat layoutCharFormat(const QVariantMap &attributes, bool withFont)
{
    QTextCharFormat format;
    const QFont font = layoutFontForAttributes(attributes);
    if (withFont)
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
    const QColor color = foregroundColor(attributes);
    const QPen outline = strokePen(attributes, font);
    if (outline.style() != Qt::NoPen) {
        // The outline itself is drawn by the layout manager from the line's
        // glyph runs (Qt's own outline drawing indexes the fallback fonts of
        // the font engine it finds when drawing, which need not be the one
        // that shaped the glyphs once its font cache has let that one go).
        // A positive stroke width draws the outline only.
        if (attributes.value(StrokeWidthAttributeName).toDouble() > 0)
            format.setForeground(QColor(0, 0, 0, 0));
        else
            format.setForeground(color);
    } else {
        format.setForeground(color);
    }
    const qreal rise = baselineRise(attributes, font);
    if (rise != 0.0) {
        // Qt raises by a percentage of the font's height.
        const qreal height = QFontMetricsF(font, referenceDevice()).height();
        if (height > 0)
            format.setBaselineOffset(rise * 100.0 / height);
    }
    return format;
}

ParagraphStyle paragraphStyleOf(const QVariantMap &attributes)
{
    const auto it = attributes.constFind(ParagraphStyleAttributeName);
    if (it != attributes.cend() && it->canConvert<ParagraphStyle>())
        return it->value<ParagraphStyle>();
    return ParagraphStyle::defaultParagraphStyle();
}

} // namespace kit::textformat
