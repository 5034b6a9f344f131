// The tree walk: elements to line feeds, paragraph styles and nested tables;
// text runs decoded, transformed and styled.

#include "page/render/MQHTMLRenderer.h"
#include "page/render/MQHTMLRenderer_p.h"

#include "dom/css/properties/fontandtext/CSSPropertyText.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/nodes/HTMLTextNode.h"
#include "dom/style/HTMLElementStyles.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQTableAttributes.h"

namespace {

using MQHTMLRendererPrivate::propertyNames;
using MQHTMLRendererPrivate::typedProperty;

// Table cells count as blocks here, while the walk's own test for opening a nested table takes in
// blocks and list items but no cells.
bool IsConsideredAsABlock(int display)
{
    return display == CSSProperty_display::kBlock || display == CSSProperty_display::kListItem
        || display == CSSProperty_display::kTableCell;
}

// An element without a float property, or without any properties, counts as not floated.
bool isFloated(const CSSPropertyDictionary *properties)
{
    const auto property = typedProperty<CSSProperty_float>(properties, propertyNames().cssFloat);
    return property && property->cssFloat() != CSSProperty_float::kNone;
}

// The next node after `node` in document order within `root`, its subtree
// passed over.
HTMLTreeNode *nextSkippingChildren(HTMLTreeNode *node, HTMLTreeNode *root)
{
    // Climbs until some ancestor has a later sibling. The loop ends at `root` before asking for
    // its siblings, so a walk never leaves the branch it was started on.
    for (HTMLTreeNode *n = node; n && n != root; n = n->parentNode()) {
        if (HTMLTreeNode *sibling = n->nextSiblingNode())
            return sibling;
    }
    return nullptr;
}

// Pre-order step: the first child if there is one, otherwise whatever follows the subtree. It
// returns null once `root` is used up.
HTMLTreeNode *nextInDocumentOrder(HTMLTreeNode *node, HTMLTreeNode *root)
{
    if (HTMLTreeNode *child = node->firstChildNode())
        return child;
    return nextSkippingChildren(node, root);
}

// A node counts as inside itself, so an element just entered is not taken for one the walk has
// left.
bool isInside(HTMLTreeNode *node, HTMLTreeNode *ancestor)
{
    for (HTMLTreeNode *n = node; n; n = n->parentNode()) {
        if (n == ancestor)
            return true;
    }
    return false;
}

// Depth counts from 1 and goes by element kind, not by display: a UL in an LI of an OL gives 2.
// The line feeds around a list depend on it, since only an outermost list is set off by two.
int listDepth(HTMLElementNode *element)
{
    int depth = 1;
    for (HTMLElementNode *e = element->parentElement(); e; e = e->parentElement()) {
        const qint32 kind = e->elementKind();
        if (kind == EHTMLElement_OL || kind == EHTMLElement_UL || kind == EHTMLElement_DL)
            ++depth;
    }
    return depth;
}

// Every letter after the first of a word is lowered, and any character that is neither letter nor
// digit starts a new word: "hELLO big-world" becomes "Hello Big-World".
QString capitalized(const QString &text)
{
    QString result = text;
    bool atWordStart = true;
    for (QChar &ch : result) {
        if (ch.isLetterOrNumber()) {
            ch = atWordStart ? ch.toUpper() : ch.toLower();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return result;
}

} // namespace

// ---- entity queries

HTMLElementNode *MQHTMLRenderer::domElementForEntity(HTMLTreeNode *entity)
{
    // A start tag stands for itself; any other entity, such as a text run, is answered for by its
    // parent when that is a start tag. This is how text takes its style from the element around
    // it.
    if (!entity)
        return nullptr;
    if (entity->entityKind() == EHTMLEntity_StartTag)
        return static_cast<HTMLElementNode *>(entity);
    HTMLTreeNode *parent = entity->parentNode();
    if (parent && parent->entityKind() == EHTMLEntity_StartTag)
        return static_cast<HTMLElementNode *>(parent);
    return nullptr;
}

// The pointer is borrowed: the dictionary is kept alive by the style entry it comes from, so
// callers must not hold it longer than that entry.
const CSSPropertyDictionary *MQHTMLRenderer::cssPropertiesForEntity(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).properties.get();
}

// Entities with no element share the one mNoStyle object, so a change made through the returned
// reference would show for all of them.
MQHTMLRenderer::ElementStyle &MQHTMLRenderer::elementStyleFor(HTMLTreeNode *entity)
{
    HTMLElementNode *element = domElementForEntity(entity);
    return element ? styleMemoFor(element) : mNoStyle;
}

// Two levels of lookup. A small table indexed by the element's address answers repeated questions
// about one element; behind it, mElementStyles keeps one entry per dictionary, so elements with
// the same dictionary share one style. The memo holds plain pointers to those entries, so the map
// must not move them when it grows.
MQHTMLRenderer::ElementStyle &MQHTMLRenderer::styleMemoFor(HTMLElementNode *element)
{
    // The shift drops low address bits that say little about which element it is. The mask works
    // as a remainder only while kStyleMemoSize is a power of two. Two elements landing on one slot
    // simply replace each other, which is why the element itself is compared next.
    StyleMemo &memo = mStyleMemo[(quintptr(element) >> 4) & (kStyleMemoSize - 1)];
    if (memo.element == element)
        return *memo.style;
    // The document tree itself, and an element belonging to no document, are never asked for
    // computed properties and end up with mNoStyle.
    CSSPropertyDictionaryRef properties = !element->owningDocumentTree() || element == element->owningDocumentTree()
                                              ? nullptr
                                              : HTMLElementStyles::computedCSSProperties(element);
    ElementStyle *style = &mNoStyle;
    if (properties) {
        // The key is taken before the reference is moved away. The stored style then owns the
        // dictionary, so its address cannot be reused by another one while the entry exists.
        const CSSPropertyDictionary *key = properties.get();
        auto found = mElementStyles.find(key);
        if (found == mElementStyles.end())
            found = mElementStyles.emplace(key, readElementStyle(std::move(properties))).first;
        style = &found->second;
    }
    memo = {element, style};
    return *style;
}

// Reads the properties once into plain fields, so later questions about the element need no
// property lookup. What is absent keeps the field's starting value, apart from display and
// visibility, which are settled here.
MQHTMLRenderer::ElementStyle MQHTMLRenderer::readElementStyle(CSSPropertyDictionaryRef dictionary)
{
    ElementStyle style;
    const CSSPropertyDictionary *properties = dictionary.get();
    // The reference moves into the style first; the raw pointer taken above stays good because the
    // style now holds the dictionary.
    style.properties = std::move(dictionary);
    const auto display = typedProperty<CSSProperty_display>(properties, propertyNames().display);
    style.display = display ? display->display() : int(CSSProperty_display::kInline);
    const auto visibility = typedProperty<CSSProperty_visibility>(properties, propertyNames().visibility);
    // Any visibility other than visible hides the element, and display none hides it whatever
    // visibility says. A missing property does not hide it.
    style.visible = !(display && display->display() == CSSProperty_display::kNone)
        && (!visibility || visibility->visibility() == CSSProperty_visibility::kVisible);
    if (const auto vertical = typedProperty<CSSProperty_vertical_align>(properties, propertyNames().verticalAlign)) {
        const int kind = vertical->verticalAlignInfo().kind;
        // 1 raises the text, -1 lowers it, and every other kind of alignment leaves it on the
        // line.
        style.script = kind == SCSSVerticalAlignInfo::kSuper ? 1 : kind == SCSSVerticalAlignInfo::kSub ? -1 : 0;
    }
    if (const auto whitespace = typedProperty<CSSProperty_white_space>(properties, propertyNames().whiteSpace))
        style.whitespace = whitespace->whitespace();
    if (const auto transform = typedProperty<CSSProperty_text_transform>(properties, propertyNames().textTransform))
        style.textTransform = transform->textTransform();
    // Only an indent in pixels can hide text, and the limit itself does not: -9999 pixels hides,
    // -600 does not.
    if (const auto indent = typedProperty<CSSPropertyDimension>(properties, propertyNames().textIndent)) {
        style.hidesText = indent->dimension().type == SCSSNumber::kPixels
            && indent->dimension().value < MQHTMLRendererPrivate::kHiddenTextIndentPixels;
    }
    style.floated = isFloated(properties);
    if (const auto clear = typedProperty<CSSProperty_clear>(properties, propertyNames().clear)) {
        // Both sides must be tested first, or an element clearing both would be recorded as
        // clearing the left only.
        if (clear->clearLeft() && clear->clearRight())
            style.clear = MQObjectAlignmentClearAll;
        else if (clear->clearLeft())
            style.clear = MQObjectAlignmentLeft;
        else if (clear->clearRight())
            style.clear = MQObjectAlignmentRight;
    }
    return style;
}

int MQHTMLRenderer::displayPropertyForEntity(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).display;
}

