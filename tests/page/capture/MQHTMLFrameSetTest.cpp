#include "page/PageArchiveClasses.h"
#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

using Bytes = MQHTMLObject::Bytes;

Bytes bytes(const QByteArray &data) { return std::make_shared<const QByteArray>(data); }

TEST(FrameSetTest, RowsAndColumnsBecomePercentages)
{
    const struct {
        const char *rows;   // null: no rows attribute
        QList<qint32> values;
        QList<qint32> types;
    } rows[] = {
        {"*,*,*", {33, 33, 34}, {2, 2, 2}},
        {"2*,*", {66, 34}, {2, 2}},
        {"20%,*", {20, 80}, {2, 2}},
        {"100,*", {100, 100}, {1, 2}},
        {"60%,60%,*", {60, 60, -20}, {2, 2, 2}},
        {nullptr, {100}, {2}},
        {"50% ", {50}, {1}},
        {" 50%", {50}, {2}},
        {"0*", {100}, {2}},
        {"10,,20", {10, 0, 20}, {1, 1, 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rows ? row.rows : "(none)");
        MQHTMLFrameSet frameSet;
        if (row.rows)
            frameSet.setUpRowsFromString(QString::fromLatin1(row.rows));
        frameSet.assignPercentagesToAutos();
        QList<qint32> values, types;
        for (int i = 0; i < frameSet.numberOfRows(); ++i) {
            values.append(frameSet.constraintValueForRow(i));
            types.append(frameSet.constraintTypeForRow(i));
        }
        EXPECT_EQ(values, row.values);
        EXPECT_EQ(types, row.types);
    }
    QList<qint32> values, types;
    MQHTMLFrameSet::parseStringList(QStringLiteral("0*"), &values, &types);
    EXPECT_EQ(values, QList<qint32>{1});
    EXPECT_EQ(types, QList<qint32>{0});
}

TEST(FrameSetTest, UnsetFramesAreDropped)
{
    const struct {
        const char *rows;
        const char *cols;
        int frames;
        int expectedRows;
        int expectedColumns;
    } rows[] = {
        {"*", "*,*,*", 2, 1, 2},
        {"*,*", "*,*", 1, 1, 1},
        {"*,*", "*,*", 3, 2, 2},
        {"*,*,*", "*", 2, 2, 1},
    };
    for (const auto &row : rows) {
        MQHTMLFrameSet frameSet;
        frameSet.setUpRowsFromString(QString::fromLatin1(row.rows));
        frameSet.setUpColumnsFromString(QString::fromLatin1(row.cols));
        for (int i = 0; i < row.frames; ++i)
            frameSet.appendFrame(std::make_shared<MQHTMLFrame>());
        frameSet.dropUnsetFrames();
        EXPECT_EQ(frameSet.numberOfRows(), row.expectedRows) << row.rows << " " << row.cols;
        EXPECT_EQ(frameSet.numberOfColumns(), row.expectedColumns) << row.rows << " " << row.cols;
    }
    MQHTMLFrameSet frameSet;
    EXPECT_EQ(frameSet.constraintTypeForColumn(frameSet.numberOfColumns()), -1);
    EXPECT_EQ(frameSet.constraintValueForRow(-1), -1);
    EXPECT_EQ(frameSet.constraintTypeForColumn(0), 0);
}

TEST(FrameSetTest, ScrollModes)
{
    MQHTMLFrame frame;
    const struct {
        const char *text;
        qint32 mode;
    } rows[] = {{"NO", 1}, {"Yes", 2}, {"sometimes", 2}, {"auto", 0}, {"", 0}};
    for (const auto &row : rows) {
        frame.setScrollModeFromString(QString::fromLatin1(row.text));
        EXPECT_EQ(frame.scrollMode(), row.mode) << row.text;
    }
}

std::shared_ptr<MQHTMLFrame> loadedFrame(const QString &url, const QByteArray &html)
{
    auto frame = std::make_shared<MQHTMLFrame>();
    auto page = MQHTMLObject::initWithURLString(url);
    page->HTTPObject()->setAllHeaderFields({{QStringLiteral("Content-Type"), QStringLiteral("text/html")}});
    page->setChildDataFromResources({{url, bytes(html)}}, {}, {});
    frame->setHTMLObject(page);
    return frame;
}

TEST(FrameSetTest, GatheringAcrossFrames)
{
    MQHTMLFrameSet frameSet;
    frameSet.appendFrame(loadedFrame(QStringLiteral("http://h/a.html"), "<html>a<img src=\"i.png\"></html>"));
    frameSet.appendFrame(loadedFrame(QStringLiteral("http://h/e.html"), "<html> </html>"));
    auto nested = std::make_shared<MQHTMLFrameSet>();
    nested->appendFrame(loadedFrame(QStringLiteral("http://h/b.html"), "<html>b<img src=\"i.png\"></html>"));
    frameSet.appendFrame(nested);

    EXPECT_EQ(frameSet.visibleText().simplified(), QStringLiteral("a b"));
    EXPECT_TRUE(frameSet.allFramesHTMLLoaded());
    EXPECT_EQ(frameSet.allFramesMediaUniqueOnly(true).size(), 1);
    EXPECT_EQ(frameSet.allFramesMediaUniqueOnly(false).size(), 2);
    EXPECT_TRUE(frameSet.characterSet().isNull());
    QStringList urls;
    frameSet.addFrameURLStringsTo(&urls);
    EXPECT_EQ(urls, (QStringList{QStringLiteral("http://h/b.html"), QStringLiteral("http://h/e.html"),
                                 QStringLiteral("http://h/a.html")}));
    EXPECT_TRUE(MQHTMLFrameSet().allFramesHTMLLoaded());
}

TEST(FrameSetTest, ArchivesByPosition)
{
    registerPageArchiveClasses();
    auto frameSet = std::make_shared<MQHTMLFrameSet>();
    frameSet->setUpColumnsFromString(QStringLiteral("25%,*"));
    frameSet->assignPercentagesToAutos();
    frameSet->setFrameBorderPixels(2);
    auto frame = std::make_shared<MQHTMLFrame>();
    frame->setName(QStringLiteral("main"));
    frame->setMarginHeightPixels(7);
    frame->setScrollMode(2);
    frameSet->appendFrame(frame);
    frameSet->appendFrame(std::make_shared<MQHTMLFrameSet>());
    frameSet->allFramesSetUpLinksArrays();

    const QByteArray archive = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(frameSet));
    auto decoded = std::dynamic_pointer_cast<MQHTMLFrameSet>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(archive)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->numberOfColumns(), 2);
    EXPECT_EQ(decoded->constraintValueForColumn(1), 75);
    EXPECT_EQ(decoded->frameBorderPixels(), 2);
    EXPECT_EQ(decoded->frameSpacingPixels(), -1);
    ASSERT_EQ(decoded->numberOfFrames(), 2);
    auto decodedFrame = std::dynamic_pointer_cast<MQHTMLFrame>(decoded->frames().at(0));
    ASSERT_TRUE(decodedFrame);
    EXPECT_EQ(decodedFrame->name(), QStringLiteral("main"));
    EXPECT_EQ(decodedFrame->marginHeight(), 7);
    EXPECT_EQ(decodedFrame->marginWidth(), -1);
    EXPECT_EQ(decodedFrame->scrollMode(), 2);
    EXPECT_TRUE(decoded->allFramesLinkHREFs().has_value());
    EXPECT_TRUE(std::dynamic_pointer_cast<MQHTMLFrameSet>(decoded->frames().at(1)));
}

} // namespace
