#pragma once

// The engine's insides: the paragraph table with each paragraph's QTextLayout
// (its own, or a block's of the mirror document for texts with attachments)
// and the laid-out lines.

#include "kit/core/InlineVector.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/ParagraphStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

namespace kit {

class TextStorage;
class Typesetter;

// The document layout of the mirror: it lays out nothing itself (the layout
// manager breaks the lines) but sizes and draws the attachments that QTextLayout
// meets in the blocks.
class MirrorDocumentLayout : public QAbstractTextDocumentLayout
{
public:
    MirrorDocumentLayout(QTextDocument *document, LayoutManager::Private *owner);

    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return QSizeF(); }
    QRectF frameBoundingRect(QTextFrame *) const override { return QRectF(); }
    QRectF blockBoundingRect(const QTextBlock &) const override { return QRectF(); }
    // Notes which blocks changed: their layouts lost their shaping.
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

    void resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override;
    void positionInlineObject(QTextInlineObject, int, const QTextFormat &) override {}
    void drawInlineObject(QPainter *painter, const QRectF &rect, QTextInlineObject object, int posInDocument,
                          const QTextFormat &format) override;

private:
    LayoutManager::Private *m_owner;
};

// A paragraph's own layout (see LayoutManager::Private::Paragraph), which
// identical paragraphs of other texts may hold too. Lines laid in it stand
// as its lines are broken, so it is broken again in place by one of
// several holders only while none of them has lines laid in it: the others
// then find it broken by another and let it go (see `version`).
class ParagraphLayout : public QTextLayout
{
public:
    using QTextLayout::QTextLayout;
    // How many of the paragraphs holding it have lines laid in it.
    int linesHeld = 0;
    // Counts the times one of several holders broke its lines again in
    // place: the breaks the others keep are not its own any more.
    quint64 version = 0;
    // Broken again in place and not offered since: the holders of the
    // versions before let it go, so the one that broke it has it to itself.
    bool exclusive = false;
    // Qt holds its layout data "in layout" (begun, not ended since): its
    // lines can be made and broken again in place. Once its shaping is
    // dropped (see LayoutManager::ShapingScope) its lines stand as they
    // were and Qt shapes it again, lazily, where it is drawn or asked where
    // a character is; breaking its lines again begins the layout afresh.
    bool inLayout = false;
    // Its place in this thread's list of layouts laid in the open shaping
    // scopes (-1 for none).
    qsizetype notedAt = -1;
    ~ParagraphLayout();
};

class LayoutManager::Private
{
public:
    struct SharedContent;
    // The width and place (the x its layout was given) a line of a
    // paragraph's layout was broken at; a NaN width for a line set at two
    // widths.
    struct LineBreak
    {
        qreal width = 0.0;
        qreal x = 0.0;
    };
    // The breaks of a paragraph's lines: the first in place (most
    // paragraphs are set on one line, and need no block of the heap), the
    // others in a vector made for a paragraph of several lines, so that the
    // one-line paragraph of every text carries a pointer where an empty
    // vector took three. (Qt 6.4's QVarLengthArray loses the heap block of
    // an array that is moved onto, as the paragraph table's erase and insert
    // do.)
    class LineBreaks
    {
    public:
        LineBreaks() = default;
        LineBreaks(const LineBreaks &other)
            : first_m(other.first_m),
              rest_m(other.rest_m && !other.rest_m->empty() ? std::make_unique<std::vector<LineBreak>>(*other.rest_m)
                                                            : nullptr),
              count_m(other.count_m)
        {
        }
        LineBreaks(LineBreaks &&other) noexcept
            : first_m(other.first_m), rest_m(std::move(other.rest_m)), count_m(std::exchange(other.count_m, 0))
        {
        }
        LineBreaks &operator=(const LineBreaks &other)
        {
            if (this != &other)
                *this = LineBreaks(other);
            return *this;
        }
        LineBreaks &operator=(LineBreaks &&other) noexcept
        {
            first_m = other.first_m;
            rest_m = std::move(other.rest_m);
            count_m = std::exchange(other.count_m, 0);
            return *this;
        }
        qsizetype size() const { return count_m; }
        bool empty() const { return count_m == 0; }
        void clear()
        {
            count_m = 0;
            if (rest_m)
                rest_m->clear();
        }
        void push_back(const LineBreak &lineBreak)
        {
            if (count_m == 0) {
                first_m = lineBreak;
            } else {
                if (!rest_m)
                    rest_m = std::make_unique<std::vector<LineBreak>>();
                rest_m->push_back(lineBreak);
            }
            ++count_m;
        }
        LineBreak &operator[](qsizetype index) { return index == 0 ? first_m : (*rest_m)[size_t(index - 1)]; }
        const LineBreak &operator[](qsizetype index) const
        {
            return index == 0 ? first_m : (*rest_m)[size_t(index - 1)];
        }

