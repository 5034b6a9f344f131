/*
 * Paints a check box with a link arrow in an item view's cell and turns mouse clicks into changes
 * of the check state. paint and the hit test in editorEvent both take the box from
 * checkboxRectForCellFrame, so what is drawn and what is clicked agree. A press stores the index
 * and whether it landed off the box; paint shows that part pressed until the release, which writes
 * the new state through the model. The link-or-box answer is one flag shared by all cells, set on
 * the press so that setData can already read it.
 */
#include "util/PFCheckboxLinkCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

#include <array>
#include <cmath>

namespace {

// Set by a left press on an enabled cell, cleared by a key press and left standing after the
// release. The next such press in another cell overwrites it, so it has to be read inside setData
// or straight after.
bool sLastClickWasLink = false;

// The arrow: a disc with a white arrow pointing right, or on a selected row a
// white disc with the arrow in the selection's blue; darker while pressed.
QImage drawArrow(const QColor &disc, const QColor &arrow)
{
    const int side = 12;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    // Half a pixel in on each side, so the smoothed edge of the disc is not cut off at the image
    // border.
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
    QPainterPath path;
    path.moveTo(3.0, 5.0);
    path.lineTo(6.0, 5.0);
    path.lineTo(6.0, 3.0);
    path.lineTo(9.5, 6.0);
    path.lineTo(6.0, 9.0);
    path.lineTo(6.0, 7.0);
    path.lineTo(3.0, 7.0);
    path.closeSubpath();
    painter.setBrush(arrow);
    painter.drawPath(path);
    return image;
}

} // namespace

PFCheckboxLinkCell::PFCheckboxLinkCell(QObject *parent) : QStyledItemDelegate(parent)
{
}

PFCheckboxLinkCell::~PFCheckboxLinkCell() = default;

void PFCheckboxLinkCell::setSelected(bool selected)
{
    mIsSelected = selected;
}

bool PFCheckboxLinkCell::isSelected() const
{
    return mIsSelected;
}

QSize PFCheckboxLinkCell::checkboxSize()
{
    // The style's check box metrics, taken once like the images.
    static const QSize size = [] {
        QStyle *style = QApplication::style();
        return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
    }();
    return size;
}

QRect PFCheckboxLinkCell::checkboxRectForCellFrame(const QRect &cellFrame)
{
    const QSize box = checkboxSize();
    // A 16-pixel box in a 20-pixel row starts 2 down. floor differs from a plain cast when the box
    // is taller than the row: 18 in 17 gives -0.5 and so -1, where a cast would give 0.
    const int y = cellFrame.y() + int(std::floor((cellFrame.height() - box.height()) * 0.5));
    return QRect(cellFrame.x() + 2, y, box.width(), box.height());
}

QRect PFCheckboxLinkCell::linkArrowRectForCellFrame(const QRect &cellFrame)
{
    const QRect box = checkboxRectForCellFrame(cellFrame);
    const QImage arrow = linkArrowImage(Arrow);
    const int y = cellFrame.y() + int(std::floor((cellFrame.height() - arrow.height()) * 0.5));
    return QRect(box.x() + box.width() + 4, y, arrow.width(), arrow.height());
}

bool PFCheckboxLinkCell::lastClickWasLink()
{
    return sLastClickWasLink;
}

void PFCheckboxLinkCell::setLastClickWasLink(bool wasLink)
{
    sLastClickWasLink = wasLink;
}

QImage PFCheckboxLinkCell::linkArrowImage(ArrowImage which)
{
    // Indexed by ArrowImage, so the order here must follow the enum.
    static const std::array<QImage, 4> images = {
        drawArrow(QColor(140, 140, 140), Qt::white),
        drawArrow(QColor(80, 80, 80), Qt::white),
        drawArrow(Qt::white, QColor(56, 117, 215)),
        drawArrow(QColor(200, 200, 200), QColor(30, 70, 140)),
    };
    return images[size_t(which)];
}

