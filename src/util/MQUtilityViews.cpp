/*
 * Writes indented text listings of widget and graphics-item trees, takes snapshots, switches the
 * controls inside a container and composes badge images. Both listings recurse depth first, and
 * the widget one passes over to the item one where it meets a graphics view with a scene. The
 * registered queries are state shared by the whole process and consulted for each item, so they
 * have to be set before a listing that should use them. For badges the path runs from a number to
 * its text, to a resource image with that text drawn in, and on to that badge laid over a drag
 * image.
 */
#include "util/MQUtility.h"

#include "kit/core/Resources.h"
#include "util/PFPreferences.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QTabBar>
#include <QWidget>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// One set for the process, built on first use. Callers get a reference, so an assignment through
// it replaces the set for every later lookup.
MQUtility::ViewHierarchyQueries &queries()
{
    static MQUtility::ViewHierarchyQueries registered;
    return registered;
}

// «{{x, y}, {w, h}}», as rectangles are written in the listing.
QString frameText(const QRectF &frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

QString identity(const void *object)
{
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

QString demangled(const char *name)
{
    int status = 0;
    // Given no buffer, the demangler allocates the text with malloc, hence the free below. On
    // failure the pointer is null, which free accepts, and the mangled name is used as it is.
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

QString classNameOf(const QGraphicsItem *item)
{
    // An empty answer from the registered query counts as no answer, and the lookup goes on to
    // Qt's meta-object and then to the C++ type name.
    if (queries().className) {
        const QString name = queries().className(item);
        if (!name.isEmpty())
            return name;
    }
    if (const QGraphicsObject *object = item->toGraphicsObject())
        return QString::fromLatin1(object->metaObject()->className());
    return demangled(typeid(*item).name());
}

QList<QGraphicsItem *> childrenOf(const QGraphicsItem *item)
{
    // A registered query replaces the item's own child list entirely, so it alone decides what the
    // listing descends into.
    if (queries().children)
        return queries().children(item);
    return item->childItems();
}

void appendIndent(QString *text, int level)
{
    text->append(QString(4 * std::max(level, 0), QLatin1Char(' ')));
}

// Widgets that take the user's input themselves: switched as a whole.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QLineEdit *>(widget);
}

QImage resourceImage(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Comes before the load because the path below lies in Qt's resource system. A name with no
    // image there gives a null QImage.
    kit::ensureResources();
    return QImage(QStringLiteral(":/images/%1.png").arg(name));
}

} // namespace

void MQUtility::setViewHierarchyQueries(ViewHierarchyQueries registered)
{
    // Replaces the whole set instead of merging: a query left unset in the new one falls back to
    // the default even if it was set before.
    queries() = std::move(registered);
}

QString MQUtility::hierarchyDescriptionOfView(const QGraphicsItem *item, int indentationLevel)
{
    if (!item)
        return {};
    QString text;
    appendIndent(&text, indentationLevel);
    // boundingRect is in the item's own coordinates, and adding pos puts it in the parent's,
    // without rotation or scale. A rectangle at (-5, -5) sized 10 by 10 on an item at (20, 30) is
    // written {{15, 25}, {10, 10}}.
    const QRectF frame = item->boundingRect().translated(item->pos());
    // One arg call takes all three texts, so a percent sign inside a class name is not mistaken
    // for a placeholder.
    text += QStringLiteral("<%1 %2: %3>").arg(classNameOf(item), identity(item), frameText(frame));
    if (queries().isLightweightChild && queries().isLightweightChild(item))
        text += QStringLiteral(" *");
    for (const QGraphicsItem *child : childrenOf(item)) {
        text += QLatin1Char('\n');
        text += hierarchyDescriptionOfView(child, indentationLevel + 1);
    }
    return text;
}

QString MQUtility::hierarchyDescriptionOfView(const QWidget *view, int indentationLevel)
{
    if (!view)
        return {};
    QString text;
    appendIndent(&text, indentationLevel);
    text += QStringLiteral("<%1 %2: %3>")
                .arg(QString::fromLatin1(view->metaObject()->className()), identity(view),
                     frameText(QRectF(view->geometry())));
    for (const QObject *child : view->children()) {
        // The child list also holds layouts and other plain objects, and windows owned by this
        // widget. Both are left out, since a window is not placed inside its parent.
        if (const auto *widget = qobject_cast<const QWidget *>(child); widget && !widget->isWindow()) {
            text += QLatin1Char('\n');
            text += hierarchyDescriptionOfView(widget, indentationLevel + 1);
        }
    }
    if (const auto *graphics = qobject_cast<const QGraphicsView *>(view); graphics && graphics->scene()) {
        // The scene's own order, bottom first, as the view draws them.
        QList<QGraphicsItem *> top;
        // The scene answers nested items too. Keeping just those without a parent stops a child
        // from being listed twice, once here and once by the recursion.
        for (QGraphicsItem *item : graphics->scene()->items(Qt::AscendingOrder))
            if (!item->parentItem())
                top.append(item);
        for (const QGraphicsItem *item : std::as_const(top)) {
            text += QLatin1Char('\n');
            text += hierarchyDescriptionOfView(item, indentationLevel + 1);
        }
    }
    return text;
}

QImage MQUtility::imageOfViewHierarchy(QWidget *view)
{
    if (!view)
        return {};
    // A larger widget is cut at the right and bottom, not scaled down.
    const int width = std::min(view->width(), kSnapshotLimit);
    const int height = std::min(view->height(), kSnapshotLimit);
    if (width <= 0 || height <= 0)
        return {};
    return view->grab(QRect(0, 0, width, height)).toImage();
}

void MQUtility::setSubviewControlsOf(QWidget *view, bool enabled)
{
    if (!view)
        return;
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget *child = *it;
        // A tab bar is passed over with everything in it, so pages can still be changed while the
        // controls on them are off.
        if (child->isWindow() || qobject_cast<QTabBar *>(child))
            continue;
        // Whatever is not a control is only descended into and keeps its own enabled state. A
        // control ends the descent, so the line edit inside a spin box is not recoloured below.
        if (!isControl(child)) {
            setSubviewControlsOf(child, enabled);
            continue;
        }
        child->setEnabled(enabled);
        if (auto *field = qobject_cast<QLineEdit *>(child)) {
            QPalette palette = field->palette();
            const QColor colour = enabled ? QColor(Qt::black) : QColor(Qt::lightGray);
            // setEnabled moves the field into or out of the Disabled group, so the colour is set
            // in all three groups to hold in whichever one applies.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setColor(group, QPalette::Text, colour);
            field->setPalette(palette);
        }
    }
}

