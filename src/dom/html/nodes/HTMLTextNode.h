#pragma once

// A run of text between tags; its content is the page's undecoded bytes.

#include "dom/html/nodes/HTMLRawContentNode.h"

class HTMLTextNode : public HTMLRawContentNode
{
public:
    using HTMLRawContentNode::HTMLRawContentNode;

    qint32 entityKind() const override { return EHTMLEntity_Text; }
    QString descriptionForDOMInspector() const override { return QStringLiteral("#text"); }
};
