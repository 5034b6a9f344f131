#pragma once

// An end tag; exists only in the flat entity list. Its element kind carries
// kHTMLEndTagKindBit, so it never equals an element's.

#include "dom/html/nodes/HTMLTreeNode.h"

class HTMLEndTagNode : public HTMLTreeNode
{
public:
    explicit HTMLEndTagNode(qint32 elementKind) { mSubclassBits = quint16(elementKind); }

    qint32 entityKind() const override { return EHTMLEntity_EndTag; }
    qint32 elementKind() const override { return qint32(mSubclassBits) | kHTMLEndTagKindBit; }
    QString description() const override;
};
