/*
 * Turns the pieces of a CSS simple selector (type, id, class, attribute test, pseudo part) into
 * objects and tests elements against them. A portionWithScanner function answers null when its
 * construct is not at the scan location or is malformed; otherwise it consumes the text and hands
 * the caller a new portion. Matching comes later, through matchesForElement, and needs no scanner.
 * Id and attribute tests share one path: attributesContainAttribute fetches the element's value
 * and attributeValueMatchesValue compares it. Throughout, a null string means "absent" and an
 * empty one "present but empty", so the two must not be swapped.
 */
#include "dom/css/CSSSimpleSelectorPortion.h"

#include "dom/css/CSSScanner.h"
#include "dom/html/HTMLAttributes.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/nodes/HTMLElementNode.h"

namespace {

// Folds ASCII letters only: «DIV» equals «div», but «É» and «é» stay different. Sizes are compared
// first, so the loop can index both views with one counter.
bool equalIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (MQToLowerASCII(a[i].unicode()) != MQToLowerASCII(b[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- base

CSSSimpleSelectorPortion::~CSSSimpleSelectorPortion() = default;

// A portion type that does not override this matches no element.
bool CSSSimpleSelectorPortion::matchesForElement(const HTMLElementNode *) const
{
    return false;
}

SCSSSpecificity CSSSimpleSelectorPortion::specificity() const
{
    return {};
}

QString CSSSimpleSelectorPortion::description() const
{
    return QString();
}

bool CSSSimpleSelectorPortion::attributesContainAttribute(const HTMLAttributes *attributes, const QString &name,
                                                          const QString &value, int matching)
{
    // A null value is acceptable only for kPresent, which never looks at it; the other tests need
    // text to compare, even if it is empty.
    if (!attributes || name.isNull() || (matching != kPresent && value.isNull()))
        return false;
    const QString actual = attributes->value(name);
    if (actual.isNull())
        return false;
    if (matching == kPresent)
        return true;
    return attributeValueMatchesValue(actual, value, matching);
}

bool CSSSimpleSelectorPortion::attributeValueMatchesValue(const QString &actual, const QString &wanted, int matching)
{
    if (actual.isNull())
        return false;
    if (matching == kPresent)
        return true;
    // From here on actual is at least as long as wanted, which the cases below rely on when they
    // take w characters or index at w.
    if (wanted.isNull() || wanted.size() > actual.size())
        return false;
    const qsizetype w = wanted.size();
    switch (matching) {
    case kEquals:
        return equalIgnoringCase(actual, wanted);
    case kDashMatch:
        // The value itself or the value followed by a hyphen: «en» matches "en" and "en-US" but
        // not "english". The size test comes first so that actual[w] is read only when that
        // character exists.
        return equalIgnoringCase(QStringView(actual).left(w), wanted) && (actual.size() == w || actual[w] == u'-');
    default: {
        // «[class~=a]»: a whole word, words separated by single spaces.
        if (actual.size() == w)
            return equalIgnoringCase(actual, wanted);
        if (w > 0 && !wanted.contains(u' ')) {
            // A word without spaces: the words compared one by one, which
            // finds what the search below finds, without case folding.
            const QChar *characters = actual.constData();
            const qsizetype size = actual.size();
            qsizetype start = 0;
            // Stops once fewer than w characters remain. For «bar» in "foo bar" (w = 3, size = 7)
            // the first word ends at 3 and differs; start becomes 4, still within 7 - 3, and the
            // second word matches.
            while (start <= size - w) {
                qsizetype end = start;
                while (end < size && characters[end] != u' ')
                    ++end;
                if (end - start == w && equalIgnoringCase(QStringView(characters + start, w), wanted))
                    return true;
                start = end + 1;
            }
            return false;
        }
        // Reached when wanted is empty or itself contains a space. A hit counts only with a space
        // or the edge of the text on both sides.
        qsizetype from = 0;
        while (actual.size() - from >= w) {
            // An empty wanted is tried at every position in turn, so it matches where a space
            // stands at the very start, at the very end or next to another space: " a" matches, "a
            // b" does not.
            const qsizetype at = w == 0 ? from : actual.indexOf(wanted, from, Qt::CaseInsensitive);
            if (at < 0)
                return false;
            const bool starts = at == 0 || actual[at - 1] == u' ';
            const bool ends = at + w == actual.size() || actual[at + w] == u' ';
            if (starts && ends && equalIgnoringCase(QStringView(actual).mid(at, w), wanted))
                return true;
            from = at + std::max<qsizetype>(w, 1);
        }
        return false;
    }
    }
}

// ---------------------------------------------------------------- element name

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_element_name::portionWithScanner(CSSScanner &scanner)
{
    // «*» is not an identifier, so it is taken by hand. Its kind is 0, which would match nothing
    // for a named type; the universal flag is what makes it match.
    if (!scanner.isAtEnd() && scanner.peekCharacter() == u'*') {
        scanner.skipCharacter();
        return std::make_unique<CSSSimpleSelectorPortion_element_name>(QStringLiteral("*"), 0);
    }
    QString name;
    // Upper case, unlike the scanner's default, because the kind lookup and the row lookup both
    // take the name in that form.
    if (!scanner.scan_ident(&name, kAccumulatorCaseUpper))
        return nullptr;
    return std::make_unique<CSSSimpleSelectorPortion_element_name>(name, HTMLElementNode::elementKindFromString(name));
}

namespace {

// The row of the element table that a type selector names: «section» names
// its own row, whose kind is DIV's, so that it matches SECTIONs only.
const SHTMLElementInfo *rowForSelectorName(const QString &upperCaseName)
{
    // The limit is the size of the buffer below. A null result does not reject the selector:
    // matchesForElement then decides by kind alone.
    if (upperCaseName.size() > 12)
        return nullptr;
    char latin1[12];
    for (qsizetype i = 0; i < upperCaseName.size(); ++i) {
        const char16_t c = upperCaseName.at(i).unicode();
        if (c > 127)
            return nullptr;
        latin1[i] = char(c);
    }
    // The buffer has no terminating zero; the view carries the length.
    return ElementInfoForName(QByteArrayView(latin1, upperCaseName.size()));
}

} // namespace

// The initialisers read the parameters and never other members, so the order in which the members
// are declared does not affect them. The row is looked up once here, not for each element tested.
CSSSimpleSelectorPortion_element_name::CSSSimpleSelectorPortion_element_name(const QString &name, qint32 kind)
    : mElementName(name),
      mElementKind(kind),
      mIsUniversalSelector(name == u"*"),
      mElementInfo(kind != 0 ? rowForSelectorName(name) : nullptr)
{
}

bool CSSSimpleSelectorPortion_element_name::matchesForElement(const HTMLElementNode *element) const
{
    const qint32 kind = element->elementKind();
    // Tested before the universal flag, so that «*» does not match the pseudo root either.
    if (kind == EHTMLElement_PseudoRoot)
        return false;
    if (mIsUniversalSelector)
        return true;
    // Kind 0 must be refused explicitly: a selector of kind 0 would otherwise match any element
    // whose kind is 0 as well.
    if (kind != mElementKind || mElementKind == 0 || mElementKind == EHTMLElement_PseudoRoot
        || mElementKind == EHTMLElement_FlatTreeRoot)
        return false;
    // Elements of one kind with rows of their own (a DIV and a SECTION) are
    // told apart by their row; «img» and «image» name one row.
    return !mElementInfo || element->elementInfo() == mElementInfo;
}

// A named type counts one in the last, weakest place; «*» adds nothing.
SCSSSpecificity CSSSimpleSelectorPortion_element_name::specificity() const
{
    return mIsUniversalSelector ? SCSSSpecificity{} : SCSSSpecificity{0, 0, 0, 1};
}

// ---------------------------------------------------------------- id

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_HASH::portionWithScanner(CSSScanner &scanner)
{
    if (scanner.isAtEnd() || scanner.peekCharacter() != u'#')
        return nullptr;
    const qsizetype start = scanner.scanLocation();
    scanner.skipCharacter();
    QString name;
    if (!scanner.scan_name(&name) || name.isEmpty()) {
        // Steps back onto the «#», so a failed attempt consumes nothing.
        scanner.setScanLocation(start);
        return nullptr;
    }
    return std::make_unique<CSSSimpleSelectorPortion_HASH>(name);
}

bool CSSSimpleSelectorPortion_HASH::matchesForElement(const HTMLElementNode *element) const
{
    // kEquals ignores ASCII case, so «#Main» matches id="main".
    return attributesContainAttribute(&element->attributes(), QStringLiteral("id"), mID, kEquals);
}

// ---------------------------------------------------------------- class

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_class::portionWithScanner(CSSScanner &scanner)
{
    if (scanner.isAtEnd() || scanner.peekCharacter() != u'.')
        return nullptr;
    const qsizetype start = scanner.scanLocation();
    scanner.skipCharacter();
    QString name;
    if (!scanner.scan_ident(&name)) {
        scanner.setScanLocation(start);
        return nullptr;
    }
    return std::make_unique<CSSSimpleSelectorPortion_class>(name);
}

// The hash is computed once here and reused for every element tested. It must come from the same
// function that hashes the elements' own class names, or hasClassNamed could not find them.
CSSSimpleSelectorPortion_class::CSSSimpleSelectorPortion_class(const QString &className)
    : mClass(className),
      mHashOfClass(HTMLElementNode::classNameHash(className))
{
}

bool CSSSimpleSelectorPortion_class::matchesForElement(const HTMLElementNode *element) const
{
    // The element's names sorted by hash: the words are compared only on a hit.
    return element->hasClassNamed(mClass, mHashOfClass);
}

// ---------------------------------------------------------------- attribute tests

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_attrib::portionWithScanner(CSSScanner &scanner)
{
    if (scanner.isAtEnd() || scanner.peekCharacter() != u'[')
        return nullptr;
    QString contents;
    if (scanner.isBracketKnownUnclosed()) {
        scanner.setScanLocationToEnd();   // where reading it again would end
        return nullptr;
    }
    // From here on a failure does not restore the scan location, unlike in the id and class
    // portions. A caller that wants to try again from the «[» must save the location itself.
    if (!scanner.scanBracketContentsIntoString(&contents))
        return nullptr;
    // The contents get a scanner of their own, so parsing them cannot run past the closing
    // bracket, and isAtEnd below means the end of the brackets.
    CSSScanner inner(contents);
    inner.skipWhitespace();
    QString name;
    if (!inner.scan_ident(&name))
        return nullptr;
    inner.skipWhitespace();
    int matching = kPresent;
    const char16_t c = inner.scanCharacter();
    if (c == u'=') {
        matching = kEquals;
    } else if (c == u'|' || c == u'~') {
        if (inner.scanCharacter() != u'=')
            return nullptr;
        matching = c == u'|' ? kDashMatch : kIncludes;
    }
    QString value;
    if (matching != kPresent) {
        inner.skipWhitespace();
        if (!inner.scan_ident(&value)) {
            // A string scan that fails but still handed out partial text is accepted with that
            // text; only a failure with nothing collected rejects the test.
            if (!inner.scanStringContentsIntoString(&value) && value.isNull())
                return nullptr;
            // An empty quoted string comes out null. It is made non-null because
            // attributesContainAttribute refuses null values for every test that compares.
            if (value.isNull())
                value = QStringLiteral("");
        }
        inner.skipWhitespace();
    }
    // Text left over after the value rejects the whole test: in «[a=b c]» the value is «b» and the
    // «c» remains.
    if (!inner.isAtEnd())
        return nullptr;
    return std::make_unique<CSSSimpleSelectorPortion_attrib>(name, matching, value);
}

CSSSimpleSelectorPortion_attrib::CSSSimpleSelectorPortion_attrib(const QString &attribute, int matching,
                                                                 const QString &value)
    : mAttribute(attribute),
      mMatching(matching),
      mValue(value)
{
}

bool CSSSimpleSelectorPortion_attrib::matchesForElement(const HTMLElementNode *element) const
{
    return attributesContainAttribute(&element->attributes(), mAttribute, mValue, mMatching);
}

QString CSSSimpleSelectorPortion_attrib::description() const
{
    if (mMatching == kPresent)
        return QStringLiteral("[%1]").arg(mAttribute);
    const char *op = mMatching == kEquals ? "=" : mMatching == kDashMatch ? "|=" : "~=";
    // The three-argument form of arg substitutes in one pass, so a "%1" inside the attribute value
    // is not replaced in turn.
    return QStringLiteral("[%1%2%3]").arg(mAttribute, QLatin1String(op), mValue);
}

// ---------------------------------------------------------------- pseudo parts

int CSSSimpleSelectorPortion_pseudo_class::pseudoClassKindFromIdent(const QString &lowerCaseIdent)
{
    static const QHash<QString, int> kinds{
        {QStringLiteral("link"), kLink},   {QStringLiteral("visited"), kVisited},
        {QStringLiteral("hover"), kHover}, {QStringLiteral("active"), kActive},
        {QStringLiteral("focus"), kFocus}, {QStringLiteral("lang"), kLang},
        {QStringLiteral("first-child"), kFirstChild},
    };
    // The keys are lower case and the lookup is exact, so the ident must already be folded, as
    // scan_ident does by default.
    return kinds.value(lowerCaseIdent, kUnknown);
}

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_pseudo_class::newPseudoClassOfKind(int kind,
                                                                                        const QString &bracketContents)
{
    // Any bracket, even an empty one, rules these kinds out: «:link()» is not «:link».
    if (!bracketContents.isNull())
        return nullptr;
    if (kind == kLink)
        return std::make_unique<CSSSimpleSelectorPortion_link>();
    if (kind == kFirstChild)
        return std::make_unique<CSSSimpleSelectorPortion_first_child>();
    // The other kinds, such as kHover and kLang, are recognised but have no class here; the caller
    // then falls back to a generic portion.
    return nullptr;
}

bool CSSSimpleSelectorPortion_link::matchesForElement(const HTMLElementNode *element) const
{
    // An A without href is an anchor, not a link; the value of href does not matter.
    return element->elementKind() == EHTMLElement_A && element->attributes().contains(u"href");
}

bool CSSSimpleSelectorPortion_first_child::matchesForElement(const HTMLElementNode *element) const
{
    const HTMLTreeNode *parent = element->parentNode();
    // This test guards the cast below: only a parent that is a start tag is treated as an
    // HTMLElementNode. An element without such a parent is not a first child.
    if (!parent || parent->entityKind() != EHTMLEntity_StartTag)
        return false;
    return static_cast<const HTMLElementNode *>(parent)->firstChildElement() == element;
}

CSSSimpleSelectorPortionPtr CSSSimpleSelectorPortion_pseudo::portionWithScanner(CSSScanner &scanner)
{
    if (scanner.isAtEnd() || scanner.peekCharacter() != u':')
        return nullptr;
    const qsizetype start = scanner.scanLocation();
    scanner.skipCharacter();
    QString ident;
    if (!scanner.scan_ident(&ident)) {
        // «::before» ends here: no identifier follows the first colon, so the scanner goes back to
        // it and the answer is null.
        scanner.setScanLocation(start);
        return nullptr;
    }
    QString contents;   // null: no bracket
    if (!scanner.isAtEnd() && scanner.peekCharacter() == u'(') {
        if (scanner.isBracketKnownUnclosed()) {
            scanner.setScanLocationToEnd();
            return nullptr;
        }
        if (!scanner.scanBracketContentsIntoString(&contents))
            return nullptr;
        // Keeps «:x()» distinct from «:x»; both newPseudoClassOfKind and the text built below tell
        // them apart by null.
        if (contents.isNull())
            contents = QStringLiteral("");
    }
    const int kind = CSSSimpleSelectorPortion_pseudo_class::pseudoClassKindFromIdent(ident);
    if (kind != CSSSimpleSelectorPortion_pseudo_class::kUnknown) {
        if (CSSSimpleSelectorPortionPtr portion =
                CSSSimpleSelectorPortion_pseudo_class::newPseudoClassOfKind(kind, contents))
            return portion;
    }
    // Unknown idents and kinds without a class still yield a portion that keeps the source text,
    // such as ":lang(en)", so they do not count as a parse failure.
    const QString text = contents.isNull() ? QStringLiteral(":%1").arg(ident)
                                           : QStringLiteral(":%1(%2)").arg(ident, contents);
    return std::make_unique<CSSSimpleSelectorPortion_pseudo>(text);
}
