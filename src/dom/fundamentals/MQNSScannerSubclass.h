#pragma once

#include "dom/fundamentals/MQCharacterSet.h"
#include "dom/fundamentals/MQScannerTraits.h"

#include <QString>
#include <QVariant>

#include <memory>

// A snapshot of a scanner for tight loops: the string, its length, the scan
// location and the string's own buffer.
template <typename CharT>
struct SMQScannerFastCharacterAccessInfo
{
    const typename MQScannerTraits<CharT>::String *string;
    qsizetype length;
    qsizetype location;
    const CharT *characters;
};

// A scanner over one immutable text with a scan location. The text is either a
// QString (CharT = char16_t, UTF-16 code units) or a QByteArray holding a
// page's bytes (CharT = char, one character per byte, locations are byte
// offsets); both are instantiated. Characters are read straight from the
// text's own buffer, never through a call per character.
//
// Like a general-purpose string scanner it skips a set of characters (by
// default Unicode white space and newlines) before its literal matches
// `scanString` and `scanUpToString`, which honour the case-sensitivity flag
// (off by default). The character-level operations skip nothing.
template <typename CharT>
class MQNSScannerSubclass
{
public:
    using Traits = MQScannerTraits<CharT>;
    using String = typename Traits::String;
    using View = typename Traits::View;

    explicit MQNSScannerSubclass(const String &string);
    virtual ~MQNSScannerSubclass();
    MQNSScannerSubclass(const MQNSScannerSubclass &) = delete;
    MQNSScannerSubclass &operator=(const MQNSScannerSubclass &) = delete;

    const String &string() const { return mString; }
    qsizetype length() const { return mStringLength; }
    qsizetype scanLocation() const { return mScanLocation; }
    // Stored without checks; reading treats any location at or past the
    // length as the end.
    void setScanLocation(qsizetype location) { mScanLocation = location; }
    // None (nullptr) when nothing is skipped.
    const MQCharacterSet *charactersToBeSkipped() const { return mCharactersToBeSkipped; }
    // Keeps a copy (the shared sets of MQCharacterSet, which never change,
    // are referred to without one).
    void setCharactersToBeSkipped(const MQCharacterSet *set);
    bool caseSensitive() const { return mCaseSensitive; }
    void setCaseSensitive(bool caseSensitive) { mCaseSensitive = caseSensitive; }
    const QVariant &locale() const { return mLocale; }
    void setLocale(const QVariant &locale) { mLocale = locale; }

    SMQScannerFastCharacterAccessInfo<CharT> prepareFastCharacterAccessInfo() const
    {
        return {&mString, mStringLength, mScanLocation, mStringCharacters};
    }
    void infoIntoString(String *string, qsizetype *stringLength, qsizetype *scanLocation) const;

    // Moves the location by `offset`, clamped to 0 and the length; stores the
    // distance actually moved and answers whether it equals the offset.
    bool offsetScanLocationBy(qsizetype offset, qsizetype *actual = nullptr);
    void skipCharacters(qsizetype count) { offsetScanLocationBy(count); }
    void skipCharacter()
    {
        if (mScanLocation < mStringLength)
            ++mScanLocation;
    }
    void setScanLocationToEnd() { mScanLocation = mStringLength; }

    // The character at the location (0 at or past the end); scanCharacter
    // then steps past it.
    CharT peekCharacter() const
    {
        return (mScanLocation >= 0 && mScanLocation < mStringLength) ? mStringCharacters[mScanLocation] : CharT(0);
    }
    // The character `offset` places after the location, 0 outside the text.
    CharT peekCharacterAt(qsizetype offset) const
    {
        const qsizetype at = mScanLocation + offset;
        return (at >= 0 && at < mStringLength) ? mStringCharacters[at] : CharT(0);
    }
    CharT scanCharacter()
    {
        const CharT c = peekCharacter();
        skipCharacter();
        return c;
    }
    // Stores the character at the location whether or not it is a member
    // (0 at the end); consumes it and answers true only when it is.
    bool scanCharacterFromSet(const MQCharacterSet &set, CharT *intoCharacter = nullptr);
    // Consumes everything up to and including the next occurrence of `string`
    // and hands all of it out. Not found or empty: false, location kept.
    bool scanUpToEndOfString(View string, String *intoString = nullptr);

    // Whether the text at the location starts with `literal`.
    bool hasStringAtScanLocation(View literal, bool caseSensitive = true) const;

    // At the end when only characters to be skipped remain.
    bool isAtEnd() const;
    // The literal matches; both skip the characters to be skipped first.
    bool scanString(View literal, String *intoString = nullptr);
    bool scanUpToString(View literal, String *intoString = nullptr);

    // Diagnostics: up to 30 characters either side of the location, with
    // "..." where text was cut; "Location %d, %@".
    QString stringAroundScanLocation() const;
    QString description() const;

protected:
    void skipCharactersToBeSkipped();
    qsizetype indexOf(View literal, qsizetype from, bool caseSensitive) const;

    String mString;
    qsizetype mStringLength;
    qsizetype mScanLocation = 0;
    const MQCharacterSet *mCharactersToBeSkipped;     // none: nothing is skipped
    std::unique_ptr<MQCharacterSet> mOwnedCharactersToBeSkipped;
    QVariant mLocale;
    const CharT *mStringCharacters;
    bool mCaseSensitive = false;
};

extern template class MQNSScannerSubclass<char16_t>;
extern template class MQNSScannerSubclass<char>;