QSize PFCheckboxLinkCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const QSize box = checkboxSize();
    const QImage arrow = linkArrowImage(Arrow);
    // A 16 by 16 box and the 12-pixel arrow give 2 + 16 + 4 + 12 + 2 = 36 wide and 16 + 2 = 18
    // high. The first 2 and the 4 repeat the offsets of the two rectangle methods and must change
    // with them.
    return QSize(2 + box.width() + 4 + arrow.width() + 2, std::max(box.height(), arrow.height()) + 2);
}

void PFCheckboxLinkCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The row's background and selection, without the item's own text or
    // check indicator.
    item.text.clear();
    item.icon = QIcon();
    item.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                       QStyleOptionViewItem::HasDecoration);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
    const bool highlighted = mPressed.isValid() && mPressed == index;
    const auto state = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());

    QStyleOptionButton box;
    box.rect = checkboxRectForCellFrame(option.rect);
    box.palette = option.palette;
    box.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    if (state == Qt::Checked)
        box.state |= QStyle::State_On;
    else if (state == Qt::PartiallyChecked)
        box.state |= QStyle::State_NoChange;
    else
        box.state |= QStyle::State_Off;
    // One press lights one part: the box here, or the arrow in drawLinkArrowWithFrame, which tests
    // the same flag the other way round.
    if (enabled && highlighted && !mTrackingLinkArrow)
        box.state |= QStyle::State_Sunken;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

    // A mixed box gets no arrow, only a fully checked one.
    if (state == Qt::Checked && enabled)
        drawLinkArrowWithFrame(painter, option.rect, mIsSelected || (option.state & QStyle::State_Selected),
                               highlighted);
}

void PFCheckboxLinkCell::drawLinkArrowWithFrame(QPainter *painter, const QRect &cellFrame, bool selected,
                                                bool highlighted) const
{
    ArrowImage which = selected ? ArrowSel : Arrow;
    if (mTrackingLinkArrow && highlighted)
        which = selected ? ArrowSelHilite : ArrowHilite;
    const QImage image = linkArrowImage(which);
    painter->drawImage(linkArrowRectForCellFrame(cellFrame).topLeft(), image);
}

bool PFCheckboxLinkCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        // Space toggles the box from the keyboard: never a click on the link.
        if (type == QEvent::KeyPress)
            setLastClickWasLink(false);
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
    auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    auto redraw = [&]() {
        if (view)
            view->viewport()->update(option.rect);
    };
    const QPoint pos = mouse->position().toPoint();

    if (type == QEvent::MouseButtonPress) {
        if (!enabled || !model)
            return false;
        // Anything off the box counts as the link, even while no arrow is drawn.
        mTrackingLinkArrow = !checkboxRectForCellFrame(option.rect).contains(pos);
        setLastClickWasLink(mTrackingLinkArrow);
        // A persistent index, so if rows come or go before the release it still names the pressed
        // cell, or turns invalid when that cell is removed.
        mPressed = index;
        redraw();
        return true;
    }
    // mPressed is not set here, so a release that ends a double-click finds nothing pressed: the
    // state changes once, with the first click.
    if (type == QEvent::MouseButtonDblClick)
        return enabled;

    // Release: like a button, the click counts when it ends inside the cell.
    const bool wasPressed = mPressed.isValid() && mPressed == index;
    // Cleared ahead of the returns below and of setData, so a repaint set off by the model no
    // longer shows the cell pressed.
    mPressed = QPersistentModelIndex();
    redraw();
    if (!wasPressed || !enabled || !model || !option.rect.contains(pos))
        return wasPressed;
    const auto state = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    // Unchecked and mixed both go to checked. A click on the arrow of a checked cell therefore
    // asks the model for Qt::Unchecked while lastClickWasLink() is true.
    const Qt::CheckState next = state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    model->setData(index, next, Qt::CheckStateRole);
    return true;
}
