// Fuzzes the HTML parser: the flat entity list and the document tree of any
// bytes, then the shape the repair passes promise: at most one HTML element
// holding every other element, at most one HEAD, BODY and FRAMESET, HEAD
// before BODY and FRAMESET, no end tags in the document tree, consistent
// links, every range inside the data, and every attribute of the flat
// list read back each way a caller asks for it (class names from the page's
// bytes as from strings).

#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkRange(HTMLRange range, quint32 size)
{
    if (range.length == 0)
        return;
    check(range.location < size && range.length <= size - range.location);
}

void checkRanges(HTMLTreeNode *root, quint32 size)
{
    for (MQTreeNode *n = root; n; n = n->nextDepthFirstNodeWithRoot(root)) {
        auto *node = static_cast<HTMLTreeNode *>(n);
        checkRange(node->range(), size);
        if (node->entityKind() == EHTMLEntity_StartTag)
            checkRange(static_cast<HTMLElementNode *>(node)->endTagRange(), size);
    }
}

// Reads every attribute of the element, each way a caller asks: by place,
// by name (the first attribute of a name is the one found), as a URL, and
// the class names.
void readAttributes(HTMLElementNode *element)
{
    const HTMLAttributes &attributes = element->attributes();
    const qsizetype count = attributes.size();
    QStringList names;
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = attributes.nameAt(i);
        const QString value = attributes.valueAt(i);
        const qsizetype first = names.indexOf(name);
        names.append(name);
        check(attributes.contains(name));
        check(attributes.value(name) == (first < 0 ? value : attributes.valueAt(first)));
        check(element->attributeForKey(name) == attributes.value(name));
        (void)attributes.URLStringForHTMLAttributeKey(name);
        (void)element->lowercaseAttributeForKey(name);
    }
    qsizetype walked = 0;
    for (const HTMLAttribute &attribute : attributes)
        check(attribute.name == names.at(walked++));
    check(walked == count && attributes.list().size() == count);
    (void)attributes.description();
    const QString classes = element->classAttribute();
    for (qsizetype i = 0; i < element->classHashCount(); ++i)
        check(element->hasClassWithHash(element->classHashAt(i)));
    // A changed copy leaves the page's attributes as they were.
    HTMLAttributes changed = attributes;
    changed.insert(QStringLiteral("data-fuzz"), QStringLiteral("1"));
    check(attributes.size() == count && changed.size() >= count);
    // The class names read from the page's bytes are those of the same
    // attributes held as strings.
    const MQTreeNodeRef<HTMLElementNode> copy = HTMLElementNode::initWithElementInfo(element->elementInfo(), changed);
    check(copy->classAttribute() == classes && copy->classAttribute().isNull() == classes.isNull());
    check(copy->classHashCount() == element->classHashCount());
    for (qsizetype i = 0; i < element->classHashCount(); ++i)
        check(copy->classHashAt(i) == element->classHashAt(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    HTMLParser parser(bytes);

    const HTMLFlatEntityList *flat = parser.flatEntityTree();
    for (qsizetype i = 0; i < flat->size(); ++i) {
        checkRange(flat->rangeAt(i), quint32(size));
        HTMLTreeNode *node = flat->nodeAt(i);
        check((node == nullptr) == (flat->entityKindAt(i) == EHTMLEntity_EndTag));
        if (!node)
            continue;
        check(node->parent() == nullptr && node->nestedFindConsistencyFaults() == 0);
        checkRanges(node, quint32(size));
        if (HTMLElementNode *element = flat->elementAt(i))
            readAttributes(element);
    }

    HTMLDocumentTree *tree = parser.documentTree();
    check(tree->nestedFindConsistencyFaults() == 0);
    checkRanges(tree, quint32(size));

    int htmlCount = 0;
    HTMLElementNode *html = nullptr;
    for (HTMLElementNode *e = tree->firstChildElement(); e; e = e->nextSiblingElement()) {
        check(e->elementKind() == EHTMLElement_HTML);
        html = e;
        ++htmlCount;
    }
    check(htmlCount <= 1);
    for (HTMLTreeNode *n = tree->firstChildNode(); n; n = n->nextSiblingNode())
        check(n->entityKind() != EHTMLEntity_Text);
    if (html) {
        int heads = 0, bodies = 0, framesets = 0;
        quint32 index = 0, headIndex = 0, firstBodyOrFrameset = MQTreeNode::kNotFound;
        for (HTMLTreeNode *n = html->firstChildNode(); n; n = n->nextSiblingNode(), ++index) {
            check(n->entityKind() != EHTMLEntity_Text);
            switch (n->elementKind()) {
            case EHTMLElement_HEAD:
                ++heads;
                headIndex = index;
                break;
            case EHTMLElement_BODY:
                ++bodies;
                firstBodyOrFrameset = qMin(firstBodyOrFrameset, index);
                break;
            case EHTMLElement_FRAMESET:
                ++framesets;
                firstBodyOrFrameset = qMin(firstBodyOrFrameset, index);
                break;
            default:
                break;
            }
        }
        check(heads <= 1 && bodies <= 1 && framesets <= 1);
        if (heads == 1 && firstBodyOrFrameset != MQTreeNode::kNotFound)
            check(headIndex < firstBodyOrFrameset);
    }
    for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree)) {
        auto *node = static_cast<HTMLTreeNode *>(n);
        check(node->entityKind() != EHTMLEntity_EndTag);
        check(node->owningDocumentTree() == tree);
        if (node->entityKind() == EHTMLEntity_StartTag && node != html)
            check(html && static_cast<HTMLElementNode *>(node)->ancestorElementOfKind(EHTMLElement_HTML) == html);
    }

    // The readers: serialisation, offset lookups and the content test.
    (void)tree->htmlData();
    for (quint32 offset = 0; offset < size; offset += 1 + offset / 4)
        (void)tree->findElementNodeForLocation(offset);
    (void)HTMLParser::dataIsProbablyHTML(bytes);
    return 0;
}