bool MQHTMLRenderer::entityIsVisible(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).visible;
}

int MQHTMLRenderer::textTransformForEntity(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).textTransform;
}

int MQHTMLRenderer::whitespacePropertyForEntity(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).whitespace;
}

QString MQHTMLRenderer::resolvedClearAtributeForEntity(HTMLTreeNode *entity)
{
    return elementStyleFor(entity).clear;
}

// Looks the float up in the dictionary at each call, as the style entry only remembers whether the
// element floats and not to which side. An empty string means neither left nor right.
QString MQHTMLRenderer::resolvedAlignAtributeForEntity(HTMLTreeNode *entity)
{
    const auto property = typedProperty<CSSProperty_float>(cssPropertiesForEntity(entity), propertyNames().cssFloat);
    if (!property)
        return QString();
    if (property->cssFloat() == CSSProperty_float::kLeft)
        return MQObjectAlignmentLeft;
    if (property->cssFloat() == CSSProperty_float::kRight)
        return MQObjectAlignmentRight;
    return QString();
}

// ---- whole trees and branches

MQMutableAttributedStringRef MQHTMLRenderer::parseHTMLTree(HTMLTreeNode *root, const MQASFormatState *previous)
{
    // The new state is owned through a pointer on mFormatStack, so the reference `format` stays
    // good even when the stack grows during the walk.
    auto text = std::make_shared<kit::MutableAttributedString>();
    mFormatStack.push_back(std::make_unique<MQASFormatState>());
    MQASFormatState &format = *mFormatStack.back();
    if (previous) {
        // Of the outer format only the alignment of its last paragraph style is carried over,
        // Natural when it has none. It takes the place of the last style in the new state.
        const qint32 alignment = qint32(previous->paragraphStyleArray().isEmpty()
                                            ? kit::TextAlignment::Natural
                                            : previous->paragraphStyleArray().last().alignment());
        format.paragraphStyleArray().removeLast();
        format.changeParagraphStyleToAlignment(alignment, 0, 0);
    }
    // A root that is null or no element yields an empty text, never a null one.
    if (root && root->entityKind() == EHTMLEntity_StartTag)
        parseHTMLTreeBranch(static_cast<HTMLElementNode *>(root), format, *text);
    // Wrapping lone images can change the text, so attributes are fixed afterwards, over the
    // length as it then is.
    encapsulateLoneImageLinesWithinTablesForString(*text);
    text->fixAttributesInRange(kit::Range(0, text->length()));
    return text;
}

