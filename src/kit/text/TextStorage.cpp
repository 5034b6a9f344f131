#include "kit/text/TextStorage.h"

#include "kit/text/LayoutManager.h"

#include <utility>

namespace kit {

TextStorage::TextStorage() = default;

TextStorage::TextStorage(const AttributedString &text) : m_text(text) {}

TextStorage::~TextStorage()
{
    const LayoutManagerList managers = std::exchange(m_layoutManagers, LayoutManagerList());
    for (LayoutManager *manager : managers)
        manager->setTextStorage(nullptr);
}

void TextStorage::addLayoutManager(LayoutManager *layoutManager)
{
    if (!layoutManager || m_layoutManagers.contains(layoutManager))
        return;
    if (TextStorage *old = layoutManager->textStorage())
        old->removeLayoutManager(layoutManager);
    m_layoutManagers.append(layoutManager);
    layoutManager->setTextStorage(this);
}

void TextStorage::removeLayoutManager(LayoutManager *layoutManager)
{
    if (m_layoutManagers.removeOne(layoutManager))
        layoutManager->setTextStorage(nullptr);
}

Range TextStorage::clip(Range range) const
{
    const qsizetype length = m_text.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype stop = std::clamp<qsizetype>(range.length < 0 ? start : range.location + range.length, start, length);
    return Range(start, stop - start);
}

void TextStorage::replaceCharacters(Range range, const QString &string)
{
    range = clip(range);
    m_text.replaceCharacters(range, string);
    edited(EditedCharacters | EditedAttributes, range, string.length() - range.length);
}

void TextStorage::replaceCharacters(Range range, const AttributedString &string)
{
    range = clip(range);
    m_text.replaceCharacters(range, string);
    edited(EditedCharacters | EditedAttributes, range, string.length() - range.length);
}

void TextStorage::insert(const AttributedString &string, qsizetype index)
{
    replaceCharacters(Range(index, 0), string);
}

void TextStorage::append(const AttributedString &string)
{
    replaceCharacters(Range(m_text.length(), 0), string);
}

void TextStorage::append(const QString &string)
{
    replaceCharacters(Range(m_text.length(), 0), string);
}

void TextStorage::deleteCharacters(Range range)
{
    replaceCharacters(range, QString());
}

void TextStorage::setAttributedString(const AttributedString &string)
{
    replaceCharacters(Range(0, m_text.length()), string);
}

void TextStorage::setAttributes(const QVariantMap &attributes, Range range)
{
    range = clip(range);
    m_text.setAttributes(attributes, range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::addAttribute(const QString &name, const QVariant &value, Range range)
{
    range = clip(range);
    m_text.addAttribute(name, value, range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::addAttributes(const QVariantMap &attributes, Range range)
{
    range = clip(range);
    m_text.addAttributes(attributes, range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::removeAttribute(const QString &name, Range range)
{
    range = clip(range);
    m_text.removeAttribute(name, range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::superscriptRange(Range range)
{
    range = clip(range);
    m_text.superscriptRange(range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::subscriptRange(Range range)
{
    range = clip(range);
    m_text.subscriptRange(range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::unscriptRange(Range range)
{
    range = clip(range);
    m_text.unscriptRange(range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::fixAttributesInRange(Range range)
{
    // Fixing reaches whole paragraphs.
    range = m_text.paragraphRange(clip(range));
    m_text.fixAttributesInRange(range);
    edited(EditedAttributes, range, 0);
}

void TextStorage::edit(Range range, qsizetype changeInLength, EditMask mask,
                       const std::function<void(MutableAttributedString &)> &change)
{
    range = clip(range);
    const qsizetype before = m_text.length();
    change(m_text);
    // Trust the text over the caller's count.
    changeInLength = m_text.length() - before;
    if (range.length + changeInLength < 0)
        range.length = -changeInLength;
    range = Range(std::min(range.location, before), std::min(range.length, before - std::min(range.location, before)));
    if (range.length + changeInLength < 0)
        range = Range(0, before);
    edited(mask, range, changeInLength);
}

void TextStorage::beginEditing()
{
    ++m_editingDepth;
}

void TextStorage::endEditing()
{
    if (m_editingDepth == 0)
        return;
    if (--m_editingDepth == 0 && m_editedMask != 0)
        tellLayoutManagers();
}

void TextStorage::edited(int mask, Range oldRange, qsizetype changeInLength)
{
    // The touched range in the text as it is now.
    const Range newRange(oldRange.location, oldRange.length + changeInLength);
    if (m_editedMask == 0) {
        m_editedRange = newRange;
        m_changeInLength = changeInLength;
    } else {
        // The gathered range shifts when this edit lies before or inside it.
        Range gathered = m_editedRange;
        if (oldRange.end() <= gathered.location) {
            gathered.location += changeInLength;
        } else if (oldRange.location < gathered.end() || oldRange.location == gathered.end()) {
            gathered.length = std::max<qsizetype>(gathered.length + changeInLength, 0);
        }
        m_editedRange = unionRange(gathered, newRange);
        m_changeInLength += changeInLength;
    }
    m_editedMask |= mask;
    if (m_editingDepth == 0)
        tellLayoutManagers();
}

void TextStorage::tellLayoutManagers()
{
    const int mask = m_editedMask;
    Range range = m_editedRange;
    const qsizetype delta = m_changeInLength;
    m_editedMask = 0;
    // Clip what was gathered to the text (a group of edits may overlap).
    range.location = std::clamp<qsizetype>(range.location, 0, m_text.length());
    range.length = std::clamp<qsizetype>(range.length, 0, m_text.length() - range.location);
    m_editedRange = range;
    const LayoutManagerList managers = m_layoutManagers;
    for (LayoutManager *manager : managers)
        manager->textStorageEdited(mask, range, delta);
}

} // namespace kit