    private:
        LineBreak first_m;
        std::unique_ptr<std::vector<LineBreak>> rest_m;
        qsizetype count_m = 0;
    };
    // One paragraph of the text: its characters, terminator included.
    struct Paragraph
    {
        qsizetype start = 0;
        qsizetype length = 0;
        int terminatorLength = 0;   // 0 (the last paragraph), 1, or 2 (CR LF)
        bool formFeed = false;      // ends with U+000C: also ends its container
        bool bidi = false;          // holds right-to-left characters
        bool rtl = false;           // laid out right to left
        // Its block's layout holds its shaping (see layoutNextParagraph);
        // queries and drawing may spoil it (see qtLine).
        mutable bool shaped = false;
        // Without a mirror (see `standalone`): the paragraph's own layout,
        // made when it is first needed and dropped when it changes.
        mutable std::shared_ptr<ParagraphLayout> ownLayout;
        // The version of its own layout its breaks (below) describe, and
        // whether it has lines laid in it (counted in the layout's
        // linesHeld; it stands with the other flags, below).
        mutable quint64 layoutVersion = 0;
        // Known with its own layout: how far its fonts' glyphs reach past
        // their advance at most (-1 when not known), and whether it holds a
        // soft hyphen (below, with the other flags).
        mutable qreal overhang = -1.0;
        // Its own layout set without formats: the colour its text is drawn
        // in (invalid when the layout has its formats).
        mutable QColor colour;
        mutable bool softHyphen = false;
        // Found when it is first laid out, for every later pass (an edit
        // makes its paragraphs afresh): whether it holds tabs or attachments
        // and ends with a line separator, and its style (below).
        bool setUp = false;
        bool hasTabs = false;
        bool hasAttachment = false;
        bool endsWithLineSeparator = false;
        // Whether its layout may be shared with identical paragraphs of
        // other texts (see SharedContent): a standalone paragraph of text
        // without tabs, soft hyphens, a line separator at its end or
        // justification, whose lines nothing changes once they are broken.
        bool shareable = false;
        // Its layout is among those offered to identical paragraphs (see
        // SharedContent): it is changed only once taken back, and then only
        // while no other paragraph holds it.
        mutable bool published = false;
        mutable bool holdsLines = false;
        // What its layout is made of, once looked up.
        mutable std::shared_ptr<SharedContent> content;
        // One for each line of its layout while the layout holds the lines
        // layoutNextParagraph broke (empty otherwise): whatever else
        // breaks lines in the layout clears them.
        mutable LineBreaks breaks;
        ParagraphStyle style;
        qsizetype end() const { return start + length; }
        qsizetype textLength() const { return length - (terminatorLength ? 1 : 0); }
    };
    // One laid-out line.
    struct Line
    {
        int paragraph = 0;
        int qtLine = 0;              // index of the QTextLine in the paragraph's layout
        qsizetype start = 0;         // characters, the terminator in the last line
        qsizetype length = 0;
        int container = 0;
        QRectF rect;
        QRectF used;
        qreal baseline = 0.0;
        qsizetype end() const { return start + length; }
    };

    // What a shareable paragraph's layout is made of (its characters, the
    // formats of its runs, the options its lines are broken with) and the
    // laid-out layouts of the paragraphs made of it, each with the widths
    // and places its lines were broken at. A layout in use stays as it is:
    // a paragraph that would change it makes one of its own. The layouts
    // are held by their paragraphs alone (a layout no paragraph holds
    // goes), and the facts found in making one with them.
    struct SharedContent
    {
        QString chars;
        // Where each stretch of one format starts, and the format's id (in
        // place for the paragraphs of one or two formats, most of them).
        InlineVector<std::pair<int, quint64>, 2> runs;
        int options = 0;
        qreal overhang = -1.0;
        QColor colour;
        bool softHyphen = false;
        struct Variant
        {
            std::weak_ptr<ParagraphLayout> layout;
            LineBreaks breaks;
        };
        // (Most contents are laid at one width: its variant stands in place.)
        InlineVector<Variant, 1> variants;
    };

    explicit Private(LayoutManager *q);
    // Without the empty text's paragraph, for a text storage that comes at
    // once (rebuild splits its text into paragraphs).
    struct WithoutParagraphs
    {
    };
    Private(LayoutManager *q, WithoutParagraphs) : q(q) {}

    LayoutManager *q;
    TextStorage *storage = nullptr;
    QList<TextContainer *> containers;
    Typesetter *typesetter = nullptr;

