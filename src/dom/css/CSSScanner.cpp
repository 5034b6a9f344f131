/*
 * Breaks CSS text into its pieces, from white space, escapes and identifiers up to selectors,
 * @rules, numbers and colours. The scans share one scan location, counted in UTF-16 units, and
 * move it forward; larger scans are built from smaller ones and gather their text through an
 * accumulator that can fold case. Brackets, attribute selectors, pseudo-class arguments and @rule
 * bodies go through one section scan that keeps its own stack of open brackets. Some scans put the
 * location back when they fail and others leave it where they stopped, so a caller that tries
 * alternatives must know which kind it calls.
 */
#include "dom/css/CSSScanner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

// The digit's value, or -1 for a character that is no digit. Letters count only with hexAllowed:
// «b» gives 11 with it and -1 without.
int CharacterToNumber(char16_t character, bool hexAllowed)
{
    if (character >= u'0' && character <= u'9')
        return character - u'0';
    if (hexAllowed) {
        if (character >= u'A' && character <= u'F')
            return character - u'A' + 10;
        if (character >= u'a' && character <= u'f')
            return character - u'a' + 10;
    }
    return -1;
}

CSSScanner::CSSScanner(const QString &string)
    : MQRawCharacterScanner<char16_t>(string)
{
    setCaseSensitive(false);
}

std::unique_ptr<CSSScanner> CSSScanner::scannerWithString(const QString &string)
{
    return std::make_unique<CSSScanner>(string);
}

// ---------------------------------------------------------------- character sets

const MQCharacterSet &CSSScanner::characterSet_Empty()
{
    return MQCharacterSet::characterSet_Empty();
}

// The sets in this group are function-local statics: each is built on first use, once even when
// threads race for it, and handed out by reference for the rest of the process.
const MQCharacterSet &CSSScanner::characterSet_Whitespace()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u" \t\n\f\r");
    return set;
}

// Covers 0x21 to 0xFF only, so it is not the complement of the white space set: a character above
// 0xFF is in neither.
const MQCharacterSet &CSSScanner::characterSet_NonWhitespace()
{
    static const MQCharacterSet set = MQCharacterSet::fromRange(0x21, 0xFF);
    return set;
}

const MQCharacterSet &CSSScanner::characterSet_azAZ()
{
    return MQCharacterSet::characterSet_azAZ();
}

// Reaches up to 0xFFFF, surrogates included, so a character written as two UTF-16 units passes
// through an identifier whole.
const MQCharacterSet &CSSScanner::characterSet_nonascii()
{
    static const MQCharacterSet set = MQCharacterSet::fromRange(0x80, 0xFFFF);
    return set;
}

const MQCharacterSet &CSSScanner::characterSet_Digit()
{
    return MQCharacterSet::characterSet_09();
}

const MQCharacterSet &CSSScanner::characterSet_Hex()
{
    static const MQCharacterSet set = [] {
        MQCharacterSet s = MQCharacterSet::characterSet_09();
        s.addRange(u'a', u'f');
        s.addRange(u'A', u'F');
        return s;
    }();
    return set;
}

// What an identifier may start with. The hyphen and the digits are left to characterSet_nmchar, so
// they can only follow.
const MQCharacterSet &CSSScanner::characterSet_nmstrt()
{
    static const MQCharacterSet set = [] {
        MQCharacterSet s = characterSet_azAZ().unitedWith(characterSet_nonascii());
        s.addCharacter(u'_');
        return s;
    }();
    return set;
}

const MQCharacterSet &CSSScanner::characterSet_nmchar()
{
    static const MQCharacterSet set = [] {
        MQCharacterSet s = characterSet_nmstrt().unitedWith(characterSet_Digit());
        s.addCharacter(u'-');
        return s;
    }();
    return set;
}

// What a double-quoted string takes without a closer look. The backslash, the line breaks and the
// quote are left out because scanStringIntoString must stop at each of them and decide.
const MQCharacterSet &CSSScanner::characterSet_string1_InternalValidChars()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u"\\\r\n\"").inverted();
    return set;
}

// The same for a single-quoted string: here a double quote is plain text and the single quote
// stops the run.
const MQCharacterSet &CSSScanner::characterSet_string2_InternalValidChars()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u"\\\r\n'").inverted();
    return set;
}

// The characters a section scan cannot copy blindly: brackets nest, quotes start strings, a slash
// may start a comment and white space is collapsed.
const MQCharacterSet &CSSScanner::characterSet_nestableSection_SpecialHandlingChars()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u"{}()[]/'\"").unitedWith(characterSet_Whitespace());
    return set;
}

const MQCharacterSet &CSSScanner::characterSet_property_Terminators()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u";}");
    return set;
}

// An @rule's prelude ends at the block's opening brace or, for a rule without a block, at the
// semicolon.
const MQCharacterSet &CSSScanner::characterSet_atrule_nestableSectionSpecials()
{
    static const MQCharacterSet set = MQCharacterSet::fromString(u"{;");
    return set;
}

// Null for a character that opens no bracket. The pairs must agree with closerFor: this set
// recognises the closer in the text, closerFor gives the one that is written.
const MQCharacterSet *CSSScanner::characterSet_EndBracketForStartBracket(char16_t startBracket)
{
    static const MQCharacterSet brace = MQCharacterSet::fromString(u"}");
    static const MQCharacterSet paren = MQCharacterSet::fromString(u")");
    static const MQCharacterSet square = MQCharacterSet::fromString(u"]");
    switch (startBracket) {
    case u'{': return &brace;
    case u'(': return &paren;
    case u'[': return &square;
    default: return nullptr;
    }
}

// The complement of every character the section scan must stop at, so plain text is passed over in
// one run. A null upToSet adds no stops. The set is built anew on each call, which is why the
// fixed cases below are kept as statics.
MQCharacterSet CSSScanner::passThruSetFor_nestableSectionUpToSet(const MQCharacterSet *upToSet)
{
    MQCharacterSet special = characterSet_nestableSection_SpecialHandlingChars();
    if (upToSet)
        special.formUnion(*upToSet);
    return special.inverted();
}

