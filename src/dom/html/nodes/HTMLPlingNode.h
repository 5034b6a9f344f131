#pragma once

// A markup declaration such as a DOCTYPE; its content is the text between
// "<!" and ">".

#include "dom/html/nodes/HTMLRawContentNode.h"

class HTMLPlingNode : public HTMLRawContentNode
{
public:
    using HTMLRawContentNode::HTMLRawContentNode;

    qint32 entityKind() const override { return EHTMLEntity_Declaration; }
    QString nodeDescription() const override;
    HTMLPlingNode *nextSiblingPling() const;

protected:
    void appendOpeningHTML(QString &out) const override;
};
