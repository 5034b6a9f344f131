/*
 * Lays out and paints a horizontal rule that sits in text as an attachment cell, and stores it in
 * keyed archives. The setters only fill fields; the rectangle is worked out afresh in ruleRect at
 * each draw, so a change of view width needs no update here. draw hands the painter's window width
 * to drawWithFrame, which asks ruleRect for the rectangle and then either fills it or engraves it
 * with two lines. The override width is shared by all cells and, while positive, replaces the view
 * width the caller gives.
 */
#include "page/table/MQHorizRuleCell.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/TextArchiving.h"

#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cmath>

namespace {

const QString kKeyColor = QStringLiteral("MQHorizRuleCellColor");
const QString kKeyWidth = QStringLiteral("MQHorizRuleCellWidth");
const QString kKeyWidthIsPercent = QStringLiteral("MQHorizRuleCellWidthIsPercent");
const QString kKeySize = QStringLiteral("MQHorizRuleCellSize");
const QString kKeyNoShade = QStringLiteral("MQHorizRuleCellNoShade");
const QString kKeyAlign = QStringLiteral("MQHorizRuleCellAlign");

std::atomic<float> sOverrideHostWidth{0.0f};

} // namespace

MQHorizRuleCell::MQHorizRuleCell()
{
    setSize(2.0f);
    setNoShade(false);
    setAlign(2);
    setWidth(100.0f, true);
}

MQHorizRuleCell::~MQHorizRuleCell() = default;

void MQHorizRuleCell::setOverrideHostWidth(float width)
{
    sOverrideHostWidth.store(width);
}

float MQHorizRuleCell::overrideHostWidth()
{
    return sOverrideHostWidth.load();
}

// The colour also decides the shading: an invalid one turns shade on again even after
// setNoShade(true). For a solid rule in the default grey, setNoShade has to come after this call.
void MQHorizRuleCell::setColor(const QColor &color)
{
    mColor = color;
    mNoShade = color.isValid();
}

void MQHorizRuleCell::setWidth(float width, bool asPercent)
{
    mWidthIsPercent = asPercent;
    if (asPercent && width > 100.0f)
        width = 100.0f;
    // The negated test also catches NaN, which would pass a plain "width < 1".
    if (!(width >= 1.0f))
        width = 1.0f;
    mWidth = width;
}

QSizeF MQHorizRuleCell::cellSize() const
{
    const float height = 2.0f * mSize;
    return QSizeF(10.0, height >= 12.0f ? height : 12.0f);
}

// The frame gives only the left edge and the vertical middle; the width comes from the host. In a
// view 510 wide without override, 500 is available: a 50 percent rule is 250 wide and, centred,
// moves right by 125. In a frame 12 high at y 0, size 2 puts the top at 6 - 1 + 2 = 7.
QRectF MQHorizRuleCell::ruleRect(const QRectF &frame, qreal viewWidth) const
{
    const float override = sOverrideHostWidth.load();
    const qreal host = override > 0.0f ? override : viewWidth;
    const qreal margin = override > 0.0f ? 3.0 : 10.0;
    const qreal available = host - margin;
    const qreal width = mWidthIsPercent ? available * mWidth / 100.0 : mWidth;
    // The engraved form is one less high because its strokes, 1 thick and centred on the edges,
    // add half a unit above and below.
    QRectF rect(frame.x(), frame.y() + frame.height() / 2.0 - mSize / 2.0 + 2.0, width,
                mNoShade ? mSize : mSize - 1.0);
    if (mAlignment == 1)
        rect.translate(available - width, 0.0);
    else if (mAlignment != 0)
        rect.translate((available - width) / 2.0, 0.0);
    return rect;
}

void MQHorizRuleCell::draw(QPainter *painter, const QRectF &frame)
{
    if (!painter)
        return;
    drawWithFrame(painter, frame, painter->window().width());
}

void MQHorizRuleCell::drawWithFrame(QPainter *painter, const QRectF &frame, qreal viewWidth) const
{
    if (!painter)
        return;
    QRectF rect = ruleRect(frame, viewWidth);
    // A NaN or infinite frame position or view width ends here, before it reaches the painter.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.width()))
        return;
    painter->save();
    if (mNoShade) {
        painter->fillRect(rect, mColor.isValid() ? mColor : QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
        painter->restore();
        return;
    }
    // The half unit centres a 1-wide pen on a pixel row or column at scale 1: y 7 becomes 7.5, and
    // the line covers 7 to 8.
    const qreal x = std::trunc(rect.x()) + 0.5;
    const qreal y = std::trunc(rect.y()) + 0.5;
    const qreal w = rect.width();
    const qreal h = rect.height();
    painter->setBrush(Qt::NoBrush);
    QPainterPath light;
    light.moveTo(x, y + h);
    light.lineTo(x + w, y + h);
    light.lineTo(x + w, y + 1.0);
    painter->setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.9f), 1.0));
    painter->drawPath(light);
    // The dark top and left edges go over the light bottom and right ones, which makes the rule
    // look sunk in.
    QPainterPath dark;
    dark.moveTo(x + 1.0, y + h - 0.5);
    dark.lineTo(x + 1.0, y);
    dark.lineTo(x + w, y);
    painter->setPen(QPen(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f), 1.0));
    painter->drawPath(dark);
    painter->restore();
}

QString MQHorizRuleCell::archiveClassName() const
{
    return QStringLiteral("MQHorizRuleCell");
}

QStringList MQHorizRuleCell::archiveClassHierarchy() const
{
    return {QStringLiteral("MQHorizRuleCell"), QStringLiteral("NSTextAttachmentCell"), QStringLiteral("NSCell"),
            QStringLiteral("NSObject")};
}

void MQHorizRuleCell::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(mColor.isValid() ? kit::archivableTextValue(QVariant(mColor)) : QVariant(), kKeyColor);
    coder.encodeFloat(mWidth, kKeyWidth);
    coder.encodeBool(mWidthIsPercent, kKeyWidthIsPercent);
    coder.encodeFloat(mSize, kKeySize);
    coder.encodeBool(mNoShade, kKeyNoShade);
    coder.encodeInt32(mAlignment, kKeyAlign);
}

// The fields are filled directly, since setColor would overwrite the stored shade flag. A stored
// value that is no colour leaves mColor invalid, and a float that is not finite reads 0.
bool MQHorizRuleCell::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    const QVariant color = coder.decodeObjectForKey(kKeyColor);
    mColor = color.metaType() == QMetaType::fromType<QColor>() ? color.value<QColor>() : QColor();
    auto read = [&coder](const QString &key) {
        const float value = coder.decodeFloatForKey(key);
        return std::isfinite(value) ? value : 0.0f;
    };
    mWidth = read(kKeyWidth);
    mWidthIsPercent = coder.decodeBoolForKey(kKeyWidthIsPercent);
    mSize = read(kKeySize);
    mNoShade = coder.decodeBoolForKey(kKeyNoShade);
    mAlignment = coder.decodeInt32ForKey(kKeyAlign);
    return true;
}

void MQHorizRuleCell::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQHorizRuleCell"),
                                        [] { return std::make_shared<MQHorizRuleCell>(); });
}