void MQUtility::drawString(QPainter *painter, const QString &string, const QFont &font, const QColor &color,
                           const QRectF &rect)
{
    if (!painter || string.isEmpty())
        return;
    // Measured for the painter's own device, so that the centring agrees with the resolution the
    // text is drawn at.
    const QFontMetricsF metrics(font, painter->device());
    const qreal width = metrics.horizontalAdvance(string);
    const qreal height = metrics.height();
    const qreal x = rect.x() + (rect.width() - width) / 2.0;
    // Centred, then raised by 2% of the rectangle's height: text 20 high in a rectangle 50 high
    // starts at 15 - 1 = 14 below its top.
    const qreal top = rect.y() + (rect.height() - height) / 2.0 - 0.02 * rect.height();
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    // Drawing at a point takes the baseline, not the top, hence the added ascent.
    painter->drawText(QPointF(x, top + metrics.ascent()), string);
    painter->restore();
}

QImage MQUtility::badgeImageForString(const QString &text, bool large)
{
    const QString shown = text.left(5);
    // The length of the cut text picks the image: "1234" takes the one ending in "4", and an empty
    // text shares the "1-2" image, which is returned without text.
    const char *suffix = shown.size() <= 2 ? "1-2" : shown.size() == 3 ? "3" : shown.size() == 4 ? "4" : "5";
    const QString name = QLatin1String(large ? "iconCountBadge" : "DragBadge") + QLatin1String(suffix);
    QImage badge = resourceImage(name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (badge.isNull() || shown.isEmpty())
        return badge;
    QFont font;
    if (large) {
        font = PFPreferences::fontWithFamily(QStringLiteral("Helvetica"), 24.0);
    } else {
        font = QApplication::font();
        font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF());
    }
    font.setBold(true);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawString(&painter, shown, font, Qt::white, QRectF(QPointF(0, 0), QSizeF(badge.size())));
    return badge;
}

QImage MQUtility::badgeImageForInt(int value, bool large)
{
    // Both bounds are the widest numbers that fit five characters, the minus sign counted as one.
    if (value < -9999 || value > 99999)
        return badgeImageForString(QStringLiteral("#####"), large);
    QLocale locale;
    // Written as a plain number: a group separator would make 12345 six
    // characters long and cut it.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return badgeImageForString(locale.toString(value), large);
}

QImage MQUtility::imageWithBadge(const QImage &badge, const QImage &image, QRect *newRectOfImage)
{
    if (badge.isNull() && image.isNull())
        return {};
    const int offset = badge.isNull() ? 0 : 8;
    const int iw = image.width(), ih = image.height();
    const int bw = badge.width(), bh = badge.height();
    // With an image of 32 by 32 and a badge of 20 by 16 the result is max(32, 28, 44) = 44 wide
    // and 8 + 32 = 40 high. The badge sits at x = 24 and covers an 8 by 8 corner of the image. The
    // middle term keeps the badge at x = 8 or more when the image is very narrow.
    const int width = std::max({iw, offset + bw, iw - offset + bw});
    const int height = offset + std::max(ih, bh);
    QImage combined(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the areas that neither picture covers must be
    // transparent.
    combined.fill(Qt::transparent);
    {
        QPainter painter(&combined);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!image.isNull())
            painter.drawImage(QPoint(0, offset), image);
        if (!badge.isNull())
            painter.drawImage(QPoint(width - bw, 0), badge);
    }
    // Without an image the answer is an empty rectangle at the lower left corner.
    if (newRectOfImage)
        *newRectOfImage = image.isNull() ? QRect(0, height, 0, 0) : QRect(0, offset, iw, ih);
    return combined;
}

QImage MQUtility::badgedDragImageForDragItemCount(int count, const QString &imageName, QPoint *dragImageOffset)
{
    QRect where;
    const QImage combined = imageWithBadge(badgeImageForInt(count, false), resourceImage(imageName), &where);
    // Null only when both pictures are missing; the caller's offset is then left untouched.
    if (combined.isNull())
        return {};
    // The offset leads from the centre of the plain image to that of the combined one. For a 44 by
    // 40 result with the image at (0, 8) sized 32 by 32, it is (22 - 16, 20 - 24) = (6, -4).
    if (dragImageOffset) {
        *dragImageOffset = QPoint(qRound(combined.width() / 2.0 - (where.x() + where.width() / 2.0)),
                                  qRound(combined.height() / 2.0 - (where.y() + where.height() / 2.0)));
    }
    return combined;
}
