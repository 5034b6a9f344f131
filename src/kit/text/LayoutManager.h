#pragma once

#include "kit/core/Range.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringView>
#include <QVariantMap>

#include <cstddef>
#include <memory>

class QPainter;

namespace kit {

class TextContainer;
class TextStorage;
class Typesetter;

// One laid-out line: its rectangle across the container (paragraph and line
// spacing included), the part its glyphs take (`usedRect`, padding included),
// its glyphs and the distance from the rectangle's top to the baseline.
// Rectangles are in the coordinates of the line's container.
struct LineFragment
{
    QRectF rect;
    QRectF usedRect;
    Range glyphRange;
    qreal baselineOffset = 0.0;
    TextContainer *container = nullptr;
};

// Lays out the text of a TextStorage through an ordered chain of
// TextContainers and answers queries about the result.
//
// Lines are broken at the width each container offers (less its padding and
// the paragraph's indents) and poured container by container: a line too tall
// for what is left of a container moves on to the next one (an empty
// container too short for it stays empty), the last container takes whatever
// remains, and U+000C (form feed) ends its line and its container.
//
// Glyph index = character index: every character of the text is one glyph,
// paragraph terminators included. Lengths are points: fonts are measured at
// 72 dots per inch with design metrics and no hinting, so a 12-point font
// is 12 units on screen, in print and in tests alike.
//
// Layout is lazy and incremental: edits of the text and changes of the chain
// drop the layout from where they act, and each query lays out only as far as
// it needs; the shaping of a paragraph is kept until the paragraph changes,
// or until the ShapingScope it was laid in ends.
//
// Queries about glyphs beyond the text, or about a container that is not in
// the chain, answer empty results (NotFound ranges, null rectangles, null
// containers).
class LayoutManager
{
public:
    LayoutManager();
    // A layout manager with `typesetter` (null for the system's) that lays
    // out `storage`'s text, as one made empty, given the typesetter and added
    // to the storage would be; the text's paragraphs are found once.
    LayoutManager(TextStorage &storage, Typesetter *typesetter);
    ~LayoutManager();
    LayoutManager(const LayoutManager &) = delete;
    LayoutManager &operator=(const LayoutManager &) = delete;

    // The text (set by TextStorage::addLayoutManager).
    TextStorage *textStorage() const;

    // The chain of containers, in order. The layout manager does not own them.
    const QList<TextContainer *> &textContainers() const;
    void addTextContainer(TextContainer *container);
    // `index` is clipped to [0, number of containers]. A container that is in
    // another chain leaves it first.
    void insertTextContainer(TextContainer *container, qsizetype index);
    void removeTextContainerAtIndex(qsizetype index);
    void removeTextContainer(TextContainer *container);
    // Lays out again from `container` on (TextContainer::setSize calls it).
    void textContainerChangedGeometry(TextContainer *container);

    // The hook every line passes; null for the system's, which changes nothing.
    // Not owned.
    void setTypesetter(Typesetter *typesetter);
    Typesetter *typesetter() const;

    // Glyphs and characters (the same indexes).
    qsizetype numberOfGlyphs() const;
    Range characterRangeForGlyphRange(Range glyphRange, Range *actualGlyphRange = nullptr) const;
    Range glyphRangeForCharacterRange(Range characterRange, Range *actualCharacterRange = nullptr) const;

    // Layout on demand.
    void ensureLayoutForTextContainer(TextContainer *container);
    void ensureLayoutForGlyphRange(Range glyphRange);
    // Drops the layout from the paragraph holding the start of `range` on.
    void invalidateLayoutForCharacterRange(Range range);
    // The first character whose line is not laid out yet (the text length
    // when everything is).
    qsizetype firstUnlaidCharacterIndex() const;

