#pragma once

// A small laid-out document for the selection controller's tests: texts in
// pinned Liberation Sans, each flowing through one or more text views placed
// at given scene rectangles under one page, shown in a QGraphicsView, with
// the controller over them in a chosen mode and a client that records what
// it is told.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/elements/MQParentView.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/text/MQFlowController.h"
#include "layout/text/MQFlowTextView.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QGraphicsView>
#include <QImage>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

namespace pftest {

// Records what the selection controller tells its client.
class RecordingFlowClient : public MQFlowClient
{
public:
    int selectionChanges = 0;
    QList<QUrl> links;
    QList<MQFlowTextView *> mouseUps;

    PFSharedDataController *sharedDataController() override { return nullptr; }
    void willEditInElement(MQFlowTextView *) override {}
    void didEditInElement(MQFlowTextView *, unsigned, int) override {}
    void markedElementsDirtyStartingWith(MQFlowTextView *) override {}
    void mouseUpInElement(MQFlowTextView *element) override { mouseUps.append(element); }
    void flowSelectionDidChange(MQFlowController *) override { ++selectionChanges; }
    void didClickLinkURL(const QUrl &url) override { links.append(url); }
    QImage backgroundImageForElement(MQFlowTextView *) override { return QImage(); }
    QColor backgroundColorForElement(MQFlowTextView *) override { return QColor(); }
};

// Sets the process-wide mode for one test and puts hybrid back after it.
struct SelectionModeSt
{
    explicit SelectionModeSt(int mode) { MQFlowController::setSelectionMode(mode); }
    ~SelectionModeSt() { MQFlowController::setSelectionMode(MQFlowController::HybridMode); }
};

class FlowDocument
{
public:
    struct Content
    {
        kit::TextStorage storage;
        kit::LayoutManager layout;
        std::vector<std::unique_ptr<kit::TextContainer>> containers;
        explicit Content(const kit::AttributedString &text) : storage(text) { storage.addLayoutManager(&layout); }
    };

    QGraphicsScene scene;
    QGraphicsView view;
    std::unique_ptr<MQParentView> page;
    std::vector<std::unique_ptr<Content>> contents;
    std::vector<std::unique_ptr<MQFlowTextView>> views;
    RecordingFlowClient client;
    std::unique_ptr<MQFlowController> controller;
    qint64 clock = 0;
    Qt::KeyboardModifiers keys = Qt::NoModifier;

    explicit FlowDocument(QSize viewport = QSize(600, 700)) : view(&scene)
    {
        scene.setSceneRect(-100, -100, 800, 1400);
        page = std::make_unique<MQParentView>(QRectF(-100, -100, 800, 1400));
        scene.addItem(page.get());
        view.setFrameShape(QFrame::NoFrame);
        view.resize(viewport);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        controller = std::make_unique<MQFlowController>();
        controller->setDelegate(&client);
        controller->setReferenceView(&view);
        // Clicks far apart in time unless a test says otherwise.
        controller->setClickClock([this] { return clock += 10000; });
        controller->setModifiersHook([this] { return keys; });
    }

    ~FlowDocument()
    {
        controller.reset();
        views.clear();
    }

    static kit::AttributedString text(const QString &string)
    {
        return kit::AttributedString(string, {{kit::FontAttributeName, liberationSans(12)}});
    }

    // A content of `string` through one view per frame (scene rectangles).
    // Answers the content's index.
    int addContent(const kit::AttributedString &string, const QList<QRectF> &frames)
    {
        contents.push_back(std::make_unique<Content>(string));
        Content &content = *contents.back();
        for (const QRectF &frame : frames) {
            content.containers.push_back(std::make_unique<kit::TextContainer>(frame.size()));
            content.layout.addTextContainer(content.containers.back().get());
            // Frames are given in scene coordinates; the page starts at -100, -100.
            views.push_back(std::make_unique<MQFlowTextView>(frame.translated(100, 100),
                                                             content.containers.back().get()));
            page->addSubview(views.back().get());
        }
        return int(contents.size()) - 1;
    }
    int addContent(const QString &string, const QList<QRectF> &frames) { return addContent(text(string), frames); }

    // Makes every view the flow and shows the document.
    void attach()
    {
        QList<MQFlowTextView *> flow;
        for (auto &v : views)
            flow.append(v.get());
        controller->setFlowElementArray(flow);
        view.show();
        view.centerOn(QPointF(300 - 100, 350 - 100));
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->minimum());
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&scene, &activate);
    }

    MQFlowTextView *firstView(int content) const
    {
        return MQFlowTextView::ofContainer(contents[size_t(content)]->containers.front().get());
    }
    kit::Range range(int content) const { return firstView(content)->selectedRange(); }
    qsizetype length(int content) const { return contents[size_t(content)]->storage.length(); }

    // The scene point a quarter into character `index` of a content (so the
    // click lands before it), or just past the end of its last character.
    QPointF pointAtCharacter(int content, qsizetype index)
    {
        Content &c = *contents[size_t(content)];
        const bool past = index >= c.storage.length();
        const qsizetype at = past ? c.storage.length() - 1 : index;
        kit::TextContainer *container = c.layout.textContainerForGlyphAtIndex(at);
        const QRectF glyph = c.layout.boundingRectForGlyphRange(kit::Range(at, 1), container);
        MQFlowTextView *textView = MQFlowTextView::ofContainer(container);
        const QPointF local(past ? glyph.right() - 0.5 : glyph.left() + glyph.width() / 4, glyph.center().y());
        return textView->mapToScene(local);
    }
    QPoint viewportPoint(QPointF scenePoint) const { return view.mapFromScene(scenePoint); }

    // A press, moves and a release in the viewport, as the user makes them.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *viewport = view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, viewportPoint(from));
        const QPointF middle = (from + to) / 2;
        QTest::mouseMove(viewport, viewportPoint(middle));
        QTest::mouseMove(viewport, viewportPoint(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, viewportPoint(to));
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { drag(at, at, modifiers); }
};

} // namespace pftest
