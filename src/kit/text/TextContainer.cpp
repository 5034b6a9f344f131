/*
 * Keeps a container's geometry in range and its layout manager informed. Both setters correct the
 * value first, return if nothing changed, and store it before they notify, so the manager finds
 * the new geometry.
 */
#include "kit/text/TextContainer.h"

#include "kit/text/LayoutManager.h"

#include <cmath>

namespace kit {

namespace {
qreal sane(qreal v)
{
    // NaN and infinity give 0, not the ceiling; 2e9 gives 1e9.
    return std::isfinite(v) && v > 0.0 ? std::min(v, 1.0e9) : 0.0;
}
} // namespace

TextContainer::TextContainer(QSizeF size) : m_size(sane(size.width()), sane(size.height())) {}

TextContainer::~TextContainer()
{
    if (m_layoutManager)
        m_layoutManager->removeTextContainer(this);
}

void TextContainer::setSize(QSizeF size)
{
    const QSizeF clean(sane(size.width()), sane(size.height()));
    if (clean == m_size)
        return;
    m_size = clean;
    if (m_layoutManager)
        m_layoutManager->textContainerChangedGeometry(this);
}

void TextContainer::setLineFragmentPadding(qreal padding)
{
    padding = std::isfinite(padding) ? std::clamp(padding, 0.0, 1.0e6) : 0.0;
    if (padding == m_lineFragmentPadding)
        return;
    m_lineFragmentPadding = padding;
    if (m_layoutManager)
        m_layoutManager->textContainerChangedGeometry(this);
}

} // namespace kit
