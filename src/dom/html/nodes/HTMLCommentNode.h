#pragma once

// A comment; its content is the whole comment from "<!--" to its end.

#include "dom/html/nodes/HTMLRawContentNode.h"

class HTMLCommentNode : public HTMLRawContentNode
{
public:
    using HTMLRawContentNode::HTMLRawContentNode;

    qint32 entityKind() const override { return EHTMLEntity_Comment; }
    QString descriptionForDOMInspector() const override { return QStringLiteral("#comment"); }
};
