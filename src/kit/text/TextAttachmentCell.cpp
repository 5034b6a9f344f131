/*
 * Supplies a cell's default placement: at the baseline origin, in its own size, whatever line is
 * proposed.
 */
#include "kit/text/TextAttachmentCell.h"

namespace kit {

TextAttachmentCell::~TextAttachmentCell() = default;

QPointF TextAttachmentCell::cellBaselineOffset() const
{
    return QPointF(0.0, 0.0);
}

QRectF TextAttachmentCell::cellFrame(const QRectF &, QPointF, qsizetype) const
{
    return QRectF(cellBaselineOffset(), cellSize());
}

} // namespace kit
