#pragma once

// The flat entity list of a parse: every tag, text run, comment and
// declaration that the parser kept, in source order, with its byte range.
//
// Start tags, text, comments and declarations are the very nodes that the
// document tree is then built from, not copies: a page of a megabyte has
// about sixty thousand of them, and one record each instead of two halves
// what the page keeps. So once the document tree is built, an element of
// the list has the children and parent of its place in the tree. Before
// that, the only nesting is the raw text of TITLE, SCRIPT and STYLE, which
// their element holds as its one child.
//
// End tags are no nodes: an entry holds their element kind and range. Each
// entry is one word, a node's address or a packed end tag.

#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLRange.h"
#include "dom/html/nodes/HTMLElementNode.h"

#include <QString>

#include <cstdint>
#include <vector>

class HTMLFlatEntityList
{
public:
    HTMLFlatEntityList() = default;
    ~HTMLFlatEntityList();
    HTMLFlatEntityList(const HTMLFlatEntityList &) = delete;
    HTMLFlatEntityList &operator=(const HTMLFlatEntityList &) = delete;

    qsizetype size() const { return qsizetype(mEntries.size()); }
    bool isEmpty() const { return mEntries.empty(); }

    // The entity kind (EHTMLEntity_...) of entry i.
    qint32 entityKindAt(qsizetype i) const
    {
        const std::uint64_t entry = mEntries[std::size_t(i)];
        return isEndTag(entry) ? qint32(EHTMLEntity_EndTag) : reinterpret_cast<HTMLTreeNode *>(entry)->entityKind();
    }
    // Its element kind: an element's row kind, an end tag's kind with
    // kHTMLEndTagKindBit on top, 0 for text, comments and declarations.
    qint32 elementKindAt(qsizetype i) const;
    HTMLRange rangeAt(qsizetype i) const;
    // The node of entry i; null for an end tag.
    HTMLTreeNode *nodeAt(qsizetype i) const
    {
        const std::uint64_t entry = mEntries[std::size_t(i)];
        return isEndTag(entry) ? nullptr : reinterpret_cast<HTMLTreeNode *>(entry);
    }
    // The element of entry i; null unless it is a start tag.
    HTMLElementNode *elementAt(qsizetype i) const
    {
        HTMLTreeNode *node = nodeAt(i);
        return node && node->isElement() ? static_cast<HTMLElementNode *>(node) : nullptr;
    }
    // The index of the first start tag of the kind at or after `from`; -1 for none.
    qsizetype indexOfElementOfKind(qint32 kind, qsizetype from = 0) const;

    // One line per entry, as a tree's nested description has them.
    QString description() const;

    // Building: a node (the list takes a reference to it), an end tag. A
    // page appends one entry for each of its tags and texts.
    void append(HTMLTreeNode *node)
    {
        if (!node)
            return;
        node->retain();
        mEntries.push_back(reinterpret_cast<std::uint64_t>(node));
    }
    void appendEndTag(qint32 elementKind, HTMLRange range)
    {
        quint32 length = range.length;
        if (length >= kLongLength) {
            mLongEndTags.emplace_back(mEntries.size(), length);
            length = kLongLength;
        }
        mEntries.push_back(kEndTagBit | (std::uint64_t(elementKind & 0x7FFF) << 1) | (std::uint64_t(length) << 16)
                           | (std::uint64_t(range.location) << 32));
    }
    // Gives back what the list reserved beyond its entries.
    void squeeze() { mEntries.shrink_to_fit(); mLongEndTags.shrink_to_fit(); }

private:
    // An end tag: bit 0 set, its kind in bits 1 to 15, its length in bits 16
    // to 31 (kLongLength for one kept aside), its location in the high half.
    static constexpr std::uint64_t kEndTagBit = 1;
    static constexpr std::uint32_t kLongLength = 0xFFFF;
    static bool isEndTag(std::uint64_t entry) { return entry & kEndTagBit; }

    std::vector<std::uint64_t> mEntries;
    // The lengths of end tags too long to pack, by entry index, in order.
    std::vector<std::pair<std::size_t, quint32>> mLongEndTags;
};
