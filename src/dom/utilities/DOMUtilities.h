#pragma once

// Class-level operations that turn a parsed page into other forms: its source
// coloured by what each byte range is, its visible text (with or without CSS
// deciding what is hidden and where lines break), a test for list items that
// rich-text conversion cannot handle, and self-contained HTML of the page's
// BODY or of one element, in which every element carries a generated id and
// its computed CSS and which needs none of the page's style sheets.

#include "dom/html/HTMLRange.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>

namespace kit {
class MutableAttributedString;
}
class HTMLDocumentTree;
class HTMLElementNode;
class HTMLParser;
class HTMLTreeNode;

class DOMUtilities
{
public:
    // Colour keys; a dictionary may also map an element's table name ("TABLE").
    static const QString kElementNameColorKey;        // "DOM Element Name Color"
    static const QString kElementAttributesColorKey;  // "DOM Element Attributes Color"
    static const QString kCommentColorKey;            // "DOM Comment Color"
    static const QString kTextColorKey;               // "DOM Text Color"
    static const QString kPlingColorKey;              // "DOM Pling Color"
    static const QString kScriptTextColorKey;         // "DOM Script Text Color"
    using ColorDictionary = QHash<QString, QColor>;
    // From CSS text to the selectors that share it ("#P_2, #P_3").
    using CSSDictionary = QMap<QString, QString>;

    DOMUtilities() = delete;

    static const ColorDictionary &defaultColorsDictionary();
    // Sets the foreground colour on the part of the range inside the string;
    // nothing for an invalid colour or an empty intersection.
    static void setColor(const QColor &color, HTMLRange range, kit::MutableAttributedString &string);
    // Colours page source held one character per byte from the tree below
    // root (root itself not coloured); null colours: the default dictionary.
    static void colorizeAttributedString(kit::MutableAttributedString &string, const HTMLTreeNode *root,
                                         const ColorDictionary *colors = nullptr);

    // True when an LI is displayed as a block with a numbering list style.
    static bool webKitWillCrashTryingToCreateAnAttributedStringFromThisTree(const HTMLTreeNode *root);

    // The page's visible text, decoded; with useCSS the computed display
    // and visibility decide what is left out and where lines break.
    static QString fullyDecodedTextFromHTMLParser(HTMLParser *parser, bool useCSS);

    static void addCSSString(const QString &css, const QString &selector, CSSDictionary &dictionary);
    static QString stringFromSpecialCSSDictionary(const CSSDictionary &dictionary);
    static QString stringWithoutAnyCSSOriginStuff(const QString &text);
    static QString cssPropertiesStringForElement(const HTMLElementNode *element);
    // The kept attributes (" name=\"value\"" each), values escaped.
    static QString attributesStringForElement(const HTMLElementNode *element);
    static QString openingTagForElement(const HTMLElementNode *element, quint32 elementCount);
    // Writes the element and its subtree, numbering elements from *elementCount + 1.
    static void appendSomethingCleverForElement(const HTMLElementNode *element, quint32 *elementCount,
                                                QString &htmlString, CSSDictionary &cssDictionary);
    static QString generateSelfContainedHTMLForHEADElementOfDocumentTree(HTMLDocumentTree *tree);
    // Null (and a beep) when the page has no BODY.
    static QString generateSelfContainedHTMLForDocumentTree(HTMLDocumentTree *tree);
    static QString generateSelfContainedHTMLForPrunedElement(const HTMLElementNode *element);

    // An attribute value made safe between double or single quotes: quotes
    // and angle brackets escaped, an ampersand kept only where it starts a
    // character reference.
    static QString escapedAttributeValue(const QString &value);
};
