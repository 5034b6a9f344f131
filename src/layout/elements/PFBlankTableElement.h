#pragma once

// An empty element that a table slice places in the columns of one cell, its
// host cell, to take up room no content fills: the rest of the cell's free
// area when the cell's next element does not fit in the slice (so that the
// element goes on in the next slice), and the gap under a column that holds
// no element of an active cell when a row is equalised. It counts as one of
// the cell's elements, so the cell's background extends over it. Blanks are
// made and deleted by the slice that places them, and dropped at the start
// of every display pass of their table.

#include "layout/elements/PFBlankElement.h"

class PFCellData;

class PFBlankTableElement : public PFBlankElement
{
public:
    explicit PFBlankTableElement(const QRectF &frame = QRectF());
    ~PFBlankTableElement() override;

    // A new blank with the frame and the virtual top unset; the caller
    // places it (and so owns it).
    static PFBlankTableElement *makePFBlankElement(const QRectF &rect);

    // The cell whose room the blank takes (not owned).
    void setHostCell(PFCellData *cell) { hostCell_m = cell; }
    PFCellData *hostCell() const { return hostCell_m; }
    // Whether the cell's background shows through; a slice counts a blank
    // towards its height only when it does.
    void setShowBackgroundToElement(bool flag) { showBackgroundToElement_m = flag; }
    bool showBackgroundToElement() const { return showBackgroundToElement_m; }

    QString className() const override { return QStringLiteral("PFBlankTableElement"); }

    // Element.
    // The room above the blank inside its placed rectangle: the table's
    // separation above the cell's content when the blank stands in for the
    // cell's first content, else 0.
    float verticalOffset_p() override;
    // The host cell.
    Container *hostContainer_p() const override;
    // The host cell's table's, when there is a host.
    PFLayoutController *layoutController_p() const override;
    PFBlankTableElement *elementTableBlank_p() override { return this; }

private:
    PFCellData *hostCell_m = nullptr;
    bool showBackgroundToElement_m = false;
};
