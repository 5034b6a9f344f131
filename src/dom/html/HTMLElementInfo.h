#pragma once

// What the HTML parser knows about elements: one row per element kind, in the
// alphabetical order of the names, plus the two roots. Names that are not in
// the table are not elements: the parser drops their tags.

#include <QHash>
#include <QString>
#include <QByteArrayView>
#include <QtGlobal>

// Element kinds: 0 unknown, 1 and 2 the roots, 3..95 the HTML elements A..VAR.
// An end-tag node's element kind carries kHTMLEndTagKindBit on top.
enum EHTMLElement : qint32 {
    EHTMLElement_Unknown = 0,
    EHTMLElement_PseudoRoot = 1,
    EHTMLElement_FlatTreeRoot = 2,
    EHTMLElement_A = 3,
    EHTMLElement_ABBR = 4,
    EHTMLElement_ACRONYM = 5,
    EHTMLElement_ADDRESS = 6,
    EHTMLElement_APPLET = 7,
    EHTMLElement_AREA = 8,
    EHTMLElement_B = 9,
    EHTMLElement_BASE = 10,
    EHTMLElement_BASEFONT = 11,
    EHTMLElement_BDO = 12,
    EHTMLElement_BIG = 13,
    EHTMLElement_BLOCKQUOTE = 14,
    EHTMLElement_BODY = 15,
    EHTMLElement_BR = 16,
    EHTMLElement_BUTTON = 17,
    EHTMLElement_CAPTION = 18,
    EHTMLElement_CENTER = 19,
    EHTMLElement_CITE = 20,
    EHTMLElement_CODE = 21,
    EHTMLElement_COL = 22,
    EHTMLElement_COLGROUP = 23,
    EHTMLElement_DD = 24,
    EHTMLElement_DEL = 25,
    EHTMLElement_DFN = 26,
    EHTMLElement_DIR = 27,
    EHTMLElement_DIV = 28,
    EHTMLElement_DL = 29,
    EHTMLElement_DT = 30,
    EHTMLElement_EM = 31,
    EHTMLElement_EMBED = 32,
    EHTMLElement_FIELDSET = 33,
    EHTMLElement_FONT = 34,
    EHTMLElement_FORM = 35,
    EHTMLElement_FRAME = 36,
    EHTMLElement_FRAMESET = 37,
    EHTMLElement_H1 = 38,
    EHTMLElement_H2 = 39,
    EHTMLElement_H3 = 40,
    EHTMLElement_H4 = 41,
    EHTMLElement_H5 = 42,
    EHTMLElement_H6 = 43,
    EHTMLElement_HEAD = 44,
    EHTMLElement_HR = 45,
    EHTMLElement_HTML = 46,
    EHTMLElement_I = 47,
    EHTMLElement_IFRAME = 48,
    EHTMLElement_IMG = 49,
    EHTMLElement_INPUT = 50,
    EHTMLElement_INS = 51,
    EHTMLElement_ISINDEX = 52,
    EHTMLElement_KBD = 53,
    EHTMLElement_LABEL = 54,
    EHTMLElement_LEGEND = 55,
    EHTMLElement_LI = 56,
    EHTMLElement_LINK = 57,
    EHTMLElement_MAP = 58,
    EHTMLElement_MENU = 59,
    EHTMLElement_META = 60,
    EHTMLElement_NOBR = 61,
    EHTMLElement_NOFRAMES = 62,
    EHTMLElement_NOSCRIPT = 63,
    EHTMLElement_OBJECT = 64,
    EHTMLElement_OL = 65,
    EHTMLElement_OPTGROUP = 66,
    EHTMLElement_OPTION = 67,
    EHTMLElement_P = 68,
    EHTMLElement_PARAM = 69,
    EHTMLElement_PRE = 70,
    EHTMLElement_Q = 71,
    EHTMLElement_S = 72,
    EHTMLElement_SAMP = 73,
    EHTMLElement_SCRIPT = 74,
    EHTMLElement_SELECT = 75,
    EHTMLElement_SMALL = 76,
    EHTMLElement_SPAN = 77,
    EHTMLElement_STRIKE = 78,
    EHTMLElement_STRONG = 79,
    EHTMLElement_STYLE = 80,
    EHTMLElement_SUB = 81,
    EHTMLElement_SUP = 82,
    EHTMLElement_TABLE = 83,
    EHTMLElement_TBODY = 84,
    EHTMLElement_TD = 85,
    EHTMLElement_TEXTAREA = 86,
    EHTMLElement_TFOOT = 87,
    EHTMLElement_TH = 88,
    EHTMLElement_THEAD = 89,
    EHTMLElement_TITLE = 90,
    EHTMLElement_TR = 91,
    EHTMLElement_TT = 92,
    EHTMLElement_U = 93,
    EHTMLElement_UL = 94,
    EHTMLElement_VAR = 95,
    EHTMLElement_Count = 96
};

