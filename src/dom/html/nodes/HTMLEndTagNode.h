#pragma once

// An end tag; exists only in the flat entity list. Its element kind carries
// kHTMLEndTagKindBit, so it never equals an element's.

#include "dom/html/nodes/HTMLTreeNode.h"

class HTMLEndTagNode : public HTMLTreeNode
{
public:
    explicit HTMLEndTagNode(qint32 elementKind) : mElementKind(elementKind) {}

    qint32 entityKind() const override { return EHTMLEntity_EndTag; }
    qint32 elementKind() const override { return mElementKind | kHTMLEndTagKindBit; }
    QString description() const override;

private:
    qint32 mElementKind;
};
