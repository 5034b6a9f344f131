/*
 * Walks a parsed page's tree to colour its source, to extract its readable text, or to write it
 * out again as HTML with its styles built in. The walks are loops over the tree's links, not
 * recursion, so deeply nested pages cost no stack. For the HTML, one counter numbers the elements
 * as they are written, and a dictionary keyed by CSS text gathers their selectors. A single
 * element's subtree is written first, then wrapped in its ancestors up to BODY with the same
 * counter and dictionary, and only then is the dictionary turned into the STYLE block.
 */
#include "dom/utilities/DOMUtilities.h"

#include "dom/css/CSSProperty.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/html/nodes/HTMLTextNode.h"
#include "dom/style/HTMLElementStyles.h"
#include "dom/utilities/DOMTextDecoder.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>

const QString DOMUtilities::kElementNameColorKey = QStringLiteral("DOM Element Name Color");
const QString DOMUtilities::kElementAttributesColorKey = QStringLiteral("DOM Element Attributes Color");
const QString DOMUtilities::kCommentColorKey = QStringLiteral("DOM Comment Color");
const QString DOMUtilities::kTextColorKey = QStringLiteral("DOM Text Color");
const QString DOMUtilities::kPlingColorKey = QStringLiteral("DOM Pling Color");
const QString DOMUtilities::kScriptTextColorKey = QStringLiteral("DOM Script Text Color");

namespace {

// The returned pointer borrows from the reference stored in keep, so it must not be used after
// keep is reassigned or goes out of scope. It may be null; displayCode and isHidden accept that.
const CSSPropertyDictionary *computedOf(const HTMLElementNode *element, CSSPropertyDictionaryRef *keep)
{
    *keep = HTMLElementStyles::computedCSSProperties(element);
    return keep->get();
}

// 0 (inline) when the element has no display property.
int displayCode(const CSSPropertyDictionary *properties)
{
    // The text walk without CSS passes null for every element, so in that mode no element is
    // dropped or starts a new line because of its display.
    if (!properties)
        return CSSProperty_display::kInline;
    // The cast gives null both for a missing property and for one of another class, and both read
    // as inline.
    const auto *display = dynamic_cast<const CSSProperty_display *>(properties->property(QStringLiteral("display")).get());
    return display ? display->display() : int(CSSProperty_display::kInline);
}

bool isHidden(const CSSPropertyDictionary *properties)
{
    if (!properties)
        return false;
    const auto *visibility =
        dynamic_cast<const CSSProperty_visibility *>(properties->property(QStringLiteral("visibility")).get());
    // Only code 1 counts as hidden; an element without a visibility property is visible.
    return visibility && visibility->visibility() == 1;
}

const HTMLElementNode *asElement(const MQTreeNode *node)
{
    // The entity kind serves as the type tag that makes the second cast valid, as there is no
    // run-time type check. The node must not be null.
    const auto *html = static_cast<const HTMLTreeNode *>(node);
    return html->entityKind() == EHTMLEntity_StartTag ? static_cast<const HTMLElementNode *>(html) : nullptr;
}

// Text of a node's source bytes, one character per byte.
QLatin1StringView rawText(const HTMLTreeNode *node)
{
    // The cast is unchecked, so call this for text nodes only. The view owns nothing and must be
    // used while the node's bytes are still there. No page encoding is applied: byte 0xE9 reads as
    // U+00E9.
    const auto *text = static_cast<const HTMLRawContentNode *>(node);
    const QByteArrayView view = text->contentView();
    return QLatin1StringView(view.data(), view.size());
}

// Ampersands pass through unchanged because source text still holds its character references;
// escaping them too would make a reader see the reference instead of the character.
QString textEscaped(QLatin1StringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'<')
            out += QLatin1StringView("&lt;");
        else if (c == u'>')
            out += QLatin1StringView("&gt;");
        else
            out += c;
    }
    return out;
}

// A META that reloads or redirects the page on its own.
bool isRefresh(const HTMLElementNode *element)
{
    // Trimming and ignoring case lets a value such as " Refresh " match as well.
    return element->elementKind() == EHTMLElement_META &&
           element->attributeForKey(u"http-equiv").trimmed().compare(QLatin1StringView("refresh"), Qt::CaseInsensitive) ==
               0;
}

