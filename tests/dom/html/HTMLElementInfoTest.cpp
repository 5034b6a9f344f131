/*
 * Holds a second copy of the element table and checks the real one against it, so that no rule of
 * an element can change unnoticed. The lookups by kind and by name are tested next, with their
 * limits, the aliases and near-miss names. The last tests cover what is derived from the rows:
 * which open element a new one closes, and which main structural element it belongs under. Kinds
 * double as indexes into kHTMLElementInfo throughout, so a row's position and its kind have to
 * agree.
 */
#include "dom/html/HTMLElementInfo.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct ExpectedRow
{
    int kind;
    const char *name;
    int start;
    int end;
    int priority;
    const char *parents;   // space-separated kinds, in order
    unsigned flags;
    int raw;
    // Kinds that an opening element of this row closes, written like the parents. DD, for example,
    // closes an open P, DT or LI.
    const char *autoCloses;
};

// Every row of the element table.
const ExpectedRow kExpectedRows[] = {
        {1, "PseudoRoot", 2, 2, 1, "", 0, 0, ""},
        {2, "FlatTreeRoot", 2, 2, 1, "", 0, 0, ""},
        {3, "A", 0, 1, 1, "BODY", 8, 0, ""},
        {4, "ABBR", 0, 0, 1, "BODY", 0, 0, "P"},
        {5, "ACRONYM", 0, 0, 1, "BODY", 0, 0, ""},
        {6, "ADDRESS", 0, 0, 3, "BODY", 16, 0, "P"},
        {7, "APPLET", 0, 0, 1, "BODY", 2, 0, ""},
        {8, "AREA", 0, 2, 0, "BODY", 0, 0, ""},
        {9, "B", 0, 0, 1, "BODY", 12, 0, ""},
        {10, "BASE", 0, 2, 0, "HEAD", 1, 0, ""},
        {11, "BASEFONT", 0, 2, 0, "BODY", 0, 0, ""},
        {12, "BDO", 0, 0, 1, "BODY", 0, 0, ""},
        {13, "BIG", 0, 0, 1, "BODY", 12, 0, ""},
        {14, "BLOCKQUOTE", 0, 0, 5, "BODY", 16, 0, "P"},
        {15, "BODY", 1, 1, 0, "HTML", 1, 0, ""},
        {16, "BR", 0, 2, 0, "BODY", 0, 0, ""},
        {17, "BUTTON", 0, 0, 1, "BODY", 0, 0, ""},
        {18, "CAPTION", 0, 0, 5, "BODY", 0, 0, "P"},
        {19, "CENTER", 0, 0, 5, "BODY", 16, 0, "P"},
        {20, "CITE", 0, 0, 1, "BODY", 0, 0, ""},
        {21, "CODE", 0, 0, 1, "BODY", 8, 0, ""},
        {22, "COL", 0, 2, 0, "COLGROUP TABLE", 1, 0, "P"},
        {23, "COLGROUP", 0, 1, 1, "TABLE", 3, 0, "P"},
        {24, "DD", 0, 1, 3, "BODY", 16, 0, "P DT LI"},
        {25, "DEL", 0, 0, 1, "BODY", 0, 0, ""},
        {26, "DFN", 0, 0, 1, "BODY", 8, 0, ""},
        {27, "DIR", 0, 0, 5, "BODY", 0, 0, "P"},
        {28, "DIV", 0, 0, 4, "BODY", 16, 0, "P"},
        {29, "DL", 0, 0, 4, "BODY", 16, 0, "P"},
        {30, "DT", 0, 1, 3, "BODY", 16, 0, "P DD LI"},
        {31, "EM", 0, 0, 1, "BODY", 8, 0, ""},
        {32, "EMBED", 0, 0, 0, "BODY", 2, 0, ""},
        {33, "FIELDSET", 0, 0, 3, "FORM", 0, 0, "P"},
        {34, "FONT", 0, 0, 1, "BODY", 8, 0, ""},
        {35, "FORM", 0, 0, 3, "BODY", 0, 0, "P"},
        {36, "FRAME", 0, 2, 0, "FRAMESET", 0, 0, ""},
        {37, "FRAMESET", 0, 0, 10, "HTML", 3, 0, ""},
        {38, "H1", 0, 0, 5, "BODY", 16, 0, "P"},
        {39, "H2", 0, 0, 5, "BODY", 16, 0, "P"},
        {40, "H3", 0, 0, 5, "BODY", 16, 0, "P"},
        {41, "H4", 0, 0, 5, "BODY", 16, 0, "P"},
        {42, "H5", 0, 0, 5, "BODY", 16, 0, "P"},
        {43, "H6", 0, 0, 5, "BODY", 16, 0, "P"},
        {44, "HEAD", 1, 1, 10, "HTML", 1, 0, ""},
        {45, "HR", 0, 2, 0, "BODY", 0, 0, "P"},
        {46, "HTML", 1, 1, 0, "PseudoRoot", 1, 0, ""},
        {47, "I", 0, 0, 1, "BODY", 12, 0, ""},
        {48, "IFRAME", 0, 0, 1, "BODY", 0, 0, ""},
        {49, "IMG", 0, 2, 0, "BODY", 0, 0, ""},
        {50, "INPUT", 0, 2, 0, "BODY", 0, 0, "P"},
        {51, "INS", 0, 0, 1, "BODY", 0, 0, ""},
        {52, "ISINDEX", 0, 2, 0, "BODY", 0, 0, "P"},
        {53, "KBD", 0, 0, 1, "BODY", 8, 0, ""},
        {54, "LABEL", 0, 0, 1, "BODY", 0, 0, ""},
        {55, "LEGEND", 0, 0, 1, "FIELDSET", 0, 0, "P"},
        {56, "LI", 0, 1, 3, "BODY", 16, 0, "P"},
        {57, "LINK", 0, 2, 0, "HEAD", 1, 0, ""},
        {58, "MAP", 0, 0, 1, "BODY", 0, 0, ""},
        {59, "MENU", 0, 0, 5, "BODY", 0, 0, "P"},
        {60, "META", 0, 2, 0, "HEAD", 1, 0, ""},
        {61, "NOBR", 0, 1, 4, "BODY", 0, 0, ""},
        {62, "NOFRAMES", 0, 0, 10, "FRAMESET", 1, 0, ""},
        {63, "NOSCRIPT", 0, 0, 3, "HTML", 0, 0, ""},
        {64, "OBJECT", 0, 0, 7, "BODY", 2, 0, ""},
        {65, "OL", 0, 0, 5, "BODY", 16, 0, "P"},
        {66, "OPTGROUP", 0, 0, 1, "SELECT", 0, 0, "P"},
        {67, "OPTION", 0, 1, 2, "SELECT OPTGROUP", 0, 0, "P"},
        {68, "P", 0, 1, 3, "BODY", 16, 0, "P"},
        {69, "PARAM", 0, 2, 0, "OBJECT APPLET", 1, 0, "P"},
        {70, "PRE", 0, 0, 5, "BODY", 16, 0, "P"},
        {71, "Q", 0, 0, 1, "BODY", 0, 0, ""},
        {72, "S", 0, 0, 1, "BODY", 12, 0, ""},
        {73, "SAMP", 0, 0, 1, "BODY", 8, 0, ""},
        {74, "SCRIPT", 0, 0, 1, "HTML", 0, 2, ""},
        {75, "SELECT", 0, 0, 6, "BODY", 2, 0, ""},
        {76, "SMALL", 0, 0, 1, "BODY", 12, 0, ""},
        {77, "SPAN", 0, 0, 1, "BODY", 0, 0, ""},
        {78, "STRIKE", 0, 0, 1, "BODY", 12, 0, ""},
        {79, "STRONG", 0, 0, 1, "BODY", 8, 0, ""},
        {80, "STYLE", 0, 0, 1, "HEAD", 1, 2, ""},
        {81, "SUB", 0, 0, 1, "BODY", 0, 0, ""},
        {82, "SUP", 0, 0, 1, "BODY", 0, 0, ""},
        {83, "TABLE", 0, 0, 9, "BODY", 2, 0, ""},
        {84, "TBODY", 1, 1, 8, "TABLE FORM", 1, 0, "P"},
        {85, "TD", 0, 1, 6, "TR", 1, 0, "P"},
        {86, "TEXTAREA", 0, 0, 1, "FORM", 0, 0, ""},
        {87, "TFOOT", 0, 1, 8, "TABLE", 1, 0, "P"},
        {88, "TH", 0, 1, 6, "TR", 1, 0, "P"},
        {89, "THEAD", 0, 1, 8, "TABLE", 1, 0, "P"},
        {90, "TITLE", 0, 0, 1, "HEAD", 1, 1, ""},
        {91, "TR", 0, 1, 7, "TBODY THEAD TFOOT", 1, 0, "P"},
        {92, "TT", 0, 0, 1, "BODY", 12, 0, ""},
        {93, "U", 0, 0, 1, "BODY", 12, 0, ""},
        {94, "UL", 0, 0, 5, "BODY", 16, 0, "P"},
        {95, "VAR", 0, 0, 1, "BODY", 8, 0, ""},
};

