/*
 * Draws a horizontal ruler over laid-out text and lets the mouse change the paragraph style at the
 * client view's selection. Refreshing copies the style, the container width and the on-screen
 * position of the client into the ruler; painting and hit testing work from those copies alone. A
 * press picks or creates a marker, moves edit the ruler's own copy of the style, and the release
 * sends that copy to the client. Measurement units come from a process-wide registry guarded by a
 * mutex, and the scale marks are computed afresh for each paint.
 */
#include "layout/text/MQRulerView.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/MQFlowTextView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const char *const RulerProperty = "pfRulerView";
constexpr qreal Height = 24.0;
constexpr qreal Grab = 5.0;   // how near a click must be to take a marker

// The base lies on y and the tip 6 pixels below or above it. The first line marker at 2 therefore
// reaches down to 8, and the lower ones at 22 reach up to 16, which fits the bands markerAt tests.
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

// The registered units, by name.
struct UnitRegistry
{
    QMutex lock;
    QHash<QString, MQRulerView::Unit> units;

    // Runs inside the initialisation of the function's static, which the language lets only one
    // thread perform, so the lock is not taken here.
    UnitRegistry()
    {
        units.insert(QStringLiteral("Inches"), {QStringLiteral("Inches"), QStringLiteral("in"), 72.0, {2.0}, {0.5}});
        units.insert(QStringLiteral("Centimeters"),
                     {QStringLiteral("Centimeters"), QStringLiteral("cm"), 28.35, {2.0}, {0.5, 0.2}});
        units.insert(QStringLiteral("Points"), {QStringLiteral("Points"), QStringLiteral("pt"), 1.0, {10.0}, {0.5}});
        units.insert(QStringLiteral("Picas"), {QStringLiteral("Picas"), QStringLiteral("pc"), 12.0, {10.0}, {0.5}});
    }
};

UnitRegistry &unitRegistry()
{
    static UnitRegistry registry;
    return registry;
}

constexpr qreal MinLabelSpacing = 36.0; // pixels between numbered marks
constexpr qreal MinMarkSpacing = 4.0;   // pixels between the smallest marks
constexpr int MaxLevels = 4;

} // namespace

bool MQRulerView::registerUnitWithName(const QString &name, const QString &abbreviation, qreal pointsPerUnit,
                                       const QList<qreal> &stepUpCycle, const QList<qreal> &stepDownCycle)
{
    if (name.isEmpty() || !std::isfinite(pointsPerUnit) || pointsPerUnit <= 0)
        return false;
    // Written as a negated range so that a NaN step fails too. A step up must exceed 1, or marks()
    // would not widen the label spacing.
    for (qreal step : stepUpCycle)
        if (!(step > 1.0 && step < 1000.0))
            return false;
    for (qreal step : stepDownCycle)
        if (!(step > 0.0 && step < 1.0))
            return false;
    UnitRegistry &registry = unitRegistry();
    QMutexLocker locker(&registry.lock);
    // A name is registered once: a duplicate is refused, so the built-in units cannot be replaced.
    if (registry.units.contains(name))
        return false;
    registry.units.insert(name, {name, abbreviation, pointsPerUnit, stepUpCycle, stepDownCycle});
    return true;
}

std::optional<MQRulerView::Unit> MQRulerView::unitNamed(const QString &name)
{
    UnitRegistry &registry = unitRegistry();
    QMutexLocker locker(&registry.lock);
    const auto it = registry.units.constFind(name);
    if (it == registry.units.constEnd())
        return std::nullopt;
    // Returns a copy, made while the lock is held, because a later insertion can move the entries
    // of the hash.
    return *it;
}

QString MQRulerView::defaultMeasurementUnits()
{
    return QLocale::system().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters")
                                                                          : QStringLiteral("Inches");
}

void MQRulerView::setMeasurementUnits(const QString &name)
{
    // An unknown name leaves the current units in place, so a typing mistake does not blank the
    // scale.
    if (name == m_units || !unitNamed(name))
        return;
    m_units = name;
    update();
}

