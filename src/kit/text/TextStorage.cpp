#include "kit/text/TextStorage.h"

#include "kit/text/LayoutManager.h"

#include <algorithm>
#include <utility>

namespace kit {

TextStorage::TextStorage() = default;

TextStorage::TextStorage(const AttributedString &text) : m_text(text) {}

TextStorage::~TextStorage()
{
    const QList<LayoutManager *> managers = layoutManagers();
    m_firstLayoutManager = nullptr;
    m_otherLayoutManagers.reset();
    for (LayoutManager *manager : managers)
        manager->setTextStorage(nullptr);
}

QList<LayoutManager *> TextStorage::layoutManagers() const
{
    QList<LayoutManager *> managers;
    if (!m_firstLayoutManager)
        return managers;
    managers.reserve(1 + (m_otherLayoutManagers ? qsizetype(m_otherLayoutManagers->size()) : 0));
    managers.append(m_firstLayoutManager);
    if (m_otherLayoutManagers)
        managers.append(QList<LayoutManager *>(m_otherLayoutManagers->cbegin(), m_otherLayoutManagers->cend()));
    return managers;
}

void TextStorage::addLayoutManager(LayoutManager *layoutManager)
{
    if (!layoutManager || layoutManager->textStorage() == this)
        return;
    if (TextStorage *old = layoutManager->textStorage())
        old->removeLayoutManager(layoutManager);
    if (!m_firstLayoutManager) {
        m_firstLayoutManager = layoutManager;
    } else {
        if (!m_otherLayoutManagers)
            m_otherLayoutManagers = std::make_unique<std::vector<LayoutManager *>>();
        m_otherLayoutManagers->push_back(layoutManager);
    }
    layoutManager->setTextStorage(this);
}

void TextStorage::removeLayoutManager(LayoutManager *layoutManager)
{
    if (!layoutManager || !m_firstLayoutManager)
        return;
    if (layoutManager == m_firstLayoutManager) {
        // The next one in order takes the first place.
        if (m_otherLayoutManagers && !m_otherLayoutManagers->empty()) {
            m_firstLayoutManager = m_otherLayoutManagers->front();
            m_otherLayoutManagers->erase(m_otherLayoutManagers->begin());
        } else {
            m_firstLayoutManager = nullptr;
        }
    } else {
        if (!m_otherLayoutManagers)
            return;
        const auto it = std::find(m_otherLayoutManagers->begin(), m_otherLayoutManagers->end(), layoutManager);
        if (it == m_otherLayoutManagers->end())
            return;
        m_otherLayoutManagers->erase(it);
    }
    layoutManager->setTextStorage(nullptr);
}

TextStorage::EditState &TextStorage::editState()
{
    if (!m_edit)
        m_edit = std::make_unique<EditState>();
    return *m_edit;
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
    ++editState().depth;
}

void TextStorage::endEditing()
{
    if (!m_edit || m_edit->depth == 0)
        return;
    if (--m_edit->depth == 0 && m_edit->mask != 0)
        tellLayoutManagers();
}

void TextStorage::edited(int mask, Range oldRange, qsizetype changeInLength)
{
    // The touched range in the text as it is now.
    const Range newRange(oldRange.location, oldRange.length + changeInLength);
    EditState &edit = editState();
    if (edit.mask == 0) {
        edit.range = newRange;
        edit.changeInLength = changeInLength;
    } else {
        // The gathered range shifts when this edit lies before or inside it.
        Range gathered = edit.range;
        if (oldRange.end() <= gathered.location) {
            gathered.location += changeInLength;
        } else if (oldRange.location < gathered.end() || oldRange.location == gathered.end()) {
            gathered.length = std::max<qsizetype>(gathered.length + changeInLength, 0);
        }
        edit.range = unionRange(gathered, newRange);
        edit.changeInLength += changeInLength;
    }
    edit.mask |= mask;
    if (edit.depth == 0)
        tellLayoutManagers();
}

void TextStorage::tellLayoutManagers()
{
    EditState &edit = editState();
    const int mask = edit.mask;
    Range range = edit.range;
    const qsizetype delta = edit.changeInLength;
    edit.mask = 0;
    // Clip what was gathered to the text (a group of edits may overlap).
    range.location = std::clamp<qsizetype>(range.location, 0, m_text.length());
    range.length = std::clamp<qsizetype>(range.length, 0, m_text.length() - range.location);
    edit.range = range;
    if (!m_otherLayoutManagers || m_otherLayoutManagers->empty()) {
        if (LayoutManager *manager = m_firstLayoutManager)
            manager->textStorageEdited(mask, range, delta);
        return;
    }
    // A manager told may add or remove managers: those present now are told.
    const QList<LayoutManager *> managers = layoutManagers();
    for (LayoutManager *manager : managers)
        manager->textStorageEdited(mask, range, delta);
}

} // namespace kit
