/*
 * Writes a declaration back as markup by putting "<!" and ">" around the stored bytes, each read
 * as one Latin-1 character.
 */
#include "dom/html/nodes/HTMLPlingNode.h"

QString HTMLPlingNode::nodeDescription() const
{
    return QStringLiteral("<!%1>").arg(QString::fromLatin1(contentView()));
}

HTMLPlingNode *HTMLPlingNode::nextSiblingPling() const
{
    return static_cast<HTMLPlingNode *>(nextSiblingEntityOfKind(EHTMLEntity_Declaration));
}

void HTMLPlingNode::appendOpeningHTML(QString &out) const
{
    out += QLatin1StringView("<!");
    out += QLatin1StringView(contentView());
    out += QLatin1Char('>');
}