const MQCharacterSet &CSSScanner::passThruSet_property_Terminators()
{
    static const MQCharacterSet set = passThruSetFor_nestableSectionUpToSet(&characterSet_property_Terminators());
    return set;
}

namespace {

// Expects one of the three openers; anything that is not a brace or a parenthesis gets the square
// bracket's set.
const MQCharacterSet &passThruForBracket(char16_t startBracket)
{
    static const MQCharacterSet brace = CSSScanner::passThruSetFor_nestableSectionUpToSet(
        CSSScanner::characterSet_EndBracketForStartBracket(u'{'));
    static const MQCharacterSet paren = CSSScanner::passThruSetFor_nestableSectionUpToSet(
        CSSScanner::characterSet_EndBracketForStartBracket(u'('));
    static const MQCharacterSet square = CSSScanner::passThruSetFor_nestableSectionUpToSet(
        CSSScanner::characterSet_EndBracketForStartBracket(u'['));
    return startBracket == u'{' ? brace : startBracket == u'(' ? paren : square;
}

const MQCharacterSet &passThruForAtRule()
{
    static const MQCharacterSet set =
        CSSScanner::passThruSetFor_nestableSectionUpToSet(&CSSScanner::characterSet_atrule_nestableSectionSpecials());
    return set;
}

// Zero means the character opens no bracket; scanBracketIntoString uses that as its test.
char16_t closerFor(char16_t opener)
{
    return opener == u'{' ? u'}' : opener == u'(' ? u')' : opener == u'[' ? u']' : 0;
}

// Appends n characters and folds only those, so text already there, such as a quoted string, keeps
// its case.
void appendLower(QString &text, const char16_t *p, qsizetype n)
{
    const qsizetype start = text.size();
    text.append(reinterpret_cast<const QChar *>(p), n);
    // Taken after the append, which may have moved the buffer.
    QChar *d = text.data() + start;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = QChar(MQToLowerASCII(d[i].unicode()));
}

} // namespace

// Hands a whole run to the accumulator in one call. The start is kept first because skipping moves
// the scan location.
void CSSScanner::collectRun(const MQCharacterSet &set, StAccumulator<char16_t> &acc)
{
    const qsizetype start = mScanLocation;
    const qsizetype count = skipCharactersFromSet(set);
    if (count > 0)
        acc.Append(mStringCharacters + start, count);
}

// ---------------------------------------------------------------- white space, escapes, identifiers

bool CSSScanner::skipWhitespaceOptions(unsigned options)
{
    // White space and comments may follow each other in any order, so passes repeat until one
    // moves nothing. The result tells whether anything was skipped, which scan_selector needs to
    // see a descendant combinator.
    const qsizetype start = mScanLocation;
    const MQCharacterSet &white = characterSet_Whitespace();
    qsizetype passStart;
    do {
        passStart = mScanLocation;
        skipCharactersFromSet(white);
        if (peekCharacter() == u'/' && peekCharacterAt(1) == u'*') {
            const qsizetype end = indexOf(u"*/", mScanLocation + 2, true);
            mScanLocation = end < 0 ? mStringLength : end + 2;
        }
        // Bit 0 also skips the HTML comment marks, but not what stands between them: the text
        // inside «<!-- ... -->» is still scanned as CSS.
        if (options & 1u) {
            if (peekCharacter() == u'<' && hasStringAtScanLocation(u"<!--"))
                mScanLocation += 4;
            if (peekCharacter() == u'-' && hasStringAtScanLocation(u"-->"))
                mScanLocation += 3;
        }
    } while (mScanLocation != passStart && !isAtEnd());
    return mScanLocation != start;
}

char16_t CSSScanner::scanEscapeSequence()
{
    // Returns the escaped character, or 0 when there is no backslash here; in that case nothing is
    // consumed.
    if (isAtEnd() || peekCharacter() != u'\\')
        return 0;
    skipCharacter();
    quint32 value = 0;
    int digits = 0;
    // At most six hex digits belong to an escape, so the value stays below 0x1000000 and cannot
    // overflow. A seventh digit is ordinary text again.
    while (digits < 6) {
        const int d = CharacterToNumber(peekCharacter(), true);
        if (d < 0 || isAtEnd())
            break;
        value = value * 16 + quint32(d);
        skipCharacter();
        ++digits;
    }
    if (digits == 0)
        return scanCharacter();   // «\;» gives ";"; a backslash at the end gives 0
    // One white space character after the digits ends the escape and belongs to it: «\41 b» gives
    // «A» and goes on at «b». A line break of two characters, in either order, counts as one.
    if (!isAtEnd() && characterSet_Whitespace().contains(peekCharacter())) {
        const char16_t white = scanCharacter();
        if ((white == u'\r' && peekCharacter() == u'\n') || (white == u'\n' && peekCharacter() == u'\r'))
            skipCharacter();
    }
    // The result is a single UTF-16 unit, so a code point beyond 0xFFFF becomes 0, which
    // scan_ident refuses as the start of an identifier.
    if (value > 0xFFFF)
        value = 0;
    return char16_t(value);
}

bool CSSScanner::scanEscapeSequencesAndCharactersFromSet(const MQCharacterSet &set, QString *intoString,
                                                         EAccumulatorCase changeCase)
{
    // Alternates between a run of plain characters and one escape, and stops at the first
    // character that is neither. With the name characters, «a\+b c» gives «a+b» and stops at the
    // space.
    StAccumulator<char16_t> acc(intoString, changeCase);
    const qsizetype start = mScanLocation;
    qsizetype passStart;
    bool endedInEscape;
    do {
        passStart = mScanLocation;
        collectRun(set, acc);
        endedInEscape = peekCharacter() == u'\\' && !isAtEnd();
        if (endedInEscape)
            acc.Append(scanEscapeSequence());
    } while (endedInEscape && mScanLocation != passStart && !isAtEnd());
    // True when something was consumed, which is not the same as text having been gathered.
    return mScanLocation != start;
}

