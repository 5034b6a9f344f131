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
#include "layout/text/MQFlowTextViewSignals.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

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

    // Measuring units: the scale is numbered in a unit of so many points
    // (the client's units), labelled at whole units; where labels crowd, the
    // labelled step grows by the step-up cycle (x2, x2, ... for a cycle of
    // 2.0), and the space between labels is marked in smaller steps by the
    // step-down cycle (0.5, then 0.2 of the step before, ... for 0.5, 0.2).
    // Registered for the process: "Inches" (72 points), "Centimeters"
    // (28.35), "Points" (1) and "Picas" (12), and whatever callers add.
    struct Unit
    {
        QString name;
        QString abbreviation;
        qreal pointsPerUnit = 72.0;
        QList<qreal> stepUpCycle;
        QList<qreal> stepDownCycle;
    };
    // A name already registered is not changed; a factor not above 0 or a
    // cycle step outside (1, 1000) or (0, 1) respectively is refused.
    static bool registerUnitWithName(const QString &name, const QString &abbreviation, qreal pointsPerUnit,
                                     const QList<qreal> &stepUpCycle, const QList<qreal> &stepDownCycle);
    // Null when no unit has the name.
    static std::optional<Unit> unitNamed(const QString &name);
    // The units a new ruler shows: centimetres when the desktop's locale
    // measures in metric, else inches.
    static QString defaultMeasurementUnits();
    QString measurementUnits() const { return m_units; }
    // An unregistered name is ignored.
    void setMeasurementUnits(const QString &name);

    // Where the scale's marks stand (widget x) and their kind, 0 for a
    // labelled mark, higher for each smaller step; the label of a mark of
    // kind 0 counts the units from the client's edge.
    struct Mark
    {
        qreal x = 0;
        int level = 0;
        qreal units = 0;
    };
    QList<Mark> marks() const;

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

    MQFlowTextViewPointer<MQFlowTextView> m_client;
    kit::ParagraphStyle m_style;
    qreal m_originX = 0.0;
    qreal m_scale = 1.0;
    qreal m_containerWidth = 0.0;
    QString m_units;
    Marker m_dragging = Marker::None;
    int m_dragTab = -1;
    bool m_dragOff = false;
};