// Turns a fixed array of four kinds into the text form used in the expected rows. OPTION's parents
// become "SELECT OPTGROUP", and an array with no kinds gives an empty string.
QString kindNames(const EHTMLElement (&kinds)[4])
{
    QStringList names;
    for (EHTMLElement kind : kinds) {
        // Unknown marks the end of the used slots, so a kind placed after a gap would not show up.
        // An array with all four slots in use needs no end mark.
        if (kind == EHTMLElement_Unknown)
            break;
        names << QString::fromLatin1(kHTMLElementInfo[kind].infoName);
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

TEST(HTMLElementInfo, EveryRowMatches)
{
    // Kinds run from 1 to 95 without gaps; kind 0 is Unknown and has no row here.
    ASSERT_EQ(std::size(kExpectedRows), size_t(95));
    for (const ExpectedRow &row : kExpectedRows) {
        SCOPED_TRACE(row.name);
        const SHTMLElementInfo *info = ElementInfoForElement(row.kind);
        // Must stop the test, because each check below reads through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->infoName, row.name);
        EXPECT_EQ(info->infoElement, row.kind);
        EXPECT_EQ(info->startTagClass, row.start);
        EXPECT_EQ(info->endTagClass, row.end);
        EXPECT_EQ(info->closePriority, row.priority);
        // Comparing joined names makes the order count too. TR must list TBODY before THEAD and
        // TFOOT; the same three in another order would fail.
        EXPECT_EQ(kindNames(info->allowedParents), QString::fromLatin1(row.parents));
        EXPECT_EQ(info->ruleFlags, row.flags);
        EXPECT_EQ(info->rawContentMode, row.raw);
        // The prefix has no closing bracket: for TD it is "</TD".
        EXPECT_EQ(QString::fromLatin1(info->endTagPrefix), QStringLiteral("</") + QString::fromLatin1(row.name));
        EXPECT_EQ(kindNames(info->autoCloses), QString::fromLatin1(row.autoCloses));
        // The last slot has to stay free, so an element can close at most three kinds and a scan
        // of the list always meets an end mark. DD and DT already use all three.
        EXPECT_EQ(info->autoCloses[3], EHTMLElement_Unknown);
        // Leads from the name back to the kind, which also shows that no two rows share a name.
        EXPECT_EQ(ElementKindForName(QByteArrayView(row.name)), row.kind);
    }
}

TEST(HTMLElementInfo, LookupsByKindAndName)
{
    // Kinds outside 1 to 95 give null and are not used as an index. That covers zero, one past the
    // last row and negative values.
    EXPECT_EQ(ElementInfoForElement(0), nullptr);
    EXPECT_EQ(ElementInfoForElement(96), nullptr);
    EXPECT_EQ(ElementInfoForElement(-1), nullptr);
    EXPECT_STREQ(ElementInfoForElement(85)->infoName, "TD");

    const auto &names = ElementMappingDictionary();
    // The 95 row names and the extra name IMAGE make 96; the aliases for later elements come on
    // top.
    EXPECT_EQ(names.size(), 96 + kHTMLElementAliasCount);
    EXPECT_EQ(names.value(QStringLiteral("IMAGE")), 49);
    EXPECT_EQ(names.value(QStringLiteral("IMG")), 49);
    EXPECT_EQ(names.value(QStringLiteral("PseudoRoot")), 1);
    // Names are case-sensitive, so "img" is unknown while "IMG" is found, and a caller must pass
    // the spelling used in the table. ElementKindForName answers 0 for a name it does not know,
    // the value of Unknown.
    for (const char *absent : {"img", "PSEUDOROOT", "BLINK", ""}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(absent))) << absent;
        EXPECT_EQ(ElementKindForName(QByteArrayView(absent)), 0) << absent;
    }
    EXPECT_EQ(ElementKindForName("IMAGE"), 49);
    EXPECT_EQ(ElementKindForName("BLOCKQUOTEX"), 0);
    // Names that share their first eight bytes, or a name's bytes with a
    // different length, are different names; twelve bytes is the longest.
    EXPECT_EQ(ElementKindForName("FlatTreeRoot"), EHTMLElement_FlatTreeRoot);
    EXPECT_EQ(ElementKindForName("FlatTreeRootX"), 0);
    EXPECT_EQ(ElementKindForName("FlatTreeRooX"), 0);
    EXPECT_EQ(ElementKindForName("BLOCKQUO"), 0);
    // The length of the view decides what the name is, not a terminating zero. Here the zero byte
    // belongs to the name, which makes it four bytes long and unknown.
    EXPECT_EQ(ElementKindForName(QByteArrayView("DIV\0", 4)), 0);
    // The X lies outside the three bytes of the view and must not be looked at.
    EXPECT_EQ(ElementKindForName(QByteArrayView("DIVX", 3)), EHTMLElement_DIV);

    // Later HTML's elements have rows of their own with the kind and the
    // rules of the element they behave as.
    struct Alias { const char *name; EHTMLElement as; };
    const Alias aliases[] = {
        {"ARTICLE", EHTMLElement_DIV}, {"ASIDE", EHTMLElement_DIV},   {"DETAILS", EHTMLElement_DIV},
        {"FIGCAPTION", EHTMLElement_DIV}, {"FIGURE", EHTMLElement_DIV}, {"FOOTER", EHTMLElement_DIV},
        {"HEADER", EHTMLElement_DIV},  {"MAIN", EHTMLElement_DIV},    {"NAV", EHTMLElement_DIV},
        {"SECTION", EHTMLElement_DIV}, {"SUMMARY", EHTMLElement_DIV}, {"MARK", EHTMLElement_SPAN},
        {"TIME", EHTMLElement_SPAN},   {"SVG", EHTMLElement_SPAN},   {"WBR", EHTMLElement_BR},
    };
    for (const Alias &alias : aliases) {
        const SHTMLElementInfo *info = ElementInfoForName(QByteArrayView(alias.name));
        ASSERT_TRUE(info) << alias.name;
        // The row keeps its own name although its kind is that of the model. Code that needs the
        // written name has to take it from the row, because going through the kind would turn
        // ARTICLE into DIV.
        EXPECT_STREQ(info->infoName, alias.name);
        EXPECT_EQ(ElementKindForName(QByteArrayView(alias.name)), alias.as) << alias.name;
        const SHTMLElementInfo &model = kHTMLElementInfo[alias.as];
        EXPECT_EQ(info->infoElement, model.infoElement);
        EXPECT_EQ(info->closePriority, model.closePriority) << alias.name;
        EXPECT_EQ(info->ruleFlags, model.ruleFlags) << alias.name;
        EXPECT_EQ(info->startTagClass, model.startTagClass);
        EXPECT_EQ(info->endTagClass, model.endTagClass);
        // The end tag prefix follows the alias too, so ARTICLE has "</ARTICLE" and not the prefix
        // of DIV.
        EXPECT_EQ(QByteArray(info->endTagPrefix), "</" + QByteArray(alias.name));
    }
    EXPECT_EQ(ElementInfoForName("DIV"), &kHTMLElementInfo[EHTMLElement_DIV]);
    // IMAGE works differently from the aliases above: it leads to the very row of IMG, so its
    // infoName reads IMG.
    EXPECT_EQ(ElementInfoForName("IMAGE"), &kHTMLElementInfo[EHTMLElement_IMG]);
    EXPECT_EQ(ElementInfoForName("TEMPLATE"), nullptr);
}

