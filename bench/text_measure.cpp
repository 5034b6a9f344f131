// Measuring cell texts for column widths: PFTextServices' maxWidth plus
// minWidth over every text run of every cell of the rendered corpus pages
// (the Python HTML documentation), against QFontMetricsF::horizontalAdvance
// of the same plain texts in the font of their first character at 72 dpi.
//
//     build/bench/bench_text_measure [--benchmark_filter=...]
//     PF_TEXT_MEASURE_PAGES=40 build/bench/bench_text_measure
//
// The pages are rendered once, outside the timing. BM_TextServices and
// BM_HorizontalAdvance report texts per second; BM_Ratio runs once and
// reports "services_us" and "advance_us" (CPU microseconds per text) and
// their "ratio" (services / advance, lower is better).

#include "kit/text/AttributeNames.h"
#include "layout/text/PFTextServices.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableCell.h"
#include "page/table/MQTableObject.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>

#include <ctime>
#include <vector>

namespace {

struct Sample
{
    kit::AttributedString text;
    QFont font;
};

MQTableObjectRef render(const QByteArray &bytes)
{
    const QString url = QStringLiteral("http://corpus.example/page.html");
    auto page = MQHTMLObject::initWithURLString(url);
    page->setChildDataFromResources({{url, std::make_shared<const QByteArray>(bytes)}},
                                    {{url, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}},
                                    {});
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

QFont fontOf(const kit::AttributedString &text)
{
    const QVariant value = text.attribute(kit::FontAttributeName, 0);
    QFont font = value.canConvert<QFont>() ? value.value<QFont>() : kit::defaultFont();
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Each cell's text cut at its nested tables, as cells hand it to their
// text contents.
void collect(const MQTableObjectRef &root, std::vector<Sample> *samples)
{
    std::vector<MQTableObjectRef> pending{root};
    while (!pending.empty()) {
        const MQTableObjectRef table = pending.back();
        pending.pop_back();
        for (const auto &cell : table->cellArray()) {
            const kit::MutableAttributedString &text = *cell->MAString();
            const QString &string = text.string();
            qsizetype start = 0;
            for (qsizetype i = 0; i <= string.size(); ++i) {
                MQTableObjectRef nested;
                if (i < string.size() && string.at(i) == QChar(MQAttachmentCharacter))
                    nested = MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, i));
                if (i < string.size() && !nested)
                    continue;
                if (nested)
                    pending.push_back(nested);
                if (i > start) {
                    kit::AttributedString run = text.attributedSubstring(kit::Range(start, i - start));
                    samples->push_back({run, fontOf(run)});
                }
                start = i + 1;
            }
        }
    }
}

const std::vector<Sample> &corpus()
{
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> list;
        bool ok = false;
        int pages = qEnvironmentVariableIntValue("PF_TEXT_MEASURE_PAGES", &ok);
        if (!ok || pages <= 0)
            pages = 80;
        const QStringList paths = pfbench::htmlCorpusPaths();
        for (int i = 0; i < paths.size() && i < pages; ++i) {
            // Spread over the whole documentation, not its first folder.
            const QString &path = paths.at(qsizetype(i) * paths.size() / std::min<qsizetype>(pages, paths.size()));
            collect(render(pfbench::readFile(path)), &list);
        }
        return list;
    }();
    return samples;
}

QPaintDevice *device72()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return &image;
}

// CPU time of this thread, so that a busy machine does not skew the ratio.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool checkCorpus(benchmark::State &state)
{
    if (corpus().empty()) {
        state.SkipWithError("no corpus: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

float measureWithServices(const Sample &sample)
{
    PFTextServices service(sample.text);
    return service.maxWidth() + service.minWidth();
}

qreal measureWithAdvance(const Sample &sample)
{
    return QFontMetricsF(sample.font, device72()).horizontalAdvance(sample.text.string());
}

void BM_TextServices(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const Sample &sample : corpus())
            benchmark::DoNotOptimize(measureWithServices(sample));
    }
    state.SetItemsProcessed(state.iterations() * qint64(corpus().size()));
    state.counters["texts"] = double(corpus().size());
}
BENCHMARK(BM_TextServices)->Unit(benchmark::kMillisecond);

void BM_HorizontalAdvance(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    for (auto _ : state) {
        for (const Sample &sample : corpus())
            benchmark::DoNotOptimize(measureWithAdvance(sample));
    }
    state.SetItemsProcessed(state.iterations() * qint64(corpus().size()));
    state.counters["texts"] = double(corpus().size());
}
BENCHMARK(BM_HorizontalAdvance)->Unit(benchmark::kMillisecond);

void BM_Ratio(benchmark::State &state)
{
    if (!checkCorpus(state))
        return;
    const double texts = double(corpus().size());
    double services = 0.0, advance = 0.0;
    for (auto _ : state) {
        // Warm both paths' caches once, then time three rounds of each.
        for (const Sample &sample : corpus()) {
            benchmark::DoNotOptimize(measureWithServices(sample));
            benchmark::DoNotOptimize(measureWithAdvance(sample));
        }
        qint64 start = threadCpuNanoseconds();
        for (int round = 0; round < 3; ++round)
            for (const Sample &sample : corpus())
                benchmark::DoNotOptimize(measureWithServices(sample));
        services = double(threadCpuNanoseconds() - start) / 3.0;
        start = threadCpuNanoseconds();
        for (int round = 0; round < 3; ++round)
            for (const Sample &sample : corpus())
                benchmark::DoNotOptimize(measureWithAdvance(sample));
        advance = double(threadCpuNanoseconds() - start) / 3.0;
    }
    state.counters["texts"] = texts;
    state.counters["services_us"] = services / texts / 1000.0;
    state.counters["advance_us"] = advance / texts / 1000.0;
    state.counters["ratio"] = advance > 0 ? services / advance : 0.0;
}
BENCHMARK(BM_Ratio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication(argc, argv);
}