// Handles one element in three steps: line feeds and paragraph style on entry, the walk over its
// descendants, then the undoing on exit. The two switches mirror each other: each paragraph style
// pushed in the first must be taken back in the second, or the text after the element keeps its
// indents.
void MQHTMLRenderer::parseHTMLTreeBranch(HTMLElementNode *element, MQASFormatState &format,
                                         kit::MutableAttributedString &text)
{
    if (!element)
        return;
    const ElementStyle &style = styleMemoFor(element);
    const int display = style.display;
    if (display == CSSProperty_display::kNone)
        return;
    // A block starts counting its list items from zero; any other element goes on from the counter
    // of the branch around it, if there is one.
    qint32 counter = 0;
    if (display != CSSProperty_display::kBlock)
        counter = mListCounterStack.empty() ? 0 : mListCounterStack.back();
    const bool visible = style.visible;
    const qint32 kind = element->elementKind();
    const bool isList = kind == EHTMLElement_OL || kind == EHTMLElement_UL || kind == EHTMLElement_DL;
    const int depth = isList ? listDepth(element) : 0;
    // The sub- or superscript this element switches on by its style; it goes
    // off again when the element closes.
    const bool setsSubscript = style.script < 0;
    const bool setsSuperscript = style.script > 0;

    switch (kind) {
    case EHTMLElement_BLOCKQUOTE:
        // An invisible element adds no line feeds, yet its paragraph style is still pushed,
        // because the closing step reverts it regardless.
        if (visible)
            ensureEndsInLineFeeds(2, text, nullptr);
        format.pushNewParagraphStyleWithHeadIndent(1, 1);
        break;
    case EHTMLElement_CENTER:
    case EHTMLElement_DIV:
        if (visible)
            ensureEndsInLineFeeds(1, text, nullptr);
        format.pushNewParagraphStyle();
        break;
    case EHTMLElement_P:
    case EHTMLElement_H1: case EHTMLElement_H1 + 1: case EHTMLElement_H1 + 2:
    case EHTMLElement_H1 + 3: case EHTMLElement_H1 + 4: case EHTMLElement_H6:
        if (visible)
            ensureEndsInLineFeeds(2, text, nullptr);
        format.pushNewParagraphStyle();
        break;
    case EHTMLElement_OL:
    case EHTMLElement_UL:
    case EHTMLElement_DL: {
        // An outermost list is set off by an empty line, a list within a list only starts on a
        // line of its own.
        ensureEndsInLineFeeds(depth == 1 ? 2 : 1, text, nullptr);
        const float indent = listIndentForEntity(element);
        if (kind == EHTMLElement_DL) {
            format.applyDescriptionListFormattingWithIndent(indent);
            // The format is passed this time, so that these line feeds carry the description
            // list's paragraph style just applied.
            ensureEndsInLineFeeds(2, text, &format);
        } else {
            const QString start = element->attributeForKey(u"start");
            // The counter is kept one below the number asked for: start="5" stores 4. Text that is
            // no number reads as 0 and stores -1. The upper bound leaves room for one more step
            // within 32 bits.
            if (!start.isNull())
                counter = qint32(std::clamp<qint64>(start.trimmed().toLongLong() - 1, -2147483647, 2147483646));
            format.applyListFormattingOfType(listStyleTypeForEntity(element), indent);
        }
        break;
    }
    case EHTMLElement_PRE:
        if (visible)
            ensureEndsInLineFeeds(2, text, nullptr);
        break;
    case EHTMLElement_SUB: format.setIsSubscript(true); break;
    case EHTMLElement_SUP: format.setIsSuperscript(true); break;
    case EHTMLElement_IMG:
        if (visible)
            appendImageForElement(element, text, &format);
        break;
    default: break;
    }

    // The counter and the nesting depth hold for exactly the time of the walk; branches opened
    // within it read the counter from the top of the stack, so push and pop must stay paired.
    mListCounterStack.push_back(counter);
    ++mNestingDepth;
    walkDescendants(element, format, text);
    --mNestingDepth;
    mListCounterStack.pop_back();

    switch (kind) {
    case EHTMLElement_BLOCKQUOTE:
    case EHTMLElement_CENTER:
    case EHTMLElement_DIV:
    case EHTMLElement_P:
        // The closing line feed goes in with no attributes, before the paragraph style is taken
        // back.
        if (visible)
            ensureEndsInLineFeeds(1, text, nullptr);
        format.revertToPreviousParagraphStyle();
        break;
    case EHTMLElement_H1: case EHTMLElement_H1 + 1: case EHTMLElement_H1 + 2:
    case EHTMLElement_H1 + 3: case EHTMLElement_H1 + 4: case EHTMLElement_H6:
        // Headings revert first, so their closing line feeds take the paragraph style of the text
        // around and not the heading's.
        format.revertToPreviousParagraphStyle();
        if (visible)
            ensureEndsInLineFeeds(2, text, &format);
        break;
    case EHTMLElement_OL:
    case EHTMLElement_UL:
        // Nested lists add nothing at their end; the outermost one closes with an empty line that
        // still has the list's paragraph style, as the revert comes after.
        if (visible && depth == 1)
            ensureEndsInLineFeeds(2, text, &format);
        format.revertToPreviousParagraphStyle();
        break;
    case EHTMLElement_DL:
        if (visible && depth == 1)
            ensureEndsInLineFeeds(2, text, &format);
        format.revertToPreviousParagraphStyle();
        if (visible) {
            format.revertToPreviousDLParagraphStyle();
            ensureEndsInLineFeeds(2, text, &format);
        }
        break;
    case EHTMLElement_PRE:
        if (visible)
            ensureEndsInLineFeeds(2, text, nullptr);
        break;
    case EHTMLElement_SUB: format.setIsSubscript(false); break;
    case EHTMLElement_SUP: format.setIsSuperscript(false); break;
    default: break;
    }
    if (setsSubscript && format.isSubscript())
        format.setIsSubscript(false);
    if (setsSuperscript && format.isSuperscript())
        format.setIsSuperscript(false);
}