// Unlike scan_ident this has no rule for the first character, so the digits of «#123» or a leading
// hyphen are accepted.
bool CSSScanner::scan_name(QString *intoString)
{
    return scanEscapeSequencesAndCharactersFromSet(characterSet_nmchar(), intoString, kAccumulatorCaseLower);
}

// An identifier starts with a letter, an underscore, a non-ASCII character or an escape; digits
// and hyphens may follow. The target is emptied first, so a failed scan leaves no old text in it.
bool CSSScanner::scan_ident(QString *intoString, EAccumulatorCase changeCase)
{
    if (intoString)
        *intoString = QString();
    if (isAtEnd())
        return false;
    const char16_t c = peekCharacter();
    if (c == u'\\') {
        // The escape is tried once to see that it gives a character, then the location goes back
        // so that the common loop reads it again together with the rest.
        const qsizetype start = mScanLocation;
        if (scanEscapeSequence() == 0)
            return false;   // the backslash and what the escape consumed stay consumed
        mScanLocation = start;
    } else if (!characterSet_nmstrt().contains(c)) {
        return false;
    }
    return scanEscapeSequencesAndCharactersFromSet(characterSet_nmchar(), intoString, changeCase);
}

// Compares the whole identifier, not a prefix: «url» does not match «urls». The location goes back
// on a mismatch, so several keywords can be tried in turn. An empty keyword never matches.
bool CSSScanner::skip_ident_IfEquals(QStringView lowerCaseKeyword)
{
    if (lowerCaseKeyword.isEmpty())
        return false;
    const qsizetype start = mScanLocation;
    QString ident;
    if (scan_ident(&ident) && ident == lowerCaseKeyword)
        return true;
    mScanLocation = start;
    return false;
}

// Looks the whole identifier up and gives its number. A miss puts the location back and leaves 0
// in intoInteger; since 0 could also be a stored value, the return value is what tells a hit.
bool CSSScanner::scan_ident_FromDictionary(const QHash<QString, int> *dictionary, int *intoInteger)
{
    if (intoInteger)
        *intoInteger = 0;
    if (!dictionary)
        return false;
    const qsizetype start = mScanLocation;
    QString ident;
    if (scan_ident(&ident)) {
        const auto it = dictionary->constFind(ident);
        if (it != dictionary->constEnd()) {
            if (intoInteger)
                *intoInteger = it.value();
            return true;
        }
    }
    mScanLocation = start;
    return false;
}

// ---------------------------------------------------------------- selector parts

bool CSSScanner::scan_HASH(QString *intoString)
{
    // The text includes the «#», so the parts of a simple selector can be joined without marking
    // their kind. If no name follows, the «#» stays consumed.
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseLower);
    if (isAtEnd() || peekCharacter() != u'#')
        return false;
    skipCharacter();
    acc.Append(u'#');
    QString name;
    if (!scan_name(&name))
        return false;
    acc.Append(name);
    return true;
}

// Like scan_HASH, but the name must be a proper identifier: «.a1» is read and «.1a» is not. The
// dot stays consumed when that fails.
bool CSSScanner::scan_class(QString *intoString)
{
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseLower);
    if (isAtEnd() || peekCharacter() != u'.')
        return false;
    skipCharacter();
    acc.Append(u'.');
    QString ident;
    if (!scan_ident(&ident))
        return false;
    acc.Append(ident);
    return true;
}

// Takes everything up to the matching bracket as text, without splitting name, operator and value.
// Case is folded outside quotes only: «[TYPE="Ab"]» becomes «[type="Ab"]».
bool CSSScanner::scan_attrib(QString *intoString)
{
    if (intoString)
        *intoString = QString();
    if (isAtEnd() || peekCharacter() != u'[')
        return false;
    return scanBracketIntoString(intoString, true);
}

bool CSSScanner::scan_pseudo(QString *intoString)
{
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseLower);
    if (isAtEnd() || peekCharacter() != u':')
        return false;
    skipCharacter();
    acc.Append(u':');
    QString ident;
    if (!scan_ident(&ident))
        return false;
    acc.Append(ident);
    // An argument directly after the name belongs to the pseudo-class, brackets included:
    // «:nth-child( 2n )» becomes «:nth-child(2n)». When the bracket never closes the scan fails,
    // though the text has been gathered.
    if (peekCharacter() == u'(' && !isAtEnd()) {
        QString bracket;
        const bool closed = scanBracketIntoString(&bracket, true);
        acc.Append(bracket);
        return closed;
    }
    return true;
}

// The universal selector is tested first because «*» cannot start an identifier.
bool CSSScanner::scan_element_name(QString *intoString)
{
    if (!isAtEnd() && peekCharacter() == u'*') {
        skipCharacter();
        if (intoString)
            *intoString = QStringLiteral("*");
        return true;
    }
    return scan_ident(intoString);
}

// The parts come folded already (quoted attribute values keep their case), so
// the joined text is taken as it is.
bool CSSScanner::scan_simple_selector(QString *intoString)
{
    // Joins an optional element name and any number of «#», «.», «[» and «:» parts, with no space
    // between them: «DIV.a#b» becomes «div.a#b».
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseAsIs);
    bool any = false;
    QString part;
    if (scan_element_name(&part)) {
        acc.Append(part);
        any = true;
    }
    qsizetype passStart;
    do {
        passStart = mScanLocation;
        bool ok = false;
        switch (peekCharacter()) {
        case u'#': ok = scan_HASH(&part); break;
        case u'.': ok = scan_class(&part); break;
        case u'[': ok = scan_attrib(&part); break;
        case u':': ok = scan_pseudo(&part); break;
        default: break;
        }
        // The first part that fails ends the selector, and what was read before it still counts.
        // Its text is not appended, but characters it consumed are not given back.
        if (!ok)
            break;
        acc.Append(part);
        any = true;
    } while (mScanLocation != passStart && !isAtEnd());
    return any;
}

