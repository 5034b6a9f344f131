#pragma once

#include "dom/css/CSSParserDelegate.h"
#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSSRuleSet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class CSSScanner;

// Reads style sheets into an ordered list of rule sets, one per selector of
// each rule's comma list. One parser belongs to a parsed page and is fed its
// sheets one after another with their origins; a short-lived one reads an
// element's "style" attribute. Sheets come from text, files or the delegate;
// the parser fetches nothing.
//
// A sheet's text is read once per process: the parsed rule sets of a text
// (with its origin and URL) are shared by every parser that reads it again,
// immutable (CSSStyleSheetCache).
//
// Sheet bytes are decoded as UTF-8 unless they start with a byte-order mark
// or an @charset rule naming another encoding; bytes that are not UTF-8 (an
// old sheet in Windows Latin 1) are read as Windows Latin 1.
//
// @import is honoured before the first rule set of a sheet and for the screen
// medium. Every sheet is read at most once along the imports of one top-level
// sheet (a sheet importing itself, or the same sheet imported again, is
// skipped), imports nest at most kMaxImportDepth deep, and one top-level sheet
// brings in at most kMaxSheetsPerChain sheets in all.
class CSSParser
{
public:
    static constexpr int kMaxImportDepth = 32;
    static constexpr qsizetype kMaxSheetsPerChain = 256;

    CSSParser();
    // A parser for an import: `parsedURLs` is the chain set of the sheet that imports.
    explicit CSSParser(std::shared_ptr<QSet<QString>> parsedURLs);
    ~CSSParser();
    CSSParser(const CSSParser &) = delete;
    CSSParser &operator=(const CSSParser &) = delete;

    void setDelegate(CSSParserDelegate *delegate) { mDelegate = delegate; }
    CSSParserDelegate *delegate() const { return mDelegate; }

    void parseSheetFromURL(const QUrl &url, int origin);
    void parseSheetFromFilePath(const QString &path, int origin);
    void parseSheet(const QString &text, int origin, const QUrl &url);
    void parseSheet(const QString &text, int origin);
    // A sheet of bytes in a known encoding (a STYLE element's text in its
    // page's encoding): read as parseSheet reads kit::decodeBytes(data, encoding).
    void parseSheetData(const QByteArray &data, quint32 encoding, int origin, const QUrl &url);
    void parseInlineRuleSetForProperties(const QString &text, const QUrl &baseURL);

    const QList<CSSRuleSetRef> &ruleSets() const { return mRuleSets; }
    void removeAllRuleSets() { mRuleSets.clear(); }
    // What the cascade derives once from the rule sets (its index), kept
    // here so that every page styled with them shares it; the cascade tells
    // whether it still fits the list. Either thread may ask.
    std::shared_ptr<const void> cascadeIndex() const;
    void setCascadeIndex(std::shared_ptr<const void> index) const;
    QString description() const;

    bool shouldParseURL(const QUrl &url) const;
    QByteArray dataForURL(const QUrl &url) const;
    // A null media list is valid for every medium; otherwise one of its
    // comma-separated pieces must start with "all" or the medium's name.
    static bool mediaAttributeIsValidForMedia(const QString &mediaList, QStringView medium);
    // The text of a sheet's bytes (see above).
    static QString decodeSheetData(const QByteArray &data);

    // The statement steps, on the scanner of the parse under way.
    bool parse_atrule(int origin);
    std::optional<QList<CSSRuleSetRef>> parse_ruleset(int origin);
    std::optional<QList<CSSSelectorRef>> parse_selectors();
    std::optional<CSSPropertyDictionary> parse_properties(int origin, bool isInline);
    std::optional<CSSPropertyDictionary> parse_property(int origin);

private:
    // Reads the sheet of `bytes` decoded as `decoding` says (kDecodeAsSheet:
    // decodeSheetData; else that kit::StringEncoding), or of `text` when
    // there are no bytes; a sheet read before is found by its bytes
    // without decoding them again.
    static constexpr qint64 kDecodeAsSheet = -1;
    void parseSheetSource(const QByteArray *bytes, qint64 decoding, const QString &text, int origin);
    void importSheet(const QString &contents, int origin);
    static QString urlKey(const QUrl &url);

    QList<CSSRuleSetRef> mRuleSets;
    std::unique_ptr<CSSScanner> mScanner;
    QUrl mURL;
    bool mDoneAtLeastOneRuleSetThisParse = false;
    CSSParserDelegate *mDelegate = nullptr;
    std::shared_ptr<QSet<QString>> mParsedURLs;   // the chain set given to an import parser
    std::shared_ptr<QSet<QString>> mChainURLs;    // the chain set of the top-level sheet under way
    int mImportDepth = 0;
    QStringList *mImportsRead = nullptr;   // the imports of the sheet being read, for the shared copy
    mutable std::mutex mCascadeIndexMutex;
    mutable std::shared_ptr<const void> mCascadeIndex;
};
