#pragma once

#include <QTreeView>

// A tree view with the style's alternating row colours and the striped
// table's column grid (a light gray vertical line at each column's right
// edge). Its selection highlight is the style's.
class MQStripedOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit MQStripedOutlineView(QWidget *parent = nullptr);
    ~MQStripedOutlineView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void drawGridInClipRect(QPainter *painter, const QRect &clip);
};
