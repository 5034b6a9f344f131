#include "dom/html/HTMLFlatEntityList.h"

#include "dom/html/nodes/HTMLElementNode.h"

#include <algorithm>

HTMLFlatEntityList::~HTMLFlatEntityList()
{
    for (std::uint64_t entry : mEntries) {
        if (!isEndTag(entry))
            reinterpret_cast<HTMLTreeNode *>(entry)->release();
    }
}

qint32 HTMLFlatEntityList::entityKindAt(qsizetype i) const
{
    const std::uint64_t entry = mEntries[std::size_t(i)];
    return isEndTag(entry) ? qint32(EHTMLEntity_EndTag) : reinterpret_cast<HTMLTreeNode *>(entry)->entityKind();
}

qint32 HTMLFlatEntityList::elementKindAt(qsizetype i) const
{
    const std::uint64_t entry = mEntries[std::size_t(i)];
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
        const auto found = std::lower_bound(mLongEndTags.begin(), mLongEndTags.end(), std::size_t(i),
                                            [](const auto &kept, std::size_t index) { return kept.first < index; });
        length = found != mLongEndTags.end() && found->first == std::size_t(i) ? found->second : 0;
    }
    return {quint32(entry >> 32), length};
}

HTMLTreeNode *HTMLFlatEntityList::nodeAt(qsizetype i) const
{
    const std::uint64_t entry = mEntries[std::size_t(i)];
    return isEndTag(entry) ? nullptr : reinterpret_cast<HTMLTreeNode *>(entry);
}

HTMLElementNode *HTMLFlatEntityList::elementAt(qsizetype i) const
{
    HTMLTreeNode *node = nodeAt(i);
    return node && node->entityKind() == EHTMLEntity_StartTag ? static_cast<HTMLElementNode *>(node) : nullptr;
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
            const SHTMLElementInfo *info = ElementInfoForElement(elementKindAt(i) & ~kHTMLEndTagKindBit);
            text += QStringLiteral("</%1> %2").arg(QLatin1StringView(info ? info->infoName : ""), rangeAt(i).toString());
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void HTMLFlatEntityList::append(HTMLTreeNode *node)
{
    if (!node)
        return;
    node->retain();
    mEntries.push_back(reinterpret_cast<std::uint64_t>(node));
}

void HTMLFlatEntityList::appendEndTag(qint32 elementKind, HTMLRange range)
{
    quint32 length = range.length;
    if (length >= kLongLength) {
        mLongEndTags.emplace_back(mEntries.size(), length);
        length = kLongLength;
    }
    mEntries.push_back(kEndTagBit | (std::uint64_t(elementKind & 0x7FFF) << 1) | (std::uint64_t(length) << 16)
                       | (std::uint64_t(range.location) << 32));
}
