#pragma once

// The ruler above the pages: it shows the indents and tab stops of the
// paragraph that holds the selection of its client (the text view that has
// the keyboard) and lets the user drag them. A dragged marker changes the
// paragraph style of the selected paragraphs through the client, so a
// client with a flow controller hands the change on like any formatting.
//
// Markers, in points from the client's container edge (the ruler maps them
// with the client's position in the scene and the view's zoom): the
// first-line head indent (a downward triangle at the top), the head indent
// (an upward triangle at the bottom), the tail indent (an upward triangle at
// the right) and each tab stop (a small mark by its type). Dragging a tab
// stop off the ruler removes it; a click on an empty part adds a left tab.

#include "kit/text/ParagraphStyle.h"

#include <QPointer>
#include <QWidget>

class MQFlowTextView;
class QGraphicsScene;

class MQRulerView : public QWidget
{
    Q_OBJECT

public:
    explicit MQRulerView(QWidget *parent = nullptr);
    ~MQRulerView() override;

    // Makes this the ruler of the scene's text views (rulerOfScene).
    void attachToScene(QGraphicsScene *scene);
    static MQRulerView *rulerOfScene(const QGraphicsScene *scene);

    // The view whose paragraph the ruler shows (null: an empty ruler).
    void setClient(MQFlowTextView *client);
    MQFlowTextView *client() const { return m_client.data(); }
    // Reads the paragraph style of the client's selection again.
    void refresh();

    // Where the client's container edge stands in the ruler (x in widget
    // coordinates) and how many pixels a point takes. Without a client or a
    // view of its scene, the ruler starts at 0 with one pixel per point.
    void setMapping(qreal originX, qreal scale);
    qreal originX() const { return m_originX; }
    qreal scale() const { return m_scale; }

    // The style shown.
    kit::ParagraphStyle paragraphStyle() const { return m_style; }

    // Where a marker stands, in widget coordinates, for tests and drawing.
    enum class Marker { None, FirstLineHeadIndent, HeadIndent, TailIndent, Tab };
    qreal xOfPoints(qreal points) const { return m_originX + points * m_scale; }
    qreal pointsOfX(qreal x) const { return m_scale > 0 ? (x - m_originX) / m_scale : 0.0; }

    QSize sizeHint() const override;

signals:
    // A marker was dropped; the style given is what the client was told.
    void paragraphStyleChanged(const kit::ParagraphStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Marker markerAt(QPointF position, int *tabIndex) const;
    qreal tailX() const;
    void apply();

    QPointer<MQFlowTextView> m_client;
    kit::ParagraphStyle m_style;
    qreal m_originX = 0.0;
    qreal m_scale = 1.0;
    qreal m_containerWidth = 0.0;
    Marker m_dragging = Marker::None;
    int m_dragTab = -1;
    bool m_dragOff = false;
};