// Joins simple selectors with their combinators in one normal form: «a  >  b» becomes «a>b» and «a
// b» becomes «a b». It stops at anything else, such as a comma or a brace, and succeeds as soon as
// there is one simple selector.
bool CSSScanner::scan_selector(QString *intoString)
{
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseAsIs);
    QString simple;
    if (!scan_simple_selector(&simple))
        return false;
    acc.Append(simple);
    qsizetype passStart;
    do {
        passStart = mScanLocation;
        // Remembered because white space is a combinator only when no «+» or «>» comes after it.
        const bool white = skipWhitespace();
        char16_t combinator = 0;
        const char16_t c = peekCharacter();
        if (!isAtEnd() && (c == u'+' || c == u'>')) {
            combinator = c;
            skipCharacter();
            skipWhitespace();
        } else if (white) {
            combinator = u' ';
        } else {
            break;
        }
        // The combinator is written only once a simple selector follows it. In «div {» the space
        // is consumed but the text stays «div».
        if (!scan_simple_selector(&simple))
            break;
        acc.Append(combinator);
        acc.Append(simple);
    } while (mScanLocation != passStart && !isAtEnd());
    return true;
}

// ---------------------------------------------------------------- brackets and nestable sections

bool CSSScanner::scanBracketIntoString(QString *intoString, bool includingBrackets)
{
    // Reads from an opening bracket to its match and leaves the location after the closer. False
    // means there was no opener or the closer was not found; in the second case the text gathered
    // so far is kept and the location stays where the section ended.
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseLower);
    const char16_t opener = peekCharacter();
    const char16_t closer = closerFor(opener);
    if (isAtEnd() || closer == 0)
        return false;
    if (includingBrackets)
        acc.Append(opener);
    const qsizetype openerAt = mScanLocation;
    skipCharacter();
    QString section;
    // The section scan stops in front of the closer, so the closer is checked and consumed here.
    // Without a target no text is asked for, and the accumulator just gets an empty section.
    scan_nestableSectionUpToSet(characterSet_EndBracketForStartBracket(opener), &passThruForBracket(opener),
                                intoString ? &section : nullptr);
    // The section's text keeps the case of its quoted strings; it is lower-cased already.
    acc.Append(section, kAccumulatorCaseAsIs);
    if (!isAtEnd() && peekCharacter() == closer) {
        if (includingBrackets)
            acc.Append(closer);
        skipCharacter();
        return true;
    }
    // Only at the end of the text is it certain that the bracket has no match; a section that
    // ended earlier proves nothing.
    if (isAtEnd())
        mUnclosedBrackets.insert(openerAt);
    return false;
}

namespace {

// One level of a nestable section: the bracket that opened it (none at the
// outer level), where its text starts in the section's one buffer, and the
// space it owes. All levels write into one buffer, so a closing bracket costs
// one character, not a copy of what the level collected: «((((...))))» stays
// linear however deep it goes.
struct SectionFrame
{
    // Zero marks the outer level, which has no bracket of its own and is never closed with one.
    char16_t opener;
    qsizetype openerAt;   // where the opener stands in the scanned text
    const MQCharacterSet *upTo;
    const MQCharacterSet *passThru;
    // The length of the shared buffer when the level began; hasText compares against it to tell
    // whether this level has written anything.
    qsizetype start;
    bool pendingSpace = false;
};

// Adds the characters a section scan passed over to the thread's count,
// however the scan ends.
struct SectionCount
{
    // The location is held by reference and the start by value, so the destructor sees how far the
    // scan got.
    SectionCount(const qsizetype &location, quint64 &count) : mLocation(location), mStart(location), mCount(count) {}
    // The difference is kept from going below zero, because a negative one would turn into a huge
    // unsigned count.
    ~SectionCount() { mCount += quint64(std::max<qsizetype>(0, mLocation - mStart)); }
    const qsizetype &mLocation;
    const qsizetype mStart;
    quint64 &mCount;
};

quint64 &sectionCharactersOfThisThread()
{
    // One count per thread, so scans on several threads need no lock and do not mix their totals.
    thread_local quint64 count = 0;
    return count;
}

struct SectionWriter
{
    QString text;

    bool hasText(const SectionFrame &frame) const { return text.size() > frame.start; }
    // Writes the space only between two pieces of text on the same level. A leading space is
    // dropped because the level has no text yet, a trailing one because no piece comes after it:
    // «( a   b )» becomes «(a b)».
    void owedSpace(SectionFrame &frame)
    {
        if (frame.pendingSpace && hasText(frame))
            text.append(u' ');
        frame.pendingSpace = false;
    }
    // Takes the piece as it is, for quoted strings that must keep their case. An empty piece
    // returns before the owed space is paid, so it leaves no double spacing.
    void append(SectionFrame &frame, const QString &piece)
    {
        if (piece.isEmpty())
            return;
        owedSpace(frame);
        text.append(piece);
    }
    void appendLowerRun(SectionFrame &frame, const char16_t *p, qsizetype n)
    {
        if (n <= 0)
            return;
        owedSpace(frame);
        appendLower(text, p, n);
    }
    // Used for brackets and slashes. As an opener is written on the outer level, that level has
    // text by the time the bracket closes.
    void append(SectionFrame &frame, char16_t c)
    {
        owedSpace(frame);
        text.append(QChar(MQToLowerASCII(c)));
    }
};

} // namespace

// A running total for the calling thread that is not reset here; the cost of one scan is the
// difference between two readings.
quint64 CSSScanner::sectionCharactersScanned()
{
    return sectionCharactersOfThisThread();
}

