#pragma once

// A node that carries text: page text, one character per byte. The content is
// held as a slice of a shared byte buffer (normally the page's own bytes), so a
// text node costs no copy of its text, and the document tree's copy of a node
// shares the flat node's bytes.

#include "dom/html/nodes/HTMLTreeNode.h"

#include <QByteArrayView>

class HTMLRawContentNode : public HTMLTreeNode
{
public:
    explicit HTMLRawContentNode(const QByteArray &content);
    // The bytes [offset, offset + length) of buffer, without copying them.
    HTMLRawContentNode(const QByteArray &buffer, quint32 offset, quint32 length);

    QByteArray content() const;                 // a copy of the bytes
    QByteArrayView contentView() const;         // valid while the node lives
    // The buffer and slice, for making a node with the same content.
    const QByteArray &contentBuffer() const { return mBuffer; }
    quint32 contentOffset() const { return mOffset; }
    quint32 contentLength() const { return mLength; }

    QString nodeDescription() const override;

protected:
    void appendOpeningHTML(QString &out) const override;

private:
    QByteArray mBuffer;
    quint32 mOffset = 0;
    quint32 mLength = 0;
};
