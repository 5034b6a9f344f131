#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace kit {

class TextAttachment;

// What lays out and draws an attachment inside text: the text system asks its
// size, where it stands relative to the baseline, and has it draw into the
// rectangle laid out for it. A cell that must be archived with the text also
// derives from kit::Archivable; the attachment archives it when it does.
class TextAttachmentCell
{
public:
    virtual ~TextAttachmentCell();

    // The size the cell takes in a line, in points.
    virtual QSizeF cellSize() const = 0;
    // Where the cell's bottom-left corner stands relative to the glyph's
    // baseline origin; y > 0 lowers it below the baseline. (0, 0) by default.
    virtual QPointF cellBaselineOffset() const;
    // The cell's frame for a proposed line fragment, relative to the glyph's
    // position: by default origin cellBaselineOffset() and size cellSize().
    virtual QRectF cellFrame(const QRectF &lineFragment, QPointF glyphPosition, qsizetype characterIndex) const;
    // Draws the cell into `frame`, in the painter's coordinates (y down).
    virtual void draw(QPainter *painter, const QRectF &frame) = 0;

    // The attachment that carries the cell: a back pointer, not owned; the
    // attachment sets it when the cell is given to it and clears it when it goes.
    virtual TextAttachment *attachment() const { return m_attachment; }
    virtual void setAttachment(TextAttachment *attachment) { m_attachment = attachment; }

private:
    TextAttachment *m_attachment = nullptr;
};

} // namespace kit
