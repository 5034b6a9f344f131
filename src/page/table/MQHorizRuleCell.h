#pragma once

// The cell of a horizontal rule inside rendered text. In a line it takes a
// small fixed box; when it draws it paints the rule from its own position
// across a width that is absolute or a share of the text's width, aligned
// left, right or centred, engraved unless it has a colour or no shade.
//
// Archived ("MQHorizRuleCell") with the text that holds it.

#include "kit/archive/Archivable.h"
#include "kit/text/TextAttachmentCell.h"

#include <QColor>
#include <QRectF>

class MQHorizRuleCell : public kit::TextAttachmentCell, public kit::Archivable
{
public:
    // A 2-point engraved rule, centred, 100 percent wide.
    MQHorizRuleCell();
    ~MQHorizRuleCell() override;

    // The width percentages refer to while > 0 (the text view sets it to its
    // own width around its drawing, and back to 0). Main thread.
    static void setOverrideHostWidth(float width);
    static float overrideHostWidth();

    // A colour makes the rule solid in it; an invalid colour shades it again.
    void setColor(const QColor &color);
    QColor color() const { return mColor; }
    // Percentages above 100 become 100; then any width below 1 becomes 1.
    void setWidth(float width, bool asPercent);
    float width() const { return mWidth; }
    bool widthIsPercent() const { return mWidthIsPercent; }
    void setSize(float size) { mSize = size; }
    float size() const { return mSize; }
    void setNoShade(bool noShade) { mNoShade = noShade; }
    bool noShade() const { return mNoShade; }
    // 0 left, 1 right, anything else centred.
    void setAlign(qint32 alignment) { mAlignment = alignment; }
    qint32 alignment() const { return mAlignment; }

    // 10 wide, 2 x size high but at least 12.
    QSizeF cellSize() const override;
    QPointF cellBaselineOffset() const override { return QPointF(0.0, 0.0); }
    // The cell keeps no attachment.
    kit::TextAttachment *attachment() const override { return nullptr; }
    void setAttachment(kit::TextAttachment *) override {}

    // The rule's rectangle for a cell frame in a view `viewWidth` wide,
    // before the engraved form snaps it to the pixel grid.
    QRectF ruleRect(const QRectF &frame, qreal viewWidth) const;
    // Draws into a view of the painter's window width.
    void draw(QPainter *painter, const QRectF &frame) override;
    void drawWithFrame(QPainter *painter, const QRectF &frame, qreal viewWidth) const;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

    // Part of registerPageArchiveClasses (page/PageArchiveClasses.h).
    static void registerArchiveClass();

private:
    QColor mColor;
    float mWidth = 100.0f;
    bool mWidthIsPercent = true;
    float mSize = 2.0f;
    bool mNoShade = false;
    qint32 mAlignment = 2;
};
