#pragma once

#include "dom/fundamentals/MQNSScannerSubclass.h"

// A scanner that skips nothing: it is at its end by length and location
// alone, and scans runs of characters of a set in one tight loop. The HTML
// scanner (over page bytes) and the CSS scanner (over UTF-16 text) derive
// from it.
template <typename CharT>
class MQRawCharacterScanner : public MQNSScannerSubclass<CharT>
{
public:
    using Base = MQNSScannerSubclass<CharT>;
    using typename Base::String;
    using typename Base::Traits;

    explicit MQRawCharacterScanner(const String &string);

    bool isAtEnd() const { return this->mScanLocation >= this->mStringLength; }

    // A run of members of the set (or of non-members, for the "up to" form);
    // answers whether anything was consumed.
    bool scanCharactersFromSet(const MQCharacterSet &set, String *intoString = nullptr);
    bool scanUpToCharactersFromSet(const MQCharacterSet &set, String *intoString = nullptr);
    // The same, without collecting: the number of characters consumed.
    qsizetype skipCharactersFromSet(const MQCharacterSet &set);
    qsizetype skipUpToCharactersFromSet(const MQCharacterSet &set);

private:
    template <typename C>
    friend bool ScanCharactersQuicker(MQRawCharacterScanner<C> *scanner, bool inSet, const MQCharacterSet *set,
                                      typename MQScannerTraits<C>::String *intoString);
    template <typename C>
    friend qsizetype SkipCharactersQuicker(MQRawCharacterScanner<C> *scanner, bool inSet, const MQCharacterSet &set);
};

// The fast run scan: from the location, consumes characters while they are
// members of the set (inSet true) or while they are not (inSet false), reading
// them straight from the buffer. Hands the run out when asked; answers whether
// at least one character passed. Without a set, answers false.
template <typename CharT>
bool ScanCharactersQuicker(MQRawCharacterScanner<CharT> *scanner, bool inSet, const MQCharacterSet *set,
                           typename MQScannerTraits<CharT>::String *intoString);

// The same run without collecting; answers the run's length.
template <typename CharT>
qsizetype SkipCharactersQuicker(MQRawCharacterScanner<CharT> *scanner, bool inSet, const MQCharacterSet &set);

extern template class MQRawCharacterScanner<char16_t>;
extern template class MQRawCharacterScanner<char>;
