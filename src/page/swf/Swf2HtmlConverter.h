#pragma once

// Reads the texts and links out of SWF data and writes them as a small HTML
// document: one paragraph per static text and edit-field text, one anchor per
// string in the movie's actions that looks like a link. Input and output go
// through four operations a subclass provides.
//
// SWF data is outside input: every read is checked against the end of the
// tag (and of the movie) it belongs to, nothing is allocated on a length the
// data merely claims, sprites nest at most kMaxSpriteDepth deep and the
// output stops growing at kMaxOutputLength.

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <vector>

class Swf2HtmlConverter
{
public:
    static constexpr int kMaxSpriteDepth = 32;
    // Movies whose header claims more than this are refused.
    static constexpr qint64 kMaxMovieLength = qint64(256) << 20;
    static constexpr qint64 kMaxOutputLength = qint64(32) << 20;

    Swf2HtmlConverter();
    virtual ~Swf2HtmlConverter();
    Swf2HtmlConverter(const Swf2HtmlConverter &) = delete;
    Swf2HtmlConverter &operator=(const Swf2HtmlConverter &) = delete;

    // 1 on success, 0 on failure (nothing written then).
    int ConvertSwf2Html();
    // Extra "|"-separated alternatives for links: prefixes of strings with a
    // colon, and endings.
    void SetPrefixFilters(const char *filters);
    void SetSuffixFilters(const char *filters);
    void SetLinks(bool links) { mLinks = links; }
    void SetText(bool text) { mText = text; }

protected:
    virtual void PutByte(uint8_t byte) = 0;
    virtual void PutString(const char *string) = 0;
    virtual qint64 ReadInput(char *destination, qint64 count) = 0;
    virtual void DisplayError(const char *message) = 0;

private:
    struct GlyphInfo
    {
        bool wide = false;
        quint32 glyphCount = 0;
        bool hasCodeTable = false;
        std::vector<quint16> codes;
    };

    bool readBody(bool compressed, qint64 bodyLength);
    void reset();

    // Output, counted against kMaxOutputLength.
    void put(const char *string);
    void putByte(uint8_t byte);
    void PrintChar(uint8_t byte);
    void PrintString(const QByteArray &string);
    void PrintLink(const QByteArray &string);
    void PrintParagraph(const QByteArray &string);
    bool StringIsLink(const QByteArray &string) const;

    // Reading. A read past the current limit sets mOverrun and answers 0.
    bool ok() const { return !mOverrun && !mStopped; }
    bool need(qint64 count);
    void InitBits() { mBitsLeft = 0; }
    quint32 GetBits(int count);
    qint32 GetSBits(int count);
    quint8 GetByte();
    quint16 GetWord();
    quint32 GetDWord();
    void Skip(qint64 count);
    QByteArray GetString();
    void GetRect();
    void GetMatrix();
    void GetCxform(bool alpha);
    void GetColor(bool alpha);
    quint32 GetEventFlags();

    void ParseTags(int depth);
    void ParseTag(quint16 code, int depth);
    void ParseActions();
    void ParseDefineButton();
    void ParseDefineButton2();
    void ParseButtonRecords(bool withColorTransform);
    void ParseDefineFont();
    void ParseDefineFont2();
    void ParseDefineFontInfo(bool version2);
    void ParseDefineText(bool alpha);
    void ParseDefineEditText();
    void ParsePlaceObject2();
    void ParseShape();
    void ParseFillStyles();
    void ParseLineStyles();
    void PrintGlyphCode(quint16 code);

    QByteArray mMovie;
    qint64 mPos = 0;
    qint64 mLimit = 0;
    qint64 mFileLength = 0;
    qint64 mFirstTag = 0;
    quint16 mVersion = 0;
    QByteArray mPrefixFilters;
    QByteArray mSuffixFilters;
    int mBitsLeft = 0;
    quint8 mBitBuffer = 0;
    int mFillBits = 0;
    int mLineBits = 0;
    std::map<quint16, GlyphInfo> mFonts;
    bool mLinks = true;
    bool mText = true;
    bool mOverrun = false;
    bool mStopped = false;
    qint64 mOutputCount = 0;
};

// The text after `prefix` when `text` begins with it (letter case aside);
// null otherwise or when either is null.
const char *StripPrefix(const char *text, const char *prefix);
// Where `suffix` begins in `text` when `text` ends with it (letter case
// aside); null otherwise or when either is null.
const char *StripSuffix(const char *text, const char *suffix);
