/*
 * Checks that a print info's lengths in points reach the layout in its own units, and that
 * unusable scales are refused. The layout factor, derived from the scale, links the two sides.
 */
#include "document/PFPrintInfo.h"
#include "layout/pages/PFLayoutController.h"

#include <gtest/gtest.h>

#include <QPageSize>

#include <cmath>
#include <limits>

namespace {

// Lengths in points become layout units: 116 to the inch over the scale.
TEST(PFPrintInfo, PointsBecomeLayoutUnitsByTheScale)
{
    struct Row {
        float scale;
        float points;
        float units;
    } rows[] = {
        {1.0f, 43.2f, 69.6f},  // a new document's 0.6 inch margin
        {1.0f, 612.0f, 986.0f}, // US Letter across
        {1.0f, 792.0f, 1276.0f},
        {0.5f, 612.0f, 1972.0f},
        {0.5f, 792.0f, 2552.0f},
        {2.0f, 72.0f, 58.0f},
    };
    for (const Row &row : rows) {
        // The factor is 116 / 72 / scale: 612 points give 986 units at scale 1 and twice that,
        // 1972, at 0.5.
        const float f = PFPrintInfo::layoutFactor(row.scale);
        EXPECT_NEAR(row.points * f, row.units, 1e-3) << row.scale << " " << row.points;
    }
}

TEST(PFPrintInfo, AppliesPaperMarginsAndPageNumbersToTheLayout)
{
    PFPrintInfo info{QPageSize(QPageSize::Letter)};
    // 0.6 inch is 43.2 points, which the layout receives as 69.6 units.
    info.setUniformMarginInches(0.6f);
    EXPECT_FLOAT_EQ(info.leftMargin(), 43.2f);
    info.setHidePageNumbers(false);
    PFLayoutController layout;
    info.applyToLayout(layout);
    EXPECT_NEAR(layout.paperSize().width(), 986.0, 1e-3);
    EXPECT_NEAR(layout.paperSize().height(), 1276.0, 1e-3);
    for (float margin : {layout.leftMargin(), layout.rightMargin(), layout.topMargin(), layout.bottomMargin()})
        EXPECT_NEAR(margin, 69.6f, 1e-4);
    EXPECT_FALSE(layout.hidePageNumbers());
}

TEST(PFPrintInfo, RefusesScalesThatAreNotPositiveAndFinite)
{
    PFPrintInfo info{QPageSize(QPageSize::A4)};
    // A refused scale leaves the former one in place. NaN needs care because ordered comparisons
    // with it are false, so testing for scale <= 0 alone would let it through.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_FALSE(info.setScalingFactor(bad)) << bad;
        EXPECT_FLOAT_EQ(*info.scalingFactor(), 1.0f);
    }
    EXPECT_TRUE(info.setScalingFactor(0.75f));
    EXPECT_FLOAT_EQ(*info.scalingFactor(), 0.75f);
}

} // namespace