// Goes through the descendants in a loop, not by recursion, so plain in-line nesting costs no
// stack. Elements needing a paragraph style or table of their own are handed on to other methods,
// which write their whole subtree; `skip` then keeps the loop from writing it a second time.
void MQHTMLRenderer::walkDescendants(HTMLElementNode *root, MQASFormatState &format,
                                     kit::MutableAttributedString &text)
{
    // Past this depth nested blocks are written into the current text, so
    // the renderer's own nesting stays bounded whatever the page does.
    const bool mayNest = mNestingDepth < kMaxNestingDepth;
    // In-line elements whose style raised or lowered their text; the flag
    // goes off when the walk leaves the element.
    std::vector<HTMLTreeNode *> scripted;
    HTMLTreeNode *node = root->firstChildNode();
    while (node) {
        // Elements are stacked in document order, so the innermost is left first. One step can
        // leave several at once, hence the loop.
        while (!scripted.empty() && !isInside(node, scripted.back())) {
            scripted.pop_back();
            format.setIsSubscript(false);
            format.setIsSuperscript(false);
        }
        // Assumes the walk will go down into the node; it is replaced below when the subtree has
        // been dealt with.
        HTMLTreeNode *next = nextInDocumentOrder(node, root);
        const qint32 entity = node->entityKind();
        if (entity == EHTMLEntity_Text) {
            ElementStyle &style = elementStyleFor(node);
            if (style.visible)
                appendTextRun(static_cast<HTMLTextNode *>(node), style, text, format);
        } else if (entity == EHTMLEntity_StartTag) {
            auto *element = static_cast<HTMLElementNode *>(node);
            const qint32 kind = element->elementKind();
            const ElementStyle &style = styleMemoFor(element);
            const int display = style.display;
            bool skip = false;
            // An element that is not displayed writes no text, so it is not recorded as a raised
            // or lowered one.
            if (display != CSSProperty_display::kNone && style.script != 0)
                scripted.push_back(element);
            if (display == CSSProperty_display::kNone) {
                skip = true;
            } else if ((display == CSSProperty_display::kBlock || display == CSSProperty_display::kListItem)
                       && kind != EHTMLElement_P && kind != EHTMLElement_HR) {
                // A displayed block becomes a table within the text. P and HR are left out above
                // and go through the in-line switch, so ordinary paragraphs stay part of the
                // running text.
                if (mayNest) {
                    const QString &string = text.string();
                    const char16_t last = string.isEmpty() ? char16_t(0xFFFF) : string.back().unicode();
                    if (last != u'\n' && last != MQAttachmentCharacter
                        && elementNeedsLineFeedToWorkaroundAnonymousBlockProblem(element)) {
                        // The element's style is applied first so that the line feed is written
                        // with it.
                        applyCSSForEntity(element, format);
                        text.append(QStringLiteral("\n"), format.currentFormatAttributes());
                    }
                    // The clear point must precede the table, since it is meant for the place
                    // where the block begins.
                    appendClearAttribute(resolvedClearAtributeForEntity(element), text, format);
                    if (kind == EHTMLElement_IFRAME)
                        parseIFrameElement(element, text);
                    else if (kind == EHTMLElement_TABLE)
                        parseTableElement(element, text, nullptr);
                    else
                        parseElementAsTable(element, text, nullptr);
                    skip = true;
                } else {
                    // At the depth limit the block is reduced to a fresh line; `skip` stays false,
                    // so its children are written by this same loop.
                    ensureEndsInLineFeeds(1, text, nullptr);
                }
            } else {
                switch (kind) {
                case EHTMLElement_BLOCKQUOTE: case EHTMLElement_CENTER: case EHTMLElement_DIV:
                case EHTMLElement_DL: case EHTMLElement_OL: case EHTMLElement_P: case EHTMLElement_PRE:
                case EHTMLElement_SUB: case EHTMLElement_SUP: case EHTMLElement_UL:
                case EHTMLElement_H1: case EHTMLElement_H1 + 1: case EHTMLElement_H1 + 2:
                case EHTMLElement_H1 + 3: case EHTMLElement_H1 + 4: case EHTMLElement_H6:
                    // Once nesting is no longer allowed, these elements lose their own line feeds
                    // and paragraph style, but their contents are still walked here.
                    if (mayNest) {
                        parseHTMLTreeBranch(element, format, text);
                        skip = true;
                    }
                    break;
                case EHTMLElement_BR: {
                    // WBR comes in under the same element kind as BR and can only be told apart by
                    // name. Without this test it would force a line break where it merely allows
                    // one.
                    if (qstrcmp(element->elementNameLatin1(), "WBR") == 0) {
                        // A place where a long word may break: a zero-width space.
                        text.append(QString(QChar(0x200B)), QVariantMap());
                        break;
                    }
                    applyCSSForEntity(element, format);
                    text.append(QStringLiteral("\n"), format.currentFormatAttributes());
                    appendClearAttribute(resolvedClearAtributeForEntity(element), text, format);
                    break;
                }
                // Term and description are not nested: each starts a line and changes the current
                // list indents, and the loop goes on into its children with those in force.
                case EHTMLElement_DD:
                case EHTMLElement_DT:
                    ensureEndsInLineFeeds(1, text, nullptr);
                    format.changeCurrentListIndentsForDefinition(kind == EHTMLElement_DD);
                    break;
                case EHTMLElement_EMBED:
                case EHTMLElement_IMG:
                    // The checks above only rule out display none, so a picture hidden by its
                    // visibility has to be caught here.
                    if (entityIsVisible(element))
                        appendImageForElement(element, text, &format);
                    break;
                case EHTMLElement_HR: appendHorizontalRule(element, text, format); break;
                case EHTMLElement_IFRAME:
                    parseIFrameElement(element, text);
                    // The children of a frame are not walked, so whatever the page put between its
                    // tags does not appear beside the frame.
                    skip = true;
                    break;
                case EHTMLElement_INPUT: appendFormElement(element, format, text); break;
                case EHTMLElement_SELECT:
                    appendFormElement(element, format, text);
                    // Without skipping, the option texts would be written into the page as
                    // ordinary text after the form element.
                    skip = true;
                    break;
                case EHTMLElement_TABLE:
                    if (mayNest) {
                        parseTableElement(element, text, nullptr);
                        skip = true;
                    }
                    break;
                default: break;
                }
            }
            if (skip)
                next = nextSkippingChildren(node, root);
        }
        node = next;
    }
    // Elements still open when the nodes run out were never seen to be left, so their flags go off
    // here; otherwise the text after this branch would stay raised or lowered.
    if (!scripted.empty()) {
        format.setIsSubscript(false);
        format.setIsSuperscript(false);
    }
}