inline constexpr qint32 kHTMLEndTagKindBit = 0x10000;

// What the scanner can meet next, and what kind of entity a node is.
enum EHTMLEntity : qint32 {
    EHTMLEntity_None = 0,         // end of input
    EHTMLEntity_StartTag = 1,     // an element
    EHTMLEntity_EndTag = 2,
    EHTMLEntity_Comment = 3,
    EHTMLEntity_Declaration = 4,  // "<!" ... ">", such as a DOCTYPE
    EHTMLEntity_Text = 5
};

// Start-tag classes.
enum : qint32 { kStartTagRequired = 0, kStartTagOptional = 1, kStartTagFake = 2 };
// End-tag classes; "optional" also means that a new element of the same kind
// closes an open one, "empty" that the element never has content.
enum : qint32 { kEndTagRequired = 0, kEndTagOptional = 1, kEndTagEmpty = 2 };

// Rule flags.
enum : quint32 {
    kHTMLRuleParentMustBeCurrent = 1,
    kHTMLRuleBarrier = 2,
    kHTMLRuleNestingLimit = 4,
    kHTMLRuleResidualStyle = 8,
    kHTMLRuleBlock = 16
};

// Raw-content modes.
enum : qint32 { kRawContentNone = 0, kRawContentText = 1, kRawContentTextSkippingComments = 2 };

struct SHTMLElementInfo
{
    const char *infoName;
    EHTMLElement infoElement;
    qint32 startTagClass;
    qint32 endTagClass;
    quint16 closePriority;
    EHTMLElement allowedParents[4];   // in order of preference, ending at the first 0
    quint32 ruleFlags;
    qint32 rawContentMode;
    const char *endTagPrefix;         // "</" and the name
    EHTMLElement autoCloses[4];       // ending at the first 0

    bool AutoClosesElement(qint32 kind) const;
    bool hasFlag(quint32 flag) const { return (ruleFlags & flag) != 0; }
};

// The table, indexed by kind (row 0 is a blank row for kind 0).
extern const SHTMLElementInfo kHTMLElementInfo[EHTMLElement_Count];

// Rows of later HTML's elements that behave as one of the table's: ARTICLE,
// ASIDE, DETAILS, FIGCAPTION, FIGURE, FOOTER, HEADER, MAIN, NAV, SECTION and
// SUMMARY as DIV; MARK, SVG and TIME as SPAN. Their kind is that element's.
inline constexpr int kHTMLElementAliasCount = 15;
extern const SHTMLElementInfo kHTMLElementAliasInfo[kHTMLElementAliasCount];

// The row of a kind; null for 0 and for anything outside 1..95.
const SHTMLElementInfo *ElementInfoForElement(qint32 kind);
// The row of an upper-case name (the table's, "IMAGE" for IMG's, or a later
// element's own); null when the name is no element.
const SHTMLElementInfo *ElementInfoForName(QByteArrayView name);
// Name to kind: the 95 names of the table, "IMAGE" for IMG and the later
// elements' names with the kind they behave as; case-sensitive.
const QHash<QString, qint32> &ElementMappingDictionary();
// The same lookup without building a string: 0 when the name is no element.
// (The row of a later element is ElementInfoForName's.)
qint32 ElementKindForName(QByteArrayView name);
// PseudoRoot, BODY, FRAMESET, HEAD and HTML. (Inline: the parse asks it
// twice for every element.)
inline bool ElementIsAMainAncestor(qint32 kind)
{
    return kind == EHTMLElement_HTML || kind == EHTMLElement_BODY || kind == EHTMLElement_HEAD
        || kind == EHTMLElement_PseudoRoot || kind == EHTMLElement_FRAMESET;
}
// The main structural kind under which the row's element belongs, or 0.
qint32 MainAncestorForElementInfo(const SHTMLElementInfo *info);
bool ElementInfoAutoClosesElement(const SHTMLElementInfo *info, qint32 kind);
// Kinds 0, 1 and 2, which never come from markup.
bool ElementIsAFakeElement(qint32 kind);
// Start tag, end tag, comment and markup declaration.
bool HTMLEntityIsTag(qint32 entity);
