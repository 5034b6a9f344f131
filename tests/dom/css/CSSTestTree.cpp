/*
 * Turns the compact tree notation into HTML nodes with a small recursive reader. One Reader,
 * passed by reference, carries the position through all levels: readChildren appends nodes to the
 * parent it was given and calls itself for each "(", while every element also goes into one flat
 * list. The list holds plain pointers and keeps no node alive.
 */
#include "CSSTestTree.h"

#include <QStringList>

namespace {

struct Reader
{
    const QString &text;
    qsizetype at = 0;

    // Past the end this gives a null QChar, which is no space, letter, digit or dash, so the loops
    // below stop there without their own bounds checks.
    QChar peek() const { return at < text.size() ? text[at] : QChar(); }
    void skipSpaces()
    {
        while (peek() == u' ')
            ++at;
    }
    QString word()
    {
        const qsizetype start = at;
        while (peek().isLetterOrNumber() || peek() == u'-')
            ++at;
        return text.mid(start, at - start);
    }
};

// Reads the children of `parent` up to ")" or the end; the notation nests only
// as deep as a test writes it.
void readChildren(Reader &r, HTMLElementNode *parent, QList<HTMLElementNode *> &elements)
{
    for (;;) {
        r.skipSpaces();
        const QChar c = r.peek();
        // The ")" is left unread; the caller that read the matching "(" steps over it.
        if (c.isNull() || c == u')')
            return;
        if (c == u'\'') {
            const qsizetype close = r.text.indexOf(u'\'', r.at + 1);
            parent->appendChild(new HTMLTextNode(r.text.mid(r.at + 1, close - r.at - 1).toLatin1()));
            r.at = close + 1;
            continue;
        }
        const QString name = r.word().toUpper();
        HTMLAttributes attributes;
        QStringList classes;
        for (;;) {
            if (r.peek() == u'#') {
                ++r.at;
                attributes.insert(QStringLiteral("id"), r.word());
            } else if (r.peek() == u'.') {
                ++r.at;
                classes << r.word();
            } else if (r.peek() == u'[') {
                const qsizetype close = r.text.indexOf(u']', r.at);
                const QString body = r.text.mid(r.at + 1, close - r.at - 1);
                const qsizetype eq = body.indexOf(u'=');
                if (eq < 0)
                    attributes.insert(body, QStringLiteral(""));
                else
                    attributes.insert(body.left(eq), body.mid(eq + 1).replace(u'_', u' '));
                r.at = close + 1;
            } else {
                break;
            }
        }
        // Classes are gathered first because they share one attribute: ".x.y" gives class="x y".
        if (!classes.isEmpty())
            attributes.insert(QStringLiteral("class"), classes.join(QLatin1Char(' ')));
        MQTreeNodeRef<HTMLElementNode> element = HTMLElementNode::initWithName(name, attributes);
        if (!element)
            qFatal("unknown element name in a test tree: %s", qPrintable(name));
        parent->appendChild(element.get());
        // Listed before its children are read, which gives document order: "div(p) span" lists
        // DIV, P, SPAN.
        elements << element.get();
        if (r.peek() == u'(') {
            ++r.at;
            readChildren(r, element.get(), elements);
            ++r.at;   // ")"
        }
    }
}

} // namespace

CSSTestTree CSSTestTree::build(const QString &notation, qint32 rootKind)
{
    CSSTestTree tree;
    // A rootKind of 0 means the pseudo root.
    tree.root = HTMLElementNode::initWithElementKind(rootKind ? rootKind : qint32(EHTMLElement_PseudoRoot));
    Reader reader{notation};
    readChildren(reader, tree.root.get(), tree.elements);
    return tree;
}

HTMLElementNode *CSSTestTree::byID(const QString &id) const
{
    // With a duplicate id the first element in document order wins.
    for (HTMLElementNode *element : elements) {
        if (element->attributeForKey(u"id") == id)
            return element;
    }
    return nullptr;
}
