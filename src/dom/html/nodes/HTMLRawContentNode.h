#pragma once

// A node that carries text: page text, one character per byte. The content is
// a slice of bytes that the node's arena keeps alive (normally the page's own
// bytes), so a text node costs no copy of its text and no buffer of its own,
// and the document tree's copy of a node shares the flat node's bytes.

#include "dom/html/nodes/HTMLTreeNode.h"

#include <QByteArrayView>

class HTMLRawContentNode : public HTMLTreeNode
{
public:
    explicit HTMLRawContentNode(const QByteArray &content);
    // The bytes [offset, offset + length) of buffer, without copying them.
    HTMLRawContentNode(const QByteArray &buffer, quint32 offset, quint32 length);
    // The same content as another node's, shared where it can be.
    explicit HTMLRawContentNode(const HTMLRawContentNode *sameContentAs);

    QByteArray content() const;                 // a copy of the bytes
    QByteArrayView contentView() const;         // valid while the node lives
    quint32 contentLength() const { return mLength; }

    QString nodeDescription() const override;

protected:
    void appendOpeningHTML(QString &out) const override;

private:
    // Points the node at bytes of the buffer, which its arena keeps.
    void keep(const QByteArray &buffer, quint32 offset, quint32 length);

    const char *mBytes = nullptr;
    quint32 mLength = 0;
};