TEST(HTMLElementInfo, AutoClosing)
{
    struct Row { EHTMLElement newKind; EHTMLElement open; bool closes; };
    // The rows cover two ways of closing. One is the list in the table: ABBR names P and closes
    // it, while ACRONYM does not. The other is an element over its own kind: LI, TD and A close
    // themselves though their lists do not name them, and all three have 1 as end tag class. SPAN
    // and DIV have 0 there and may nest.
    const Row rows[] = {
        {EHTMLElement_LI, EHTMLElement_P, true},     {EHTMLElement_LI, EHTMLElement_LI, true},
        {EHTMLElement_TD, EHTMLElement_TD, true},    {EHTMLElement_TD, EHTMLElement_P, true},
        {EHTMLElement_DD, EHTMLElement_DT, true},    {EHTMLElement_DT, EHTMLElement_DD, true},
        {EHTMLElement_DD, EHTMLElement_LI, true},    {EHTMLElement_SPAN, EHTMLElement_SPAN, false},
        {EHTMLElement_SPAN, EHTMLElement_P, false},  {EHTMLElement_ABBR, EHTMLElement_P, true},
        {EHTMLElement_ACRONYM, EHTMLElement_P, false}, {EHTMLElement_TD, EHTMLElement_TR, false},
        {EHTMLElement_DIV, EHTMLElement_DIV, false}, {EHTMLElement_A, EHTMLElement_A, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ElementInfoAutoClosesElement(ElementInfoForElement(row.newKind), row.open), row.closes)
            << kHTMLElementInfo[row.newKind].infoName << " over " << kHTMLElementInfo[row.open].infoName;
    }
    // Without a row for the new element nothing is closed.
    EXPECT_FALSE(ElementInfoAutoClosesElement(nullptr, EHTMLElement_P));
}

