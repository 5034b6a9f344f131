// The toolbox's view listing over the layout's own views, as the
// application teaches it: real subviews first, then the lightweight
// children, each of those marked.

#include "layout/elements/MQParentView.h"
#include "shell/PFAppDelegate.h"
#include "util/MQUtility.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(LayoutViewListing, LightweightChildrenFollowTheSubviewsMarked)
{
    PFAppDelegate::registerLayoutViewQueries();
    MQParentView page(QRectF(0, 0, 300, 200));
    MQParentView light(QRectF(10, 10, 50, 20));
    MQParentView real(QRectF(100, 10, 40, 20));
    page.addChildView(&light);
    page.addSubview(&real);
    QString listing = MQUtility::hierarchyDescriptionOfView(&page, 0);
    MQUtility::setViewHierarchyQueries({});
    listing.replace(QRegularExpression(QStringLiteral("0x[0-9a-f]+")), QStringLiteral("0xA"));
    EXPECT_EQ(listing, QStringLiteral("<MQParentView 0xA: {{0, 0}, {300, 200}}>\n"
                                      "    <MQParentView 0xA: {{100, 10}, {40, 20}}>\n"
                                      "    <MQParentView 0xA: {{10, 10}, {50, 20}}> *"))
        << listing.toStdString();
    page.removeChildView(&light);
}
