#pragma once

// The HTML corpus rendered into root tables once a process, for the
// benchmarks that lay pages out: each page captured as the browser would
// hand it over (its bytes as the one resource, text/html) and rendered with
// a shared data controller of its own. PF_LAYOUT_PAGES limits the count
// (200 by default).

#include "page/capture/MQHTMLObject.h"
#include "page/capture/PFSharedDataController.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"

#include "support/Corpus.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace pfbench {

struct RenderedPage
{
    QString path;
    QByteArray bytes;
    MQTableObjectRef table;
};

inline int layoutCorpusLimit()
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("PF_LAYOUT_PAGES", &ok);
    return ok && limit > 0 ? limit : 200;
}

inline std::shared_ptr<MQHTMLObject> capturedPage(const QString &path, const QByteArray &bytes)
{
    const QString url = QUrl::fromLocalFile(path).toString();
    auto captured = MQHTMLObject::initWithURLString(url);
    captured->setChildDataFromResources(
        {{url, std::make_shared<const QByteArray>(bytes)}},
        {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}}, {});
    return captured;
}

inline MQTableObjectRef renderPage(const std::shared_ptr<MQHTMLObject> &page)
{
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    if (!renderer)
        return nullptr;
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

// The corpus, rendered once (outside every timing).
inline const std::vector<RenderedPage> &renderedCorpus()
{
    static const std::vector<RenderedPage> pages = [] {
        std::vector<RenderedPage> list;
        for (const QString &path : htmlCorpusPaths()) {
            if (int(list.size()) >= layoutCorpusLimit())
                break;
            RenderedPage page{path, readFile(path), nullptr};
            if (page.bytes.isEmpty())
                continue;
            page.table = renderPage(capturedPage(page.path, page.bytes));
            if (page.table)
                list.push_back(std::move(page));
        }
        return list;
    }();
    return pages;
}

} // namespace pfbench