bool CSSScanner::scan_nestableSectionUpToSet(const MQCharacterSet *upToSet, const MQCharacterSet *preComputedPassThruSet,
                                             QString *intoString)
{
    // Collects text until a character of upToSet stands outside all brackets, and stops in front
    // of it. With terminators «;» and «}», «f(a;b); c» ends at the second semicolon. White space
    // and comments shrink to one space and case is folded outside quotes. The result says whether
    // a terminator was met; the text is handed over in both cases.
    if (intoString)
        *intoString = QString();
    // Keeps a set built here alive for as long as the pointer to it is used. A precomputed set
    // must come from the same upToSet, or runs would pass straight over the terminators.
    std::optional<MQCharacterSet> ownPassThru;
    if (!preComputedPassThruSet) {
        ownPassThru = passThruSetFor_nestableSectionUpToSet(upToSet);
        preComputedPassThruSet = &*ownPassThru;
    }
    const MQCharacterSet &empty = characterSet_Empty();

    SectionWriter out;
    std::vector<SectionFrame> stack;
    // The outer frame has no opener and no position. With a null upToSet its end set is empty, so
    // only the end of the text finishes it.
    stack.push_back(SectionFrame{0, -1, upToSet ? upToSet : &empty, preComputedPassThruSet, 0});
    const SectionCount counted(mScanLocation, sectionCharactersOfThisThread());
    bool endedAtTerminator = false;

    // A bracket level that ends without its closer keeps what it wrote; the
    // space it still owes is dropped either way.
    auto closeFrame = [&stack, &out](bool closed) {
        // Read before the pop, which destroys the frame.
        const char16_t opener = stack.back().opener;
        stack.pop_back();
        if (closed)
            out.text.append(QChar(closerFor(opener)));
    };

    while (!isAtEnd()) {
        // Fetched anew on every pass: pushing a frame may move the vector's storage and popping
        // ends this one. That is why the branches that push or pop go straight on to the next
        // pass.
        SectionFrame &frame = stack.back();
        const qsizetype passStart = mScanLocation;

        // The space is only owed here and written when more text comes on this level.
        if (skipWhitespace())
            frame.pendingSpace = true;
        const qsizetype runStart = mScanLocation;
        const qsizetype run = skipCharactersFromSet(*frame.passThru);
        out.appendLowerRun(frame, mStringCharacters + runStart, run);
        if (isAtEnd())
            break;

        const char16_t c = peekCharacter();
        if (c == u'"' || c == u'\'') {
            QString quoted;
            // A string that never closes adds nothing to the text, though its characters stay
            // consumed. Strings are read whole so that brackets and terminators inside them have
            // no effect.
            if (scanStringIntoString(&quoted, true))
                out.append(frame, quoted);
        } else if (frame.upTo->contains(c)) {
            // This test comes before the one for openers, so the «{» that ends an @rule's prelude
            // finishes the section and does not open a level. The terminator is left for the
            // caller.
            if (stack.size() == 1) {
                endedAtTerminator = true;
                break;
            }
            // Only a bracket level's own closer is in its up-to set.
            skipCharacter();
            closeFrame(true);
            continue;
        } else if (c == u'[' || c == u'(' || c == u'{') {
            // Skipped first, so the opener's own place is one before the scan location. The new
            // level starts at the buffer's length with the opener already written, which makes a
            // space just inside the bracket a leading one.
            skipCharacter();
            out.append(frame, c);   // the opener, after any space the level owes
            stack.push_back(SectionFrame{c, mScanLocation - 1, characterSet_EndBracketForStartBracket(c),
                                         &passThruForBracket(c), out.text.size()});
            continue;
        } else if (c == u')' || c == u']' || c == u'}') {
            // A closer that does not belong to this level is plain text: «(a]b)» stays as it is.
            out.append(frame, c);
            skipCharacter();
        } else if (c == u'/') {
            // A slash stops the run because it may begin a comment. A comment counts as white
            // space; any other slash is copied.
            if (skipWhitespace())
                frame.pendingSpace = true;
            else {
                out.append(frame, u'/');
                skipCharacter();
            }
        } else {
            // Mostly the white space that ended the run above; it becomes an owed space before the
            // next pass.
            if (skipWhitespace())
                frame.pendingSpace = true;
            else if (!isAtEnd())
                skipCharacter();   // dropped
        }

        // Guards the loop: a pass that moved nothing would repeat forever. An inner level is given
        // up without a closer and its parent goes on; the outer level ends the scan.
        if (mScanLocation == passStart) {
            // No progress: this level ends here.
            if (stack.size() == 1)
                break;
            closeFrame(false);
        }
    }
    // Every bracket still open at the end of the text never closes: a scan
    // from any of them would read to the end again.
    if (isAtEnd()) {
        // The outer frame is left out because it stands for no bracket in the text.
        for (const SectionFrame &frame : stack) {
            if (frame.opener != 0)
                mUnclosedBrackets.insert(frame.openerAt);
        }
    }
    if (intoString && !out.text.isEmpty())
        *intoString = std::move(out.text);
    return endedAtTerminator;
}

// ---------------------------------------------------------------- strings, url(), keywords, @rules

bool CSSScanner::scanStringIntoString(QString *intoString, bool includingQuotes)
{
    // Reads a quoted string, resolving its escapes and keeping its case. The opening quote decides
    // which quote ends it, so «"it's"» is one string.
    StAccumulator<char16_t> acc(intoString, kAccumulatorCaseAsIs);
    const char16_t quote = peekCharacter();
    if (isAtEnd() || (quote != u'"' && quote != u'\''))
        return false;
    if (includingQuotes)
        acc.Append(quote);
    skipCharacter();
    const MQCharacterSet &valid =
        quote == u'"' ? characterSet_string1_InternalValidChars() : characterSet_string2_InternalValidChars();
    bool closed = false;
    while (!isAtEnd()) {
        collectRun(valid, acc);
        if (isAtEnd())
            break;
        const char16_t c = scanCharacter();
        if (c == quote) {
            closed = true;
            break;
        }
        // A backslash before a line break joins the lines and adds nothing, with CR LF or LF CR
        // counted as one break. An escaped «A» stands for a line feed, and other characters such
        // as a quote are taken as they are.
        if (c == u'\\') {
            if (isAtEnd())
                break;
            const char16_t e = scanCharacter();
            if (e == u'\r') {
                if (peekCharacter() == u'\n' && !isAtEnd())
                    skipCharacter();
            } else if (e == u'\n') {
                if (peekCharacter() == u'\r' && !isAtEnd())
                    skipCharacter();
            } else if (e == u'A' || e == u'a') {
                acc.Append(u'\n');
            } else {
                acc.Append(e);
            }
            continue;
        }
        // A raw line break: unterminated, the break stays consumed.
        break;
    }
    // Written for an unclosed string too, so quoted text is balanced; only the return value tells
    // the two apart.
    if (includingQuotes)
        acc.Append(quote);
    return closed;
}

