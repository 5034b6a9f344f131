#pragma once

#include "dom/css/SCSSNumber.h"
#include "dom/css/SCSSRGBColor.h"
#include "dom/fundamentals/EAccumulatorCase.h"
#include "dom/fundamentals/MQRawCharacterScanner.h"
#include "dom/fundamentals/StAccumulator.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

// The digit value of a character: 0-9, and with `hexAllowed` A-F / a-f as
// 10-15; -1 for anything else.
int CharacterToNumber(char16_t character, bool hexAllowed);

// The tokenizer of the CSS engine. There is no token stream: each operation
// looks at the text at the scan location, consumes one construct of the CSS 2
// grammar when it is there and answers yes or no, handing the construct's text
// out through an optional out-parameter (none, a null string, when nothing was
// collected; partial text after an unclosed bracket or string).
//
// Text is folded while it is read: identifiers, selector parts, bracketed text
// and nestable sections come out lower-cased (ASCII only) with each run of
// white space and comments as one space; quoted strings keep their case.
//
// Nested brackets are followed with an explicit stack, never by recursion, so
// the depth of «((((...» costs memory for the stack only.
class CSSScanner : public MQRawCharacterScanner<char16_t>
{
public:
    explicit CSSScanner(const QString &string);
    static std::unique_ptr<CSSScanner> scannerWithString(const QString &string);

    // Character sets of the CSS 2 grammar, built once per process.
    static const MQCharacterSet &characterSet_Empty();
    static const MQCharacterSet &characterSet_Whitespace();
    static const MQCharacterSet &characterSet_NonWhitespace();
    static const MQCharacterSet &characterSet_azAZ();
    static const MQCharacterSet &characterSet_nonascii();
    static const MQCharacterSet &characterSet_Digit();
    static const MQCharacterSet &characterSet_Hex();
    static const MQCharacterSet &characterSet_nmstrt();
    static const MQCharacterSet &characterSet_nmchar();
    static const MQCharacterSet &characterSet_string1_InternalValidChars();
    static const MQCharacterSet &characterSet_string2_InternalValidChars();
    static const MQCharacterSet &characterSet_nestableSection_SpecialHandlingChars();
    static const MQCharacterSet &characterSet_property_Terminators();
    static const MQCharacterSet &characterSet_atrule_nestableSectionSpecials();
    // For "{", "(" and "[" the set of the closing bracket; none otherwise.
    static const MQCharacterSet *characterSet_EndBracketForStartBracket(char16_t startBracket);
    // Every character that is neither special to nestable sections nor in `upToSet`.
    static MQCharacterSet passThruSetFor_nestableSectionUpToSet(const MQCharacterSet *upToSet);
    // The shared pass-through set for declaration values (up to ";" or "}").
    static const MQCharacterSet &passThruSet_property_Terminators();

    // White space and comments; with option bit 0 also "<!--" and "-->".
    bool skipWhitespace() { return skipWhitespaceOptions(0); }
    bool skipWhitespaceOptions(unsigned options);

    char16_t scanEscapeSequence();
    bool scanEscapeSequencesAndCharactersFromSet(const MQCharacterSet &set, QString *intoString,
                                                 EAccumulatorCase changeCase);
    bool scan_name(QString *intoString);
    bool scan_ident(QString *intoString) { return scan_ident(intoString, kAccumulatorCaseLower); }
    bool scan_ident(QString *intoString, EAccumulatorCase changeCase);
    bool skip_ident() { return scan_ident(nullptr); }
    bool skip_ident_IfEquals(QStringView lowerCaseKeyword);
    bool scan_ident_FromDictionary(const QHash<QString, int> *dictionary, int *intoInteger);

    bool scan_HASH(QString *intoString);
    bool scan_class(QString *intoString);
    bool scan_attrib(QString *intoString);
    bool scan_pseudo(QString *intoString);
    bool scan_element_name(QString *intoString);
    bool scan_simple_selector(QString *intoString);
    bool scan_selector(QString *intoString);

