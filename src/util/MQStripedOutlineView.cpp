/*
 * Lets the tree view paint itself first and then draws the column grid on top, with the tree's own
 * header giving the column edges.
 */
#include "util/MQStripedOutlineView.h"

#include "util/MQStripedTableView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

MQStripedOutlineView::MQStripedOutlineView(QWidget *parent) : QTreeView(parent)
{
    setAlternatingRowColors(true);
}

MQStripedOutlineView::~MQStripedOutlineView() = default;

void MQStripedOutlineView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // Item views paint on their viewport, not on the widget itself.
    QPainter painter(viewport());
    drawGridInClipRect(&painter, event->rect());
}

void MQStripedOutlineView::drawGridInClipRect(QPainter *painter, const QRect &clip)
{
    MQDrawColumnGrid(painter, clip, header());
}
