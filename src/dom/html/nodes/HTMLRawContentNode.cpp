/*
 * Points a node at a slice of bytes that its arena keeps alive; the constructors go through keep()
 * unless the same arena already holds the bytes.
 */
#include "dom/html/nodes/HTMLRawContentNode.h"

HTMLRawContentNode::HTMLRawContentNode(const QByteArray &content)
{
    keep(content, 0, quint32(content.size()));
}

HTMLRawContentNode::HTMLRawContentNode(const QByteArray &buffer, quint32 offset, quint32 length)
{
    keep(buffer, offset, length);
}

HTMLRawContentNode::HTMLRawContentNode(const HTMLRawContentNode *sameContentAs)
{
    if (!sameContentAs)
        return;
    // Nodes of one arena can share the pointer, since each keeps that arena alive; otherwise the
    // source's bytes could go first, so they are copied.
    if (HTMLNodeArena::arenaOfNode(sameContentAs) && HTMLNodeArena::arenaOfNode(sameContentAs) == HTMLNodeArena::arenaOfNode(this)) {
        mBytes = sameContentAs->mBytes;
        mLength = sameContentAs->mLength;
        return;
    }
    const QByteArray copy = sameContentAs->content();
    keep(copy, 0, quint32(copy.size()));
}

void HTMLRawContentNode::keep(const QByteArray &buffer, quint32 offset, quint32 length)
{
    const quint32 size = quint32(buffer.size());
    // The offset is clamped first so that size - offset cannot wrap: of 10 bytes, offset 8 with
    // length 5 gives 2 bytes, and offset 12 an empty slice.
    offset = qMin(offset, size);
    length = qMin(length, size - offset);
    mBytes = HTMLNodeArena::arenaOfNodeMakingOne(this)->keepBytes(buffer) + offset;
    mLength = length;
}

QByteArray HTMLRawContentNode::content() const
{
    return QByteArray(mBytes, qsizetype(mLength));
}

QByteArrayView HTMLRawContentNode::contentView() const
{
    return QByteArrayView(mBytes, qsizetype(mLength));
}

QString HTMLRawContentNode::nodeDescription() const
{
    return QStringLiteral("%1 %2").arg(range().toString(), QString::fromLatin1(contentView()));
}

void HTMLRawContentNode::appendOpeningHTML(QString &out) const
{
    out += QLatin1StringView(contentView());
}
