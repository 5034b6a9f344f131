#pragma once

// The small text item of a page's header and footer labels. It shows a line
// of text but takes no part in input: it accepts no mouse button, so a click
// on it goes to the page under it, and it never takes the keyboard focus.
// Fonts are set in points, one point to a scene unit, as all layout text.

#include <QFont>
#include <QGraphicsTextItem>
#include <QRectF>

class PFLabelTextView : public QGraphicsTextItem
{
    Q_OBJECT

public:
    explicit PFLabelTextView(QGraphicsItem *parent = nullptr);
    ~PFLabelTextView() override;

    // The label's text in `font` (its point size taken as scene units).
    void setLabelText(const QString &text, const QFont &font);
    // Left, right or centred within the frame's width.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_m; }
    // Places the label: its position and the width its text is aligned in.
    void setFrame(const QRectF &frame);
    QRectF frame() const;

    // Never: the label is not a key view.
    bool acceptsFirstResponder() const { return false; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    Qt::Alignment alignment_m = Qt::AlignLeft;
    qreal frameHeight_m = 0.0;
};
