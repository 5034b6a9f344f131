/*
 * Reads back the flat list by testing bit 0 of an entry first: a set bit means fields to unpack, a
 * clear one a node to ask. The list holds one reference for each node entry, taken in append and
 * given back in the destructor.
 */
#include "dom/html/HTMLFlatEntityList.h"

#include "dom/html/nodes/HTMLElementNode.h"

#include <algorithm>

HTMLFlatEntityList::~HTMLFlatEntityList()
{
    for (std::uint64_t entry : mEntries) {
        // A packed end tag is no pointer and holds no reference.
        if (!isEndTag(entry))
            reinterpret_cast<HTMLTreeNode *>(entry)->release();
    }
}

qint32 HTMLFlatEntityList::elementKindAt(qsizetype i) const
{
    const std::uint64_t entry = mEntries[std::size_t(i)];
    // An end tag of DIV, kind 28, comes back as 0x1001C, so it can't equal a start tag's kind.
    if (isEndTag(entry))
        return qint32((entry >> 1) & 0x7FFF) | kHTMLEndTagKindBit;
    auto *node = reinterpret_cast<HTMLTreeNode *>(entry);
    return node->entityKind() == EHTMLEntity_StartTag ? node->elementKind() : qint32(EHTMLElement_Unknown);
}

HTMLRange HTMLFlatEntityList::rangeAt(qsizetype i) const
{
    const std::uint64_t entry = mEntries[std::size_t(i)];
    if (!isEndTag(entry))
        return reinterpret_cast<HTMLTreeNode *>(entry)->range();
    quint32 length = quint32((entry >> 16) & 0xFFFF);
    if (length == kLongLength) {
        // Entries are appended in index order, so the kept lengths are sorted for this binary
        // search. A length of exactly 65535 is kept there too.
        const auto found = std::lower_bound(mLongEndTags.begin(), mLongEndTags.end(), std::size_t(i),
                                            [](const auto &kept, std::size_t index) { return kept.first < index; });
        length = found != mLongEndTags.end() && found->first == std::size_t(i) ? found->second : 0;
    }
    return {quint32(entry >> 32), length};
}

qsizetype HTMLFlatEntityList::indexOfElementOfKind(qint32 kind, qsizetype from) const
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < size(); ++i) {
        if (HTMLElementNode *element = elementAt(i); element && element->elementKind() == kind)
            return i;
    }
    return -1;
}

QString HTMLFlatEntityList::description() const
{
    QString text;
    for (qsizetype i = 0; i < size(); ++i) {
        if (HTMLTreeNode *node = nodeAt(i)) {
            text += node->description();
        } else {
            // The end-tag bit must come off first, as the row lookup gives null outside 1..95.
            const SHTMLElementInfo *info = ElementInfoForElement(elementKindAt(i) & ~kHTMLEndTagKindBit);
            text += QStringLiteral("</%1> %2").arg(QLatin1StringView(info ? info->infoName : ""), rangeAt(i).toString());
        }
        text += QLatin1Char('\n');
    }
    return text;
}