// Checks which main structural element each kind belongs under, then the small yes or no tests on
// kinds and entities.
TEST(HTMLElementInfo, MainAncestorsAndKindTests)
{
    struct Row { EHTMLElement kind; EHTMLElement main; };
    // The answers agree with following the first allowed parent upwards until a main element is
    // reached. TD goes through TR, TBODY and TABLE to BODY, and LEGEND through FIELDSET and FORM.
    // The search starts above the element itself, so BODY gives HTML, and the two artificial
    // roots, having no parents, give Unknown.
    const Row rows[] = {
        {EHTMLElement_TD, EHTMLElement_BODY},        {EHTMLElement_TITLE, EHTMLElement_HEAD},
        {EHTMLElement_SCRIPT, EHTMLElement_HTML},    {EHTMLElement_FRAME, EHTMLElement_FRAMESET},
        {EHTMLElement_PseudoRoot, EHTMLElement_Unknown}, {EHTMLElement_FlatTreeRoot, EHTMLElement_Unknown},
        {EHTMLElement_HTML, EHTMLElement_PseudoRoot}, {EHTMLElement_BODY, EHTMLElement_HTML},
        {EHTMLElement_NOFRAMES, EHTMLElement_FRAMESET}, {EHTMLElement_META, EHTMLElement_HEAD},
        {EHTMLElement_OPTION, EHTMLElement_BODY},    {EHTMLElement_LEGEND, EHTMLElement_BODY},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MainAncestorForElementInfo(ElementInfoForElement(row.kind)), row.main) << row.kind;
    EXPECT_EQ(MainAncestorForElementInfo(nullptr), 0);

    // Each true result adds one, so this counts the main kinds over the whole range, Unknown
    // included. Five different kinds also appear as answers in the rows above, apart from Unknown.
    // A sixth main element would have to change this number.
    int mains = 0;
    for (int kind = 0; kind < EHTMLElement_Count; ++kind)
        mains += ElementIsAMainAncestor(kind);
    EXPECT_EQ(mains, 5);
    EXPECT_TRUE(ElementIsAMainAncestor(EHTMLElement_FRAMESET));
    // The fake kinds are Unknown and the two roots, 0 to 2; A, with kind 3, is the first real
    // element.
    EXPECT_TRUE(ElementIsAFakeElement(0) && ElementIsAFakeElement(1) && ElementIsAFakeElement(2));
    EXPECT_FALSE(ElementIsAFakeElement(EHTMLElement_A));
    EXPECT_FALSE(HTMLEntityIsTag(EHTMLEntity_Text));
    EXPECT_FALSE(HTMLEntityIsTag(EHTMLEntity_None));
    // A declaration counts as a tag just as a start tag does; text and the empty entity do not.
    EXPECT_TRUE(HTMLEntityIsTag(EHTMLEntity_Declaration));
    EXPECT_TRUE(HTMLEntityIsTag(EHTMLEntity_StartTag));
}
