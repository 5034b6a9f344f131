#pragma once

// Measures the widths that the column-width computation of the layout's
// tables asks of a cell's text, after the HTML table model: the maximum
// width (the longest line set without wrapping) and the minimum width (the
// widest unbreakable word or image).
//
// Long paragraphs are estimated from the font size instead of measured, very
// long texts are measured through their longest paragraph only, and
// implausible measurements fall back to a line-by-line measurement or to
// fixed values. Every threshold below is part of how tables come out: the
// same text must give the same widths, on screen and in print.
//
// Sizes are in points (layout units): the size of an attributed text is its
// bounding size set one line per paragraph, without a width limit, as the
// text engine sets it (fonts at 72 dpi, design metrics, no hinting).
// Positions and counts are UTF-16 units; U+FFFC stands for an attachment.

#include "kit/core/Range.h"
#include "kit/text/MutableAttributedString.h"

#include <QFont>
#include <QSizeF>

#include <memory>

class MQFlowTextView;

class PFTextServices
{
public:
    // How a text is measured. The default one sets the text with the text
    // engine; tests give one with made-up sizes to reach the thresholds.
    class Measurer
    {
    public:
        virtual ~Measurer() = default;
        // The bounding size of `text` set one line per paragraph, without a
        // width limit.
        virtual QSizeF sizeOfAttributedString(const kit::AttributedString &text) const = 0;
    };
    // The process's measurer (the text engine's), which keeps the sizes of
    // the texts it measured. Main thread.
    static const Measurer &defaultMeasurer();
    // Forgets the sizes the default measurer keeps (benchmarks start cold).
    static void clearMeasurementCache();

    // Implausible widths and their replacements.
    static constexpr float ImplausibleWidth_k = 1000000.0f;
    static constexpr float ImplausibleWordWidth_k = 100000.0f;
    // Paragraphs longer than this are estimated, not measured.
    static constexpr qsizetype EstimatedParagraphLength_k = 2000;
    // Texts longer than this are measured through their longest paragraph.
    static constexpr qsizetype LongText_k = 50000;
    // The minimum width looks at this many of the longest words.
    static constexpr int MaximumWords_k = 100;

    // A service over its own copy of `text`.
    static std::unique_ptr<PFTextServices> serviceForMutableAttributedString(const kit::AttributedString &text,
                                                                             const Measurer *measurer = nullptr);
    // A service over the caller's text, which must outlive it;
    // setMaximumImageSize changes that text.
    explicit PFTextServices(kit::MutableAttributedString *text, const Measurer *measurer = nullptr);
    // A service over its own copy of `text`.
    explicit PFTextServices(const kit::AttributedString &text, const Measurer *measurer = nullptr);
    PFTextServices(const PFTextServices &) = delete;
    PFTextServices &operator=(const PFTextServices &) = delete;
    ~PFTextServices();

    // Sets the line fragment padding of a text view's container (nothing
    // for a null view or one without a container).
    static void setPaddingforTextView(MQFlowTextView *view, float padding);

    const kit::MutableAttributedString &string() const { return *string_m; }

    // The longest line: stringWidth, with a lone character measured by
    // itself and 100.0 for anything still implausible.
    float maxWidth();
    // largestWord, 10.0 for an implausible one.
    float minWidth() { return minWidthForLargestWord(largestWord()); }
    static float minWidthForLargestWord(float largestWord)
    {
        return largestWord > ImplausibleWidth_k ? 10.0f : largestWord;
    }
    float stringWidth() { return stringWidth_vask(); }
    // The longest line with the size heuristics (estimate, longest paragraph
    // only, fallback to stringWidth_old), plus 8.0 when the text has any
    // character but attachments.
    float stringWidth_vask();
    // The widest line measured line by line, each from its first visible
    // character or attachment to its line break.
    float stringWidth_old();
    // The longest paragraph (separated by line feeds only) without its line
    // feed; the first of equal ones; (0, 0) for an empty text.
    kit::Range longestParagraphRange() const;
    // The point size of the first font in `range`; 12.0 without one.
    float firstFontSizeInRange(kit::Range range) const;
    // The widest word plus 3.0, or the widest image when that is wider.
    float largestWord();
    // No less than what largestWord answers for `text` with the default
    // measurer, found without setting the text; -1 when no bound is known
    // (attachments, characters or fonts the bounds do not cover).
    // `advances`, when given, is told the sum of the design advances of
    // the text's characters but the spaces and controls (0 without a
    // bound): about as wide as the text sets on one line.
    static float largestWordUpperBound(const kit::AttributedString &text, qreal *advances = nullptr);
    // The text's longest words (at most MaximumWords_k, longest kept, in
    // slot order), one per line, without paragraph styles; the text itself
    // when it has no word.
    kit::MutableAttributedString createLargestWordString() const;
    // The widest attachment cell, 0.0 without attachments.
    float widthOfLargestImage() const;
    // `index` when it holds an attachment; else the attachment just after
    // the run without attachments around `index` within `searchRange`;
    // kit::NotFound when that run covers the whole range or none follows.
    qsizetype indexOfNexttAttachmentFromIndex(qsizetype index, kit::Range searchRange) const;
    // Whether the text holds a character that is neither white space nor a
    // line break.
    static bool doesStringContainCharacters(const kit::AttributedString &text);
    // Turns the text's image attachments into image cells limited to `size`.
    void setMaximumImageSize(QSizeF size);

    // The character sets, as explicit tables: white space and line breaks
    // (Unicode Z*, U+0009-U+000D, U+0085); line feed and carriage return;
    // everything else.
    static bool isWordDivider(char16_t c);
    static bool isLineDivider(char16_t c) { return c == u'\n' || c == u'\r'; }
    static bool isAlphaNumeric(char16_t c) { return !isWordDivider(c); }

private:
    float widthOf(const kit::AttributedString &text) const;
    // largestWord measured, not looked up; `withoutAttachments` when the
    // text is known to hold no attachment character (no image to look for).
    float measureLargestWord(bool withoutAttachments = false);
    // The ranges createLargestWordString keeps, in slot order (empty when
    // the text has no word).
    QList<kit::Range> largestWordRanges() const;
    // What widthOf(createLargestWordString()) answers, found word by word in
    // the default measurer's kept word widths; false when the text's words
    // need the whole word string measured (another measurer, attachments,
    // line breaks inside a word).
    bool widthOfLargestWords(float *width) const;
    QFont fontAtIndex(qsizetype index) const;
    // max(1.0, `string` in the font at index 0, rounded up to a point).
    float plainWidthInFirstFont(const QString &string) const;

    kit::MutableAttributedString own_m;
    kit::MutableAttributedString *string_m;
    const Measurer *measurer_m;
};