    // The glyphs laid in `container` ((NotFound, 0) for a container not in the
    // chain; an empty range at the right place for one that holds nothing).
    Range glyphRangeForTextContainer(TextContainer *container);
    // The container holding the glyph, and in `effectiveGlyphRange` all the
    // glyphs it holds.
    TextContainer *textContainerForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange = nullptr);
    // The line holding the glyph: its rectangle (or used rectangle) in its
    // container's coordinates and, in `effectiveGlyphRange`, its glyphs.
    QRectF lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange = nullptr);
    QRectF lineFragmentUsedRectForGlyphAtIndex(qsizetype glyphIndex, Range *effectiveGlyphRange = nullptr);
    // Every line of the container, in order.
    QList<LineFragment> lineFragmentsForTextContainer(TextContainer *container);
    // The bounding box of the lines in the container (their used rectangles).
    QRectF usedRectForTextContainer(TextContainer *container);
    // Where the glyph's baseline origin stands, relative to its line's rectangle.
    QPointF locationForGlyphAtIndex(qsizetype glyphIndex);

    // The empty line after a text that ends with a paragraph terminator, or of
    // an empty text: its rectangles and container (null rectangles and no
    // container when the text has none). Lays the whole text out.
    QRectF extraLineFragmentRect();
    QRectF extraLineFragmentUsedRect();
    TextContainer *extraLineFragmentTextContainer();

    // The glyph nearest to `point` (in the container's coordinates) among the
    // container's lines and, in `fraction`, how far through that glyph the
    // point lies along the writing direction (0 at its leading edge, 1 at its
    // trailing edge). A point above the first line answers its first glyph; one
    // below the last line its last; 0 for an empty text; NotFound for a
    // container that holds no glyph and no extra line.
    qsizetype glyphIndexForPoint(QPointF point, TextContainer *container, qreal *fraction = nullptr);
    // The character boundary nearest to `point` (for carets and selections):
    // the glyph index, one more when the point lies in the glyph's trailing half.
    qsizetype characterIndexForPoint(QPointF point, TextContainer *container);

    // The rectangles covering `characterRange` in the container, one per
    // visual run of each line (right-to-left text gives runs in visual order).
    // With `forSelection`, a range that goes on past a line's end reaches the
    // line's trailing edge. An empty range answers no rectangle.
    QList<QRectF> rectsForCharacterRange(Range characterRange, TextContainer *container, bool forSelection = false);
    // Their bounding box.
    QRectF boundingRectForGlyphRange(Range glyphRange, TextContainer *container);
    // The caret before the character at `index` (the text length for the end):
    // a zero-width rectangle as tall as its line, and its container.
    QRectF insertionPointRect(qsizetype index, TextContainer **container = nullptr);

    // The height of one line of the font, as the engine lays it (ascent,
    // descent and leading at 72 dpi).
    static qreal defaultLineHeightForFont(const QFont &font);
    // The font the engine measures and draws with for `font`: scaled for
    // 72 dpi, with design metrics and no hinting.
    static QFont layoutFont(const QFont &font);

    // Draws the glyphs of `glyphRange` (attachments through their cells),
    // each line in its container's coordinates moved by `origin`. Without
    // `textColors` every glyph and line is black and shadows are left out
    // (printing without colours); the text is not touched.
    void drawGlyphsForGlyphRange(QPainter *painter, Range glyphRange, QPointF origin, bool textColors = true);
    // Draws everything the container holds with its top-left corner at `origin`.
    void drawTextContainer(QPainter *painter, TextContainer *container, QPointF origin, bool textColors = true);

    // A word for widthsOfWordsSetAlone: its characters, its attributes and
    // the font they set it in (wordFont), when the caller keeps it: the
    // layouts made with one font share its font engine, where a font made
    // again is looked up again.
    //
    // A word over several runs lists its parts, each with its length and
    // its attributes, in order; its `attributes` and `font` are then those
    // of its first part.
    struct Part
    {
        qsizetype length = 0;
        QVariantMap attributes;
    };
    struct Word
    {
        QStringView text;
        QVariantMap attributes;
        const QFont *font = nullptr;
        QList<Part> parts = {};   // empty for a word of one run
    };
    // The font `attributes` set a lone word in, resolved for the layout's
    // reference device.
    static QFont wordFont(const QVariantMap &attributes);
    // How wide each word's line is (its used rectangle's right edge) when
    // the word is set alone as the text of a layout manager, in the default
    // paragraph style, in a container `width` wide without padding and
    // without a typesetter; -1 for a word this cannot tell (an empty one, or
    // one holding line breaks, controls, attachments, soft hyphens or
    // right-to-left characters, or whose parts do not add up to it), which
    // must be set alone for its width. The words are set in one layout, a
    // line each, which costs far less than a text each; a word of several
    // parts is divided into formats where a layout of its own divides it.
    static QList<qreal> widthsOfWordsSetAlone(const QList<Word> &words, qreal width);

    // Forgets the laid-out paragraphs this thread's layout managers offer to
    // identical paragraphs of other texts (a paragraph made of the same
    // characters in the same formats and options, laid at the same widths,
    // takes the layout of one laid before instead of shaping and breaking
    // its own). Layouts in use stay with the paragraphs that hold them.
    static void clearSharedLayouts();

    // While a scope lives, the paragraph layouts laid on this thread are
    // noted; when it ends, their shaping (Qt's glyphs, advances and
    // character attributes) goes and their lines stay as they are. Qt
    // shapes a paragraph again where it is drawn or asked where a character
    // is, and one broken again is shaped afresh: the answers, the drawing
    // and the lines broken again are those of the shaping kept. A pass that
    // lays out one part of a document and moves on to the next holds the
    // shaping of one part at a time, and the next part is shaped in the
    // memory the last one held. Scopes nest: each drops what was laid
    // while it was the innermost.
    class ShapingScope
    {
    public:
        ShapingScope();
        ~ShapingScope();
        ShapingScope(const ShapingScope &) = delete;
        ShapingScope &operator=(const ShapingScope &) = delete;

    private:
        qsizetype m_start;
        qsizetype m_outer;
    };

    // How many paragraphs were broken into lines since the counter was reset
    // (for tests and benchmarks of incremental layout).
    qsizetype paragraphsLaidOut() const;
    // How many paragraph layouts were made (shaped) since the counter was
    // reset: a paragraph that takes an identical paragraph's makes none.
    qsizetype paragraphLayoutsMade() const;
    // Resets both counters.
    void resetParagraphsLaidOut();

    class Private;

private:
    friend class TextStorage;
    friend class TextContainer;
    void setTextStorage(TextStorage *storage);
    void textStorageEdited(int mask, Range newRange, qsizetype changeInLength);

    // The private data stands in the layout manager itself (one block of
    // the heap with it, or none for one made on the stack or inside another
    // object). Every text has a layout manager, so the room is
    // sizeof(Private) and no more; LayoutManager.cpp checks that it fits
    // (raise it with Private).
    // It is aligned as its widest members (pointers and doubles) need.
    static constexpr std::size_t PrivateSpace_k = 424;
    static constexpr std::size_t PrivateAlignment_k = alignof(double) > alignof(void *) ? alignof(double)
                                                                                       : alignof(void *);
    template <typename P>
    static constexpr bool privateFitsInPlace()
    {
        return sizeof(P) <= PrivateSpace_k && alignof(P) <= PrivateAlignment_k;
    }
    Private *d = nullptr;
    alignas(PrivateAlignment_k) unsigned char privateSpace_m[PrivateSpace_k];
};

} // namespace kit