// Accepts a quoted or a bare address, with white space allowed before the bracket and just inside
// it. Once «url» has matched, a failure does not put the location back in front of it.
bool CSSScanner::scan_uri(QString *intoString)
{
    if (intoString)
        *intoString = QString();
    if (!skip_ident_IfEquals(u"url"))
        return false;
    skipWhitespace();
    if (isAtEnd() || peekCharacter() != u'(')
        return false;
    // The place of the «(»: the bracket scan must start on the bracket itself, so a bare address
    // like «url(a.png)» comes back here after the attempt to read a string gave nothing.
    const qsizetype remembered = mScanLocation;
    skipCharacter();
    skipWhitespace();
    QString uri;
    scanStringContentsIntoString(&uri);
    if (uri.isEmpty()) {
        mScanLocation = remembered;
        scanBracketContentsIntoString(&uri);
    } else {
        // After a quoted address the closing parenthesis is taken if it is there; its absence does
        // not make the scan fail.
        skipWhitespace();
        if (!isAtEnd() && peekCharacter() == u')')
            skipCharacter();
    }
    if (uri.isEmpty())
        return false;
    if (intoString)
        *intoString = uri;
    return true;
}

bool CSSScanner::scan_important()
{
    if (isAtEnd() || peekCharacter() != u'!')
        return false;
    // White space may stand between the mark and the word, as in «! important». Any other word
    // puts the location back in front of the «!».
    const qsizetype start = mScanLocation;
    skipCharacter();
    skipWhitespace();
    QString ident;
    if (scan_ident(&ident) && ident == u"important")
        return true;
    mScanLocation = start;
    return false;
}

// Splits an @rule into its name and the rest. «@media print { ... }» gives «media» and «print»
// followed directly by the block, braces included; «@import "a.css";» keeps its semicolon. Name
// and contents are filled even when the result is false.
bool CSSScanner::scan_atrule_IntoRule(QString *ruleName, QString *contents)
{
    if (ruleName)
        *ruleName = QString();
    StAccumulator<char16_t> acc(contents, kAccumulatorCaseAsIs);
    if (isAtEnd() || peekCharacter() != u'@')
        return false;
    skipCharacter();
    QString name;
    const bool named = scan_ident(&name);
    if (ruleName)
        *ruleName = name;
    QString section;
    scan_nestableSectionUpToSet(&characterSet_atrule_nestableSectionSpecials(), &passThruForAtRule(),
                                contents ? &section : nullptr);
    acc.Append(section);
    // The text ran out before a semicolon or a block, so the rule is not complete.
    if (isAtEnd())
        return false;
    if (peekCharacter() == u';') {
        skipCharacter();
        acc.Append(u';');
    } else if (peekCharacter() == u'{') {
        QString block;
        const bool closed = scanBracketIntoString(contents ? &block : nullptr, true);
        acc.Append(block);
        // A block that never closes fails the rule, but what was read of it stays in the contents.
        if (!closed)
            return false;
    }
    // A rule without a name is still read to its end, so scanning can go on after it; the result
    // is just false.
    return named;
}

// ---------------------------------------------------------------- numbers

bool CSSScanner::scanNumberInForm(SCSSNumber *number, bool negativeAllowed, NumberForm form)
{
    // Reads sign, digits, fraction and unit, then lets the form decide which kinds are acceptable.
    // The text is only accepted as a whole: every failure goes through fail().
    SCSSNumber result;
    const qsizetype start = mScanLocation;
    // Puts the location back and still reports what was understood, so a caller can see the
    // invalid type and the value along with the false result.
    auto fail = [&] {
        mScanLocation = start;
        if (number)
            *number = result;
        return false;
    };

    double sign = 1.0;
    const char16_t first = peekCharacter();
    if (!isAtEnd() && (first == u'+' || first == u'-')) {
        if (first == u'-')
            sign = -1.0;
        skipCharacter();
    }
    const MQCharacterSet &digits = characterSet_Digit();
    const qsizetype intStart = mScanLocation;
    const qsizetype intCount = skipCharactersFromSet(digits);
    qsizetype fracStart = 0;
    qsizetype fracCount = 0;
    // A point counts only with a digit behind it: «1.» reads 1 and leaves the point, and «.5»
    // reads 0.5 without any digits in front.
    if (!isAtEnd() && peekCharacter() == u'.' && digits.contains(peekCharacterAt(1))
        && mScanLocation + 1 < mStringLength) {
        skipCharacter();
        fracStart = mScanLocation;
        fracCount = skipCharactersFromSet(digits);
    }
    if (intCount == 0 && fracCount == 0)
        return fail();

    QByteArray text;
    text.reserve(intCount + fracCount + 2);
    if (intCount == 0)
        text.append('0');
    for (qsizetype i = 0; i < intCount; ++i)
        text.append(char(mStringCharacters[intStart + i]));
    if (fracCount > 0) {
        text.append('.');
        for (qsizetype i = 0; i < fracCount; ++i)
            text.append(char(mStringCharacters[fracStart + i]));
    }
    bool ok = false;
    double value = text.toDouble(&ok);   // C locale, whatever the user's
    if (!ok)
        value = std::numeric_limits<double>::infinity();   // only an absurdly long digit run overflows
    result.value = sign * value;
    // Tells how the number was written, not what the converted value is: «1.0» is no integer,
    // while «50%» is one although its value becomes 0.5.
    result.isInteger = fracCount == 0;
    result.type = SCSSNumber::kNumber;
    // «-0» passes, since negative zero is not below zero.
    if (!negativeAllowed && result.value < 0.0) {
        result.type = SCSSNumber::kInvalid;
        return fail();
    }

    // Percentages are stored as fractions: «50%» gives 0.5.
    if (!isAtEnd() && peekCharacter() == u'%') {
        skipCharacter();
        result.type = SCSSNumber::kPercentage;
        result.value /= 100.0;
    } else {
        QString unit;
        // The whole identifier behind the digits is the unit, so «10pxx» has an unknown unit and
        // is not ten pixels. White space in between leaves a plain number.
        if (scan_ident(&unit)) {
            struct Unit { const char16_t *name; int type; double factor; };
            static const Unit units[] = {
                {u"px", SCSSNumber::kPixels, 1.0},
                {u"pt", SCSSNumber::kPixels, 1.3333333333333333},
                {u"em", SCSSNumber::kEm, 1.0},
                {u"ex", SCSSNumber::kEx, 1.0},
                {u"in", SCSSNumber::kPixels, kCSSPixelsPerInch},
                {u"cm", SCSSNumber::kPixels, 37.79527559055118},
                {u"mm", SCSSNumber::kPixels, 3.7795275590551185},
                {u"pc", SCSSNumber::kPixels, 16.0},
            };
            result.type = SCSSNumber::kUnknownUnit;
            for (const Unit &u : units) {
                if (unit == QStringView(u.name)) {
                    result.type = u.type;
                    // Absolute units become pixels at once: «12pt» gives 16 and «2pc» gives 32. Em
                    // and ex keep their number, as they have no fixed size in pixels.
                    result.value *= u.factor;
                    break;
                }
            }
        }
    }

    // Any takes every kind, unknown units included, and leaves the choice to the caller. For the
    // other forms a number without a unit is a length only if it is 0: «0» gives 0 pixels and «5»
    // is invalid. An HTML attribute takes «5» as 5 pixels. Percentages are refused by Length
    // alone, unknown units by all three.
    switch (form) {
    case NumberForm::Any:
        break;
    case NumberForm::PercentageOrLength:
    case NumberForm::Length:
    case NumberForm::HTMLAttribute:
        if (result.type == SCSSNumber::kNumber) {
            if (form == NumberForm::HTMLAttribute || result.value == 0.0)
                result.type = SCSSNumber::kPixels;
            else
                result.type = SCSSNumber::kInvalid;
        } else if (result.type == SCSSNumber::kUnknownUnit) {
            result.type = SCSSNumber::kInvalid;
        } else if (result.type == SCSSNumber::kPercentage && form == NumberForm::Length) {
            result.type = SCSSNumber::kInvalid;
        }
        break;
    }
    if (result.type == SCSSNumber::kInvalid)
        return fail();
    if (number)
        *number = result;
    return true;
}

