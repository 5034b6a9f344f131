/*
 * Moves one scan location over a fixed text, with the same code for UTF-16 and for page bytes. The
 * literal matches step over the characters to be skipped, compare or search from there, and put
 * the location back when they fail. Scans that hand out a run of text create their StAccumulator
 * first, so the caller's string is already none on every failing return.
 */
#include "dom/fundamentals/MQNSScannerSubclass.h"

#include "dom/fundamentals/StAccumulator.h"

#include <algorithm>

namespace {

// Reads b.size() characters at `a` with no bound of its own, so that many must remain. Qt's
// comparison folds case beyond ASCII: É matches é here, while the byte overload below folds only
// A-Z.
bool equalIgnoringCase(const char16_t *a, QStringView b)
{
    return QStringView(a, b.size()).compare(b, Qt::CaseInsensitive) == 0;
}

bool equalIgnoringCase(const char *a, QByteArrayView b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (MQToLowerASCII(a[i]) != MQToLowerASCII(b[i]))
            return false;
    }
    return true;
}

template <typename View, typename CharT>
bool equalAt(const CharT *at, View literal, bool caseSensitive)
{
    if (caseSensitive) {
        for (qsizetype i = 0; i < literal.size(); ++i) {
            if (at[i] != MQScannerTraits<CharT>::unit(literal, i))
                return false;
        }
        return true;
    }
    return equalIgnoringCase(at, literal);
}

} // namespace

// The character pointer is taken from the member copy, not from the argument, so it lasts as long
// as the scanner. It stays right only while mString is left unmodified.
template <typename CharT>
MQNSScannerSubclass<CharT>::MQNSScannerSubclass(const String &string)
    : mString(string),
      mStringLength(Traits::size(mString)),
      mCharactersToBeSkipped(&MQCharacterSet::whitespaceAndNewlineCharacterSet()),
      mStringCharacters(Traits::data(mString))
{
}

template <typename CharT>
MQNSScannerSubclass<CharT>::~MQNSScannerSubclass() = default;

template <typename CharT>
void MQNSScannerSubclass<CharT>::setCharactersToBeSkipped(const MQCharacterSet *set)
{
    if (set == mCharactersToBeSkipped)
        return;
    // Only null and the shared white space set are kept by pointer. Any other set, the other
    // shared ones included, is copied, so the caller may change or destroy its own afterwards.
    if (!set || set == &MQCharacterSet::whitespaceAndNewlineCharacterSet()) {
        mCharactersToBeSkipped = set;
        mOwnedCharactersToBeSkipped.reset();
        return;
    }
    auto copy = std::make_unique<MQCharacterSet>(*set);
    mCharactersToBeSkipped = copy.get();
    mOwnedCharactersToBeSkipped = std::move(copy);
}

