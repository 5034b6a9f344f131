#pragma once

#include <QColor>
#include <QMetaType>
#include <QSizeF>

namespace kit {

// The shadow drawn under text: an offset in points (y grows downwards), a
// blur radius and a colour. An invalid colour means black at one-third
// opacity, the usual text shadow.
class Shadow
{
public:
    Shadow() = default;
    Shadow(QSizeF offset, qreal blurRadius, const QColor &color = QColor())
        : m_offset(offset), m_blurRadius(blurRadius), m_color(color) {}

    QSizeF offset() const { return m_offset; }
    void setOffset(QSizeF offset) { m_offset = offset; }
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius) { m_blurRadius = radius; }
    // The colour as set (invalid when none was set).
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    // The colour to draw with.
    QColor effectiveColor() const { return m_color.isValid() ? m_color : QColor(0, 0, 0, 85); }

    bool operator==(const Shadow &other) const
    {
        return m_offset == other.m_offset && m_blurRadius == other.m_blurRadius && m_color == other.m_color;
    }
    bool operator!=(const Shadow &other) const { return !(*this == other); }

private:
    QSizeF m_offset;
    qreal m_blurRadius = 0.0;
    QColor m_color;
};

} // namespace kit

Q_DECLARE_METATYPE(kit::Shadow)
