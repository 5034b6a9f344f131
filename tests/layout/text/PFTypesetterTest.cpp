#include "layout/text/PFTypesetter.h"

#include "layout/text/TextTestSupport.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"

#include <gtest/gtest.h>

namespace {

using pftest::attachmentText;

kit::MutableAttributedString join(std::initializer_list<kit::AttributedString> parts)
{
    kit::MutableAttributedString text;
    for (const kit::AttributedString &part : parts)
        text.append(part);
    return text;
}

kit::AttributedString plain(const QString &text)
{
    return kit::AttributedString(text, pftest::fontAttributes(12.0));
}

TEST(PFTypesetterTest, LoneAttachments)
{
    const kit::AttributedString image = attachmentText(QSizeF(80, 60));
    const kit::AttributedString flat = attachmentText(QSizeF(80, 0));
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        qsizetype index;
        float height;
    };
    const Row rows[] = {
        {"between two line feeds", join({plain("a\n"), image, plain("\nb")}), 2, 60.0f},
        {"the whole text", image, 0, 60.0f},
        {"at the end after a line feed", join({plain("a\n"), image}), 2, 60.0f},
        {"at the start before a line feed", join({image, plain("\nb")}), 0, 60.0f},
        {"followed by a space and a word", join({plain("a\n"), image, plain(" word")}), 2, -1.0f},
        {"after a word", join({plain("a "), image}), 2, -1.0f},
        {"U+FFFC without an attachment", join({plain("a\n\ufffc\nb")}), 2, -1.0f},
        {"not an attachment character", join({plain("a\nx\nb")}), 2, -1.0f},
        {"a cell of height 0", join({plain("a\n"), flat, plain("\n")}), 2, 0.0f},
        {"outside the text", image, 5, -1.0f},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFTypesetter::loneAttachmentLineHeight(row.text, row.index), row.height) << row.name;
    EXPECT_EQ(PFTypesetter::sharedTypesetter(), PFTypesetter::sharedTypesetter());
}

// Lays `text` out in one wide container with the shared typesetter and
// answers the line holding `index`.
kit::LineFragment lineOf(const kit::AttributedString &text, qsizetype index, bool withTypesetter = true)
{
    kit::TextStorage storage(text);
    kit::LayoutManager manager;
    kit::TextContainer container(QSizeF(1000, 1000));
    container.setLineFragmentPadding(0.0);
    if (withTypesetter)
        manager.setTypesetter(PFTypesetter::sharedTypesetter());
    storage.addLayoutManager(&manager);
    manager.addTextContainer(&container);
    for (const kit::LineFragment &line : manager.lineFragmentsForTextContainer(&container)) {
        if (line.glyphRange.contains(index))
            return line;
    }
    return {};
}

TEST(PFTypesetterTest, ALoneImageLineIsExactlyAsTallAsTheImage)
{
    const kit::AttributedString text = join({plain("before\n"), attachmentText(QSizeF(80, 60)), plain("\nafter")});
    const kit::LineFragment line = lineOf(text, 7);
    EXPECT_EQ(line.rect.height(), 60.0);
    EXPECT_EQ(line.usedRect.height(), 60.0);
    EXPECT_EQ(line.baselineOffset, 60.0);
    // Widths and origins stay as the engine laid them.
    const kit::LineFragment plainLine = lineOf(text, 7, false);
    EXPECT_EQ(line.rect.width(), plainLine.rect.width());
    EXPECT_EQ(line.usedRect.width(), plainLine.usedRect.width());
    EXPECT_EQ(line.rect.y(), plainLine.rect.y());

    // An image with a word on its line keeps the engine's line height.
    const kit::AttributedString mixed = join({plain("before\n"), attachmentText(QSizeF(80, 60)), plain(" word")});
    EXPECT_EQ(lineOf(mixed, 7).rect.height(), lineOf(mixed, 7, false).rect.height());
    // Lines of text are unchanged.
    EXPECT_EQ(lineOf(text, 0).rect, lineOf(text, 0, false).rect);
}

} // namespace