// A kept HEAD child (TITLE, META, BASE ...) and its subtree as HTML, with
// every event-handler attribute and any SCRIPT left out and values escaped.
void appendSafeHTML(const HTMLElementNode *top, QString &out)
{
    const auto open = [&out](const HTMLElementNode *element) {
        out += QLatin1Char('<');
        out += QLatin1StringView(element->elementNameLatin1());
        for (const HTMLAttribute &attribute : element->attributes()) {
            // The prefix alone decides, so any attribute name that begins with "on", in either
            // case, is left out, whether or not such an event exists.
            if (attribute.name.startsWith(QLatin1StringView("on"), Qt::CaseInsensitive))
                continue;
            // Names are written unescaped, so one with any other character, such as a quote, a
            // space or an equals sign, could break out of the tag. The whole attribute is dropped
            // then, as it is for an empty name.
            bool plainName = !attribute.name.isEmpty();
            for (QChar c : attribute.name)
                plainName = plainName && (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.');
            if (!plainName)
                continue;
            out += QLatin1Char(' ');
            out += attribute.name;
            // A null value stands for an attribute written without one and gives the bare name; an
            // empty value that is not null still gets its equals sign and quotes.
            if (attribute.value.isNull())
                continue;
            out += QLatin1StringView("=\"");
            out += DOMUtilities::escapedAttributeValue(attribute.value);
            out += QLatin1Char('"');
        }
        out += QLatin1Char('>');
    };
    const auto close = [&out](const HTMLElementNode *element) {
        if (element->elementInfo()->endTagClass == kEndTagEmpty)
            return;
        out += QLatin1StringView("</");
        out += QLatin1StringView(element->elementNameLatin1());
        out += QLatin1Char('>');
    };
    // A skipped element takes its subtree with it, because the walk steps on to its sibling
    // without looking at its children.
    const auto skipped = [](const HTMLElementNode *element) {
        return element->elementKind() == EHTMLElement_SCRIPT || isRefresh(element);
    };

    if (skipped(top))
        return;
    open(top);
    // While the loop runs, parent is an element whose tag is open, and current is the next of its
    // children to write. A null current means the children are used up and parent is due its end
    // tag. A top without children therefore goes straight to the closing branch.
    const MQTreeNode *parent = top;
    const MQTreeNode *current = top->firstChild();
    for (;;) {
        if (current) {
            const auto *node = static_cast<const HTMLTreeNode *>(current);
            if (const HTMLElementNode *element = asElement(current)) {
                if (!skipped(element)) {
                    open(element);
                    // Only an element with children becomes parent and is closed later by the
                    // other branch. One without children has to be closed right here.
                    if (element->firstChild()) {
                        parent = element;
                        current = element->firstChild();
                        continue;
                    }
                    close(element);
                }
            } else if (node->entityKind() == EHTMLEntity_Text) {
                out += textEscaped(rawText(node));
            }
            // Nodes that are neither start tags nor text, comments for instance, reach this step
            // without having written anything.
            current = current->nextSibling();
        } else {
            close(static_cast<const HTMLElementNode *>(parent));
            // This test comes before the move upwards, so the walk never reaches top's own
            // siblings.
            if (parent == top)
                break;
            // The sibling has to be read before parent is replaced, otherwise the walk would go on
            // from the wrong level.
            current = parent->nextSibling();
            parent = parent->parent();
        }
    }
}

const QStringList &keptAttributeNames()
{
    // attributesStringForElement writes the attributes in this order. The page's id, class and
    // style are not in the list: the copy has its own ids, and the looks come from the computed
    // CSS.
    static const QStringList names = {
        QStringLiteral("colspan"), QStringLiteral("disabled"), QStringLiteral("href"),  QStringLiteral("maxlength"),
        QStringLiteral("name"),    QStringLiteral("rowspan"),  QStringLiteral("selected"), QStringLiteral("src"),
        QStringLiteral("title"),   QStringLiteral("type"),     QStringLiteral("value"), QStringLiteral("valuetype")};
    return names;
}

QString selectorFor(const HTMLElementNode *element, quint32 number)
{
    // This must stay in step with the id that openingTagForElement writes: the second element, a
    // P, has the id P_2 and the selector #P_2. If the two differ, the rules no longer reach their
    // elements.
    return QStringLiteral("#%1_%2").arg(element->elementName()).arg(number);
}

} // namespace