// Builds the marks in widget pixels, left to right. With inches at scale 1 the numbered step is 72
// pixels and the smaller ones 36, 18 and 9. With centimetres 28.35 is too tight, so it doubles to
// 56.7 and the labels count by 2; the smaller steps are 28.35 and 5.67, and the next, 2.835, falls
// under the minimum.
QList<MQRulerView::Mark> MQRulerView::marks() const
{
    QList<Mark> result;
    const std::optional<Unit> unit = unitNamed(m_units);
    if (!unit || m_scale <= 0)
        return result;
    // The numbered step: whole units, grown by the step-up cycle until the
    // labels have room.
    qreal labelStep = unit->pointsPerUnit * m_scale;
    qreal labelUnits = 1.0;
    // The cycle repeats as often as needed. The limit of 64 rounds ends the loop when the steps
    // are so close to 1 that the labels would take very long to get room.
    for (int i = 0; labelStep < MinLabelSpacing && !unit->stepUpCycle.isEmpty() && i < 64; ++i) {
        const qreal up = unit->stepUpCycle.at(i % unit->stepUpCycle.size());
        labelStep *= up;
        labelUnits *= up;
    }
    // The smaller steps, each a fraction of the one before, while they are
    // far enough apart to see.
    QList<qreal> steps{labelStep};
    for (int i = 0; i + 1 < MaxLevels && !unit->stepDownCycle.isEmpty(); ++i) {
        const qreal next = steps.last() * unit->stepDownCycle.at(i % unit->stepDownCycle.size());
        if (next < MinMarkSpacing)
            break;
        steps.append(next);
    }
    const qreal finest = steps.last();
    if (!(finest > 0) || !std::isfinite(finest))
        return result;
    // From the first mark at or right of x 0 (marks left of the client's
    // edge count back from it) to the widget's right edge.
    const qint64 first = qint64(std::ceil(-m_originX / finest));
    const qint64 last = qint64(std::floor((width() - m_originX) / finest));
    // Bounds the work and the list; beyond this many marks the ruler shows no scale at all.
    if (last - first > 20000)
        return result;
    for (qint64 n = first; n <= last; ++n) {
        const qreal offset = qreal(n) * finest;
        int level = int(steps.size()) - 1;
        // Coarsest step first, so a mark shared by several steps takes the longest tick. With
        // inches, offset 36 is half of 72 and a whole 36, hence level 1. The tolerance absorbs
        // floating point error in the division.
        for (int l = 0; l < steps.size(); ++l) {
            const qreal ratio = offset / steps.at(l);
            if (std::abs(ratio - std::round(ratio)) < 1e-6) {
                level = l;
                break;
            }
        }
        // The units value is exact for numbered marks; for a smaller mark it is that of the
        // nearest numbered one, and painting ignores it.
        result.append({m_originX + offset, level, std::round(offset / labelStep) * labelUnits});
    }
    return result;
}

MQRulerView::MQRulerView(QWidget *parent) : QWidget(parent), m_units(defaultMeasurementUnits())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
}

MQRulerView::~MQRulerView() = default;

void MQRulerView::attachToScene(QGraphicsScene *scene)
{
    // Kept as a dynamic property of the scene, so text views can find the ruler through their
    // scene. Attaching a second ruler replaces the first.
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
    // Setting the same client again only refreshes; connecting again would run refresh twice for
    // each selection change.
    if (m_client == client) {
        refresh();
        return;
    }
    if (m_client)
        disconnect(m_client->viewSignals(), nullptr, this, nullptr);
    m_client = client;
    if (client)
        connect(client->viewSignals(), &MQFlowTextViewSignals::selectionChanged, this, &MQRulerView::refresh);
    refresh();
}

void MQRulerView::setMapping(qreal originX, qreal scale)
{
    // Falls back to usable values, since marks() divides by steps derived from the scale.
    m_originX = std::isfinite(originX) ? originX : 0.0;
    m_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    update();
}

void MQRulerView::refresh()
{
    // Starts from the defaults, so that without a client, or with empty text, nothing of the
    // previous client's style remains.
    m_style = kit::ParagraphStyle::defaultParagraphStyle();
    m_containerWidth = 0.0;
    if (MQFlowTextView *client = m_client.data()) {
        if (kit::TextContainer *container = client->textContainer())
            m_containerWidth = container->width();
        kit::TextStorage *storage = client->textStorage();
        if (storage && storage->length() > 0) {
            // A caret after the last character has no character of its own and reads the last one:
            // in a text of length 10, location 10 becomes 9.
            const qsizetype at = std::min(client->selectedRange().location, storage->length() - 1);
            const QVariant value = storage->attribute(kit::ParagraphStyleAttributeName, at);
            if (value.canConvert<kit::ParagraphStyle>())
                m_style = value.value<kit::ParagraphStyle>();
        }
        // Follow the client on screen when its scene is shown.
        if (client->scene() && !client->scene()->views().isEmpty()) {
            QGraphicsView *view = client->scene()->views().first();
            // The client's left edge goes from item to scene, to viewport, to screen and into this
            // widget, because the ruler and the page view need not share a parent. Only the x is
            // used.
            const QPointF scenePoint = client->mapToScene(QPointF(0, 0));
            const QPoint viewPoint = view->mapFromScene(scenePoint);
            const QPoint global = view->viewport()->mapToGlobal(viewPoint);
            const QPoint local = mapFromGlobal(global);
            const qreal scale = view->transform().m11();
            // While either widget is hidden the last mapping is kept.
            if (isVisible() && view->isVisible())
                setMapping(local.x(), scale);
        }
    }
    update();
}