// ---- line feeds and clear points

int MQHTMLRenderer::ensureEndsInLineFeeds(int count, kit::MutableAttributedString &text, MQASFormatState *format)
{
    // Looks at the last `count` characters and adds one line feed for each that is not one. For a
    // count of 2, "ab" gets two and "ab\n" gets one. Positions before the start of the text are
    // not counted, so an empty text gets none and no page begins with blank lines. Returns how
    // many were added.
    const QString &string = text.string();
    int missing = 0;
    for (int i = 1; i <= count; ++i) {
        if (string.size() >= i && string.at(string.size() - i) != QLatin1Char('\n'))
            ++missing;
    }
    // The line feeds take the format's dictionary as it is (what applying
    // the format to them would give them), shared with the runs around.
    if (missing > 0)
        text.append(QString(missing, QLatin1Char('\n')), format ? format->currentFormatAttributes() : QVariantMap());
    return missing;
}

// True for a floated block in a block parent that also holds text and an unfloated block, unless a
// floated block comes directly before it. With the children "Hi", a floated DIV and a plain DIV,
// the floated one needs the line feed; a second floated DIV right after it does not.
bool MQHTMLRenderer::elementNeedsLineFeedToWorkaroundAnonymousBlockProblem(HTMLElementNode *element)
{
    HTMLElementNode *parent = element->parentElement();
    if (!parent || !IsConsideredAsABlock(displayPropertyForEntity(element))
        || !IsConsideredAsABlock(displayPropertyForEntity(parent)) || !styleMemoFor(element).floated)
        return false;
    bool previousWasFloatedBlock = false;
    bool hasText = false;
    bool hasUnfloatedBlock = false;
    bool seenElement = false;
    for (HTMLTreeNode *child = parent->firstChildNode(); child; child = child->nextSiblingNode()) {
        const qint32 entity = child->entityKind();
        // From here on siblings no longer affect what came before the element, but still count for
        // the two questions about the parent's contents.
        if (child == element)
            seenElement = true;
        if (entity == EHTMLEntity_Text) {
            // Any text node counts, even one of spaces alone.
            hasText = true;
            if (!seenElement)
                previousWasFloatedBlock = false;
        } else if (entity == EHTMLEntity_StartTag && child != element) {
            const ElementStyle &style = elementStyleFor(child);
            const bool block = IsConsideredAsABlock(style.display);
            const bool floated = block && style.floated;
            if (block && !floated)
                hasUnfloatedBlock = true;
            if (!seenElement)
                previousWasFloatedBlock = floated;
        }
    }
    return !previousWasFloatedBlock && hasText && hasUnfloatedBlock;
}

