// Feeds arbitrary bytes to the keyed unarchiver as the archive of a cell's
// text content, then lays whatever decodes out through a stand-in cell that
// stacks its elements on pages: widths, first-line height, two display
// passes, flattening, search, copy and archiving again.

#include "kit/archive/KeyedArchiver.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A cell whose table is a stack of 400 x 300 pages.
class PageStack : public Container
{
public:
    float displayWidth_p() override { return 400.0f; }
    float maximumContentWidth_p() override { return 400.0f; }
    void displayElement_p(Element *element, const QSizeF &minSize) override
    {
        if (++placements > 2000)
            return; // a pass that never ends shows here as a slow input
        float height = std::isfinite(minSize.height()) ? float(minSize.height()) : 0.0f;
        if (300.0f - top < height) {
            top = 0.0f;
            ++pages;
        }
        element->setElementFrame_p(QRectF(0, top, 400, 300.0f - top));
        element->setAdditionalHeightAvailable_p(0.0f);
        const QRectF placed = element->virtualRect_p();
        if (placed.height() > 0 && placed.height() < 300)
            top = std::min(300.0f, float(top + placed.height()));
        else
            top = 300.0f;
    }

    float top = 0.0f;
    int pages = 0;
    int placements = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::shared_ptr<PFTextContent> content = PFTextContent::textContentFromArchive(bytes);
    if (!content)
        return 0;

    PageStack cell;
    content->setContainer_p(&cell);
    content->maximumWidth_p();
    content->minimumWidth_p();
    content->heightOfLineOne_p();
    content->displayContent_p();
    cell.top = 0.0f;
    content->displayContent_p();
    (void)content->flattenElementsIncludingInactive_p(true);
    (void)content->arrayOfElements();
    (void)content->contentString_p();
    (void)content->lengthOfContent_p();
    kit::Range range;
    PFTextElement *element = nullptr;
    content->findString_p(QStringLiteral("e"), 3, false, &range, &element);
    (void)content->description();
    content->setEditedIndex(1, -2);
    content->setEditedIndex(0, 3);
    std::shared_ptr<PFTextContent> copy = content->copy();
    (void)kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(content));
    content->removeContentFromDisplay_p();
    content->setContainer_p(nullptr);
    return 0;
}
