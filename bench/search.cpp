// The find panel's search over the Python documentation as entries, and
// replacing hits in a laid-out entry.
//
//     build/bench/bench_search [--benchmark_filter=...]
//     PF_HTML_CORPUS=/some/folder build/bench/bench_search
//
// The texts are the pages as the text-mode browser w3m prints them (about
// 14 MB for the 530 pages), one item each. Per query:
// - BM_Search: the panel's whole search (terms, hits, groups, ranks, sorting,
//   names from the source, the list's model reset), as typing ends in it;
// - BM_BareLoop: the anchor, a bare case-insensitive QString::indexOf loop
//   counting every occurrence of each term over the same texts;
// - BM_Grep: GNU grep -ci (-w for whole words) over the same texts in one
//   file, the process start included.
// Queries: "object" (phrase), "new york" (words, phrase off), "the" (stops
// after the item where the hits passed 9,999), "object" whole words.
// BM_Replace1000Hits: 1,000 selected hits in one laid-out entry replaced
// through the replace sheet (last first, each an undoable edit of the
// layout), the re-layout that follows included; reports "ms_per_hit".

#include "document/PFDocument.h"
#include "document/PFEntry.h"
#include "document/PFSearchController.h"
#include "kit/text/MutableAttributedString.h"
#include "layout/pages/PFLayoutController.h"
#include "page/table/MQTableObject.h"
#include "util/PFPreferences.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The pages as w3m prints them, four at a time.
const std::vector<std::shared_ptr<QString>> &corpusTexts()
{
    static const std::vector<std::shared_ptr<QString>> texts = [] {
        std::vector<std::shared_ptr<QString>> list;
        const QStringList paths = pfbench::htmlCorpusPaths();
        constexpr int parallel = 4;
        for (qsizetype first = 0; first < paths.size(); first += parallel) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (qsizetype i = first; i < std::min(paths.size(), first + parallel); ++i) {
                auto process = std::make_unique<QProcess>();
                process->start(QStringLiteral("w3m"), {QStringLiteral("-dump"), QStringLiteral("-T"),
                                                       QStringLiteral("text/html"), QStringLiteral("-cols"),
                                                       QStringLiteral("100"), paths.at(i)});
                running.push_back(std::move(process));
            }
            for (auto &process : running) {
                process->waitForFinished(60000);
                list.push_back(std::make_shared<QString>(QString::fromUtf8(process->readAllStandardOutput())));
            }
        }
        return list;
    }();
    return texts;
}

qint64 corpusSize()
{
    qint64 size = 0;
    for (const auto &text : corpusTexts())
        size += text->size();
    return size;
}

// The same texts in one file, for grep.
const QString &corpusFile()
{
    static QTemporaryFile file;
    static const QString path = [] {
        file.open();
        for (const auto &text : corpusTexts())
            file.write(text->toUtf8());
        file.flush();
        return file.fileName();
    }();
    return path;
}

class CorpusSource : public PFSearchSource
{
public:
    int numberOfSearchableItems() const override { return int(corpusTexts().size()); }
    PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const override
    {
        return index >= 0 && size_t(index) < corpusTexts().size() ? PFSearchItemIdentifier(corpusTexts()[index])
                                                                  : nullptr;
    }
    kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        return kit::AttributedString(QString::asprintf("page %p", identifier.get()));
    }
    QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        return identifier ? *static_cast<const QString *>(identifier.get()) : QString();
    }
    unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &) const override
    {
        return NotFound_k;
    }
    bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &) const override { return false; }
    void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &, const QString &, int, bool) override
    {
    }
};

struct Query
{
    const char *text;
    bool asPhrase;
    bool wholeWords;
};
const Query kQueries[] = {
    {"object", true, false},
    {"new york", false, false},
    {"the", true, false},
    {"object", true, true},
};

void labelQuery(benchmark::State &state, const Query &query)
{
    state.SetLabel(QStringLiteral("\"%1\"%2%3")
                       .arg(QString::fromLatin1(query.text), query.asPhrase ? QString() : QStringLiteral(" words"),
                            query.wholeWords ? QStringLiteral(" whole") : QString())
                       .toStdString());
}

void BM_Search(benchmark::State &state)
{
    const Query &query = kQueries[state.range(0)];
    CorpusSource source;
    PFSearchController controller;
    controller.setAsPhrase(query.asPhrase ? 1 : 0);
    controller.setWholeWords(query.wholeWords ? 1 : 0);
    controller.setCaseInsensitive(1);
    controller.setSearchSource(&source);
    controller.searchStringField()->setText(QString::fromLatin1(query.text));
    for (auto _ : state)
        controller.doPerformSearch();
    state.counters["hits"] = controller.totalHits();
    state.counters["items"] = double(controller.results().size());
    state.counters["MB"] = double(corpusSize()) * 2 / 1e6;
    labelQuery(state, query);
}