// Unknown units succeed here, so a caller must look at the type before using the value.
bool CSSScanner::scanNumber(SCSSNumber *number, bool negativeAllowed)
{
    return scanNumberInForm(number, negativeAllowed, NumberForm::Any);
}

bool CSSScanner::scanPercentageOrLength(SCSSNumber *number, bool negativeAllowed)
{
    return scanNumberInForm(number, negativeAllowed, NumberForm::PercentageOrLength);
}

bool CSSScanner::scanLength(SCSSNumber *number, bool negativeAllowed)
{
    return scanNumberInForm(number, negativeAllowed, NumberForm::Length);
}

bool CSSScanner::scanPercentageOrLengthFromHTMLAttributeString(const QString &, SCSSNumber *number,
                                                               bool negativeAllowed)
{
    return scanNumberInForm(number, negativeAllowed, NumberForm::HTMLAttribute);
}

// ---------------------------------------------------------------- colours

bool CSSScanner::hexCharacterToNibble(char16_t character, int *nibble)
{
    // On a character that is no hex digit the nibble is set to 2147483647, not to the -1 of
    // CharacterToNumber, so the return value is the one to test.
    const int value = CharacterToNumber(character, true);
    if (nibble)
        *nibble = value < 0 ? 2147483647 : value;
    return value >= 0;
}

