#include "dom/html/nodes/HTMLRawContentNode.h"

HTMLRawContentNode::HTMLRawContentNode(const QByteArray &content)
    : mBuffer(content), mOffset(0), mLength(quint32(content.size()))
{
}

HTMLRawContentNode::HTMLRawContentNode(const QByteArray &buffer, quint32 offset, quint32 length)
    : mBuffer(buffer)
{
    const quint32 size = quint32(buffer.size());
    mOffset = qMin(offset, size);
    mLength = qMin(length, size - mOffset);
}

QByteArray HTMLRawContentNode::content() const
{
    return QByteArray(mBuffer.constData() + mOffset, qsizetype(mLength));
}

QByteArrayView HTMLRawContentNode::contentView() const
{
    return QByteArrayView(mBuffer.constData() + mOffset, qsizetype(mLength));
}

QString HTMLRawContentNode::nodeDescription() const
{
    return QStringLiteral("%1 %2").arg(range().toString(), QString::fromLatin1(contentView()));
}

void HTMLRawContentNode::appendOpeningHTML(QString &out) const
{
    out += QLatin1StringView(contentView());
}
