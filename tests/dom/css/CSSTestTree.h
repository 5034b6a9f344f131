#pragma once

// Builds small element trees for the selector and parser tests from a compact
// notation: `name`, then `#id`, `.class` and `[attribute=value]` (an "_" in a
// value stands for a space; `[attribute]` alone gives the value ""), then an
// optional `(children)`; children are separated by spaces, and a quoted
// 'text' is a text node. Example: «body(div#a.x(p#b 'hi' span) p#c)».

#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/html/nodes/HTMLTextNode.h"

#include <QList>
#include <QString>

struct CSSTestTree
{
    MQTreeNodeRef<HTMLElementNode> root;
    QList<HTMLElementNode *> elements;   // every element, in document order

    static CSSTestTree build(const QString &notation, qint32 rootKind = 0);
    HTMLElementNode *byID(const QString &id) const;
    // The ids of the elements matching a predicate, space-separated, in document order.
    template <class Predicate>
    QString idsWhere(Predicate predicate) const
    {
        QStringList ids;
        for (HTMLElementNode *element : elements) {
            if (predicate(element))
                ids << element->attributeForKey(u"id");
        }
        return ids.join(QLatin1Char(' '));
    }
};
