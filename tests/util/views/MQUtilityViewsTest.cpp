/*
 * Tests helpers that take snapshots of widgets, list view hierarchies as text, switch controls on
 * and off and compose count badges. Most tests run a table of inputs or a small widget tree
 * through one helper and compare sizes, pixels or lines of text. The badge tests go from the badge
 * alone, through a badge joined to an image, to a drag image with its offset, and the later
 * numbers rest on the sizes checked earlier. The queries registered for the listing persist
 * between calls, so the test that sets them also clears them.
 */
#include "util/MQUtility.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The listing with every address written as 0xA, so lines compare.
QString withoutAddresses(const QString &listing)
{
    // Replacing works in place, so the caller's listing is copied first. Addresses differ from run
    // to run and could not be compared as they are.
    QString text = listing;
    text.replace(QRegularExpression(QStringLiteral("0x[0-9a-f]+")), QStringLiteral("0xA"));
    return text;
}

// Whether the image has a pixel of that colour in the rectangle.
bool holdsColour(const QImage &image, const QRect &rect, QRgb colour)
{
    // QRect's bottom and right are the last row and column inside it, hence the <=. The rectangle
    // must lie within the image, as nothing here clips it.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(MQUtilityViews, SnapshotIsCutTo16000AndNeedsAnArea)
{
    // Each side is limited on its own: a 2 x 20000 widget keeps its width of 2 and is not scaled
    // down in proportion.
    const struct
    {
        QSize widget;
        QSize image; // empty: none
    } cases[] = {
        {QSize(2, 20000), QSize(2, 16000)},
        {QSize(20000, 1), QSize(16000, 1)},
        {QSize(0, 40), QSize()},
        {QSize(40, 0), QSize()},
        {QSize(30, 20), QSize(30, 20)},
    };
    for (const auto &row : cases) {
        QWidget view;
        view.resize(row.widget);
        const QImage image = MQUtility::imageOfViewHierarchy(&view);
        // A default QSize is (-1, -1) and counts as empty, so those rows expect a null image.
        if (row.image.isEmpty())
            EXPECT_TRUE(image.isNull()) << row.widget.width() << "x" << row.widget.height();
        else
            EXPECT_EQ(image.size(), row.image) << row.widget.width() << "x" << row.widget.height();
    }
    EXPECT_TRUE(MQUtility::imageOfViewHierarchy(nullptr).isNull());
}

TEST(MQUtilityViews, SnapshotDrawsTheChildrenWhereTheyAre)
{
    QWidget view;
    view.resize(60, 40);
    view.setAutoFillBackground(true);
    view.setStyleSheet(QStringLiteral("background: white;"));
    auto *child = new QWidget(&view);
    child->setGeometry(30, 20, 30, 20);
    // The parent's white sheet also applies to its children; the child's own sheet takes
    // precedence over it.
    child->setStyleSheet(QStringLiteral("background: red;"));
    child->setAutoFillBackground(true);
    const QImage image = MQUtility::imageOfViewHierarchy(&view);
    ASSERT_EQ(image.size(), QSize(60, 40));
    EXPECT_EQ(image.pixel(45, 30), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
}

TEST(MQUtilityViews, ListingIsOneLinePerViewDepthFirst)
{
    QWidget root;
    root.setGeometry(0, 0, 200, 100);
    auto *button = new QPushButton(&root);
    button->setGeometry(10, 20, 80, 30);
    auto *box = new QWidget(&root);
    box->setGeometry(100, 0, 100, 100);
    auto *field = new QLineEdit(box);
    field->setGeometry(5, 6, 50, 20);
    // Starting at level 1 indents the root by four spaces, and each level below adds four more.
    // Positions are relative to the parent: the line edit is listed at {5, 6}, although its box
    // starts at x 100.
    QString listing = withoutAddresses(MQUtility::hierarchyDescriptionOfView(&root, 1));
    // The line edit's own inner widgets may follow it; only the first lines matter.
    const QStringList lines = listing.split(QLatin1Char('\n'));
    // Stops the test here if lines are missing, because the next checks index up to 3.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("    <QWidget 0xA: {{0, 0}, {200, 100}}>"));
    EXPECT_EQ(lines[1], QStringLiteral("        <QPushButton 0xA: {{10, 20}, {80, 30}}>"));
    EXPECT_EQ(lines[2], QStringLiteral("        <QWidget 0xA: {{100, 0}, {100, 100}}>"));
    EXPECT_EQ(lines[3], QStringLiteral("            <QLineEdit 0xA: {{5, 6}, {50, 20}}>"));
    EXPECT_FALSE(listing.contains(QStringLiteral("flipped")));
}

TEST(MQUtilityViews, ListingWalksSceneItemsAndMarksLightweightChildren)
{
    QGraphicsScene scene;
    auto *page = new QGraphicsRectItem(0, 0, 100, 50);
    page->setPos(5, 5);
    scene.addItem(page);
    auto *light = new QGraphicsRectItem(0, 0, 10, 10, page);
    light->setPos(1, 2);
    auto *real = new QGraphicsRectItem(0, 0, 20, 10, page);
    real->setPos(30, 2);
    for (QGraphicsRectItem *item : {page, light, real})
        item->setPen(Qt::NoPen); // a pen widens the bounding rectangle
    QGraphicsView view(&scene);

    MQUtility::ViewHierarchyQueries registered;
    // The three answers capture plain pointers to this scene's items and must not be called once
    // the scene is gone.
    registered.isLightweightChild = [light](const QGraphicsItem *item) { return item == light; };
    // Subviews before the lightweight children, as the layout lists them.
    registered.children = [=](const QGraphicsItem *item) {
        // The items were created with light first; returning real first lets the test see that the
        // listing follows this order and not the scene's.
        return item == page ? QList<QGraphicsItem *>{real, light} : QList<QGraphicsItem *>{};
    };
    registered.className = [=](const QGraphicsItem *item) {
        // An empty name makes the listing use the item's own type, so only the page is shown under
        // a registered name.
        return item == page ? QStringLiteral("PFPage") : QString();
    };
    MQUtility::setViewHierarchyQueries(registered);
    const QString listing = withoutAddresses(MQUtility::hierarchyDescriptionOfView(page, 0));
    // Cleared before the checks, so that the later listing of the view, and other tests, run
    // without these answers.
    MQUtility::setViewHierarchyQueries({});

    EXPECT_EQ(listing, QStringLiteral("<PFPage 0xA: {{5, 5}, {100, 50}}>\n"
                                      "    <QGraphicsRectItem 0xA: {{30, 2}, {20, 10}}>\n"
                                      "    <QGraphicsRectItem 0xA: {{1, 2}, {10, 10}}> *"))
        << listing.toStdString();
    // From the view down, the scene's items come after the view's widgets.
    const QString fromView = MQUtility::hierarchyDescriptionOfView(&view, 0);
    EXPECT_TRUE(fromView.contains(QStringLiteral("QGraphicsRectItem"))) << fromView.toStdString();
    EXPECT_FALSE(fromView.contains(QStringLiteral(" *"))) << "no marks without the layout's answer";
}

TEST(MQUtilityViews, ControlsAreSwitchedThroughBoxesAndTabsButNotInsideControls)
{
    QWidget panel;
    auto *button = new QPushButton(&panel);
    auto *insideButton = new QLineEdit(button);
    auto *group = new QGroupBox(&panel);
    auto *check = new QCheckBox(group);
    auto *tabs = new QTabWidget(&panel);
    // Created without a parent; addTab places it inside the tab widget, so the field is found only
    // by walking through the tabs.
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    tabs->addTab(page, QStringLiteral("One"));

    MQUtility::setSubviewControlsOf(&panel, false);
    // This attribute is set only on a widget that was itself disabled. isEnabled() would not do,
    // because it is also false for the line edit inside the disabled button.
    const auto switchedOff = [](const QWidget *w) { return w->testAttribute(Qt::WA_ForceDisabled); };
    EXPECT_TRUE(switchedOff(button));
    EXPECT_TRUE(switchedOff(check));
    EXPECT_TRUE(switchedOff(field));
    EXPECT_FALSE(switchedOff(insideButton)) << "a control's own children are left alone";
    EXPECT_FALSE(switchedOff(group));
    EXPECT_FALSE(switchedOff(tabs));
    // The palette answers for the widget's current state, so this reads the disabled text colour,
    // and the check after switching on reads the enabled one.
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::lightGray));

    MQUtility::setSubviewControlsOf(&panel, true);
    EXPECT_FALSE(switchedOff(button));
    EXPECT_FALSE(switchedOff(field));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST(MQUtilityViews, CountBadgesPickTheImageByLength)
{
    // The width follows the number of characters, the minus sign included: 20 for one or two, 26
    // for three, 32 for four and 38 for five. So -999 is as wide as a four-digit number. Large
    // badges are twice that, for example 76 for five characters.
    const struct
    {
        int value;
        bool large;
        QSize size;
    } cases[] = {
        {7, false, QSize(20, 20)},      {42, false, QSize(20, 20)},    {123, false, QSize(26, 20)},
        {-999, false, QSize(32, 20)},   {12345, false, QSize(38, 20)}, {99999, false, QSize(38, 20)},
        {-9999, false, QSize(38, 20)},  {100000, false, QSize(38, 20)}, {-10000, false, QSize(38, 20)},
        {7, true, QSize(40, 40)},       {12345, true, QSize(76, 40)},
    };
    for (const auto &row : cases)
        EXPECT_EQ(MQUtility::badgeImageForInt(row.value, row.large).size(), row.size) << row.value;

    // A number that needs more than five characters is shown as five hashes and not cut, since a
    // cut number would read as a wrong count. The limits are 99999 and, because of the sign,
    // -9999.
    const QImage hashes = MQUtility::badgeImageForString(QStringLiteral("#####"), false);
    EXPECT_EQ(MQUtility::badgeImageForInt(100000, false), hashes);
    EXPECT_EQ(MQUtility::badgeImageForInt(-10000, false), hashes);
    EXPECT_NE(MQUtility::badgeImageForInt(99999, false), hashes);
    EXPECT_EQ(MQUtility::badgeImageForInt(12345, false),
              MQUtility::badgeImageForString(QStringLiteral("12345"), false));
    EXPECT_EQ(MQUtility::badgeImageForString(QStringLiteral("123456"), false),
              MQUtility::badgeImageForString(QStringLiteral("12345"), false))
        << "a longer text is cut to five characters";
}

TEST(MQUtilityViews, BadgeTextIsWhiteInTheMiddle)
{
    const QImage blank = MQUtility::badgeImageForString(QString(), true);
    const QImage eight = MQUtility::badgeImageForString(QStringLiteral("8"), true);
    ASSERT_FALSE(blank.isNull());
    EXPECT_NE(blank, eight);
    // Covers pixels 10 to 29 of the 40 x 40 badge, so white nearer the edge does not count. Only
    // fully white pixels match, not the blended ones along a glyph's outline.
    const QRect middle(10, 10, 20, 20);
    EXPECT_FALSE(holdsColour(blank, middle, qRgb(255, 255, 255)));
    EXPECT_TRUE(holdsColour(eight, middle, qRgb(255, 255, 255)));
}

TEST(MQUtilityViews, BadgeOverhangsTheImageCorner)
{
    const QImage badge = filled(20, 20, Qt::red);
    const QImage wideBadge = filled(40, 20, Qt::red);
    const QImage image = filled(32, 32, Qt::blue);
    // On the 32 x 32 image the badge sticks out 12 to the right and 8 above: 32 + 12 = 44 by 32 +
    // 8 = 40. When the badge is the larger one, its own size plus 8 decides: 40 + 8 = 48 by 20 + 8
    // = 28. The same rule gives 28 x 28 with no image at all, and then the image rectangle is
    // empty and sits at the bottom edge.
    const struct
    {
        const char *name;
        QImage badge, image;
        QSize size;
        QRect where;
    } cases[] = {
        {"20 x 20 on 32 x 32", badge, image, QSize(44, 40), QRect(0, 8, 32, 32)},
        {"wide badge on a small image", wideBadge, filled(10, 10, Qt::blue), QSize(48, 28), QRect(0, 8, 10, 10)},
        {"no badge", QImage(), image, QSize(32, 32), QRect(0, 0, 32, 32)},
        {"no image", badge, QImage(), QSize(28, 28), QRect(0, 28, 0, 0)},
    };
    for (const auto &row : cases) {
        // Starts with values that no case expects, so a rectangle left unassigned would show up.
        QRect where(-1, -1, -1, -1);
        const QImage combined = MQUtility::imageWithBadge(row.badge, row.image, &where);
        EXPECT_EQ(combined.size(), row.size) << row.name;
        EXPECT_EQ(where, row.where) << row.name;
    }
    EXPECT_TRUE(MQUtility::imageWithBadge(QImage(), QImage()).isNull());

    // The image fills columns 0 to 31 and rows 8 to 39, the badge columns 24 to 43 and rows 0 to
    // 19. They overlap around (30, 10), where the badge must win.
    const QImage combined = MQUtility::imageWithBadge(badge, image);
    EXPECT_EQ(combined.pixel(0, 39), qRgb(0, 0, 255)) << "image at the bottom left";
    EXPECT_EQ(combined.pixel(43, 0), qRgb(255, 0, 0)) << "badge at the top right";
    EXPECT_EQ(combined.pixel(30, 10), qRgb(255, 0, 0)) << "badge drawn over the image";
    EXPECT_EQ(qAlpha(combined.pixel(0, 0)), 0) << "clear above the image";
}

TEST(MQUtilityViews, BadgedDragImageKeepsThePictureInPlace)
{
    // The 64 x 64 error icon with the 20 x 20 badge of "3": 76 x 72, the
    // icon at (0, 8); its centre (32, 40) lies (6, -4) from the new centre.
    QPoint offset(99, 99);
    // The offset is the new centre minus the picture's centre: (38, 36) - (32, 40) = (6, -4).
    const QImage dragged = MQUtility::badgedDragImageForDragItemCount(3, QStringLiteral("erroricon"), &offset);
    EXPECT_EQ(dragged.size(), QSize(76, 72));
    EXPECT_EQ(offset, QPoint(6, -4)) << "assigned, not added to what was there";

    QPoint badgeOnly(5, 5);
    // An empty name gives no picture, so the 20 x 20 badge of "12" stands alone in 28 x 28. The
    // empty picture rectangle sits at (0, 28), and the new centre (14, 14) minus that point gives
    // the offset (14, -14).
    const QImage alone = MQUtility::badgedDragImageForDragItemCount(12, QString(), &badgeOnly);
    EXPECT_EQ(alone.size(), QSize(28, 28)) << "the badge alone, 8 points down";
    EXPECT_EQ(badgeOnly, QPoint(14, -14));
}
