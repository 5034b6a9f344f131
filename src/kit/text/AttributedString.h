#pragma once

#include "kit/archive/Archivable.h"
#include "kit/core/Range.h"

#include <QFont>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace kit {

// The font of a character that has no font attribute: Helvetica 12 points
// (whatever family the system substitutes for that name).
QFont defaultFont();

// A string with attributes: every character carries a dictionary of named
// attribute values (AttributeNames.h). Values are compared with QVariant's
// ==, so they must be of types with an operator== (shared object handles
// such as std::shared_ptr compare by identity).
//
// The text is kept as runs: maximal ranges of characters with equal
// dictionaries, adjacent runs always different (the run list is canonical, so
// equality and "longest effective range" need no merging). Finding the run of
// an index is a binary search; appending is amortised constant. A value:
// copies share their data until one of them changes.
//
// Indices and ranges are UTF-16 positions, as QString counts them.
//
// Archivable: the string under "NSString", the distinct attribute
// dictionaries under "NSAttributes" (one dictionary when the text has one
// run, else a list) and, for several runs, "NSAttributeInfo": for each run
// its length and the index of its dictionary, each an unsigned base-128
// number (low seven bits first, high bit set on all but the last byte). A
// decoded attributed string (or mutable one) comes out of the unarchiver as
// a QVariant holding an AttributedString value. Attribute values archive as
// archivableTextValue (TextArchiving.h) makes them. In a class's coding:
//     coder.encodeObject(kit::archivableTextValue(QVariant::fromValue(text)), key);
//     text = coder.decodeObjectForKey(key).value<kit::AttributedString>();
class AttributedString : public Archivable
{
public:
    // One run: `range` of characters sharing `attributes`.
    struct Run
    {
        Range range;
        QVariantMap attributes;
        bool operator==(const Run &) const = default;
    };

    AttributedString();
    explicit AttributedString(const QString &string, const QVariantMap &attributes = {});
    AttributedString(const AttributedString &);
    AttributedString(AttributedString &&) noexcept;
    AttributedString &operator=(const AttributedString &);
    AttributedString &operator=(AttributedString &&) noexcept;
    ~AttributedString() override;

    const QString &string() const;
    qsizetype length() const;
    // Whether the text holds U+FFFC (AttachmentCharacter): the characters
    // are searched once, and the answer kept with them until they change
    // (copies that share them share it).
    bool containsAttachmentCharacter() const;
    bool isEmpty() const { return length() == 0; }

    // The attributes of the character at `index` and, in `effectiveRange`,
    // the whole run they cover. An index outside the text answers an empty
    // dictionary and the range (NotFound, 0).
    QVariantMap attributesAtIndex(qsizetype index, Range *effectiveRange = nullptr) const;
    // The same with the range of equal attributes around `index` clipped to
    // `rangeLimit` (which must contain `index`).
    QVariantMap attributesAtIndex(qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const;

    // One attribute's value (invalid when absent) and the run it was found in.
    QVariant attribute(const QString &name, qsizetype index, Range *effectiveRange = nullptr) const;
    // The same with the longest range around `index`, within `rangeLimit`,
    // over which that attribute has the same value (or is equally absent).
    QVariant attribute(const QString &name, qsizetype index, Range *longestEffectiveRange, Range rangeLimit) const;

    // Calls `body` for each run that meets `range`, the run clipped to the
    // range, in order; setting *stop ends the walk. The walk is over the text
    // as it was at the call, so `body` may change this text (through a
    // MutableAttributedString) without confusing the walk.
    void enumerateAttributes(Range range,
                             const std::function<void(const QVariantMap &, Range, bool *stop)> &body) const;
    // Calls `body` for each longest range within `range` over which the
    // attribute has one value (invalid where absent).
    void enumerateAttribute(const QString &name, Range range,
                            const std::function<void(const QVariant &, Range, bool *stop)> &body) const;

    // A new text of the characters in `range` with their attributes. The
    // range is clipped to the text.
    AttributedString attributedSubstring(Range range) const;

    // The runs, in order; an empty text has none.
    QList<Run> runs() const;
    qsizetype runCount() const;

    // Gives each run the dictionary sharedAttributes answers for its own:
    // the text stays equal to what it was, but runs of equal attributes,
    // here and in every other text so treated, then hold one dictionary, so
    // that what is kept per dictionary (formats, measurements) is found by
    // its identity. Texts made in bulk (rendered, unarchived) are treated
    // once they are complete.
    void shareEqualAttributes();

    // The range of the paragraph(s) holding `range`, terminators included
    // (see isParagraphSeparator; CR LF is one terminator).
    Range paragraphRange(Range range) const;

    bool isEqualToAttributedString(const AttributedString &other) const;
    bool operator==(const AttributedString &other) const { return isEqualToAttributedString(other); }
    bool operator!=(const AttributedString &other) const { return !isEqualToAttributedString(other); }

    // The text with its runs, for debugging: "abc{NSFont=...}de{}".
    QString description() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool decodeWithCoder(KeyedUnarchiver &coder) override;
    QVariant objectAfterDecoding(const QVariant &self) override;

    class Data;

protected:
    QSharedDataPointer<Data> d;
    friend class MutableAttributedString;
    // The runs as they are stored, for the text system's own readers
    // (AttributedString_p.h).
    friend const Data &runStorage(const AttributedString &text);
};

// The one dictionary equal to `attributes` that texts share: the first one
// given for that value while a text (or anything else) still holds it, else
// `attributes` itself, which then becomes that dictionary. Equal means the
// same names with values of the same types that compare equal. Only
// dictionaries of plain values (strings, numbers, fonts, colours, URLs,
// paragraph styles, shadows, dictionaries of those) are shared: one that
// holds an object (an attachment, a nested table) comes back as it is, so
// that no object outlives the texts that hold it. Safe from any thread.
QVariantMap sharedAttributes(const QVariantMap &attributes);

// Whether `c` ends a paragraph: line feed, carriage return, U+2029
// (paragraph separator), U+0085 (next line). U+2028 (line separator) does not.
bool isParagraphSeparator(QChar c);

} // namespace kit

Q_DECLARE_METATYPE(kit::AttributedString)
