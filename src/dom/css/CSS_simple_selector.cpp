/*
 * Reads one simple selector from CSS text and answers questions about the whole of it. Scanning
 * first settles the combinator, then gathers an optional element name followed by id, class,
 * attribute and pseudo portions until nothing more reads. Specificity and description are put
 * together from the portions on each call, so nothing here needs updating after construction.
 */
#include "dom/css/CSS_simple_selector.h"

#include "dom/css/CSSScanner.h"

// The list must not be empty, since front() is taken. The two cached members are filled from
// mPortions, not from the moved-out parameter, and rely on being declared after it.
CSS_simple_selector::CSS_simple_selector(int combinator, std::vector<CSSSimpleSelectorPortionPtr> portions)
    : mCombinator(combinator),
      mPortions(std::move(portions)),
      mFirstPortionCache(mPortions.front().get()),
      mPortionsCountCache(int(mPortions.size()))
{
}

std::unique_ptr<CSS_simple_selector> CSS_simple_selector::initWithScanner(CSSScanner &scanner)
{
    const bool white = scanner.skipWhitespace();
    const qsizetype start = scanner.scanLocation();
    // White space alone means descendant, but a sign after it wins: in «a > b» the selector made
    // for b holds kChild.
    int combinator = white ? kDescendant : kNone;
    const char16_t c = scanner.peekCharacter();
    if (!scanner.isAtEnd() && (c == u'+' || c == u'>')) {
        combinator = c == u'+' ? kAdjacentSibling : kChild;
        scanner.skipCharacter();
        scanner.skipWhitespace();
    }

    std::vector<CSSSimpleSelectorPortionPtr> portions;
    if (CSSSimpleSelectorPortionPtr name = CSSSimpleSelectorPortion_element_name::portionWithScanner(scanner))
        portions.push_back(std::move(name));
    while (!scanner.isAtEnd()) {
        const qsizetype passStart = scanner.scanLocation();
        CSSSimpleSelectorPortionPtr portion;
        switch (scanner.peekCharacter()) {
        case u'#': portion = CSSSimpleSelectorPortion_HASH::portionWithScanner(scanner); break;
        case u'.': portion = CSSSimpleSelectorPortion_class::portionWithScanner(scanner); break;
        case u'[': portion = CSSSimpleSelectorPortion_attrib::portionWithScanner(scanner); break;
        case u':': portion = CSSSimpleSelectorPortion_pseudo::portionWithScanner(scanner); break;
        default: break;
        }
        if (!portion)
            break;
        portions.push_back(std::move(portion));
        // A portion that moved the scanner nowhere would be read again without end, so it is kept
        // and the loop stops.
        if (scanner.scanLocation() == passStart)
            break;
    }
    if (portions.empty()) {
        // This gives back a «+» or «>» already taken, but not the white space before it.
        scanner.setScanLocation(start);
        return nullptr;
    }
    return std::unique_ptr<CSS_simple_selector>(new CSS_simple_selector(combinator, std::move(portions)));
}

std::unique_ptr<CSS_simple_selector> CSS_simple_selector::initInlineStyle()
{
    std::vector<CSSSimpleSelectorPortionPtr> portions;
    portions.push_back(std::make_unique<CSSSimpleSelectorPortion_InlineStyle>());
    return std::unique_ptr<CSS_simple_selector>(new CSS_simple_selector(kNone, std::move(portions)));
}

SCSSSpecificity CSS_simple_selector::specificity() const
{
    SCSSSpecificity sum;
    for (const CSSSimpleSelectorPortionPtr &portion : mPortions)
        sum = AddSpecificities(sum, portion->specificity());
    return sum;
}

QString CSS_simple_selector::description() const
{
    QString text;
    for (const CSSSimpleSelectorPortionPtr &portion : mPortions)
        text += portion->description();
    return text;
}