    // A text without attachments needs no mirror: each paragraph gets a
    // QTextLayout of its own, with the formats of its runs, which lays out
    // alike (no document to make and fill). Texts with attachments use the
    // mirror, whose document layout sizes and draws their cells; an edit
    // that brings an attachment builds it.
    bool standalone = false;
    std::unique_ptr<QTextDocument> document;        // null until a paragraph of a text storage is needed
    MirrorDocumentLayout *documentLayout = nullptr;   // owned by the document
    // The paragraphs in order; the first stands in place (most texts have
    // one, and need no block of the heap for it).
    using ParagraphList = InlineVector<Paragraph, 1>;
    ParagraphList paragraphs;

    std::vector<Line> lines;
    int nextParagraph = 0;
    int currentContainer = 0;
    qreal currentY = 0.0;
    bool complete = false;     // every paragraph laid, the extra line decided
    bool hasExtraLine = false;
    QRectF extraRect;
    QRectF extraUsed;
    int extraContainer = -1;
    qsizetype paragraphsLaid = 0;
    mutable qsizetype layoutsMade = 0;
    // The span of the mirror the current edit changed (document positions).
    qsizetype changedFrom = -1;
    qsizetype changedTo = -1;
    // A paragraph laid only through the line a query needed (see
    // layoutThroughCharacter): its index (-1 for none; it is always
    // nextParagraph), where its lines start in `lines`, and the container and
    // height it started at. Its lines stand as the whole paragraph sets them;
    // the next step of the layout drops them and lays the paragraph whole,
    // taking them as they are, and laying out again from it or from before
    // it drops them.
    struct PartialParagraph
    {
        int paragraph = -1;
        size_t firstLine = 0;
        int startContainer = 0;
        qreal startY = 0.0;
    };
    PartialParagraph partial;

    qsizetype textLength() const;
    // The mirror.
    void rebuild();
    void buildMirror();
    void splitParagraphs(qsizetype from, qsizetype to, bool final, ParagraphList *out) const;
    void insertParagraphs(QTextCursor &cursor, const ParagraphList &paragraphs) const;
    void syncEdit(Range newRange, qsizetype changeInLength);
    QTextBlock blockOf(int paragraph) const;
    // The QTextLayout of a paragraph: its block's, or its own (null when the
    // mirror lost the paragraph).
    QTextLayout *layoutOf(int paragraph) const;
    std::shared_ptr<ParagraphLayout> makeOwnLayout(const Paragraph &paragraph) const;
    // Makes `layout` the paragraph's own, its breaks those of the
    // layout's current version.
    static void holdLayout(const Paragraph &paragraph, std::shared_ptr<ParagraphLayout> layout);
    // Whether other paragraphs that may read the paragraph's own layout
    // hold it (those that let it go on their next pass do not count).
    static bool othersHoldLayout(const Paragraph &paragraph);
    // The shared content a shareable paragraph is made of (`options`: its
    // line-break mode, alignment and direction, as layoutNextParagraph
    // packs them).
    std::shared_ptr<SharedContent> sharedContentOf(const Paragraph &paragraph, int options) const;
    // Offers the paragraph's layout, just laid, to identical paragraphs.
    void publishLayout(const Paragraph &paragraph) const;
    int paragraphAt(qsizetype index) const;

    // The layout.
    void resumeAfterLastLine();
    // Drops the laid lines from `from` on, telling their paragraphs'
    // layouts that they hold lines no more.
    void dropLines(size_t from);
    // Notes that the paragraph, just laid, has lines in its own layout.
    void noteLinesHeld(const Paragraph &paragraph) const;
    void invalidateFromParagraph(int paragraph);
    void invalidateFromContainer(int container);
    // Lays out the next paragraph; with `stopAfter` >= 0, only through its
    // line holding that character (the paragraph is left partial).
    bool layoutNextParagraph(qsizetype stopAfter = -1);
    void dropPartialParagraph();
    void layoutExtraLine();
    // Lays out through the line holding the character: with
    // `wholeParagraphs`, through the end of its paragraph.
    void layoutThroughCharacter(qsizetype index, bool wholeParagraphs = true);
    void layoutThroughContainer(int container);
    void layoutAll();
    int containerIndex(const TextContainer *container) const;
    int lineAt(qsizetype index) const;    // the line holding the character, -1 when none
    std::pair<int, int> linesOfContainer(int container) const;   // [first, last)
    // The QTextLine of a laid line, for queries and drawing.
    QTextLine qtLine(const Line &line) const;

    // Queries on one line.
    QList<QRectF> lineRects(const Line &line, qsizetype from, qsizetype to, bool toTrailingEdge) const;
    qreal caretX(const Line &line, qsizetype index) const;
    void drawLine(QPainter *painter, const Line &line, QPointF origin, bool textColors) const;
};

} // namespace kit
