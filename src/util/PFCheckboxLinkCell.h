#pragma once

#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>

// A cell of a check-box column: a small check box, followed while it is
// checked by a link arrow. A click on the box toggles it; a click elsewhere
// in the cell is a click on the link, which the table's owner reads
// afterwards (lastClickWasLink) to follow the link; the check state is set
// through the model on release either way, as a button cell would, so the
// model's setData can tell the two apart.
//
// The state comes from Qt::CheckStateRole (Qt::PartiallyChecked is the mixed
// state); a cell of an index without Qt::ItemIsEnabled is disabled: its box
// is drawn inactive, no arrow, and it ignores clicks.
class PFCheckboxLinkCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PFCheckboxLinkCell(QObject *parent = nullptr);
    ~PFCheckboxLinkCell() override;

    // Draws the selected-row arrows (also taken from a selected index).
    void setSelected(bool selected);
    bool isSelected() const;

    // The small check box's rectangle in a cell frame: 2 in from the left,
    // centred vertically.
    static QRect checkboxRectForCellFrame(const QRect &cellFrame);
    static QSize checkboxSize();
    // Where the link arrow goes (an empty rectangle when none is drawn).
    static QRect linkArrowRectForCellFrame(const QRect &cellFrame);

    // Whether the last click tracked by any such cell hit the link.
    static bool lastClickWasLink();
    static void setLastClickWasLink(bool wasLink);

    // The arrows: normal, pressed, on a selected row, pressed there.
    enum ArrowImage { Arrow, ArrowHilite, ArrowSel, ArrowSelHilite };
    static QImage linkArrowImage(ArrowImage which);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void drawLinkArrowWithFrame(QPainter *painter, const QRect &cellFrame, bool selected, bool highlighted) const;

    bool mTrackingLinkArrow = false;
    bool mIsSelected = false;
    // The index being clicked, between press and release.
    QPersistentModelIndex mPressed;
};
