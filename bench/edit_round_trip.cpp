// One round trip through the in-place editor on a big content.
//
//     build/bench/bench_edit_round_trip [--benchmark_filter=...]
//
// BM_EditRoundTrip: a document of about 50 letter pages whose first entry is
// one cell of 100 KB of prose (about 30 pages), the others smaller entries.
// With the insertion point in the middle of the big content and its text box
// shown in the document view, one iteration is what a user's edit costs:
// a typed letter opens the editor (the queued open: the whole text copied
// into the editor, the panel placed and scrolled), one more letter is typed
// in it, the edit is approved (the text copied back with its undo records,
// the edits reported) and the document is laid out again from the edited
// text box, as the layout controller does when the flow reports it dirty.
// Reports "p50_ms" and "p95_ms" of the iterations (goal: at most 50 ms),
// the medians of their parts "open_p50_ms" (to the editor shown with the
// first letter) and "relayout_p50_ms" (the layout's share of the approval),
// and "pages".

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextStorage.h"
#include "kit/undo/UndoManager.h"
#include "layout/edit/PFEditController.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextContent.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableCell.h"
#include "page/table/MQTableObject.h"

#include "support/BenchMain.h"
#include "support/TextSamples.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QGraphicsView>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Lays the run of root tables holding a dirty text box out again, as the
// layout controller does for the flow.
class RelayingClient : public MQFlowClient
{
public:
    PFLayoutController *layout = nullptr;
    MQFlowController *flow = nullptr;
    double relayoutMs = 0.0;

    PFSharedDataController *sharedDataController() override { return nullptr; }
    void willEditInElement(MQFlowTextView *) override {}
    void didEditInElement(MQFlowTextView *element, unsigned index, int netChange) override
    {
        if (auto *text = dynamic_cast<PFTextElement *>(element); text && text->hostTextContent() && netChange != 0)
            text->hostTextContent()->setEditedIndex(index, netChange);
    }
    void markedElementsDirtyStartingWith(MQFlowTextView *element) override
    {
        auto *text = dynamic_cast<PFTextElement *>(element);
        if (!text)
            return;
        const auto start = std::chrono::steady_clock::now();
        for (PFRootTable *table : layout->arrayOfRootTablesFromElement(text, text))
            layout->setRootTableNeedsDisplay(table);
        layout->relayOutRootTablesNeedingDisplay();
        QList<MQFlowTextView *> views;
        for (PFTextElement *view : layout->flowElementArray())
            views.append(view);
        flow->setFlowElementArray(views);
        relayoutMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    void mouseUpInElement(MQFlowTextView *) override {}
    void flowSelectionDidChange(MQFlowController *) override {}
    void didClickLinkURL(const QUrl &) override {}
    QImage backgroundImageForElement(MQFlowTextView *) override { return {}; }
    QColor backgroundColorForElement(MQFlowTextView *) override { return {}; }
};

MQTableObjectRef entryOf(const QString &text)
{
    auto object = std::make_shared<MQTableObject>();
    kit::MutableAttributedString string(text);
    string.addAttribute(kit::FontAttributeName, QFont(QStringLiteral("DejaVu Serif"), 12),
                        kit::Range(0, string.length()));
    object->addNewCell(0, 0)->MAString()->setAttributedString(string);
    object->indexTable();
    return object;
}

// Paragraphs of prose, `bytes` characters in all.
QString proseOf(qsizetype bytes, unsigned seed)
{
    const QStringList words = benchtext::vocabulary(4000, seed);
    QString text;
    unsigned paragraph = seed;
    while (text.size() < bytes) {
        if (!text.isEmpty())
            text += u'\n';
        text += benchtext::prose(words, 120, ++paragraph);
    }
    text.truncate(bytes);
    return text;
}

void BM_EditRoundTrip(benchmark::State &state)
{
    QWidget window;
    window.resize(1100, 900);
    kit::UndoManager undo;
    PFLayoutController layout;
    layout.setPaperSize(QSizeF(612, 792) * (116.0 / 72.0));
    layout.insertTable(*entryOf(proseOf(100 * 1024, 1)), PFLayout::NotFound_k);
    for (unsigned i = 0; layout.numberOfPages() < 50 && i < 200; ++i) {
        layout.insertTable(*entryOf(proseOf(3000, 100 + i)), PFLayout::NotFound_k);
        layout.relayOutRootTablesNeedingDisplay();
    }
    QGraphicsView *docView = layout.docView();
    docView->setParent(&window);
    docView->setGeometry(window.rect());
    PFEditController editor(&window);
    editor.setAnimationDuration(0);
    MQFlowController flow(&layout, &undo);
    RelayingClient client;
    client.layout = &layout;
    client.flow = &flow;
    flow.setDelegate(&client);
    flow.setEditController(&editor);
    flow.setReferenceView(docView);
    QList<MQFlowTextView *> views;
    for (PFTextElement *view : layout.flowElementArray())
        views.append(view);
    flow.setFlowElementArray(views);
    window.show();
    QApplication::setActiveWindow(&window);
    docView->setFocus();

    PFTextElement *first = layout.flowElementArray().value(0);
    if (!first || !first->hostTextContent()) {
        state.SkipWithError("no text laid out");
        return;
    }
    PFTextContent *big = first->hostTextContent();
    const qsizetype middle = big->textStorage()->length() / 2;

    std::vector<double> samples;
    std::vector<double> opens;
    std::vector<double> relayouts;
    for (auto _ : state) {
        // The insertion point in the middle of the big content, its box shown.
        MQFlowTextView *head = big->textElements().value(0);
        MQFlowTextView *shown = head;
        for (MQFlowTextView *view : head->textViewsOfLayoutManager()) {
            if (view->visibleCharacterRange().contains(middle))
                shown = view;
        }
        flow.forceNewResponder(shown);
        head->setSelectedRange(kit::Range(middle, 0));
        flow.getSelectionVarsFromFirstResponder();
        docView->centerOn(shown);
        QCoreApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        flow.beginEditModeWithAction(QStringLiteral("a"));
        QCoreApplication::sendPostedEvents(&flow, QEvent::MetaCall);
        opens.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        client.relayoutMs = 0.0;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QCoreApplication::sendEvent(editor.textView(), &press);
        editor.approveEdit();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        relayouts.push_back(client.relayoutMs);
        undo.endEventGroup();
        if (!flow.isInEditMode() && big->textStorage()->string().mid(middle, 2) != QStringLiteral("ab")) {
            state.SkipWithError("the edit did not reach the content");
            return;
        }
        QCoreApplication::processEvents();
    }
    auto percentile = [](std::vector<double> values, double p) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    };
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["open_p50_ms"] = percentile(opens, 0.50);
    state.counters["relayout_p50_ms"] = percentile(relayouts, 0.50);
    state.counters["pages"] = layout.numberOfPages();
    state.counters["content_kb"] = double(big->textStorage()->length()) / 1024.0;
}
BENCHMARK(BM_EditRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}
