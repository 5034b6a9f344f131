#pragma once

// A run of text between tags; its content is the page's undecoded bytes.

#include "dom/html/nodes/HTMLRawContentNode.h"
#include "kit/encoding/StringEncoding.h"

class HTMLTextNode : public HTMLRawContentNode
{
public:
    using HTMLRawContentNode::HTMLRawContentNode;

    qint32 entityKind() const override { return EHTMLEntity_Text; }
    QString descriptionForDOMInspector() const override { return QStringLiteral("#text"); }

    // The text decoded in the encoding; null when there is none or the bytes
    // do not decode. Character references stay as they are.
    QString unencodedContentWithEncoding(kit::StringEncoding encoding) const;
    // The same in the owning document tree's preferred encoding.
    QString unencodedContent() const;
};
