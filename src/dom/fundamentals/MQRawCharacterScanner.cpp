/*
 * Scans runs of characters that are, or are not, in a set, directly over the text's buffer. The
 * four members only choose the direction and whether to collect; all go through
 * SkipCharactersQuicker, which finds the run and moves the location. ScanCharactersQuicker adds
 * the copy of the run for the caller.
 */
#include "dom/fundamentals/MQRawCharacterScanner.h"

template <typename CharT>
MQRawCharacterScanner<CharT>::MQRawCharacterScanner(const String &string)
    : Base(string)
{
    // The base starts with the white space set. Dropping it makes the inherited scanString and
    // scanUpToString work exactly at the location.
    this->setCharactersToBeSkipped(nullptr);
}

template <typename CharT>
qsizetype SkipCharactersQuicker(MQRawCharacterScanner<CharT> *scanner, bool inSet, const MQCharacterSet &set)
{
    const SMQScannerFastCharacterAccessInfo<CharT> info = scanner->prepareFastCharacterAccessInfo();
    // A location outside the text gives an empty run and is left as it is; the pointers below are
    // formed only from a valid one.
    if (info.location < 0 || info.location >= info.length)
        return 0;
    const CharT *p = info.characters + info.location;
    const CharT *end = info.characters + info.length;
    if (inSet) {
        while (p < end && set.contains(*p))
            ++p;
    } else {
        while (p < end && !set.contains(*p))
            ++p;
    }
    const qsizetype count = p - (info.characters + info.location);
    // The loop runs on local pointers and the location is written once at the end. On "aab1" from
    // 0 with a-z and inSet true, the count is 3 and the location becomes 3, on the "1".
    scanner->mScanLocation = info.location + count;
    return count;
}

template <typename CharT>
bool ScanCharactersQuicker(MQRawCharacterScanner<CharT> *scanner, bool inSet, const MQCharacterSet *set,
                           typename MQScannerTraits<CharT>::String *intoString)
{
    using Traits = MQScannerTraits<CharT>;
    // Cleared before anything can fail, so every false answer leaves the caller's string null.
    if (intoString)
        *intoString = typename Traits::String();
    if (!set || !scanner)
        return false;
    // Must be read before the skip, which moves the location past the run that is copied from
    // here.
    const qsizetype start = scanner->mScanLocation;
    const qsizetype count = SkipCharactersQuicker(scanner, inSet, *set);
    if (count == 0)
        return false;
    if (intoString)
        *intoString = Traits::fromRaw(scanner->mStringCharacters + start, count);
    return true;
}

template <typename CharT>
bool MQRawCharacterScanner<CharT>::scanCharactersFromSet(const MQCharacterSet &set, String *intoString)
{
    return ScanCharactersQuicker(this, true, &set, intoString);
}

template <typename CharT>
bool MQRawCharacterScanner<CharT>::scanUpToCharactersFromSet(const MQCharacterSet &set, String *intoString)
{
    return ScanCharactersQuicker(this, false, &set, intoString);
}

template <typename CharT>
qsizetype MQRawCharacterScanner<CharT>::skipCharactersFromSet(const MQCharacterSet &set)
{
    return SkipCharactersQuicker(this, true, set);
}

template <typename CharT>
qsizetype MQRawCharacterScanner<CharT>::skipUpToCharactersFromSet(const MQCharacterSet &set)
{
    return SkipCharactersQuicker(this, false, set);
}

template class MQRawCharacterScanner<char16_t>;
template class MQRawCharacterScanner<char>;
// The header only declares these two function templates, so callers elsewhere link against the
// instantiations made here.
template bool ScanCharactersQuicker<char16_t>(MQRawCharacterScanner<char16_t> *, bool, const MQCharacterSet *, QString *);
template bool ScanCharactersQuicker<char>(MQRawCharacterScanner<char> *, bool, const MQCharacterSet *, QByteArray *);
template qsizetype SkipCharactersQuicker<char16_t>(MQRawCharacterScanner<char16_t> *, bool, const MQCharacterSet &);
template qsizetype SkipCharactersQuicker<char>(MQRawCharacterScanner<char> *, bool, const MQCharacterSet &);