void BM_BareLoop(benchmark::State &state)
{
    const Query &query = kQueries[state.range(0)];
    const QStringList terms = query.asPhrase ? QStringList{QString::fromLatin1(query.text)}
                                             : QString::fromLatin1(query.text).split(QLatin1Char(' '));
    qint64 count = 0;
    for (auto _ : state) {
        count = 0;
        for (const auto &text : corpusTexts()) {
            for (const QString &term : terms) {
                qsizetype from = 0;
                qsizetype at;
                while ((at = text->indexOf(term, from, Qt::CaseInsensitive)) >= 0) {
                    ++count;
                    from = at + term.size();
                }
            }
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["hits"] = double(count);
    labelQuery(state, query);
}

void BM_Grep(benchmark::State &state)
{
    const Query &query = kQueries[state.range(0)];
    QStringList arguments{query.wholeWords ? QStringLiteral("-ciw") : QStringLiteral("-ci")};
    const QStringList terms = query.asPhrase ? QStringList{QString::fromLatin1(query.text)}
                                             : QString::fromLatin1(query.text).split(QLatin1Char(' '));
    for (const QString &term : terms)
        arguments << QStringLiteral("-e") << term;
    arguments << corpusFile();
    QByteArray lines;
    for (auto _ : state) {
        QProcess grep;
        grep.start(QStringLiteral("grep"), arguments);
        grep.waitForFinished(60000);
        lines = grep.readAllStandardOutput();
    }
    state.counters["lines"] = lines.trimmed().toDouble();
    labelQuery(state, query);
}

// One entry of 1,000 short paragraphs, each holding the word once, laid out.
std::unique_ptr<PFDocument> documentWithHits(int hits)
{
    auto document = std::make_unique<PFDocument>();
    QString text;
    for (int i = 0; i < hits; ++i)
        text += QStringLiteral("Paragraph %1 holds the word marigold among others.\n").arg(i);
    PFEntryRef entry = PFEntry::create();
    entry->setSourceType(PFEntry::SourceFile);
    entry->setName(QStringLiteral("flowers"));
    PFEntry *inserted = document->insertEntry(entry, nullptr);
    inserted->setBodyTableObject(
        MQTableObject::simpleTableFromMutableAttributedString(std::make_shared<kit::MutableAttributedString>(text)));
    inserted->tidyUpAfterRendering();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return document;
}

void BM_Replace1000Hits(benchmark::State &state)
{
    constexpr int kHits = 1000;
    double totalMs = 0.0;
    int replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = documentWithHits(kHits);
        PFSearchController controller;
        controller.setAsPhrase(1);
        controller.setWholeWords(0);
        controller.setSearchSource(document->theLayout());
        controller.searchStringField()->setText(QStringLiteral("marigold"));
        controller.doPerformSearch();
        controller.openAllResults();
        QItemSelectionModel *selection = controller.resultsOutlineView()->selectionModel();
        const QModelIndex group = controller.resultsModel()->indexForGroup(0);
        const int rows = controller.resultsModel()->rowCount(group);
        selection->select(QItemSelection(controller.resultsModel()->index(0, 0, group),
                                         controller.resultsModel()->index(rows - 1, 0, group)),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        PFSearchController::setSheetRunner([&controller](QDialog *) {
            controller.replaceStringField()->setText(QStringLiteral("sunflower"));
            controller.doSheetReplace();
        });
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        controller.invokeReplaceDialog();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        replaced += rows;
        state.PauseTiming();
        PFSearchController::setSheetRunner({});
        controller.detach();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["hits"] = double(replaced) / double(state.iterations());
    state.counters["ms_per_hit"] = replaced > 0 ? totalMs / replaced : 0.0;
}

} // namespace

BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace1000Hits)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The panel's options are the user's preferences: put back as found.
    const qint32 keep[] = {PFPreferences::integerForKey(PFPrefsSearchCaseInsensitive),
                           PFPreferences::integerForKey(PFPrefsSearchWholeWords),
                           PFPreferences::integerForKey(PFPrefsSearchAsPhrase)};
    // The corpus is read (w3m run over every page) before any timing.
    std::fprintf(stderr, "%zu pages, %lld characters\n", corpusTexts().size(), (long long)corpusSize());
    const int result = pfbench::runBenchmarks(argc, argv);
    PFPreferences::setInteger(keep[0], PFPrefsSearchCaseInsensitive);
    PFPreferences::setInteger(keep[1], PFPrefsSearchWholeWords);
    PFPreferences::setInteger(keep[2], PFPrefsSearchAsPhrase);
    return result;
}