void MQHTMLRenderer::appendClearAttribute(const QString &clear, kit::MutableAttributedString &text,
                                          MQASFormatState &format)
{
    // The call may add nothing, depending on the clear value. Comparing lengths keeps the
    // paragraph style from being put on a character that was there before.
    const qsizetype before = text.length();
    MQAppendClearPoint(&text, clear, QVariant());
    if (text.length() > before)
        format.applyCurrentParagraphStyleTo(text, kit::Range(text.length() - 1, 1));
}

// ---- text

qsizetype MQHTMLRenderer::appendTextEntity(HTMLTextNode *node, kit::MutableAttributedString &text,
                                           MQASFormatState &format)
{
    // Does not test whether the text is visible, unlike the walk, which asks before it writes a
    // run. The result is the length of the whole text, not of the run.
    appendTextRun(node, elementStyleFor(node), text, format);
    return text.length();
}

void MQHTMLRenderer::appendTextRun(HTMLTextNode *node, ElementStyle &style, kit::MutableAttributedString &text,
                                   MQASFormatState &format)
{
    if (!mPage || style.hidesText)
        return;
    const Bytes data = mPage->data();
    if (!data)
        return;
    const HTMLRange range = node->range();
    // A range reaching past the page's bytes is dropped whole and not shortened: location 90 with
    // length 20 in 100 bytes gives 110 and writes nothing.
    if (range.location == HTMLRange::kNotFound || qsizetype(range.location) + qsizetype(range.length) > data->size())
        return;
    // The page's encoding is settled once its bytes are: asked once a rendering.
    if (!mPageEncoding)
        mPageEncoding = mPage->cocoaEncoding();
    if (style.textTransform == CSSProperty_text_transform::kNone) {
        // Decoded straight onto the text; the format is applied, and the
        // link looked up, only when the run has characters.
        text.appendWritten(
            [&](QString &string) {
                MQHTMLObject::appendFullyDecodedTextFromData(*data, range, *mPageEncoding, style.whitespace, string);
            },
            [&]() -> const QVariantMap & { return runAttributes(node, style, format); });
        return;
    }
    // A change of case needs the run in a string of its own, so that it cannot touch the text
    // already written.
    QString run = MQHTMLObject::fullyDecodedTextFromData(*data, range, *mPageEncoding,
                                                         style.whitespace, &text.string());
    // Leaving before the attributes are asked for means that an empty run neither changes the
    // format nor looks up a link.
    if (run.isEmpty())
        return;
    switch (style.textTransform) {
    case CSSProperty_text_transform::kCapitalize: run = capitalized(run); break;
    // The whole string is converted, which may lengthen it ("ß" becomes "SS"), so nothing may rely
    // on the run keeping its length.
    case CSSProperty_text_transform::kUppercase: run = run.toUpper(); break;
    case CSSProperty_text_transform::kLowercase: run = run.toLower(); break;
    default: break;
    }
    text.append(run, runAttributes(node, style, format));
}