template <typename CharT>
void MQNSScannerSubclass<CharT>::infoIntoString(String *string, qsizetype *stringLength,
                                                qsizetype *scanLocation) const
{
    if (string)
        *string = mString;
    if (stringLength)
        *stringLength = mStringLength;
    if (scanLocation)
        *scanLocation = mScanLocation;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::offsetScanLocationBy(qsizetype offset, qsizetype *actual)
{
    // A location outside the text is pulled to its nearest end first, and the distance is counted
    // from there. With length 10, location 8 and offset 5, the location becomes 10, `actual` is 2
    // and the answer is false.
    const qsizetype from = std::clamp<qsizetype>(mScanLocation, 0, mStringLength);
    const qsizetype to = std::clamp<qsizetype>(from + offset, 0, mStringLength);
    if (to != mScanLocation)
        mScanLocation = to;
    const qsizetype moved = to - from;
    if (actual)
        *actual = moved;
    return moved == offset;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::scanCharacterFromSet(const MQCharacterSet &set, CharT *intoCharacter)
{
    const CharT c = peekCharacter();
    if (intoCharacter)
        *intoCharacter = c;
    // The end needs its own test: peekCharacter gives 0 there, and a set may well contain U+0000.
    if (mScanLocation >= mStringLength || !set.contains(c))
        return false;
    ++mScanLocation;
    return true;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::hasStringAtScanLocation(View literal, bool caseSensitive) const
{
    // Comparing with what remains also refuses a location past the end, where the remainder is
    // negative. An empty literal matches anywhere up to the end, which is why scanString tests for
    // one itself.
    if (mScanLocation < 0 || literal.size() > mStringLength - mScanLocation)
        return false;
    return equalAt(mStringCharacters + mScanLocation, literal, caseSensitive);
}

template <typename CharT>
qsizetype MQNSScannerSubclass<CharT>::indexOf(View literal, qsizetype from, bool caseSensitive) const
{
    // The filter below reads the literal's first character, so it must have one. The -1 also makes
    // scanUpToString with an empty literal run to the end of the text.
    if (literal.isEmpty())
        return -1;
    for (qsizetype i = std::max<qsizetype>(from, 0); i + literal.size() <= mStringLength; ++i) {
        // Cheap first-character filter before the full comparison.
        if (caseSensitive && mStringCharacters[i] != Traits::unit(literal, 0))
            continue;
        if (equalAt(mStringCharacters + i, literal, caseSensitive))
            return i;
    }
    return -1;
}

// Skips nothing and is case-sensitive whatever the flag says. On "a-->b" from 0 with "-->", the
// match is at 1, so "a-->" is handed out and the location becomes 4.
template <typename CharT>
bool MQNSScannerSubclass<CharT>::scanUpToEndOfString(View string, String *intoString)
{
    StAccumulator<CharT> acc(intoString);
    if (string.isEmpty() || mScanLocation >= mStringLength)
        return false;
    const qsizetype found = indexOf(string, mScanLocation, true);
    if (found < 0)
        return false;
    const qsizetype end = found + string.size();
    acc.Append(mStringCharacters + mScanLocation, end - mScanLocation);
    mScanLocation = end;
    return true;
}

// Does not remember where it began; callers that may fail save the location beforehand.
template <typename CharT>
void MQNSScannerSubclass<CharT>::skipCharactersToBeSkipped()
{
    if (!mCharactersToBeSkipped)
        return;
    while (mScanLocation < mStringLength && mCharactersToBeSkipped->contains(mStringCharacters[mScanLocation]))
        ++mScanLocation;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::isAtEnd() const
{
    // Looks ahead with a local index, so asking never moves the location.
    qsizetype at = std::max<qsizetype>(mScanLocation, 0);
    if (mCharactersToBeSkipped) {
        while (at < mStringLength && mCharactersToBeSkipped->contains(mStringCharacters[at]))
            ++at;
    }
    return at >= mStringLength;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::scanString(View literal, String *intoString)
{
    StAccumulator<CharT> acc(intoString);
    const qsizetype start = mScanLocation;
    skipCharactersToBeSkipped();
    if (literal.isEmpty() || !hasStringAtScanLocation(literal, mCaseSensitive)) {
        mScanLocation = start;
        return false;
    }
    // Hands out the text's own spelling, not the literal's: "  DIV>" scanned for "div" without
    // case sensitivity gives "DIV" and leaves the location at 5.
    acc.Append(mStringCharacters + mScanLocation, literal.size());
    mScanLocation += literal.size();
    return true;
}

template <typename CharT>
bool MQNSScannerSubclass<CharT>::scanUpToString(View literal, String *intoString)
{
    StAccumulator<CharT> acc(intoString);
    const qsizetype start = mScanLocation;
    skipCharactersToBeSkipped();
    if (mScanLocation >= mStringLength) {
        mScanLocation = start;
        return false;
    }
    qsizetype end = indexOf(literal, mScanLocation, mCaseSensitive);
    // A literal that does not occur is no failure: the rest of the text is taken. On "  ab;c" with
    // ";", the skip stops at 2 and the match is at 4, so "ab" is handed out and the location stays
    // on the ";".
    if (end < 0)
        end = mStringLength;
    // Nothing lies before the literal, so this counts as a failure and the skipped characters are
    // given back too.
    if (end == mScanLocation) {
        mScanLocation = start;
        return false;
    }
    acc.Append(mStringCharacters + mScanLocation, end - mScanLocation);
    mScanLocation = end;
    return true;
}

template <typename CharT>
QString MQNSScannerSubclass<CharT>::stringAroundScanLocation() const
{
    // With length 100, location 50 shows 20 to 80 with dots at both ends; location 10 shows 0 to
    // 40 with dots only after it.
    const qsizetype location = std::clamp<qsizetype>(mScanLocation, 0, mStringLength);
    const qsizetype from = std::max<qsizetype>(location - 30, 0);
    const qsizetype to = std::min<qsizetype>(location + 30, mStringLength);
    QString text;
    if (from > 0)
        text += QStringLiteral("...");
    text += Traits::toQString(mStringCharacters + from, to - from);
    if (to < mStringLength)
        text += QStringLiteral("...");
    return text;
}

template <typename CharT>
QString MQNSScannerSubclass<CharT>::description() const
{
    // The text is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("Location %1, %2").arg(mScanLocation).arg(stringAroundScanLocation());
}

// The members are defined only in this file and the header declares these instantiations extern,
// so a further character type needs its own line here.
template class MQNSScannerSubclass<char16_t>;
template class MQNSScannerSubclass<char>;
