/*
 * Finds an icon for a name by trying four sources in a fixed order and stopping at the first that
 * answers: a bundled PNG, the desktop theme, the widget style, and a small drawing painted here.
 * The table maps names to theme and style icons, while the drawing code covers a separate set of
 * names, so the two never compete for one name. PFDocumentImage() keeps each outcome in a static
 * hash, null icons included, and the search runs once per name. The hash has no lock and pixmaps
 * belong to the GUI thread, so calls have to come from there.
 */
#include "document/PFDocumentImages.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>

#include "kit/core/Resources.h"

namespace {

// One row ties a name to two fallbacks, tried in the order of the fields. Names are compared
// exactly, case included, so "Stop" does not answer to "stop".
struct ThemeName {
    const char *name;
    const char *theme;
    QStyle::StandardPixmap standard;
};

// Toolbar images: the freedesktop icon names for the same commands, and the
// style's own icon where the theme has none (as on a bare system).
const ThemeName kThemeNames[] = {
    {"previous", "go-previous", QStyle::SP_ArrowBack},
    {"next", "go-next", QStyle::SP_ArrowForward},
    {"Stop", "process-stop", QStyle::SP_BrowserStop},
    {"Reload", "view-refresh", QStyle::SP_BrowserReload},
    {"Delete", "edit-delete", QStyle::SP_TrashIcon},
    {"Info", "document-properties", QStyle::SP_FileDialogInfoView},
    {"Drawer_open", "view-right-pane", QStyle::SP_FileDialogDetailedView},
    {"new_entry", "document-new", QStyle::SP_FileIcon},
    // The icons of the entries the document writes itself.
    {"edit_create_toc", "format-justify-left", QStyle::SP_FileDialogListView},
    {"edit_create_biblio", "accessories-dictionary", QStyle::SP_FileDialogDetailedView},
    {"edit_new_empty", "document-new", QStyle::SP_FileIcon},
    {"AutoBrowse", "media-playback-start", QStyle::SP_MediaPlay},
    {"LinksInspector", "insert-link", QStyle::SP_FileDialogListView},
    {"Feedback", "mail-send", QStyle::SP_MessageBoxQuestion},
    {"Print", "document-print", QStyle::SP_DialogSaveButton},
    {"Customize", "configure", QStyle::SP_FileDialogContentsView},
    // The window's own buttons and fields.
    {"edit_up", "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
    {"edit_down", "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
    {"browse_up", "web-browser", QStyle::SP_DriveNetIcon},
    {"browse_down", "web-browser", QStyle::SP_DriveNetIcon},
    {"urlfield_add_up", "list-add", QStyle::SP_FileDialogNewFolder},
    {"urlfield_add_down", "list-add", QStyle::SP_FileDialogNewFolder},
    {"urlfield_go_up", "go-jump", QStyle::SP_ArrowRight},
    {"urlfield_go_down", "go-jump", QStyle::SP_ArrowRight},
    {"Drawer_close", "view-right-close", QStyle::SP_TitleBarUnshadeButton},
    {"edit_frames", "view-grid", QStyle::SP_FileDialogListView},
    {"edit_crop", "transform-crop", QStyle::SP_DialogResetButton},
    {"edit_strip_color", "format-text-color", QStyle::SP_DialogDiscardButton},
    {"edit_highlight", "format-fill-color", QStyle::SP_DialogApplyButton},
    {"edit_highlight_hilite", "format-fill-color", QStyle::SP_DialogApplyButton},
    {"edit_highlight_remove", "edit-clear", QStyle::SP_DialogCancelButton},
    {"edit_highlight_remove_hilite", "edit-clear", QStyle::SP_DialogCancelButton},
};

// The arrow and sheet shapes use fixed coordinates on this 16-unit grid; only dot() works its
// position out from the side. A new value here needs those coordinates redrawn too.
constexpr int kSide = 16;

QPixmap canvas(int side = kSide)
{
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined, so without this fill stray pixels could show around
    // the shapes.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A right-pointing arrow in a circle: the link arrows of the browse column.
QPixmap linkArrow(const QColor &disc, const QColor &arrow)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    // From 1.5 to 14.5 both ways, which leaves an equal margin of 1.5 on all sides.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath path;
    path.moveTo(5.5, 4.5);
    // The tip sits at height 8, midway between the corners at 4.5 and 11.5, so the arrow points
    // straight right.
    path.lineTo(11.5, 8);
    path.lineTo(5.5, 11.5);
    path.closeSubpath();
    p.setBrush(arrow);
    p.drawPath(path);
    return pixmap;
}

// A transparent ring colour stands for no outline at all. The outline is centred on the circle's
// edge, so a ring of width 1.2 adds 0.6 outside the given diameter.
QPixmap dot(const QColor &fill, const QColor &ring = Qt::transparent, qreal diameter = 8)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ring == Qt::transparent ? QPen(Qt::NoPen) : QPen(ring, 1.2));
    p.setBrush(fill);
    // Centres the circle: a diameter of 8 starts at (16 - 8) / 2 = 4 and ends at 12, and a
    // diameter of 7 runs from 4.5 to 11.5.
    const qreal at = (kSide - diameter) / 2;
    p.drawEllipse(QRectF(at, at, diameter, diameter));
    return pixmap;
}

// A sheet of paper, with what the header's column is about drawn on it.
QPixmap sheet(const std::function<void(QPainter &)> &mark)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    // The half coordinates let the one-unit outline cover whole pixels, 3 to 4 on the left and 12
    // to 13 on the right, so it stays sharp under antialiasing.
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    // The mark comes last so that it lies over the white page. It inherits the grey pen set above,
    // which the plain line marks rely on; the others set their own pen.
    mark(p);
    return pixmap;
}