// A positive tail indent is measured from the leading edge, zero or less from the trailing edge.
// In a container 400 wide, -20 stands at 380 and 0 at 400.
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
    // The scale in the ruler's units: numbered marks, then shorter ones for
    // each smaller step.
    painter.setPen(palette().color(QPalette::WindowText));
    QFont labelFont = font();
    // A font sized in pixels reports a point size of -1, which the minimum turns into 6 as well.
    labelFont.setPointSizeF(std::max(6.0, labelFont.pointSizeF() * 0.75));
    painter.setFont(labelFont);
    // One tick length for each level marks() can produce; raising MaxLevels needs another entry
    // here.
    static constexpr qreal lengths[MaxLevels] = {10.0, 6.0, 4.0, 3.0};
    for (const Mark &mark : marks()) {
        const qreal tick = lengths[std::clamp(mark.level, 0, MaxLevels - 1)];
        painter.drawLine(QPointF(mark.x, Height - tick), QPointF(mark.x, Height));
        if (mark.level == 0)
            painter.drawText(QPointF(mark.x + 2.0, Height - 12.0), QLocale().toString(mark.units, 'g', 6));
    }
    // Without a client the scale is still drawn, but no markers.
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

// The indents are tested before the tabs, each in its own band, while a tab can be taken at any
// height. Where a tab and an indent overlap, the indent wins inside its band. The tab index is -1
// for everything but a tab.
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
        // Left of the client's edge nothing is added, and the drag stays at none, so the move and
        // the release do nothing.
        if (at < 0)
            return;
        style.addTabStop(kit::TextTab{kit::TextTab::Left, float(at)});
        m_style = style;
        const QList<kit::TextTab> tabs = m_style.tabStops();
        // The new stop is looked up by its location, compared as float because that is how it was
        // stored, so the same press can go on to drag it.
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
    // Positions left of the text's edge count as 0, so no indent or stop dragged there goes
    // negative.
    const float at = float(std::max(0.0, pointsOfX(event->position().x())));
    kit::MutableParagraphStyle style(m_style);
    switch (m_dragging) {
    case Marker::FirstLineHeadIndent: style.setFirstLineHeadIndent(at); break;
    case Marker::HeadIndent: style.setHeadIndent(at); break;
    case Marker::TailIndent: {
        // A tail indent dragged from the trailing edge stays measured from it.
        const float fromEnd = at - float(m_containerWidth);
        // In a container 400 wide, dragging to 380 gives -20, and dragging past the edge stops at
        // 0, so the indent does not turn into one measured from the leading edge.
        style.setTailIndent(m_style.tailIndent() > 0 ? at : std::min(0.0f, fromEnd));
        break;
    }
    case Marker::Tab: {
        QList<kit::TextTab> tabs = style.tabStops();
        if (m_dragTab >= 0 && m_dragTab < tabs.size()) {
            // Worked out anew on each move: a stop pulled more than a ruler's height away is only
            // flagged, and coming back keeps it.
            m_dragOff = event->position().y() < -Height || event->position().y() > 2 * Height;
            kit::TextTab moved = tabs[m_dragTab];
            tabs.removeAt(m_dragTab);
            moved.location = at;
            // Keep following the same stop after sorting.
            int index = 0;
            // The moved stop is already out of the list, so the index counts only the others. With
            // stops at 72, 144 and 216, dragging the first to 150 passes 144 and puts it at index
            // 1, which m_dragTab then follows.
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
    // Handles the release point as a last move, so the final position and the drag-off flag are
    // current before they are used.
    mouseMoveEvent(event);
    if (m_dragging == Marker::Tab && m_dragOff) {
        kit::MutableParagraphStyle style(m_style);
        QList<kit::TextTab> tabs = style.tabStops();
        if (m_dragTab >= 0 && m_dragTab < tabs.size())
            tabs.removeAt(m_dragTab);
        style.setTabStops(tabs);
        m_style = style;
    }
    // The drag is ended before apply() calls out to the client and to the signal's receivers.
    m_dragging = Marker::None;
    m_dragTab = -1;
    apply();
}

// The client's text changes only here, once per drag. The whole style is sent, not just the marker
// that moved, and the signal goes out even when there is no client.
void MQRulerView::apply()
{
    if (MQFlowTextView *client = m_client.data()) {
        client->performTextAction(MQTextAction::ChangeAttributes,
                                  QVariantMap{{kit::ParagraphStyleAttributeName, QVariant::fromValue(m_style)}});
    }
    emit paragraphStyleChanged(m_style);
    update();
}
