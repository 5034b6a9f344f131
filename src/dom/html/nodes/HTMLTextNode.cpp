/*
 * Decodes the node's bytes anew on each call, in a given encoding or the owning tree's preferred
 * one.
 */
#include "dom/html/nodes/HTMLTextNode.h"

#include "dom/html/HTMLDocumentTree.h"

QString HTMLTextNode::unencodedContentWithEncoding(kit::StringEncoding encoding) const
{
    const QByteArray data = content();
    if (data.isEmpty())
        return QString();
    bool ok = false;
    const QString text = kit::decodeBytes(data, encoding, &ok);
    return ok ? text : QString();
}

QString HTMLTextNode::unencodedContent() const
{
    const HTMLDocumentTree *tree = owningDocumentTree();
    // A node without an owning tree is read as Windows Latin-1.
    return unencodedContentWithEncoding(tree ? tree->preferredStringEncoding() : kit::StringEncodingWindowsLatin1);
}