// ---------------------------------------------------------------- colouring

const DOMUtilities::ColorDictionary &DOMUtilities::defaultColorsDictionary()
{
    // The table is built on the first call from the key constants above. Those are set during
    // start-up, so static initialisers in other files should not call this.
    static const ColorDictionary colors = {
        {kElementNameColorKey, QColor::fromRgbF(0, 0, 1)},
        {kElementAttributesColorKey, QColor::fromRgbF(0.6f, 0.2f, 0.0f, 1.0f)},
        {kCommentColorKey, QColor::fromRgbF(0.5f, 0.5f, 0.5f)},
        {kTextColorKey, QColor(Qt::black)},
        {kPlingColorKey, QColor::fromRgbF(0.0f, 0.25f, 0.0f, 1.0f)},
        {kScriptTextColorKey, QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)},
    };
    return colors;
}

void DOMUtilities::setColor(const QColor &color, HTMLRange range, kit::MutableAttributedString &string)
{
    if (!color.isValid() || range.location == HTMLRange::kNotFound)
        return;
    const qsizetype length = string.length();
    // Both ends are clamped to the string: location 8 with length 5 in a string of 10 characters
    // colours 8 up to 10. A range that starts beyond the end shrinks to nothing and is dropped
    // below.
    const qsizetype start = std::min<qsizetype>(range.location, length);
    const qsizetype end = std::min<qsizetype>(qsizetype(range.location) + range.length, length);
    if (end <= start)
        return;
    string.addAttribute(kit::ForegroundColorAttributeName, color, kit::Range(start, end - start));
}

void DOMUtilities::colorizeAttributedString(kit::MutableAttributedString &string, const HTMLTreeNode *root,
                                            const ColorDictionary *colors)
{
    if (string.isEmpty() || !root)
        return;
    if (!colors)
        colors = &defaultColorsDictionary();
    // A key that the caller's dictionary lacks yields an invalid colour, which setColor ignores,
    // so those parts keep the colour they had.
    const QColor nameColor = colors->value(kElementNameColorKey);
    const QColor attributesColor = colors->value(kElementAttributesColorKey);
    const QColor commentColor = colors->value(kCommentColorKey);
    const QColor textColor = colors->value(kTextColorKey);
    const QColor plingColor = colors->value(kPlingColorKey);
    const QColor scriptColor = colors->value(kScriptTextColorKey);
    // An entry under the element's table name wins over the general name colour. A kind without
    // table information gives an invalid colour, so its name keeps the attributes colour painted
    // before it.
    const auto colorForKind = [&](qint32 kind) -> QColor {
        const SHTMLElementInfo *info = ElementInfoForElement(kind);
        if (!info)
            return QColor();
        const auto found = colors->constFind(QLatin1StringView(info->infoName));
        return found != colors->constEnd() ? *found : nameColor;
    };

    for (const MQTreeNode *walk = root->nextDepthFirstNodeWithRoot(root); walk;
         walk = walk->nextDepthFirstNodeWithRoot(root)) {
        const auto *node = static_cast<const HTMLTreeNode *>(walk);
        if (!node->hasRange())
            continue;
        const HTMLRange range = node->range();
        switch (node->entityKind()) {
        case EHTMLEntity_StartTag: {
            const auto *element = static_cast<const HTMLElementNode *>(node);
            // The order matters: the node's whole range gets the attributes colour, then the name
            // is painted over it. For a P tag at offset 10 the name's range is offset 11 with
            // length 1, which steps over the angle bracket.
            setColor(attributesColor, range, string);
            const QColor color = colorForKind(element->elementKind());
            const quint32 nameLength = quint32(qstrlen(element->elementNameLatin1()));
            setColor(color, {range.location + 1, nameLength}, string);
            setColor(color, element->endTagRange(), string);
            break;
        }
        case EHTMLEntity_EndTag:
            // An end tag's kind is the element's kind with an extra bit set. Clearing the bit
            // finds the same colour as for the start tag.
            setColor(colorForKind(node->elementKind() & ~kHTMLEndTagKindBit), range, string);
            break;
        case EHTMLEntity_Comment:
            setColor(commentColor, range, string);
            break;
        case EHTMLEntity_Declaration:
            setColor(plingColor, range, string);
            break;
        case EHTMLEntity_Text: {
            const HTMLTreeNode *parent = node->parentNode();
            // Only the direct parent is asked, and it must be a start tag before its element kind
            // is compared.
            const bool script = parent && parent->entityKind() == EHTMLEntity_StartTag &&
                                parent->elementKind() == EHTMLElement_SCRIPT;
            setColor(script ? scriptColor : textColor, range, string);
            break;
        }
        default:
            break;
        }
    }
}