QPixmap drawn(const QString &name)
{
    const QColor ink(60, 60, 60);
    if (name == QLatin1String("link_arrow"))
        return linkArrow(QColor(150, 150, 150), Qt::white);
    if (name == QLatin1String("link_arrow_hilite"))
        return linkArrow(QColor(80, 80, 80), Qt::white);
    if (name == QLatin1String("link_arrow_sel"))
        return linkArrow(Qt::white, QColor(40, 90, 180));
    if (name == QLatin1String("link_arrow_sel_hilite"))
        return linkArrow(QColor(210, 220, 240), QColor(20, 50, 120));
    if (name == QLatin1String("tableheader_browse"))
        return linkArrow(ink, Qt::white);
    if (name == QLatin1String("tableheader_newpage"))
        return sheet([&](QPainter &p) { p.drawLine(QPointF(5, 5), QPointF(11, 5)); });
    if (name == QLatin1String("tableheader_fitpage"))
        return sheet([&](QPainter &p) {
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            p.drawLine(QPointF(5, 8), QPointF(7, 6));
            p.drawLine(QPointF(5, 8), QPointF(7, 10));
            p.drawLine(QPointF(11, 8), QPointF(9, 6));
            p.drawLine(QPointF(11, 8), QPointF(9, 10));
        });
    if (name == QLatin1String("tableheader_suppressbg"))
        return sheet([&](QPainter &p) {
            // Fills exactly the inside of the outline, 4 to 12 across and 2 to 14 down, without
            // painting over the border.
            p.fillRect(QRectF(4, 2, 8, 12), QColor(190, 200, 230));
            p.setPen(QPen(QColor(180, 30, 30), 1.4));
            p.drawLine(QPointF(2, 14), QPointF(14, 2));
        });
    if (name == QLatin1String("tableheader_modified") || name == QLatin1String("state_modified"))
        return sheet([&](QPainter &p) {
            p.setPen(QPen(QColor(200, 110, 20), 1.6));
            p.drawLine(QPointF(5, 12), QPointF(11, 4));
        });
    // This blank pixmap is not a null one: make() wraps it in a real icon, whereas an unknown name
    // ends as a null icon.
    if (name == QLatin1String("uptodate_fresh"))
        return canvas(); // an entry as it was captured shows nothing
    if (name == QLatin1String("miniBeacon"))
        return dot(QColor(70, 130, 200), QColor(40, 80, 140), 7);
    if (name == QLatin1String("freshness_stale"))
        return dot(QColor(210, 60, 40));
    // Each "_checking" dot is a paler fill ringed in the colour of its settled state, so the last
    // known result stays readable during a check.
    if (name == QLatin1String("freshness_stale_checking"))
        return dot(QColor(240, 160, 150), QColor(210, 60, 40));
    if (name == QLatin1String("freshness_fresh"))
        return dot(QColor(60, 170, 70));
    if (name == QLatin1String("freshness_fresh_checking"))
        return dot(QColor(170, 220, 170), QColor(60, 170, 70));
    if (name == QLatin1String("freshness_unknown"))
        return dot(Qt::transparent, QColor(150, 150, 150));
    if (name == QLatin1String("freshness_unknown_checking"))
        return dot(QColor(220, 220, 220), QColor(150, 150, 150));
    // A null pixmap tells make() that there is no drawing for the name.
    return {};
}

QIcon make(const QString &name)
{
    // Has to precede the exists() test, because a ":/" path is found only once its resources are
    // registered.
    kit::ensureResources();
    const QString resource = QStringLiteral(":/images/%1.png").arg(name);
    // Checked beforehand because the QIcon constructor reports no error for a missing file, and
    // the later sources would then not be tried.
    if (QFile::exists(resource))
        return QIcon(resource);
    for (const ThemeName &entry : kThemeNames) {
        if (name != QLatin1String(entry.name))
            continue;
        QIcon themed = QIcon::fromTheme(QLatin1String(entry.theme));
        if (!themed.isNull())
            return themed;
        // The style can be asked only when an application object exists.
        if (qApp)
            return QApplication::style()->standardIcon(entry.standard);
    }
    const QPixmap pixmap = drawn(name);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace

QIcon PFDocumentImage(const QString &name)
{
    // Keyed by the exact name. A null icon is stored like the others, so an unknown name is not
    // searched for again.
    static QHash<QString, QIcon> made;
    auto found = made.constFind(name);
    if (found != made.constEnd())
        return *found;
    const QIcon icon = make(name);
    made.insert(name, icon);
    return icon;
}
