// The ruler's measuring units: registering them, and where the scale's
// numbered and smaller marks fall for a unit, a zoom and an origin.

#include "layout/text/MQFlowTextView.h"
#include "layout/text/MQRulerView.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Keeps the order of marks(), so at(0) and at(1) of the result are neighbouring marks when the
// ruler lists them left to right; empty when the level has no marks.
QList<MQRulerView::Mark> marksOf(MQRulerView &ruler, int level)
{
    QList<MQRulerView::Mark> result;
    for (const MQRulerView::Mark &mark : ruler.marks())
        if (mark.level == level)
            result.append(mark);
    return result;
}

} // namespace

TEST(MQRulerViewUnits, RegisteredUnitsKeepTheirFirstDefinitionAndRefuseBadSteps)
{
    // The registry is reached without an instance and outlives the test, which is why each test
    // registers names of its own.
    EXPECT_TRUE(MQRulerView::registerUnitWithName(QStringLiteral("TestFurlongs"), QStringLiteral("fu"), 50.0, {2.0},
                                                  {0.5}));
    // The same name again changes nothing.
    EXPECT_FALSE(MQRulerView::registerUnitWithName(QStringLiteral("TestFurlongs"), QStringLiteral("xx"), 9.0, {}, {}));
    const std::optional<MQRulerView::Unit> unit = MQRulerView::unitNamed(QStringLiteral("TestFurlongs"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->abbreviation, QStringLiteral("fu"));
    EXPECT_DOUBLE_EQ(unit->pointsPerUnit, 50.0);

    // Each row has one bad value and is otherwise valid, so a refusal can only come from that
    // value: a zero size, a step up or down of exactly 1, which would leave the spacing unchanged,
    // or an empty name.
    struct Row
    {
        const char *name;
        qreal factor;
        QList<qreal> up, down;
    };
    for (const Row &row : {Row{"TestZero", 0.0, {2.0}, {0.5}}, Row{"TestUpOne", 10.0, {1.0}, {0.5}},
                           Row{"TestDownOne", 10.0, {2.0}, {1.0}}, Row{"", 10.0, {2.0}, {0.5}}}) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(MQRulerView::registerUnitWithName(QString::fromLatin1(row.name), QStringLiteral("t"), row.factor,
                                                       row.up, row.down));
        // A refused registration must also leave nothing behind to be found by name.
        EXPECT_FALSE(MQRulerView::unitNamed(QString::fromLatin1(row.name)));
    }
    for (const char *builtIn : {"Inches", "Centimeters", "Points", "Picas"})
        EXPECT_TRUE(MQRulerView::unitNamed(QString::fromLatin1(builtIn))) << builtIn;
}

TEST(MQRulerViewUnits, MarksFallOnWholeUnitsAndTheirStepsFromTheClientsEdge)
{
    MQRulerView::registerUnitWithName(QStringLiteral("TestScaledInches"), QStringLiteral("in"), 116.0, {2.0}, {0.5});
    MQRulerView::registerUnitWithName(QStringLiteral("TestScaledCentimetres"), QStringLiteral("cm"), 45.675, {2.0},
                                      {0.5, 0.2});
    struct Row
    {
        const char *units;
        qreal origin;
        qreal scale;
        qreal labelSpacing;  // pixels between numbered marks
        qreal labelUnits;    // units between numbered marks
        int levels;          // kinds of marks
    };
    // The spacing is points per unit times the scale, stepped up until the labels have room. In
    // the third row 116 * 0.125 = 14.5 px per inch, doubled to 29 and again to 58, so a label
    // stands at every fourth inch. In the last, 45.675 px is halved to 22.8375 and then cut in
    // fifths to 4.5675, which makes three levels with the labels.
    const Row rows[] = {
        // 116 per inch at 100 %: every inch numbered, halves, quarters and
        // eighths between (14.5 px apart).
        {"TestScaledInches", 10.0, 1.0, 116.0, 1.0, 4},
        // Half the zoom: still every inch, eighths 7.25 px apart.
        {"TestScaledInches", 0.0, 0.5, 58.0, 1.0, 4},
        // So small that labels need every second and fourth inch.
        {"TestScaledInches", 0.0, 0.125, 29.0 * 2, 4.0, 4},
        // Centimetres: halves, then fifths of those (millimetres).
        {"TestScaledCentimetres", 5.0, 1.0, 45.675, 1.0, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.units << " at " << row.scale);
        MQRulerView ruler;
        ruler.resize(800, 24);
        ruler.setMeasurementUnits(QString::fromLatin1(row.units));
        // An unknown name is ignored without an error, so a failed registration would otherwise
        // leave the default unit to be measured.
        ASSERT_EQ(ruler.measurementUnits(), QString::fromLatin1(row.units));
        ruler.setMapping(row.origin, row.scale);
        const QList<MQRulerView::Mark> labels = marksOf(ruler, 0);
        ASSERT_GE(labels.size(), 2);
        // The origin is where the scale reads zero. With an origin of 10 there is room to its
        // left, yet the first label is still the zero.
        EXPECT_DOUBLE_EQ(labels.at(0).x, row.origin);
        EXPECT_DOUBLE_EQ(labels.at(0).units, 0.0);
        EXPECT_NEAR(labels.at(1).x - labels.at(0).x, row.labelSpacing, 1e-6);
        EXPECT_DOUBLE_EQ(labels.at(1).units, row.labelUnits);
        int deepest = 0;
        for (const MQRulerView::Mark &mark : ruler.marks()) {
            deepest = std::max(deepest, mark.level);
            EXPECT_GE(mark.x, 0.0);
            EXPECT_LE(mark.x, 800.0);
        }
        // Levels count from 0, the numbered marks, so the deepest level plus one is the number of
        // kinds.
        EXPECT_EQ(deepest + 1, row.levels);
    }
}

TEST(MQRulerViewUnits, AnUnknownUnitIsIgnoredAndTheRulerIsDrawn)
{
    MQRulerView ruler;
    const QString before = ruler.measurementUnits();
    // A new ruler already has a registered unit, which the unknown name below must leave in place.
    EXPECT_TRUE(MQRulerView::unitNamed(before));
    ruler.setMeasurementUnits(QStringLiteral("NoSuchUnit"));
    EXPECT_EQ(ruler.measurementUnits(), before);
    ruler.resize(300, 24);
    ruler.setMeasurementUnits(QStringLiteral("Inches"));
    const QImage image = ruler.grab().toImage();
    ASSERT_FALSE(image.isNull());
    bool varied = false;
    // Scans one pixel row near the bottom edge and stops at the first pixel that differs from a
    // reference near the top left corner; a ruler painted in one flat colour would never differ.
    for (int x = 0; x < image.width() && !varied; ++x)
        varied = image.pixel(x, image.height() - 3) != image.pixel(0, 2);
    EXPECT_TRUE(varied);
}
