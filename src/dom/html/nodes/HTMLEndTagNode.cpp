/*
 * Formats an end tag as its table name and range; without a table row the name is empty.
 */
#include "dom/html/nodes/HTMLEndTagNode.h"

QString HTMLEndTagNode::description() const
{
    const SHTMLElementInfo *info = ElementInfoForElement(qint32(mSubclassBits));
    return QStringLiteral("</%1> %2").arg(QLatin1StringView(info ? info->infoName : ""), range().toString());
}
