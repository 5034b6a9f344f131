/*
 * Holds the fixed rules for HTML elements and answers lookups by kind, by name and by main
 * ancestor. One table is indexed by kind; a second has rows for later elements that borrow the
 * kind of an older one, so those rows can be reached by name alone. On first use the names of both
 * tables are gathered into one list, from which the QString dictionary and the byte-name table are
 * filled. These are built once and then only read, and callers get pointers to static rows that
 * stay valid for the life of the program.
 */
#include "dom/html/HTMLElementInfo.h"

#include "dom/html/HTMLPageNames_p.h"
#include "dom/html/HTMLShortNameTable_p.h"

#include <algorithm>
#include <array>
#include <string_view>

// Name, kind, start-tag class, end-tag class, close priority, allowed parents,
// rule flags, raw-content mode, end-tag prefix, auto-closed kinds.
const SHTMLElementInfo kHTMLElementInfo[EHTMLElement_Count] = {
    {"", EHTMLElement_Unknown, 0, 0, 0, {}, 0, 0, "", {}},
    {"PseudoRoot", EHTMLElement_PseudoRoot, 2, 2, 1, {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</PseudoRoot", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FlatTreeRoot", EHTMLElement_FlatTreeRoot, 2, 2, 1, {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</FlatTreeRoot", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"A", EHTMLElement_A, 0, 1, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</A", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"ABBR", EHTMLElement_ABBR, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</ABBR", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"ACRONYM", EHTMLElement_ACRONYM, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</ACRONYM", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"ADDRESS", EHTMLElement_ADDRESS, 0, 0, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</ADDRESS", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"APPLET", EHTMLElement_APPLET, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 2, 0, "</APPLET", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"AREA", EHTMLElement_AREA, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</AREA", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"B", EHTMLElement_B, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</B", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BASE", EHTMLElement_BASE, 0, 2, 0, {EHTMLElement_HEAD, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</BASE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BASEFONT", EHTMLElement_BASEFONT, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</BASEFONT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BDO", EHTMLElement_BDO, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</BDO", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BIG", EHTMLElement_BIG, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</BIG", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BLOCKQUOTE", EHTMLElement_BLOCKQUOTE, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</BLOCKQUOTE", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BODY", EHTMLElement_BODY, 1, 1, 0, {EHTMLElement_HTML, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</BODY", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BR", EHTMLElement_BR, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</BR", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"BUTTON", EHTMLElement_BUTTON, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</BUTTON", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"CAPTION", EHTMLElement_CAPTION, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</CAPTION", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"CENTER", EHTMLElement_CENTER, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</CENTER", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"CITE", EHTMLElement_CITE, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</CITE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"CODE", EHTMLElement_CODE, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</CODE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"COL", EHTMLElement_COL, 0, 2, 0, {EHTMLElement_COLGROUP, EHTMLElement_TABLE, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</COL", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"COLGROUP", EHTMLElement_COLGROUP, 0, 1, 1, {EHTMLElement_TABLE, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 3, 0, "</COLGROUP", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DD", EHTMLElement_DD, 0, 1, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</DD", {EHTMLElement_P, EHTMLElement_DT, EHTMLElement_LI, EHTMLElement_Unknown}},
    {"DEL", EHTMLElement_DEL, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</DEL", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DFN", EHTMLElement_DFN, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</DFN", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DIR", EHTMLElement_DIR, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</DIR", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DIV", EHTMLElement_DIV, 0, 0, 4, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</DIV", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DL", EHTMLElement_DL, 0, 0, 4, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</DL", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"DT", EHTMLElement_DT, 0, 1, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</DT", {EHTMLElement_P, EHTMLElement_DD, EHTMLElement_LI, EHTMLElement_Unknown}},
    {"EM", EHTMLElement_EM, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</EM", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"EMBED", EHTMLElement_EMBED, 0, 0, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 2, 0, "</EMBED", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FIELDSET", EHTMLElement_FIELDSET, 0, 0, 3, {EHTMLElement_FORM, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</FIELDSET", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FONT", EHTMLElement_FONT, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</FONT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FORM", EHTMLElement_FORM, 0, 0, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</FORM", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FRAME", EHTMLElement_FRAME, 0, 2, 0, {EHTMLElement_FRAMESET, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</FRAME", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"FRAMESET", EHTMLElement_FRAMESET, 0, 0, 10, {EHTMLElement_HTML, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 3, 0, "</FRAMESET", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H1", EHTMLElement_H1, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H1", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H2", EHTMLElement_H2, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H2", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H3", EHTMLElement_H3, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H3", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H4", EHTMLElement_H4, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H4", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H5", EHTMLElement_H5, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H5", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"H6", EHTMLElement_H6, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</H6", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"HEAD", EHTMLElement_HEAD, 1, 1, 10, {EHTMLElement_HTML, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</HEAD", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"HR", EHTMLElement_HR, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</HR", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"HTML", EHTMLElement_HTML, 1, 1, 0, {EHTMLElement_PseudoRoot, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</HTML", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"I", EHTMLElement_I, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</I", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"IFRAME", EHTMLElement_IFRAME, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</IFRAME", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"IMG", EHTMLElement_IMG, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</IMG", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"INPUT", EHTMLElement_INPUT, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</INPUT", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"INS", EHTMLElement_INS, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</INS", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"ISINDEX", EHTMLElement_ISINDEX, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</ISINDEX", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"KBD", EHTMLElement_KBD, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</KBD", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"LABEL", EHTMLElement_LABEL, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</LABEL", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"LEGEND", EHTMLElement_LEGEND, 0, 0, 1, {EHTMLElement_FIELDSET, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</LEGEND", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"LI", EHTMLElement_LI, 0, 1, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</LI", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"LINK", EHTMLElement_LINK, 0, 2, 0, {EHTMLElement_HEAD, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</LINK", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"MAP", EHTMLElement_MAP, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</MAP", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"MENU", EHTMLElement_MENU, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</MENU", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"META", EHTMLElement_META, 0, 2, 0, {EHTMLElement_HEAD, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</META", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"NOBR", EHTMLElement_NOBR, 0, 1, 4, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</NOBR", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"NOFRAMES", EHTMLElement_NOFRAMES, 0, 0, 10, {EHTMLElement_FRAMESET, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</NOFRAMES", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"NOSCRIPT", EHTMLElement_NOSCRIPT, 0, 0, 3, {EHTMLElement_HTML, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</NOSCRIPT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"OBJECT", EHTMLElement_OBJECT, 0, 0, 7, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 2, 0, "</OBJECT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"OL", EHTMLElement_OL, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</OL", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"OPTGROUP", EHTMLElement_OPTGROUP, 0, 0, 1, {EHTMLElement_SELECT, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</OPTGROUP", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"OPTION", EHTMLElement_OPTION, 0, 1, 2, {EHTMLElement_SELECT, EHTMLElement_OPTGROUP, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</OPTION", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"P", EHTMLElement_P, 0, 1, 3, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</P", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"PARAM", EHTMLElement_PARAM, 0, 2, 0, {EHTMLElement_OBJECT, EHTMLElement_APPLET, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</PARAM", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"PRE", EHTMLElement_PRE, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</PRE", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"Q", EHTMLElement_Q, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</Q", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"S", EHTMLElement_S, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</S", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SAMP", EHTMLElement_SAMP, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</SAMP", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SCRIPT", EHTMLElement_SCRIPT, 0, 0, 1, {EHTMLElement_HTML, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 2, "</SCRIPT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SELECT", EHTMLElement_SELECT, 0, 0, 6, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 2, 0, "</SELECT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SMALL", EHTMLElement_SMALL, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</SMALL", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SPAN", EHTMLElement_SPAN, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</SPAN", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"STRIKE", EHTMLElement_STRIKE, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</STRIKE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"STRONG", EHTMLElement_STRONG, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</STRONG", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"STYLE", EHTMLElement_STYLE, 0, 0, 1, {EHTMLElement_HEAD, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 2, "</STYLE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SUB", EHTMLElement_SUB, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</SUB", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"SUP", EHTMLElement_SUP, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</SUP", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TABLE", EHTMLElement_TABLE, 0, 0, 9, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 2, 0, "</TABLE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TBODY", EHTMLElement_TBODY, 1, 1, 8, {EHTMLElement_TABLE, EHTMLElement_FORM, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</TBODY", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TD", EHTMLElement_TD, 0, 1, 6, {EHTMLElement_TR, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</TD", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TEXTAREA", EHTMLElement_TEXTAREA, 0, 0, 1, {EHTMLElement_FORM, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</TEXTAREA", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TFOOT", EHTMLElement_TFOOT, 0, 1, 8, {EHTMLElement_TABLE, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</TFOOT", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TH", EHTMLElement_TH, 0, 1, 6, {EHTMLElement_TR, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</TH", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"THEAD", EHTMLElement_THEAD, 0, 1, 8, {EHTMLElement_TABLE, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 0, "</THEAD", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TITLE", EHTMLElement_TITLE, 0, 0, 1, {EHTMLElement_HEAD, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 1, 1, "</TITLE", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TR", EHTMLElement_TR, 0, 1, 7, {EHTMLElement_TBODY, EHTMLElement_THEAD, EHTMLElement_TFOOT, EHTMLElement_Unknown}, 1, 0, "</TR", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"TT", EHTMLElement_TT, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</TT", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"U", EHTMLElement_U, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 12, 0, "</U", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"UL", EHTMLElement_UL, 0, 0, 5, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 16, 0, "</UL", {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
    {"VAR", EHTMLElement_VAR, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 8, 0, "</VAR", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
};

// Elements of later HTML that behave as one of the table's: each has a row of
// its own (its name, for selectors, serialising and the inspector) with the
// rules and the kind of the element it behaves as, so that the parser and the
// renderer treat it as that element.
namespace {

// Builds a row with the values of the DIV row but with its own name and end-tag prefix. The values
// are written out again, not read from the table, so a change to the DIV row has to be made here
// too. Because the kind is DIV, code that looks at kinds takes an open ARTICLE for a DIV, and an
// ARTICLE start tag closes an open P just as a DIV start tag does.
constexpr SHTMLElementInfo divLike(const char *name, const char *endTagPrefix)
{
    return {name, EHTMLElement_DIV, 0, 0, 4, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, kHTMLRuleBlock, 0, endTagPrefix, {EHTMLElement_P, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}};
}

// Builds a row with the values of the SPAN row: no rule flags, close priority 1 and an empty
// auto-close list, so a MARK or TIME start tag leaves an open P alone. As with divLike, a change
// to the SPAN row has to be repeated here.
constexpr SHTMLElementInfo spanLike(const char *name, const char *endTagPrefix)
{
    return {name, EHTMLElement_SPAN, 0, 0, 1, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, endTagPrefix, {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}};
}

} // namespace

// The rows may stand in any order, since sortedNames sorts the names and nothing indexes this
// table by kind. Their number has to agree with kHTMLElementAliasCount: one row too many doesn't
// compile, and one too few leaves a zeroed last row that sortedNames would still put into the name
// list. A new name must not repeat one from the main table, or two rows would compete for the same
// lookup.
const SHTMLElementInfo kHTMLElementAliasInfo[kHTMLElementAliasCount] = {
    divLike("ARTICLE", "</ARTICLE"),
    divLike("ASIDE", "</ASIDE"),
    divLike("DETAILS", "</DETAILS"),
    divLike("FIGCAPTION", "</FIGCAPTION"),
    divLike("FIGURE", "</FIGURE"),
    divLike("FOOTER", "</FOOTER"),
    divLike("HEADER", "</HEADER"),
    divLike("MAIN", "</MAIN"),
    spanLike("MARK", "</MARK"),
    divLike("NAV", "</NAV"),
    divLike("SECTION", "</SECTION"),
    divLike("SUMMARY", "</SUMMARY"),
    // The drawing's text runs in line; the parser keeps only that text.
    spanLike("SVG", "</SVG"),
    spanLike("TIME", "</TIME"),
    // An empty element as BR is; the renderer makes it a break opportunity,
    // not a line break.
    {"WBR", EHTMLElement_BR, 0, 2, 0, {EHTMLElement_BODY, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}, 0, 0, "</WBR", {EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown, EHTMLElement_Unknown}},
};

// Tells whether the start tag of this row's element ends an open element of the given kind. Two
// sources are joined: the end-tag class, which covers the element's own kind, and the row's list,
// which covers other kinds. For the DD row, an open DD is matched by the first test and an open P,
// DT or LI by the list, while an open DIV matches neither.
bool SHTMLElementInfo::AutoClosesElement(qint32 kind) const
{
    // A row therefore need not list itself: LI lists only P, yet a new LI ends the LI before it.
    // The comparison uses infoElement, so a later element given an optional end tag would close
    // open elements of the kind it borrows, not just those of its own name.
    if (endTagClass == kEndTagOptional && kind == infoElement)
        return true;
    // Unknown ends the list, and the loop stops there before comparing, so asking about Unknown
    // finds nothing in it. The bound of three fits the rows because the fourth slot is Unknown in
    // each of them; DD, with P, DT and LI, fills all three. A kind put into the fourth slot would
    // not be read.
    for (int i = 0; i < 3 && autoCloses[i] != EHTMLElement_Unknown; ++i) {
        if (autoCloses[i] == kind)
            return true;
    }
    return false;
}

// Finds the row for a kind by direct indexing, so the rows of the main table have to stand in the
// order of the kind enumeration; a row out of step would give its rules to another element. The
// later elements' rows can't be had this way: DIV gives the DIV row even when the kind came from
// an ARTICLE. Code that needs the element's own name has to keep the row pointer it got by name.
const SHTMLElementInfo *ElementInfoForElement(qint32 kind)
{
    // Unknown lies below PseudoRoot, so it gives null and not the blank row at index 0. Negative
    // kinds and EHTMLElement_Count itself are turned away by the same test.
    if (kind < EHTMLElement_PseudoRoot || kind >= EHTMLElement_Count)
        return nullptr;
    return &kHTMLElementInfo[kind];
}

namespace {

// Ties one name to the kind it maps to and to the row that describes it. For "IMAGE" and the later
// elements the kind is that of an older element.
struct NameEntry
{
    // Refers to a string literal, which lasts as long as the program, so the entry needs no copy
    // of the text.
    std::string_view name;
    // Equals info->infoElement as long as the rows of the main table stand in kind order.
    qint32 kind;
    // Tells apart elements that share a kind: SECTION and DIV both have the kind DIV, but each has
    // its own row.
    const SHTMLElementInfo *info;
};

// The sum is exact: row 0 of the main table is left out because it has no name, and "IMAGE" takes
// the place it frees. A second extra name like "IMAGE" would need one more slot here.
constexpr size_t kNameCount = EHTMLElement_Count + kHTMLElementAliasCount;

// Every name of the table, "IMAGE" and the later elements' names, sorted for
// a binary search.
const std::array<NameEntry, kNameCount> &sortedNames()
{
    // A function-local static is filled on the first call, and the language makes threads that
    // arrive during the fill wait for it to finish. Later calls return the same list.
    static const std::array<NameEntry, kNameCount> names = [] {
        std::array<NameEntry, kNameCount> list{};
        // The blank row 0 is skipped, so each kind goes one slot down: PseudoRoot, row 1, lands in
        // slot 0, and the last kind, EHTMLElement_Count - 1, in slot EHTMLElement_Count - 2.
        for (int kind = EHTMLElement_PseudoRoot; kind < EHTMLElement_Count; ++kind)
            list[kind - 1] = {kHTMLElementInfo[kind].infoName, kind, &kHTMLElementInfo[kind]};
        // Takes the first slot the loop above leaves free. "IMAGE" shares the row of IMG and has
        // none of its own, so an element looked up by that name reads back as "IMG", unlike the
        // later elements, which keep their names.
        list[EHTMLElement_Count - 1] = {"IMAGE", EHTMLElement_IMG, &kHTMLElementInfo[EHTMLElement_IMG]};
        // The borrowed kind comes from the row: ARTICLE goes in with DIV, MARK with SPAN and WBR
        // with BR. The first entry lands in slot EHTMLElement_Count and the last in kNameCount -
        // 1, which fills the array.
        for (int i = 0; i < kHTMLElementAliasCount; ++i)
            list[EHTMLElement_Count + i] = {kHTMLElementAliasInfo[i].infoName, kHTMLElementAliasInfo[i].infoElement,
                                            &kHTMLElementAliasInfo[i]};
        // Compares bytes: "A" comes before "ABBR", which it begins, and capitals come before small
        // letters, which puts "PRE" before "PseudoRoot". After this a slot number no longer says
        // anything about the kind, so the fills above, which place entries by number, have to come
        // first.
        std::sort(list.begin(), list.end(),
                  [](const NameEntry &a, const NameEntry &b) { return a.name < b.name; });
        return list;
    }();
    return names;
}

} // namespace

// Maps names to kinds. A later element gives the kind it borrows, so "SECTION" gives DIV and its
// own row is lost; ElementInfoForName keeps it. The keys are spelled as in the tables and QHash
// compares strings with regard to case, so "div" is not found unless the caller changes it to
// "DIV" first. The reference is to one shared dictionary, made on the first call.
const QHash<QString, qint32> &ElementMappingDictionary()
{
    static const QHash<QString, qint32> dictionary = [] {
        QHash<QString, qint32> map;
        // No name occurs twice in the list, so no insert replaces another entry and the order of
        // the list makes no difference. The size is passed because a string_view promises no
        // closing zero byte; the names are plain ASCII, which Latin 1 decodes to the same
        // characters.
        for (const NameEntry &entry : sortedNames())
            map.insert(QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size())), entry.kind);
        return map;
    }();
    return dictionary;
}

namespace {

// Fills the table that both lookups by page bytes read. The attribute has to stay: without it the
// compiler may merge this function into nameTable and bring the local table back into that
// function's frame.
[[gnu::noinline]] HTMLShortNameTable<const SHTMLElementInfo *, 512> makeNameTable()
{
    HTMLShortNameTable<const SHTMLElementInfo *, 512> names;
    // The stored value is the row and not the kind, so looking up "ARTICLE" yields the ARTICLE row
    // with its own name and end-tag prefix. Since the dictionary is filled from the same list, a
    // name added there reaches both.
    for (const NameEntry &entry : sortedNames())
        names.insert(entry.name.data(), entry.name.size(), entry.info);
    return names;
}

// The scanner asks for the name of every tag of a page: once the table is
// made, this is the check of its guard, where the table made in place cost
// the frame of a table on every call.
inline const HTMLShortNameTable<const SHTMLElementInfo *, 512> &nameTable()
{
    static const HTMLShortNameTable<const SHTMLElementInfo *, 512> table = makeNameTable();
    return table;
}

} // namespace

// Looks up a name as it is given, without folding its case, so it has to come in the spelling of
// the tables: "DIV", not "div". A name that isn't listed gives null. The row may come from either
// table, so two results with the same infoElement can still be different elements; compare
// infoElement to ask how an element behaves and infoName to ask what it is called.
const SHTMLElementInfo *ElementInfoForName(QByteArrayView name)
{
    // The size of a view is signed. Without the lower bound of 0, a size of -1 would turn into the
    // largest std::size_t, 18446744073709551615 on a 64-bit build, and be taken for a length.
    return nameTable().find(name.data(), std::size_t(std::max<qsizetype>(name.size(), 0)), nullptr);
}

// Looks up a name in the letter case the page uses: it is folded to the upper case of the tables,
// so "td", "Td" and "TD" give the same row. The length says where the name ends, so it can be
// passed straight from the middle of a tag. As with ElementInfoForName, an unlisted name gives
// null and a later element gives its own row.
const SHTMLElementInfo *ElementInfoForPageName(const char *name, std::size_t length)
{
    using Table = HTMLShortNameTable<const SHTMLElementInfo *, 512>;
    // Ties kPageNameBytes to the longest name the table takes. If one is changed without the
    // other, the build stops here and the mismatch never reaches a lookup.
    static_assert(Table::kLongestName == kPageNameBytes);
    return nameTable().findFolding(name, length, Table::kUpperCase, nullptr);
}

// Goes from the name to the row and from there to the kind, so a later element gives the kind it
// behaves as: "NAV" gives DIV, "WBR" gives BR, and "IMAGE" gives IMG. Passing the result to
// ElementInfoForElement then yields the older element's row, so this is the wrong way round where
// the name still matters. The name has to be in the tables' spelling here too.
qint32 ElementKindForName(QByteArrayView name)
{
    const SHTMLElementInfo *info = ElementInfoForName(name);
    // A missing row becomes Unknown, which ElementInfoForElement in turn answers with null, so
    // "not listed" survives a trip through either form.
    return info ? info->infoElement : EHTMLElement_Unknown;
}

namespace {

// The main ancestor reached from a row whose first allowed parent is `kind`.
qint32 mainAncestorThroughParent(qint32 kind)
{
    // The walk begins at the parent's own row, so a parent that is itself a main ancestor is the
    // answer at once. From TR, the parent of TD, it goes through TBODY and TABLE to BODY, and ends
    // there if ElementIsAMainAncestor accepts BODY.
    const SHTMLElementInfo *current = ElementInfoForElement(kind);
    // Unknown has no row, so an element without an allowed parent, such as PseudoRoot, gets its
    // answer here.
    if (!current)
        return EHTMLElement_Unknown;
    // The bound ends the walk even if an edit made two rows name each other as first parent. The
    // longest chain in the table has seven rows, TD, TR, TBODY, TABLE, BODY, HTML and PseudoRoot,
    // so 20 steps leave ample room.
    for (int step = 0; step < 20; ++step) {
        // Tested before moving up; in the other order a walk that starts at a main ancestor would
        // pass over it and answer with something higher.
        if (ElementIsAMainAncestor(current->infoElement))
            return current->infoElement;
        // Follows the first allowed parent only, so the order of parents within a row matters:
        // OPTION goes on through SELECT and not OPTGROUP, and TBODY through TABLE and not FORM.
        current = ElementInfoForElement(current->allowedParents[0]);
        // The parents of PseudoRoot are Unknown, so stepping past the top of the table ends the
        // walk without an ancestor.
        if (!current)
            return EHTMLElement_Unknown;
    }
    // Reached only when the bound runs out, which the rows as they stand don't cause.
    return EHTMLElement_Unknown;
}

} // namespace

// Finds the structural element that an element of this row belongs under, starting from its first
// allowed parent. The row's own kind is not considered: the BODY row starts from HTML, and the
// TITLE row from HEAD. The rows made by divLike and spanLike start from BODY, as those of DIV and
// SPAN do.
qint32 MainAncestorForElementInfo(const SHTMLElementInfo *info)
{
    // Asked for every element the parser adds; the answer depends only on
    // the row's first allowed parent, so it is worked out once per kind.
    static const std::array<qint32, EHTMLElement_Count> byParent = [] {
        std::array<qint32, EHTMLElement_Count> kinds{};
        // Kind 0 is walked as well and gives Unknown. That keeps the array indexed by the parent's
        // kind itself, with no offset, and covers rows such as PseudoRoot's whose first parent is
        // Unknown.
        for (int kind = 0; kind < EHTMLElement_Count; ++kind)
            kinds[size_t(kind)] = mainAncestorThroughParent(kind);
        return kinds;
    }();
    // The name lookups return null for an unlisted name, and such a row belongs under no main
    // ancestor.
    if (!info)
        return EHTMLElement_Unknown;
    const qint32 parent = info->allowedParents[0];
    // The range test keeps a wrong kind in a row from reading outside the array; an Unknown parent
    // passes it and finds Unknown stored. The cast gives both arms of the conditional the same
    // integer type.
    return parent >= 0 && parent < EHTMLElement_Count ? byParent[size_t(parent)] : qint32(EHTMLElement_Unknown);
}

// Asks the same as the member function, for a row pointer that may be null: an element whose name
// isn't listed closes nothing. The kind is that of the open element, so an open SECTION is asked
// about as a DIV.
bool ElementInfoAutoClosesElement(const SHTMLElementInfo *info, qint32 kind)
{
    return info && info->AutoClosesElement(kind);
}

// Picks out the kinds that stand for no HTML element: the blank one and the two tree roots. Both
// roots have a name and a row in the main table, so getting a row back from ElementInfoForElement
// doesn't prove that the kind is a real element.
bool ElementIsAFakeElement(qint32 kind)
{
    return kind == EHTMLElement_Unknown || kind == EHTMLElement_PseudoRoot || kind == EHTMLElement_FlatTreeRoot;
}

// Tests a span of the entity enumeration, so the answer depends on the order of its values: one
// added between StartTag and Declaration would count as a tag, one added outside would not. Both
// ends belong to the span, so a Declaration counts as a tag too.
bool HTMLEntityIsTag(qint32 entity)
{
    return entity >= EHTMLEntity_StartTag && entity <= EHTMLEntity_Declaration;
}
