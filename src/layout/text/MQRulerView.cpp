#include "layout/text/MQRulerView.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/MQFlowTextView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const char *const RulerProperty = "pfRulerView";
constexpr qreal Height = 24.0;
constexpr qreal Grab = 5.0;   // how near a click must be to take a marker

QPainterPath triangle(qreal x, qreal y, bool down)
{
    QPainterPath path;
    const qreal h = down ? 6.0 : -6.0;
    path.moveTo(x - 4.0, y);
    path.lineTo(x + 4.0, y);
    path.lineTo(x, y + h);
    path.closeSubpath();
    return path;
}

} // namespace

MQRulerView::MQRulerView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
}

MQRulerView::~MQRulerView() = default;

void MQRulerView::attachToScene(QGraphicsScene *scene)
{
    if (scene)
        scene->setProperty(RulerProperty, QVariant::fromValue<QObject *>(this));
}

MQRulerView *MQRulerView::rulerOfScene(const QGraphicsScene *scene)
{
    if (!scene)
        return nullptr;
    return qobject_cast<MQRulerView *>(scene->property(RulerProperty).value<QObject *>());
}

QSize MQRulerView::sizeHint() const
{
    return QSize(400, int(Height));
}

void MQRulerView::setClient(MQFlowTextView *client)
{
    if (m_client == client) {
        refresh();
        return;
    }
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_client = client;
    if (client)
        connect(client, &MQFlowTextView::selectionChanged, this, &MQRulerView::refresh);
    refresh();
}

void MQRulerView::setMapping(qreal originX, qreal scale)
{
    m_originX = std::isfinite(originX) ? originX : 0.0;
    m_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    update();
}

void MQRulerView::refresh()
{
    m_style = kit::ParagraphStyle::defaultParagraphStyle();
    m_containerWidth = 0.0;
    if (MQFlowTextView *client = m_client.data()) {
        if (kit::TextContainer *container = client->textContainer())
            m_containerWidth = container->width();
        kit::TextStorage *storage = client->textStorage();
        if (storage && storage->length() > 0) {
            const qsizetype at = std::min(client->selectedRange().location, storage->length() - 1);
            const QVariant value = storage->attribute(kit::ParagraphStyleAttributeName, at);
            if (value.canConvert<kit::ParagraphStyle>())
                m_style = value.value<kit::ParagraphStyle>();
        }
        // Follow the client on screen when its scene is shown.
        if (client->scene() && !client->scene()->views().isEmpty()) {
            QGraphicsView *view = client->scene()->views().first();
            const QPointF scenePoint = client->mapToScene(QPointF(0, 0));
            const QPoint viewPoint = view->mapFromScene(scenePoint);
            const QPoint global = view->viewport()->mapToGlobal(viewPoint);
            const QPoint local = mapFromGlobal(global);
            const qreal scale = view->transform().m11();
            if (isVisible() && view->isVisible())
                setMapping(local.x(), scale);
        }
    }
    update();
}

qreal MQRulerView::tailX() const
{
    const qreal tail = m_style.tailIndent();
    return xOfPoints(tail > 0 ? tail : m_containerWidth + tail);
}

void MQRulerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    // Ticks every ten points, longer every fifty.
    painter.setPen(palette().color(QPalette::WindowText));
    if (m_scale > 0) {
        for (int p = 0; xOfPoints(p) < width(); p += 10) {
            const qreal x = xOfPoints(p);
            if (x < 0)
                continue;
            const qreal tick = p % 50 == 0 ? 8.0 : 4.0;
            painter.drawLine(QPointF(x, Height - tick), QPointF(x, Height));
        }
    }
    if (!m_client)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::WindowText));
    painter.drawPath(triangle(xOfPoints(m_style.firstLineHeadIndent()), 2.0, true));
    painter.drawPath(triangle(xOfPoints(m_style.headIndent()), Height - 2.0, false));
    painter.drawPath(triangle(tailX(), Height - 2.0, false));
    for (const kit::TextTab &tab : m_style.tabStops()) {
        const qreal x = xOfPoints(tab.location);
        painter.drawLine(QPointF(x, 9.0), QPointF(x, 15.0));
        switch (tab.type) {
        case kit::TextTab::Left: painter.drawLine(QPointF(x, 15.0), QPointF(x + 4.0, 15.0)); break;
        case kit::TextTab::Right: painter.drawLine(QPointF(x - 4.0, 15.0), QPointF(x, 15.0)); break;
        case kit::TextTab::Center: painter.drawLine(QPointF(x - 3.0, 15.0), QPointF(x + 3.0, 15.0)); break;
        case kit::TextTab::Decimal: painter.drawEllipse(QPointF(x + 3.0, 12.0), 1.0, 1.0); break;
        }
    }
}