const QVariantMap &MQHTMLRenderer::runAttributes(HTMLTextNode *node, MQASFormatState &format)
{
    return runAttributes(node, elementStyleFor(node), format);
}

// The result refers either to the format's own dictionary or to an entry of the small link cache.
// It must be used at once, as the next change of format or a later link can overwrite it.
const QVariantMap &MQHTMLRenderer::runAttributes(HTMLTextNode *node, ElementStyle &style, MQASFormatState &format)
{
    // The run takes the format's dictionary as it is (shared with the runs
    // before it while the format is unchanged), with the anchor beside it.
    // The runs of one link in one format share that dictionary too.
    const QVariantMap anchor = anchorAttributesForEntity(node);
    // The style has to be applied before the dictionary is fetched, or the run would get the
    // attributes of the text before it.
    applyElementStyle(style, format);
    const QVariantMap &formatAttributes = format.currentFormatAttributes();
    if (anchor.isEmpty())
        return formatAttributes;
    // The pair found last is tried first; the dictionaries kept here stay
    // alive, so a shared one is the very dictionary it was.
    const auto isFor = [&](const LinkedFormat &linked) {
        // Compares identity, not contents: equal dictionaries that were built separately count as
        // different and merely cost a new entry.
        return linked.format.isSharedWith(formatAttributes) && linked.anchor.isSharedWith(anchor);
    };
    if (isFor(mLinkedFormats[mLastLinkedFormat]))
        return mLinkedFormats[mLastLinkedFormat].attributes;
    for (size_t i = 0; i < kLinkedFormats; ++i) {
        if (isFor(mLinkedFormats[i])) {
            mLastLinkedFormat = i;
            return mLinkedFormats[i].attributes;
        }
    }
    // Slots are refilled in turn, the index returning to 0 after the last, so the entry filled
    // longest ago is given up even if it was used recently.
    LinkedFormat &linked = mLinkedFormats[mNextLinkedFormat];
    mLastLinkedFormat = mNextLinkedFormat;
    mNextLinkedFormat = (mNextLinkedFormat + 1) % kLinkedFormats;
    linked.format = formatAttributes;
    linked.anchor = anchor;
    // The copy shares its data until the insert, which detaches it; the format's own dictionary
    // therefore never gains the anchor.
    linked.attributes = formatAttributes;
    linked.attributes.insert(MQAnchorAttributeName, anchor);
    return linked.attributes;
}

// ---- cells

void MQHTMLRenderer::parseHTMLTreeBranchIntoCell(HTMLElementNode *element, const MQASFormatState *format,
                                                 MQTableCell *cell)
{
    // A cell inside a format starts from it; only a cell without one reads
    // the preferences.
    MQASFormatState state = format ? format->copy() : MQASFormatState();
    // Works on a copy, so the caller's format is not altered. Its paragraph styles are replaced by
    // a single default one, which keeps the indents and alignment around the table out of the
    // cell.
    if (format) {
        state.paragraphStyleArray().clear();
        state.paragraphStyleArray().append(kit::MutableParagraphStyle());
    }
    kit::MutableAttributedString &text = *cell->MAString();
    // Remembered so that only a space written by this branch is removed: "Total " becomes "Total",
    // while a cell to which nothing was added keeps its text as it was. Just one space is taken
    // off.
    const qsizetype before = text.length();
    parseHTMLTreeBranch(element, state, text);
    if (text.length() > before && text.string().endsWith(QLatin1Char(' ')))
        text.deleteCharacters(kit::Range(text.length() - 1, 1));
}
