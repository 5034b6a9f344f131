// One step of a selection drag over a long document.
//
//     build/bench/bench_flow_selection [--benchmark_filter=...]
//
// BM_DragStep/<mode>: 2,000 contents, each a sentence in its own text view,
// stacked down one page column in a scene shown by a QGraphicsView; the
// selection controller holds them as its flow. The mouse goes down in the
// first content and, timed, each step moves the pointer alternately into
// content 999 and content 1001, so every step changes the selection of
// the contents at the moving end (and, in the marquee modes, tests all 2,000
// against the marquee). Mode 0 hybrid, 1 touch, 2 enclose, 3 traditional.
// The time reported is that of one step; the goal is at most 1 ms.

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/elements/MQParentView.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"

#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <memory>
#include <vector>

namespace {

constexpr int Contents = 2000;
constexpr qreal Pitch = 50.0;

struct Document
{
    struct Content
    {
        kit::TextStorage storage;
        kit::LayoutManager layout;
        kit::TextContainer container{QSizeF(400, 40)};
        explicit Content(const kit::AttributedString &text) : storage(text)
        {
            storage.addLayoutManager(&layout);
            layout.addTextContainer(&container);
        }
    };

    QGraphicsScene scene;
    QGraphicsView view{&scene};
    MQParentView page{QRectF(0, 0, 500, Contents * Pitch)};
    std::vector<std::unique_ptr<Content>> contents;
    std::vector<std::unique_ptr<MQFlowTextView>> views;
    MQFlowController controller;

    Document()
    {
        scene.addItem(&page);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(12);
        QList<MQFlowTextView *> flow;
        for (int i = 0; i < Contents; ++i) {
            contents.push_back(std::make_unique<Content>(kit::AttributedString(
                QStringLiteral("Sentence %1 of a long document, on one line.").arg(i), {{kit::FontAttributeName, font}})));
            views.push_back(std::make_unique<MQFlowTextView>(QRectF(50, i * Pitch, 400, 40), &contents.back()->container));
            page.addSubview(views.back().get());
            contents.back()->layout.ensureLayoutForTextContainer(&contents.back()->container);
            flow.append(views.back().get());
        }
        view.resize(600, 800);
        controller.setReferenceView(&view);
        controller.setModifiersHook([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
        controller.setFlowElementArray(flow);
    }
    ~Document()
    {
        controller.detach();
        controller.setFlowElementArray({});
        views.clear();
        scene.removeItem(&page);
    }
    QPointF pointIn(int content, qreal x) const { return QPointF(50 + x, content * Pitch + 8); }
};

void BM_DragStep(benchmark::State &state)
{
    const int mode = int(state.range(0));
    MQFlowController::setSelectionMode(mode);
    Document doc;
    doc.controller.mouseDownAt(nullptr, doc.pointIn(0, 30), Qt::NoModifier, 1);
    doc.controller.mouseDraggedTo(doc.pointIn(1000, 60));
    bool flip = false;
    for (auto _ : state) {
        doc.controller.mouseDraggedTo(doc.pointIn(flip ? 999 : 1001, flip ? 40 : 80));
        flip = !flip;
    }
    doc.controller.mouseUpAt(doc.pointIn(1000, 60));
    state.SetLabel(mode == 0 ? "hybrid" : mode == 1 ? "touch" : mode == 2 ? "enclose" : "traditional");
    MQFlowController::setSelectionMode(MQFlowController::HybridMode);
}
BENCHMARK(BM_DragStep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication<QApplication>(argc, argv);
}
