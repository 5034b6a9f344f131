#pragma once

// Real pages through the whole road: captured page -> renderer -> root
// table -> layout -> print view -> page images and PDF, and the outside
// tools (qpdf, pdfinfo, pdftotext) that check the PDF.

#include "dom/utilities/DOMUtilities.h"
#include "layout/pages/PFDocPrintView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/PFSharedDataController.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace pftest {

// Layout units per point: the document sets paper and margins in points
// x 116/72 at 100 %.
inline constexpr double kUnitsPerPoint = 116.0 / 72.0;

inline std::shared_ptr<MQHTMLObject> capturedPage(const QByteArray &html, const QString &url,
                                                  const QList<QPair<QString, QByteArray>> &resources = {})
{
    auto page = MQHTMLObject::initWithURLString(url);
    MQHTMLObject::ResourceDictionary data{{url, std::make_shared<const QByteArray>(html)}};
    QVariantMap headers{{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}};
    for (const auto &resource : resources) {
        data.insert(resource.first, std::make_shared<const QByteArray>(resource.second));
        headers.insert(resource.first, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("image/png")}});
    }
    page->setChildDataFromResources(data, headers, {});
    return page;
}

inline MQTableObjectRef renderPage(const std::shared_ptr<MQHTMLObject> &page)
{
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    if (!renderer)
        return nullptr;
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

// Letter paper with the layout's default margins, as the document sets it
// at 100 %.
inline void setLetterPaperInPoints(PFLayoutController &controller)
{
    controller.setPaperSize(QSizeF(612 * kUnitsPerPoint, 792 * kUnitsPerPoint));
}

// Where the tests leave what a person may look at: beside the test
// executable in the build tree.
inline QString outputDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/layout-pages-output");
    QDir().mkpath(dir);
    return dir;
}

inline bool hasTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Standard output of the tool; -1 in `exitCode` when it did not run.
inline QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QHash<QString, int> wordCounts(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, int> counts;
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured().toCaseFolded()];
    return counts;
}

// The share of the visible words (a multiset) that the other text holds.
inline double wordRecall(const QHash<QString, int> &visible, const QHash<QString, int> &found)
{
    qint64 total = 0;
    qint64 hit = 0;
    for (auto it = visible.constBegin(); it != visible.constEnd(); ++it) {
        total += it.value();
        hit += std::min(it.value(), found.value(it.key()));
    }
    return total ? double(hit) / double(total) : 1.0;
}

inline QString visibleText(const std::shared_ptr<MQHTMLObject> &page)
{
    return DOMUtilities::fullyDecodedTextFromHTMLParser(page->HTMLParserWithParsedCSS(), true);
}

// The number of pixels that differ from the first one.
inline qint64 pixelsUnlike(const QImage &image, QRgb background)
{
    qint64 count = 0;
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < converted.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(converted.constScanLine(y));
        for (int x = 0; x < converted.width(); ++x)
            count += line[x] != background;
    }
    return count;
}

// Page n of the print view as an image at 72 dpi per inch of paper content
// (one pixel a point), white behind.
inline QImage printedPageImage(const PFDocPrintView &view, int n, double pixelsPerUnit = 72.0 / 116.0)
{
    const QRectF rect = view.rectForPage(n);
    QImage image(QSize(int(std::ceil(rect.width() * pixelsPerUnit)), int(std::ceil(rect.height() * pixelsPerUnit))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view.drawPage(n, &painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    return image;
}

inline bool writePdf(const PFDocPrintView &view, const QString &path, QString *error = nullptr)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Pageforager"));
    view.setUpPageLayout(&writer);
    return view.printToDevice(&writer, error);
}

} // namespace pftest