bool DOMUtilities::webKitWillCrashTryingToCreateAnAttributedStringFromThisTree(const HTMLTreeNode *root)
{
    if (!root)
        return false;
    for (const MQTreeNode *walk = root->nextDepthFirstNodeWithRoot(root); walk;
         walk = walk->nextDepthFirstNodeWithRoot(root)) {
        const HTMLElementNode *element = asElement(walk);
        if (!element || element->elementKind() != EHTMLElement_LI)
            continue;
        CSSPropertyDictionaryRef keep;
        const CSSPropertyDictionary *properties = computedOf(element, &keep);
        // A null dictionary reads as inline and is passed over here, which is why properties can
        // be used below without another check.
        if (displayCode(properties) != CSSProperty_display::kBlock)
            continue;
        const auto *type = dynamic_cast<const CSSProperty_list_style_type *>(
            properties->property(QStringLiteral("list-style-type")).get());
        if (type && IsCounterBasedListStyleType(type->listStyleType()))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- visible text

QString DOMUtilities::fullyDecodedTextFromHTMLParser(HTMLParser *parser, bool useCSS)
{
    QString result;
    if (!parser)
        return result;
    HTMLDocumentTree *tree = parser->documentTree();
    if (!tree)
        return result;
    const kit::StringEncoding encoding = tree->preferredStringEncoding();
    // The text nodes' ranges are offsets into these bytes, so the tree and the data must come from
    // the same parser.
    const QByteArray &data = parser->data();
    const DOMTextDecoder &decoder = DOMTextDecoder::shared();

    const MQTreeNode *node = tree->firstChild();
    while (node) {
        bool skipSubtree = false;
        const auto *html = static_cast<const HTMLTreeNode *>(node);
        if (const HTMLElementNode *element = asElement(node)) {
            const qint32 kind = element->elementKind();
            CSSPropertyDictionaryRef keep;
            const CSSPropertyDictionary *properties = useCSS ? computedOf(element, &keep) : nullptr;
            switch (kind) {
            // The contents of an OPTION are left out in both modes, whatever its computed display.
            case EHTMLElement_OPTION:
                skipSubtree = true;
                break;
            // With CSS, the computed display decides about these kinds. Without it nothing else
            // would hide them, so the kind alone drops them with their contents.
            case EHTMLElement_HEAD: case EHTMLElement_LINK: case EHTMLElement_META: case EHTMLElement_NOFRAMES:
            case EHTMLElement_SCRIPT: case EHTMLElement_STYLE: case EHTMLElement_TITLE:
                skipSubtree = !useCSS;
                break;
            default:
                break;
            }
            if (!skipSubtree) {
                // An element that is not inline, a BR or an HR starts a new line, but not at the
                // very beginning and not after an existing line break. With CSS, the text A
                // followed by a block DIV that holds a block P with the text B gives A, one break,
                // B: the DIV adds the break and the P finds it there. WBR shares BR's kind and is
                // told apart by its name, as it must not break the line.
                const int display = displayCode(properties);
                if (display == CSSProperty_display::kNone) {
                    skipSubtree = true;
                } else if ((display != CSSProperty_display::kInline ||
                            (kind == EHTMLElement_BR && qstrcmp(element->elementNameLatin1(), "WBR") != 0) ||
                            kind == EHTMLElement_HR) &&
                           !result.isEmpty() && !result.endsWith(QLatin1Char('\n'))) {
                    result += QLatin1Char('\n');
                }
            }
        } else if (html->entityKind() == EHTMLEntity_Text && html->hasRange()) {
            // Visibility is inherited, so the text's own element decides it:
            // text after a hidden child of a visible element stays visible.
            bool visible = true;
            if (useCSS) {
                // Text directly below the tree has no element to ask and stays visible.
                if (const HTMLElementNode *parent = asElement(node->parent())) {
                    CSSPropertyDictionaryRef keep;
                    visible = !isHidden(computedOf(parent, &keep));
                }
            }
            // The decoder is given everything written so far, including the line breaks added
            // above, so that white space is collapsed across node borders and not just within one
            // node.
            if (visible)
                result += decoder.fullyDecodedTextFromData(data, html->range(), encoding, 0, &result);
        }
        // Skipping goes to the next sibling, or to that of the nearest ancestor that has one,
        // without entering the children. Both steps are bounded by the tree and give null at its
        // end.
        node = skipSubtree ? node->nextSiblingOrSiblingOfAncestorWithRoot(tree) : node->nextDepthFirstNodeWithRoot(tree);
    }
    return result;
}

// ---------------------------------------------------------------- self-contained HTML

void DOMUtilities::addCSSString(const QString &css, const QString &selector, CSSDictionary &dictionary)
{
    // Elements with exactly the same CSS text share one entry, so a hundred paragraphs that look
    // alike need one rule with a long selector list, not a hundred rules.
    auto found = dictionary.find(css);
    if (found == dictionary.end())
        dictionary.insert(css, selector);
    else
        *found += QLatin1StringView(", ") + selector;
}

QString DOMUtilities::stringFromSpecialCSSDictionary(const CSSDictionary &dictionary)
{
    // The map runs in the order of the CSS text, not of the document. That does not matter for the
    // result, because each generated selector stands in one rule only and no two rules compete for
    // an element.
    QString out;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        out += it.value() + QLatin1StringView("\n{\n") + it.key() + QLatin1StringView("\n}\n\n");
    return out;
}

QString DOMUtilities::stringWithoutAnyCSSOriginStuff(const QString &text)
{
    // Each note begins with its leading space, so "red (Origin - Author)" becomes "red" with no
    // blank left behind.
    static const QLatin1StringView notes[] = {
        QLatin1StringView(" (Origin - User Agent)"), QLatin1StringView(" (Origin - Author)"),
        QLatin1StringView(" (Origin - User Sheet)"), QLatin1StringView(" (Origin - HTML Attribute)")};
    QString out = text;
    for (QLatin1StringView note : notes)
        out.remove(note);
    return out;
}

QString DOMUtilities::cssPropertiesStringForElement(const HTMLElementNode *element)
{
    CSSPropertyDictionaryRef keep;
    const CSSPropertyDictionary *properties = element ? computedOf(element, &keep) : nullptr;
    if (!properties)
        return QString();
    QStringList lines;
    lines.reserve(properties->size());
    for (const CSSPropertyRef &property : *properties) {
        if (property)
            lines.append(stringWithoutAnyCSSOriginStuff(property->description()));
    }
    // Sorting makes the text independent of the order in which the properties are stored. Without
    // it, elements with equal styles could give different texts, and addCSSString would not merge
    // them.
    std::sort(lines.begin(), lines.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines.join(QLatin1Char('\n'));
}

QString DOMUtilities::escapedAttributeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\'': out += QLatin1StringView("&#39;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        // The test looks at the form only: an optional number sign, at least one ASCII letter or
        // digit, then a semicolon. So "&copy;" keeps its ampersand, while those in "AT&T" and
        // "a&b=c" are escaped. Only the ampersand is written here; since i does not move, the
        // characters after it take their own turn in the loop.
        case u'&': {
            // A reference as written («&amp;», «&#233;») means the same in the copy.
            qsizetype k = i + 1;
            if (k < value.size() && value.at(k) == u'#')
                ++k;
            const qsizetype nameStart = k;
            while (k < value.size() && value.at(k).unicode() < 128 && value.at(k).isLetterOrNumber())
                ++k;
            const bool reference = k > nameStart && k < value.size() && value.at(k) == u';';
            out += reference ? QLatin1StringView("&") : QLatin1StringView("&amp;");
            break;
        }
        default: out += c; break;
        }
    }
    return out;
}

QString DOMUtilities::attributesStringForElement(const HTMLElementNode *element)
{
    QString out;
    if (!element)
        return out;
    for (const QString &name : keptAttributeNames()) {
        // Presence is tested apart from the value, so an attribute without one, such as a bare
        // "selected", is not lost but written with an empty value.
        if (!element->attributes().contains(name))
            continue;
        out += QLatin1Char(' ') + name + QLatin1StringView("=\"") +
               escapedAttributeValue(element->attributeForKey(name)) + QLatin1Char('"');
    }
    return out;
}

QString DOMUtilities::openingTagForElement(const HTMLElementNode *element, quint32 elementCount)
{
    const QString name = element->elementName();
    // The attributes are joined on after the placeholders are filled, so a "%1" within a page's
    // attribute value stays as it is.
    return QStringLiteral("<%1 id='%1_%2'").arg(name).arg(elementCount) + attributesStringForElement(element) +
           QLatin1Char('>');
}

void DOMUtilities::appendSomethingCleverForElement(const HTMLElementNode *element, quint32 *elementCount,
                                                   QString &htmlString, CSSDictionary &cssDictionary)
{
    if (!element || !elementCount)
        return;
    // An element refused here is left out with its whole subtree. Of a list's OPTIONs only those
    // marked as selected remain, and anything with display none disappears.
    const auto written = [](const HTMLElementNode *e) {
        if (e->elementKind() == EHTMLElement_SCRIPT)
            return false;
        if (e->elementKind() == EHTMLElement_OPTION && !e->attributes().contains(u"selected"))
            return false;
        CSSPropertyDictionaryRef keep;
        return displayCode(computedOf(e, &keep)) != CSSProperty_display::kNone;
    };
    const auto open = [&](const HTMLElementNode *e) {
        // The count goes up before it is used, and the same number goes into the id and the
        // selector. Starting from 0, a DIV with two P children becomes DIV_1, P_2 and P_3.
        ++*elementCount;
        htmlString += openingTagForElement(e, *elementCount);
        addCSSString(cssPropertiesStringForElement(e), selectorFor(e, *elementCount), cssDictionary);
    };
    const auto close = [&](const HTMLElementNode *e) {
        if (e->elementInfo()->endTagClass == kEndTagEmpty)
            return;
        htmlString += QLatin1StringView("</") + QLatin1StringView(e->elementNameLatin1()) + QLatin1Char('>');
    };

    // If the element itself is refused, the string, the dictionary and the count all stay as they
    // were.
    if (!written(element))
        return;
    open(element);
    // As in appendSafeHTML, parent is the open element whose children are being written, and a
    // null current means that it is time to close it.
    const MQTreeNode *parent = element;
    const MQTreeNode *current = element->firstChild();
    for (;;) {
        if (current) {
            const auto *node = static_cast<const HTMLTreeNode *>(current);
            if (const HTMLElementNode *child = asElement(current)) {
                if (written(child)) {
                    open(child);
                    if (child->firstChild()) {
                        parent = child;
                        current = child->firstChild();
                        continue;
                    }
                    close(child);
                }
            } else if (node->entityKind() == EHTMLEntity_Text) {
                // Source text is copied as written, so its character references remain references.
                htmlString += rawText(node);
            }
            current = current->nextSibling();
        } else {
            close(static_cast<const HTMLElementNode *>(parent));
            if (parent == element)
                break;
            // Read the sibling first: after the next line, parent is already one level up.
            current = parent->nextSibling();
            parent = parent->parent();
        }
    }
}

QString DOMUtilities::generateSelfContainedHTMLForHEADElementOfDocumentTree(HTMLDocumentTree *tree)
{
    QString out;
    if (!tree)
        return out;
    bool wroteBase = false;
    // Without a HEAD the loop is passed over, and only the BASE line below can still be written.
    if (HTMLElementNode *head = tree->findHEADElementCreatingIfNeeded(false)) {
        for (HTMLElementNode *child = head->firstChildElement(); child; child = child->nextSiblingElement()) {
            const qint32 kind = child->elementKind();
            // LINK and STYLE are not needed, since the computed CSS replaces them. appendSafeHTML
            // would refuse SCRIPT and refreshing METAs by itself, but skipping them here also
            // avoids an empty line for each.
            if (kind == EHTMLElement_LINK || kind == EHTMLElement_SCRIPT || kind == EHTMLElement_STYLE ||
                isRefresh(child))
                continue;
            appendSafeHTML(child, out);
            out += QLatin1Char('\n');
            wroteBase = wroteBase || kind == EHTMLElement_BASE;
        }
    }
    // href and src values are copied as the page wrote them, so relative ones need a BASE to
    // resolve against. The page's own BASE has precedence, and a relative or invalid address would
    // be of no use here.
    const QUrl base = tree->baseURL();
    if (!wroteBase && base.isValid() && !base.isRelative())
        out += QStringLiteral("<BASE href='%1'>\n").arg(escapedAttributeValue(base.toString(QUrl::FullyEncoded)));
    return out;
}

QString DOMUtilities::generateSelfContainedHTMLForDocumentTree(HTMLDocumentTree *tree)
{
    HTMLElementNode *body = tree ? tree->findMainAncestorElementOfKind(EHTMLElement_BODY, false) : nullptr;
    if (!body) {
        QApplication::beep();
        return QString();
    }
    // The element is the BODY itself here, so no ancestors are wrapped around it.
    return generateSelfContainedHTMLForPrunedElement(body);
}

QString DOMUtilities::generateSelfContainedHTMLForPrunedElement(const HTMLElementNode *element)
{
    // The whole-page form passes the BODY itself, so this lookup is relied on to answer the
    // element when it already is the BODY. An element outside any BODY ends in a beep and a null
    // string.
    const HTMLElementNode *body = element ? element->ancestorElementOfKind(EHTMLElement_BODY) : nullptr;
    if (!body) {
        QApplication::beep();
        return QString();
    }
    CSSDictionary css;
    QString html;
    quint32 count = 0;
    // The subtree takes the numbers from 1 upwards and the ancestors carry on from there, which
    // keeps every id in the copy unique.
    appendSomethingCleverForElement(element, &count, html, css);
    if (element != body) {
        // Opening tags from the nearest ancestor outward, joined once at the
        // end, so that a deep element costs no copy of the text per level.
        QStringList openings;
        QString closings;
        for (const HTMLElementNode *ancestor = element->parentElement(); ancestor;
             ancestor = ancestor->parentElement()) {
            ++count;
            openings.append(openingTagForElement(ancestor, count));
            // End tags are needed from the inside out, which is the order of this loop, while the
            // opening tags have to be reversed afterwards. For a P in a DIV in the BODY, the
            // openings are gathered as DIV, BODY and the closings are right as they come.
            closings += QLatin1StringView("</") + QLatin1StringView(ancestor->elementNameLatin1()) + QLatin1Char('>');
            addCSSString(cssPropertiesStringForElement(ancestor), selectorFor(ancestor, count), css);
            // The check stands after the writing, so the BODY gets its tags too. The HTML element
            // above it is left to the literal text at the end.
            if (ancestor == body)
                break;
        }
        std::reverse(openings.begin(), openings.end());
        html = openings.join(QString()) + html + closings;
    }
    HTMLDocumentTree *tree = element->owningDocumentTree();
    const QString head = generateSelfContainedHTMLForHEADElementOfDocumentTree(tree);
    // A value from the page («font-family: "</style><script>"») must not end the STYLE block.
    QString style = stringFromSpecialCSSDictionary(css);
    // In CSS a backslash before a slash stands for the slash itself, so a quoted value keeps its
    // meaning while the HTML parser no longer sees an end tag.
    style.replace(QLatin1StringView("</"), QLatin1StringView("<\\/"));
    // Browsers lay out a page without a DOCTYPE in quirks mode, so leaving it out keeps the copy
    // in the page's own mode. An element without a tree is treated as quirks and gets no HEAD
    // contents of its own.
    const bool quirks = tree ? tree->quirksMode() : true;
    const QString docType = quirks ? QString()
                                   : QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
                                                    "        \"http://www.w3.org/TR/html4/loose.dtd\">");
    return docType + QLatin1StringView("\n<HTML>\n<HEAD>\n") + head +
           QLatin1StringView("\n<STYLE type='text/css' media='all'>\n\n") + style +
           QLatin1StringView("\n</STYLE>\n</HEAD>\n\n") + html + QLatin1StringView("\n</HTML>");
}
