#pragma once

// Cuts page text into the pieces the HTML parser turns into nodes: text runs,
// comments, markup declarations, start tags with their attributes, and end
// tags. Works on the page's bytes (one character per byte, every location a
// byte offset), at tag level only: no character references are decoded, no
// element names are known, and nothing fails; what cannot be markup is text.
//
// Each collecting operation sets its out-parameter to none (a null array)
// first and leaves it none when nothing was collected. Besides these, the
// parser uses the range forms, which report where a piece lies instead of
// copying it.

#include "dom/fundamentals/MQRawCharacterScanner.h"
#include "dom/html/HTMLAttributes.h"

struct SHTMLElementInfo;
class HTMLNodeArena;

#include <QByteArray>

class HTMLScanner : public MQRawCharacterScanner<char>
{
public:
    explicit HTMLScanner(const QByteArray &text);

    // The character sets.
    static const MQCharacterSet &characterSet_Whitespace();        // space, tab, LF, FF, CR (not VT)
    static const MQCharacterSet &characterSet_TagStart();          // "<"
    static const MQCharacterSet &characterSet_TagEnd();            // ">"
    static const MQCharacterSet &characterSet_ElementNameFirst();  // letters and "?"
    static const MQCharacterSet &characterSet_ElementNameRest();   // all but white space, ">", "=", "/"
    static const MQCharacterSet &characterSet_AttributeName();     // the same as ElementNameRest
    static const MQCharacterSet &characterSet_AttributeValue();    // all but white space and ">"

    // What starts at the location (an EHTMLEntity), without moving.
    qint32 peekEntity() const;

    // Text up to the next tag; kind gets the kind of that tag (0 at the end).
    // A line break right before an end tag is left out of the text. Answers
    // whether the location moved.
    bool scanUpToNextTag(qint32 *kind, QByteArray *text);
    // The same; the text is [start, *textEnd) of the page text.
    bool scanUpToNextTagRange(qint32 *kind, qsizetype *textEnd);

    // A comment, from "<!--" through its end; an unclosed one ends at the
    // first ">" after its start and its text is closed with "-->".
    bool scanCommentIntoString(QByteArray *text, bool *terminatedCorrectly = nullptr);
    // The same: a terminated comment's text is [start, *end) of the page text;
    // an unterminated one's is "<!--", then [*bodyStart, *end), then "-->".
    bool scanCommentRange(qsizetype *end, bool *terminatedCorrectly, qsizetype *bodyStart = nullptr);

    // "<!" ... ">": the contents between them.
    bool scanPlingTagContentsIntoString(QByteArray *contents);
    bool scanPlingTagContentsRange(qsizetype *contentsStart, qsizetype *contentsEnd);

    // An element name, upper-cased.
    bool scanElementName(QByteArray *name);
    void skipTagInternalWhitespace();
    bool skipLineFeedImmediatelyFollowingStartTag();
    // One attribute; answers whether a name was read. The first occurrence of
    // a name wins.
    bool scanTagAttributeAddingToDictionary(HTMLAttributes *attributes);
    // A whole start or end tag; false, consuming nothing, when none begins here.
    bool scanElementTagIntoName(QByteArray *name, HTMLAttributes *attributes, bool *endTag);
    // The same, giving the name's element kind (0 for an unknown or missing
    // name) instead of the name; nameFirst is its first character (0 for none).
    bool scanElementTag(qint32 *kind, char *nameFirst, HTMLAttributes *attributes, bool *endTag);
    // The same, with the name's row of the element table (null for none) and
    // the name as written in the page (empty for none).
    bool scanElementTag(qint32 *kind, char *nameFirst, HTMLAttributes *attributes, bool *endTag,
                        const SHTMLElementInfo **info, QByteArrayView *name);

    // Attributes of tags read from now on refer to the scanned bytes, which
    // the arena keeps alive; without one (the default) they are strings.
    void setAttributeArena(HTMLNodeArena *arena) { mAttributeArena = arena; }

private:
    bool scanTagAttributeRange(qsizetype *nameStart, qsizetype *nameEnd, qsizetype *valueStart, qsizetype *valueEnd);
    bool scanElementNameRange(qsizetype *start, qsizetype *end);
    bool scanElementTagCore(qsizetype *nameStart, qsizetype *nameEnd, HTMLAttributes *attributes, bool *endTag);
    qsizetype findByte(char c, qsizetype from) const;

    HTMLAttributes::PageBuilder mAttributes;
    HTMLNodeArena *mAttributeArena = nullptr;
};
