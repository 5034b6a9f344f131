#pragma once

#include "kit/text/MutableAttributedString.h"

#include <QList>

#include <memory>
#include <vector>

namespace kit {

class LayoutManager;

// An attributed text that tells its layout managers of every change, so they
// lay out again from where the change acts. Every edit goes through the
// methods below; the text itself is read through attributedString().
//
// Edits between beginEditing() and endEditing() are told as one: the range of
// the text they touched (in the text as it is afterwards) and the net change in
// length. Outside such a bracket each edit is told at once.
//
// The storage does not own its layout managers: a layout manager leaves its
// storage when it goes, and a storage that goes first leaves its layout
// managers without text.
class TextStorage
{
public:
    // What an edit changed: the characters, the attributes, or both.
    enum EditMask : int { EditedAttributes = 1, EditedCharacters = 2 };

    TextStorage();
    explicit TextStorage(const AttributedString &text);
    ~TextStorage();
    TextStorage(const TextStorage &) = delete;
    TextStorage &operator=(const TextStorage &) = delete;

    const AttributedString &attributedString() const { return m_text; }
    const QString &string() const { return m_text.string(); }
    qsizetype length() const { return m_text.length(); }
    QVariantMap attributesAtIndex(qsizetype index, Range *effectiveRange = nullptr) const
    {
        return m_text.attributesAtIndex(index, effectiveRange);
    }
    QVariant attribute(const QString &name, qsizetype index, Range *effectiveRange = nullptr) const
    {
        return m_text.attribute(name, index, effectiveRange);
    }

    // The layout managers, in the order they were added.
    QList<LayoutManager *> layoutManagers() const;
    // Adds a layout manager (it leaves the storage it had) and has it lay out
    // this text from the start.
    void addLayoutManager(LayoutManager *layoutManager);
    void removeLayoutManager(LayoutManager *layoutManager);

    // Edits, as MutableAttributedString has them.
    void replaceCharacters(Range range, const QString &string);
    void replaceCharacters(Range range, const AttributedString &string);
    void insert(const AttributedString &string, qsizetype index);
    void append(const AttributedString &string);
    void append(const QString &string);
    void deleteCharacters(Range range);
    void setAttributedString(const AttributedString &string);
    void setAttributes(const QVariantMap &attributes, Range range);
    void addAttribute(const QString &name, const QVariant &value, Range range);
    void addAttributes(const QVariantMap &attributes, Range range);
    void removeAttribute(const QString &name, Range range);
    void superscriptRange(Range range);
    void subscriptRange(Range range);
    void unscriptRange(Range range);
    void fixAttributesInRange(Range range);
    // Any other change of the text: `change` edits it; `range` is the range it
    // changes (in the text before the change) and `changeInLength` its net
    // change in length.
    void edit(Range range, qsizetype changeInLength, EditMask mask,
              const std::function<void(MutableAttributedString &)> &change);

    // Brackets a group of edits told to the layout managers as one.
    void beginEditing();
    void endEditing();
    bool isEditing() const { return m_edit && m_edit->depth > 0; }

    // The edit being gathered (inside a bracket) or last told: the mask, the
    // range touched in the text as it is now and the net change in length
    // (0, (NotFound, 0) and 0 before the first edit).
    int editedMask() const { return m_edit ? m_edit->mask : 0; }
    Range editedRange() const { return m_edit ? m_edit->range : Range(NotFound, 0); }
    qsizetype changeInLength() const { return m_edit ? m_edit->changeInLength : 0; }

private:
    // What the edits gather: made by the first edit or bracket, as most
    // texts are only laid out and drawn and never edited.
    struct EditState
    {
        int depth = 0;
        int mask = 0;
        Range range{NotFound, 0};
        qsizetype changeInLength = 0;
    };
    EditState &editState();
    void edited(int mask, Range oldRange, qsizetype changeInLength);
    void tellLayoutManagers();
    Range clip(Range range) const;

    MutableAttributedString m_text;
    // The layout managers in order: nearly every storage has one, which
    // stands here with no allocation; any others follow in a vector.
    LayoutManager *m_firstLayoutManager = nullptr;
    std::unique_ptr<std::vector<LayoutManager *>> m_otherLayoutManagers;
    std::unique_ptr<EditState> m_edit;
};

} // namespace kit