MQRulerView::Marker MQRulerView::markerAt(QPointF position, int *tabIndex) const
{
    *tabIndex = -1;
    const qreal x = position.x();
    const qreal y = position.y();
    if (y < 9.0 && std::abs(x - xOfPoints(m_style.firstLineHeadIndent())) <= Grab)
        return Marker::FirstLineHeadIndent;
    if (y >= Height - 9.0) {
        if (std::abs(x - xOfPoints(m_style.headIndent())) <= Grab)
            return Marker::HeadIndent;
        if (std::abs(x - tailX()) <= Grab)
            return Marker::TailIndent;
    }
    const QList<kit::TextTab> tabs = m_style.tabStops();
    for (int i = 0; i < tabs.size(); ++i) {
        if (std::abs(x - xOfPoints(tabs[i].location)) <= Grab) {
            *tabIndex = i;
            return Marker::Tab;
        }
    }
    return Marker::None;
}

void MQRulerView::mousePressEvent(QMouseEvent *event)
{
    if (!m_client || event->button() != Qt::LeftButton)
        return;
    m_dragging = markerAt(event->position(), &m_dragTab);
    m_dragOff = false;
    if (m_dragging == Marker::None) {
        // A click on an empty part adds a left tab stop there.
        kit::MutableParagraphStyle style(m_style);
        const qreal at = pointsOfX(event->position().x());
        if (at < 0)
            return;
        style.addTabStop(kit::TextTab{kit::TextTab::Left, float(at)});
        m_style = style;
        const QList<kit::TextTab> tabs = m_style.tabStops();
        for (int i = 0; i < tabs.size(); ++i) {
            if (std::abs(tabs[i].location - float(at)) < 1e-3f)
                m_dragTab = i;
        }
        m_dragging = Marker::Tab;
        update();
    }
}

void MQRulerView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging == Marker::None)
        return;
    const float at = float(std::max(0.0, pointsOfX(event->position().x())));
    kit::MutableParagraphStyle style(m_style);
    switch (m_dragging) {
    case Marker::FirstLineHeadIndent: style.setFirstLineHeadIndent(at); break;
    case Marker::HeadIndent: style.setHeadIndent(at); break;
    case Marker::TailIndent: {
        // A tail indent dragged from the trailing edge stays measured from it.
        const float fromEnd = at - float(m_containerWidth);
        style.setTailIndent(m_style.tailIndent() > 0 ? at : std::min(0.0f, fromEnd));
        break;
    }
    case Marker::Tab: {
        QList<kit::TextTab> tabs = style.tabStops();
        if (m_dragTab >= 0 && m_dragTab < tabs.size()) {
            m_dragOff = event->position().y() < -Height || event->position().y() > 2 * Height;
            kit::TextTab moved = tabs[m_dragTab];
            tabs.removeAt(m_dragTab);
            moved.location = at;
            // Keep following the same stop after sorting.
            int index = 0;
            while (index < tabs.size() && tabs[index].location < at)
                ++index;
            tabs.insert(index, moved);
            m_dragTab = index;
            style.setTabStops(tabs);
        }
        break;
    }
    case Marker::None: break;
    }
    m_style = style;
    update();
}

void MQRulerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging == Marker::None)
        return;
    mouseMoveEvent(event);
    if (m_dragging == Marker::Tab && m_dragOff) {
        kit::MutableParagraphStyle style(m_style);
        QList<kit::TextTab> tabs = style.tabStops();
        if (m_dragTab >= 0 && m_dragTab < tabs.size())
            tabs.removeAt(m_dragTab);
        style.setTabStops(tabs);
        m_style = style;
    }
    m_dragging = Marker::None;
    m_dragTab = -1;
    apply();
}

void MQRulerView::apply()
{
    if (MQFlowTextView *client = m_client.data()) {
        client->performTextAction(MQTextAction::ChangeAttributes,
                                  QVariantMap{{kit::ParagraphStyleAttributeName, QVariant::fromValue(m_style)}});
    }
    emit paragraphStyleChanged(m_style);
    update();
}
