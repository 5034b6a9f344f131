#pragma once

// What a print or a PDF export of a document draws: the content areas of the
// layout's pages, one printed page each. It paginates itself over the
// pages' content views stacked from the top with no gap: its bounds are the
// union of those rectangles, its frame the bounds scaled by 72 / dpi (so
// the pages print at the requested resolution), and page n is the n-th
// content rectangle.
//
// Page n is printed by rendering the page's content view through the scene
// into the paint device, with the caret, selections and element frames
// off and no item caching, so text stays text in a PDF.

#include "kit/core/Range.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

class PFLayoutController;
class PFPage;
class QGraphicsItem;
class QPagedPaintDevice;
class QPainter;

class PFDocPrintView
{
public:
    // The view of the controller's active pages at `dpi` layout units per
    // inch (116 / the print scale).
    PFDocPrintView(PFLayoutController *controller, float dpi);
    ~PFDocPrintView();

    float dpi() const { return dpi_m; }
    QRectF bounds() const { return bounds_m; }
    QRectF frame() const { return frame_m; }
    int numberOfPages() const { return int(pageRects_m.size()); }

    // Always true; the range (when asked for) is (1, number of pages).
    bool knowsPageRange(kit::Range *range) const;
    // The rectangle of page n (from 1) in the bounds; the zero rectangle
    // outside 1 ... number of pages.
    QRectF rectForPage(int n) const;

    // Sets the device's page size and margins from the layout's paper and
    // margins (units to points at this view's dpi).
    void setUpPageLayout(QPagedPaintDevice *device) const;
    // Draws page n (from 1) into the target rectangle of the painter;
    // false for a page out of range.
    bool drawPage(int n, QPainter *painter, const QRectF &target) const;
    // Prints every page in order, one device page each, starting a new
    // device page between them. False (and the reason) when the device
    // cannot be painted on.
    bool printToDevice(QPagedPaintDevice *device, QString *error = nullptr) const;

    // Every text view under `hierarchy` shows (or hides) the text's own
    // colours.
    static void setPrintTextColors(bool flag, QGraphicsItem *hierarchy);

private:
    PFLayoutController *controller_m;
    QList<PFPage *> pages_m;
    QList<QRectF> pageRects_m;
    QRectF bounds_m;
    QRectF frame_m;
    float dpi_m;
};
