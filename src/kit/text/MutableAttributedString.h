#pragma once

#include "kit/text/AttributedString.h"

namespace kit {

// An attributed string that can be changed: its characters replaced and its
// attributes set over ranges. Ranges are clipped to the text; an empty range
// changes no attribute. Every change keeps the runs canonical (equal
// neighbours merged). Appending at the end is amortised constant; changes in
// the middle cost time in proportion to the number of runs after them.
class MutableAttributedString : public AttributedString
{
public:
    MutableAttributedString() = default;
    explicit MutableAttributedString(const QString &string, const QVariantMap &attributes = {})
        : AttributedString(string, attributes) {}
    MutableAttributedString(const AttributedString &other) : AttributedString(other) {}

    // Replaces the characters in `range` with `string`. The new characters
    // take the attributes of the first replaced character or, when the range
    // is empty, of the character before it (else the one after it).
    void replaceCharacters(Range range, const QString &string);
    // Replaces the characters in `range` with `string` and its attributes.
    void replaceCharacters(Range range, const AttributedString &string);
    void insert(const AttributedString &string, qsizetype index);
    void append(const AttributedString &string);
    // Appends plain characters, which take the attributes of the last character.
    void append(const QString &string);
    // Appends characters with the attributes given: what appending
    // AttributedString(string, attributes) does, without making that string.
    void append(const QString &string, const QVariantMap &attributes);
    // Appends what `write` appends to the string it is given (it must only
    // append to it) with the attributes `attributes()` answers, asked only
    // when there is something: text decoded straight into place, without a
    // string of its own first.
    template <class Write, class Attributes>
    void appendWritten(Write &&write, Attributes &&attributes)
    {
        QString &string = stringToAppendTo();
        const qsizetype before = string.size();
        write(string);
        Q_ASSERT(string.size() >= before);
        if (string.size() > before)
            attributeAppended(before, attributes());
    }
    void deleteCharacters(Range range);
    void setAttributedString(const AttributedString &string);

    // Replaces every attribute in `range` with `attributes`.
    void setAttributes(const QVariantMap &attributes, Range range);
    // Sets one attribute over `range`, leaving the others.
    void addAttribute(const QString &name, const QVariant &value, Range range);
    void addAttributes(const QVariantMap &attributes, Range range);
    void removeAttribute(const QString &name, Range range);

    // Raises (or with a negative level, lowers) the superscript level of
    // every character in `range` by one; unscript removes it.
    void superscriptRange(Range range);
    void subscriptRange(Range range);
    void unscriptRange(Range range);

    // Repairs attributes after editing, over `range` grown to whole
    // paragraphs where needed: fixFontAttribute, then
    // fixParagraphStyleAttribute, then fixAttachmentAttribute.
    void fixAttributesInRange(Range range);
    // Gives characters that their font (or the default font) cannot show a
    // font of another family that can, keeping size, weight and style.
    void fixFontAttributeInRange(Range range);
    // Gives each paragraph meeting `range` the paragraph style of its first
    // character (none when it has none).
    void fixParagraphStyleAttributeInRange(Range range);
    // Removes the attachment attribute from every character other than U+FFFC.
    void fixAttachmentAttributeInRange(Range range);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;

private:
    QString &stringToAppendTo();
    // The characters from `from` on, just appended, take `attributes`.
    void attributeAppended(qsizetype from, const QVariantMap &attributes);
    void addAttributesIn(Range range, const std::function<void(QVariantMap &)> &change);
};

} // namespace kit
