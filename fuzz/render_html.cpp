// Fuzzes the renderer: any bytes (up to 64 KB) as a captured HTML page with a
// few captured sub-resources, rendered to a root table; then every table of
// the tree is walked, so a broken table model shows up here too.

#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void walk(const MQTableObjectRef &root)
{
    std::vector<MQTableObjectRef> pending{root};
    while (!pending.empty()) {
        const MQTableObjectRef table = pending.back();
        pending.pop_back();
        check(table->numOfCols() >= 0 && table->numOfRows() >= 0);
        for (const auto &cell : table->cellArray()) {
            const kit::MutableAttributedString &text = *cell->MAString();
            for (qsizetype i = 0; i < text.length(); ++i) {
                if (text.string().at(i) == QChar(MQAttachmentCharacter)) {
                    if (auto nested = MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, i)))
                        pending.push_back(nested);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString url = QStringLiteral("http://fuzz.example/page.html");
    const QVariantMap html{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}};
    // The page itself also answers as a frame and as an image, so in-line
    // frames, frames and images of any name find bytes.
    MQHTMLObject::ResourceDictionary resources{
        {url, std::make_shared<const QByteArray>(bytes)},
        {QStringLiteral("http://fuzz.example/f.html"), std::make_shared<const QByteArray>(bytes)},
        {QStringLiteral("http://fuzz.example/i.png"), std::make_shared<const QByteArray>(bytes)},
    };
    QVariantMap headers{{url, html}, {QStringLiteral("http://fuzz.example/f.html"), html}};
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources(resources, headers, {});
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    if (const MQTableObjectRef table = renderer->bodyTableObject())
        walk(table);
    return 0;
}
