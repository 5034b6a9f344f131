// Copying 1 MB of laid-out text in all the clipboard's flavours and pasting
// it back from each, in milliseconds per megabyte of text.
//
//     build/bench/bench_clipboard [--benchmark_filter=...]
//
// The text is made-up prose of one million characters in paragraphs of about
// 600, with the runs a captured page has: a bold or italic word here and
// there, a coloured highlighted phrase, a link in every paragraph, and an
// image (a 64 by 48 PNG cell) every 20 paragraphs. The copy is what the
// selection controller puts on the clipboard (our flavour, HTML, RTF, plain
// text); each paste reads one flavour of that copy into text.

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "layout/text/MQFlowPasteboard.h"
#include "layout/text/MQFlowTextView.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"

#include "support/BenchMain.h"
#include "support/TextSamples.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace {

using Flavour = MQFlowPasteboard::Flavour;

constexpr qsizetype kTextCharacters = 1024 * 1024;

QByteArray pngImage()
{
    QImage image(QSize(64, 48), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 4, y * 5, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const kit::AttributedString &text()
{
    static const kit::AttributedString *made = [] {
        const QStringList words = benchtext::vocabulary(4000, 7);
        const QString prose = benchtext::prose(words, kTextCharacters / 5, 11);
        QFont body(QStringLiteral("Liberation Serif"));
        body.setPointSizeF(12);
        QFont bold = body;
        bold.setBold(true);
        QFont italic = body;
        italic.setItalic(true);
        const auto bytes = std::make_shared<const QByteArray>(pngImage());
        kit::MutableAttributedString out;
        qsizetype at = 0;
        int paragraph = 0;
        while (out.length() < kTextCharacters && at < prose.size()) {
            const qsizetype end = std::min<qsizetype>(prose.indexOf(u' ', at + 600) < 0 ? prose.size()
                                                                                     : prose.indexOf(u' ', at + 600),
                                                      prose.size());
            const QString piece = prose.mid(at, end - at).trimmed();
            at = end + 1;
            kit::MutableAttributedString para(piece, {{kit::FontAttributeName, body}});
            const qsizetype n = para.length();
            for (qsizetype w = 40; w + 8 < n; w += 90)
                para.addAttribute(kit::FontAttributeName, (w / 90) % 2 ? bold : italic, kit::Range(w, 6));
            if (n > 300) {
                para.addAttributes({{kit::ForegroundColorAttributeName, QColor(200, 0, 0)},
                                    {MQHighlightAttributeName, 1}},
                                   kit::Range(200, 40));
                para.addAttribute(MQAnchorAttributeName,
                                  QVariantMap{{MQAnchorHRefKey, QUrl(QStringLiteral("http://example.org/%1").arg(paragraph))}},
                                  kit::Range(260, 20));
            }
            out.append(para);
            if (paragraph % 20 == 0) {
                auto cell = MQImageDataCell::imageCellForData(bytes);
                cell->setImageFilename(QStringLiteral("image.png"));
                auto attachment = std::make_shared<kit::TextAttachment>();
                attachment->setAttachmentCell(cell);
                out.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
            }
            out.append(kit::AttributedString(QStringLiteral("\n"), {{kit::FontAttributeName, body}}));
            ++paragraph;
        }
        return new kit::AttributedString(out);
    }();
    return *made;
}

const QMimeData &copied()
{
    static const QMimeData *mime = MQFlowPasteboard::mimeDataForText(text());
    return *mime;
}

void reportPerMB(benchmark::State &state)
{
    const double megabytes = double(text().length()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * text().length());
    // A rate of megabytes per second, inverted: the time per megabyte
    // (shown with its unit, ms for most).
    state.counters["time_per_MB"] = benchmark::Counter(
        megabytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyAllFlavours(benchmark::State &state)
{
    text();
    for (auto _ : state) {
        std::unique_ptr<QMimeData> mime(MQFlowPasteboard::mimeDataForText(text()));
        benchmark::DoNotOptimize(mime.get());
    }
    reportPerMB(state);
    const QMimeData &mime = copied();
    for (const QString &format : mime.formats())
        state.counters[format.toStdString() + "_MB"] = double(mime.data(format).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyAllFlavours)->Unit(benchmark::kMillisecond);

void BM_CopyOneFlavour(benchmark::State &state, Flavour flavour)
{
    const kit::AttributedString pasteboardText = MQFlowPasteboard::textForPasteboard(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(MQFlowPasteboard::dataForFlavour(pasteboardText, flavour));
    reportPerMB(state);
}
BENCHMARK_CAPTURE(BM_CopyOneFlavour, private, Flavour::Private)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyOneFlavour, html, Flavour::HTML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyOneFlavour, rtf, Flavour::RTF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyOneFlavour, plain, Flavour::PlainText)->Unit(benchmark::kMillisecond);

// Pastes one flavour of the copy: the copy with only that flavour on it, so
// the paste order picks it.
void BM_PasteBack(benchmark::State &state, Flavour flavour)
{
    const QString type = MQFlowPasteboard::mimeType(flavour);
    QMimeData only;
    if (flavour == Flavour::PlainText)
        only.setText(copied().text());
    else
        only.setData(type, copied().data(type));
    qsizetype length = 0;
    for (auto _ : state) {
        Flavour used = Flavour::TIFF;
        const auto pasted = MQFlowPasteboard::textFromMimeData(&only, &used);
        if (!pasted || used != flavour) {
            state.SkipWithError("the flavour did not paste");
            return;
        }
        length = pasted->length();
    }
    reportPerMB(state);
    state.counters["pasted_chars"] = double(length);
}
BENCHMARK_CAPTURE(BM_PasteBack, private, Flavour::Private)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PasteBack, html, Flavour::HTML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PasteBack, rtf, Flavour::RTF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PasteBack, plain, Flavour::PlainText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}