namespace {

// Each target may be null by itself; scan_color_IntoRGB passes three nulls to scan a colour
// without keeping it.
void setRGB(int *red, int *green, int *blue, int r, int g, int b)
{
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
}

// Limits to the range of int, not to 0 to 255, because converting a larger double to int is
// undefined. The comparisons are negated so that NaN, for which every comparison is false, takes
// the first return.
int roundedComponent(double value)
{
    const double rounded = std::round(value);   // halves away from zero
    if (!(rounded > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(rounded < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(rounded);
}

} // namespace

bool CSSScanner::scan_hexcolor_IntoRed(int *red, int *green, int *blue)
{
    // The «#» is optional, so three or six hex digits on their own are a colour too: «fed» reads
    // as 255, 238, 221.
    const qsizetype start = mScanLocation;
    if (!isAtEnd() && peekCharacter() == u'#')
        skipCharacter();
    QString name;
    scan_name(&name);
    int nibbles[6];
    // The whole name must be three or six long, so «#ff00» fails and is not read as «#ff0» with a
    // rest. The check also keeps the loop within the six nibbles.
    bool ok = name.size() == 3 || name.size() == 6;
    for (qsizetype i = 0; ok && i < name.size(); ++i)
        ok = hexCharacterToNibble(name[i].unicode(), &nibbles[i]);
    if (!ok) {
        setRGB(red, green, blue, 0, 0, 0);
        mScanLocation = start;
        return false;
    }
    // A single digit stands for itself doubled, and 17 times a nibble is just that: «#f80» gives
    // 255, 136, 0. Six digits are taken in pairs, the first of each worth 16.
    if (name.size() == 3)
        setRGB(red, green, blue, nibbles[0] * 17, nibbles[1] * 17, nibbles[2] * 17);
    else
        setRGB(red, green, blue, nibbles[0] * 16 + nibbles[1], nibbles[2] * 16 + nibbles[3],
               nibbles[4] * 16 + nibbles[5]);
    return true;
}

bool CSSScanner::scan_rgbFunction_IntoRed(int *red, int *green, int *blue)
{
    // The components are set to 0 at the start and again on failure, so no half-read colour gets
    // out. The bracket must follow the name directly; white space is allowed only inside.
    setRGB(red, green, blue, 0, 0, 0);
    const qsizetype start = mScanLocation;
    QString ident;
    if (!scan_ident(&ident)) {
        mScanLocation = start;
        return false;
    }
    auto fail = [&] {
        setRGB(red, green, blue, 0, 0, 0);
        mScanLocation = start;
        return false;
    };
    if (ident != u"rgb" || isAtEnd() || peekCharacter() != u'(')
        return fail();
    skipCharacter();
    // Collected here and written out together once the closing parenthesis has been seen.
    int components[3];
    for (int i = 0; i < 3; ++i) {
        skipWhitespace();
        SCSSNumber n;
        if (!scanNumber(&n, true))
            return fail();
        // Each component is judged by itself, so numbers and percentages may be mixed. «50%» is
        // 0.5 times 255, 127.5, and rounds to 128. Values are not limited to 255: «300» stays 300.
        if (n.type == SCSSNumber::kNumber)
            components[i] = roundedComponent(n.value);
        else if (n.type == SCSSNumber::kPercentage)
            components[i] = roundedComponent(n.value * 255.0);
        else
            return fail();
        skipWhitespace();
        const char16_t expected = i < 2 ? u',' : u')';
        if (isAtEnd() || peekCharacter() != expected)
            return fail();
        skipCharacter();
    }
    setRGB(red, green, blue, components[0], components[1], components[2]);
    return true;
}

// Unlike the other two colour scans, a failure leaves the components as they were.
bool CSSScanner::scan_keyword_IntoRed(int *red, int *green, int *blue)
{
    const qsizetype start = mScanLocation;
    QString ident;
    SCSSRGBColor color;
    if (scan_ident(&ident) && keyword(ident, &color)) {
        setRGB(red, green, blue, color.r, color.g, color.b);
        return true;
    }
    mScanLocation = start;
    return false;
}

// Each attempt puts the location back when it fails, so the next one starts at the same character.
// Hex comes first, and an identifier of three or six hex letters never reaches the keywords. If
// all three fail the components are 0, as set by the first two.
bool CSSScanner::scan_color_IntoRed(int *red, int *green, int *blue)
{
    return scan_hexcolor_IntoRed(red, green, blue) || scan_rgbFunction_IntoRed(red, green, blue)
        || scan_keyword_IntoRed(red, green, blue);
}

bool CSSScanner::scan_color_IntoRGB(SCSSRGBColor *color)
{
    if (!color)
        return scan_color_IntoRed(nullptr, nullptr, nullptr);
    return scan_color_IntoRed(&color->r, &color->g, &color->b);
}

// Keyword to 0xRRGGBB, built once on first use. The names are in lower case and looked up exactly.
const QHash<QString, quint32> &CSSScanner::colorKeywordMapper()
{
    static const QHash<QString, quint32> table = [] {
        struct Entry { const char *name; quint32 rgb; };
        // The extended colour keywords, with mediumpurple and palevioletred as
        // this engine has always read them, plus lightslateblue and violetred.
        static const Entry entries[] = {
            {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF},
            {"aquamarine", 0x7FFFD4}, {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC},
            {"bisque", 0xFFE4C4}, {"black", 0x000000}, {"blanchedalmond", 0xFFEBCD},
            {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
            {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00},
            {"chocolate", 0xD2691E}, {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED},
            {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C}, {"cyan", 0x00FFFF},
            {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
            {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9},
            {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F},
            {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
            {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
            {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1},
            {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF},
            {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF},
            {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
            {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF},
            {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080},
            {"grey", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
            {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
            {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C},
            {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
            {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080},
            {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
            {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1},
            {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA},
            {"lightslateblue", 0x8470FF}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
            {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00},
            {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF},
            {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
            {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370D8}, {"mediumseagreen", 0x3CB371},
            {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
            {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
            {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD},
            {"navy", 0x000080}, {"oldlace", 0xFDF5E6}, {"olive", 0x808000},
            {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
            {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
            {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xD87093}, {"papayawhip", 0xFFEFD5},
            {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB},
            {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
            {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
            {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460},
            {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D},
            {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD},
            {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
            {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C},
            {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347},
            {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"violetred", 0xD02090},
            {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5},
            {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
        };
        QHash<QString, quint32> t;
        t.reserve(int(std::size(entries)));
        for (const Entry &e : entries)
            t.insert(QString::fromLatin1(e.name), e.rgb);
        return t;
    }();
    return table;
}

// Expects the keyword in lower case already. The target is written only on a hit.
bool CSSScanner::keyword(const QString &keyword, SCSSRGBColor *intoCSSRGBColor)
{
    if (keyword.isEmpty())
        return false;
    const QHash<QString, quint32> &table = colorKeywordMapper();
    const auto it = table.constFind(keyword);
    if (it == table.constEnd())
        return false;
    // Takes the value apart byte by byte: «orange», 0xFFA500, gives 255, 165, 0.
    if (intoCSSRGBColor)
        *intoCSSRGBColor = {int((it.value() >> 16) & 0xFF), int((it.value() >> 8) & 0xFF), int(it.value() & 0xFF)};
    return true;
}

// The way back from a colour to its keyword; an empty string means there is none.
QString CSSScanner::keywordStringFromCSSRGBColor(const SCSSRGBColor &color)
{
    auto inByte = [](int v) { return v >= 0 && v <= 255; };
    // A component outside 0 to 255 would spill into its neighbour's bits when the key is put
    // together and could match a different colour.
    if (!inByte(color.r) || !inByte(color.g) || !inByte(color.b))
        return QString();
    // Black and white are answered before the reverse table is needed, so asking for them does not
    // build it.
    if (color == SCSSRGBColor{0, 0, 0})
        return QStringLiteral("black");
    if (color == SCSSRGBColor{255, 255, 255})
        return QStringLiteral("white");
    // Value to keyword; of two names for one value the alphabetically first.
    static const QHash<quint32, QString> reverse = [] {
        std::map<QString, quint32> sorted;
        const QHash<QString, quint32> &table = colorKeywordMapper();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            sorted.emplace(it.key(), it.value());
        QHash<quint32, QString> r;
        // The map hands the names out in order and the first one for a value stays: 0x00FFFF gives
        // «aqua», not «cyan».
        for (const auto &[name, rgb] : sorted) {
            if (!r.contains(rgb))
                r.insert(rgb, name);
        }
        return r;
    }();
    return reverse.value(quint32(color.r) << 16 | quint32(color.g) << 8 | quint32(color.b));
}