    bool scanBracketIntoString(QString *intoString, bool includingBrackets);
    bool scanBracketIntoString(QString *intoString) { return scanBracketIntoString(intoString, true); }
    bool scanBracketContentsIntoString(QString *intoString) { return scanBracketIntoString(intoString, false); }
    void skipBracket() { scanBracketIntoString(nullptr, true); }
    // Whether the bracket at the scan location is one that an earlier scan by
    // this scanner read to the end of the text without finding its closer.
    // Selector parsing tries again one character further after a failure;
    // «[[[[...» would otherwise read the rest of the sheet from every «[».
    bool isBracketKnownUnclosed() const { return mUnclosedBrackets.contains(mScanLocation); }

    // The characters that nestable sections (brackets, declarations, at-rule
    // blocks) have passed over on this thread so far: a sheet is read in time
    // proportional to its length when this grows by a few times its length.
    static quint64 sectionCharactersScanned();
    bool scan_nestableSectionUpToSet(const MQCharacterSet *upToSet, const MQCharacterSet *preComputedPassThruSet,
                                     QString *intoString);
    bool scan_nestableSectionUpToSet(const MQCharacterSet *upToSet, QString *intoString)
    {
        return scan_nestableSectionUpToSet(upToSet, nullptr, intoString);
    }

    bool scanStringIntoString(QString *intoString, bool includingQuotes);
    bool scanStringIntoString(QString *intoString) { return scanStringIntoString(intoString, true); }
    bool scanStringContentsIntoString(QString *intoString) { return scanStringIntoString(intoString, false); }

    bool scan_uri(QString *intoString);
    bool scan_inherit() { return skip_ident_IfEquals(u"inherit"); }
    bool scan_initial() { return skip_ident_IfEquals(u"initial"); }
    bool scan_important();
    bool scan_atrule_IntoRule(QString *ruleName, QString *contents);

    // Numbers, lengths and colours.
    bool scanNumber(SCSSNumber *number, bool negativeAllowed);
    bool scanNumber(SCSSNumber *number) { return scanNumber(number, true); }
    bool scanPercentageOrLength(SCSSNumber *number, bool negativeAllowed);
    bool scanPercentageOrLength(SCSSNumber *number) { return scanPercentageOrLength(number, true); }
    bool scanLength(SCSSNumber *number, bool negativeAllowed);
    // Reads from this scanner's location; `attributeString` is the text the
    // scanner was made over. Unitless numbers are pixels ("100" in a width).
    bool scanPercentageOrLengthFromHTMLAttributeString(const QString &attributeString, SCSSNumber *number,
                                                       bool negativeAllowed);
    bool scan_hexcolor_IntoRed(int *red, int *green, int *blue);
    bool scan_rgbFunction_IntoRed(int *red, int *green, int *blue);
    bool scan_keyword_IntoRed(int *red, int *green, int *blue);
    bool scan_color_IntoRed(int *red, int *green, int *blue);
    bool scan_color_IntoRGB(SCSSRGBColor *color);

    static bool hexCharacterToNibble(char16_t character, int *nibble);
    // Lower-case keyword to 0xRRGGBB, 149 entries.
    static const QHash<QString, quint32> &colorKeywordMapper();
    static bool keyword(const QString &keyword, SCSSRGBColor *intoCSSRGBColor);
    static QString keywordStringFromCSSRGBColor(const SCSSRGBColor &color);

private:
    enum class NumberForm { Any, PercentageOrLength, Length, HTMLAttribute };
    bool scanNumberInForm(SCSSNumber *number, bool negativeAllowed, NumberForm form);
    void collectRun(const MQCharacterSet &set, StAccumulator<char16_t> &acc);

    // Where brackets open that reach the end of the text unclosed.
    QSet<qsizetype> mUnclosedBrackets;
};
