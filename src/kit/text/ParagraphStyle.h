#pragma once

#include "kit/archive/Archivable.h"

#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>

namespace kit {

// Alignment of the lines of a paragraph; the numbers are the stored values.
enum class TextAlignment : int {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,   // left or right by the writing direction
};

// Direction the characters of a paragraph run in; the numbers are stored.
enum class WritingDirection : int {
    Natural = -1,   // from the text's first strong character
    LeftToRight = 0,
    RightToLeft = 1,
};

// How a line that does not fit is broken; the numbers are stored.
enum class LineBreakMode : int {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

// A tab stop: where the text after a tab aligns, in points from the leading
// edge of the text container.
struct TextTab
{
    enum Type : int { Left = 0, Right = 1, Center = 2, Decimal = 3 };

    Type type = Left;
    float location = 0.0f;

    bool operator==(const TextTab &) const = default;
};

class MutableParagraphStyle;

// The layout of a paragraph: alignment, indents, tab stops, line heights and
// spacing. A value: copies are cheap (shared until changed) and the style held
// in a text never changes behind its back. Lengths are points, held as 32-bit
// floats as they are stored. A tail indent > 0 is measured from the leading
// edge (the line's width), <= 0 from the trailing edge.
//
// The default style (a default-constructed one) is natural alignment, no
// indents, no line-height limits, no spacing, natural direction, word wrapping
// and twelve left tab stops 28 points apart.
//
// Archivable ("NSParagraphStyle"): "NSAlignment", "NSTabStops" (a list of
// "NSTextTab" objects with "NSLocation" and "NSTabStopType"; always written,
// so that "no tab stops" survives), and "NSFirstLineHeadIndent",
// "NSHeadIndent", "NSTailIndent", "NSDefaultTabInterval", "NSMinLineHeight",
// "NSMaxLineHeight", "NSLineHeightMultiple", "NSLineSpacing",
// "NSParagraphSpacing", "NSParagraphSpacingBefore", "NSWritingDirection",
// "NSLineBreakMode" when they differ from the default. It decodes as a
// QVariant holding a ParagraphStyle value.
class ParagraphStyle : public Archivable
{
public:
    ParagraphStyle();
    ParagraphStyle(const ParagraphStyle &);
    ParagraphStyle &operator=(const ParagraphStyle &);
    ~ParagraphStyle() override;

    static const ParagraphStyle &defaultParagraphStyle();
    // The tab stops a default style has.
    static QList<TextTab> defaultTabStops();

    TextAlignment alignment() const;
    float firstLineHeadIndent() const;
    float headIndent() const;
    float tailIndent() const;
    QList<TextTab> tabStops() const;   // sorted by location
    float defaultTabInterval() const;  // 0: none beyond the tab stops
    float minimumLineHeight() const;   // 0: no minimum
    float maximumLineHeight() const;   // 0: no maximum
    float lineHeightMultiple() const;  // 0: the font's natural height
    float lineSpacing() const;         // added between lines
    float paragraphSpacing() const;    // added after the paragraph
    float paragraphSpacingBefore() const;
    WritingDirection baseWritingDirection() const;
    LineBreakMode lineBreakMode() const;

    bool operator==(const ParagraphStyle &other) const;
    bool operator!=(const ParagraphStyle &other) const { return !(*this == other); }

    // A short text of the fields that differ from the default, for debugging.
    QString description() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool decodeWithCoder(KeyedUnarchiver &coder) override;
    QVariant objectAfterDecoding(const QVariant &self) override;

protected:
    class Data;
    QSharedDataPointer<Data> d;
    static const QSharedDataPointer<Data> &sharedDefaultData();
    friend class MutableParagraphStyle;
};

// A paragraph style being built or changed. Put it into text as a
// ParagraphStyle (an immutable copy): QVariant::fromValue(ParagraphStyle(m)).
class MutableParagraphStyle : public ParagraphStyle
{
public:
    MutableParagraphStyle() = default;
    MutableParagraphStyle(const ParagraphStyle &style) : ParagraphStyle(style) {}

    void setAlignment(TextAlignment alignment);
    void setFirstLineHeadIndent(float indent);
    void setHeadIndent(float indent);
    void setTailIndent(float indent);
    void setTabStops(const QList<TextTab> &tabs);   // kept sorted by location
    void addTabStop(const TextTab &tab);
    void removeTabStop(const TextTab &tab);
    void setDefaultTabInterval(float interval);
    void setMinimumLineHeight(float height);
    void setMaximumLineHeight(float height);
    void setLineHeightMultiple(float multiple);
    void setLineSpacing(float spacing);
    void setParagraphSpacing(float spacing);
    void setParagraphSpacingBefore(float spacing);
    void setBaseWritingDirection(WritingDirection direction);
    void setLineBreakMode(LineBreakMode mode);
    // Every field from `style`.
    void setParagraphStyle(const ParagraphStyle &style) { ParagraphStyle::operator=(style); }

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
};

} // namespace kit

Q_DECLARE_METATYPE(kit::ParagraphStyle)
Q_DECLARE_METATYPE(kit::TextTab)
