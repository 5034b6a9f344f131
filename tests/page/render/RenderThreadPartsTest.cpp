/*
 * Runs table and cell building on a second thread while the test's own thread shares bytes into
 * the same store, then joins and checks the finished table and the number of stored entries.
 */
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableObject.h"
#include "page/capture/PFSharedDataController.h"

#include "kit/text/TextAttachment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What the render thread does with these classes while the main thread
// shares captured bytes into the same store.
TEST(RenderThreadParts, TablesAndCellsBuildOffTheMainThread)
{
    PFSharedDataController store;
    MQTableObjectRef result;
    std::thread render([&] {
        auto root = std::make_shared<kit::MutableAttributedString>();
        for (int i = 0; i < 200; ++i) {
            auto cell = MQImageDataCell::imageCellForData(store.shareData(QByteArray::number(i % 20)));
            auto attachment = std::make_shared<kit::TextAttachment>();
            attachment->setAttachmentCell(cell);
            auto inner = std::make_shared<kit::MutableAttributedString>(kit::TextAttachment::attributedStringWithAttachment(attachment));
            auto nested = MQTableObject::simpleTableFromMutableAttributedString(inner);
            root->append(kit::AttributedString(MQAttachmentString(),
                                               {{MQTableAttributeName, MQTableObject::attributeValueForTable(nested)}}));
        }
        result = MQTableObject::simpleTableFromMutableAttributedString(root);
    });
    QList<PFSharedDataController::Bytes> captured;
    for (int i = 0; i < 200; ++i)
        captured.append(store.shareData(QByteArray::number(i % 30)));
    // The join must come before the checks: result is written on the other thread, and the lambda
    // holds references to locals of this test.
    render.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->cellAtColumnIndex(0, 0)->MAString()->length(), 200);
    // The render thread shares the numbers 0 to 19, which are also among the 0 to 29 captured
    // here, so equal bytes must collapse into 30 entries.
    EXPECT_EQ(store.count(), 30);
}

} // namespace
