/*
 * Turns style sheet text, sheet bytes and style attributes into rule sets appended to one ordered
 * list. The public sheet readers set the base URL and lead to parseSheetSource, which takes the
 * sheet from the shared cache or runs a scanner over its text, statement by statement. The
 * statement steps share that scanner and must consume what they reject, or the loops above them
 * stop early. An import is read by a nested parser that shares the set of URLs already read, and
 * its rule sets land before those of the importing sheet. The base URL is cleared again once a
 * sheet is done.
 */
#include "dom/css/CSSParser.h"

#include "dom/css/CSSProperty.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/CSSStyleSheetCache.h"
#include "kit/encoding/StringEncoding.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

CSSParser::CSSParser() = default;

CSSParser::CSSParser(std::shared_ptr<QSet<QString>> parsedURLs)
    : mParsedURLs(std::move(parsedURLs))
{
}

CSSParser::~CSSParser() = default;

// The index is handed out as a shared pointer copied under the lock, so a reader keeps its index
// alive even if another thread replaces it a moment later.
std::shared_ptr<const void> CSSParser::cascadeIndex() const
{
    const std::lock_guard<std::mutex> lock(mCascadeIndexMutex);
    return mCascadeIndex;
}

void CSSParser::setCascadeIndex(std::shared_ptr<const void> index) const
{
    const std::lock_guard<std::mutex> lock(mCascadeIndexMutex);
    mCascadeIndex = std::move(index);
}

// The fully encoded form serves as the key of the chain set, so a space and its %20 spelling in a
// path count as one sheet.
QString CSSParser::urlKey(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// ---------------------------------------------------------------- decoding

QString CSSParser::decodeSheetData(const QByteArray &data)
{
    // Null bytes mean there is no sheet and give null text, which parseSheetSource takes as
    // nothing to read. Empty bytes go on to the decoder instead.
    if (data.isNull())
        return QString();
    // The three mark bytes are cut off here, otherwise they would stand in front of the first
    // selector.
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.constData() + 3, data.size() - 3);
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE"))
        return kit::decodeBytes(data, kit::StringEncodingUTF16);

    // «@charset "name";» at the very start names the encoding (read in ASCII).
    static const QByteArray charsetPrefix = QByteArrayLiteral("@charset \"");
    if (data.startsWith(charsetPrefix)) {
        const qsizetype close = data.indexOf('"', charsetPrefix.size());
        // The prefix is 10 bytes long, so in «@charset "latin1";» the closing quote is at 16 and
        // the name is the 6 bytes from 10. The quote must be followed directly by the semicolon,
        // and a name of more than 64 bytes is not looked up.
        if (close > 0 && close - charsetPrefix.size() <= 64 && data.mid(close + 1, 1) == ";") {
            const QString name = QString::fromLatin1(data.mid(charsetPrefix.size(), close - charsetPrefix.size()));
            const kit::StringEncoding encoding = kit::encodingForIANACharsetName(name);
            // A sheet whose declaration could be read in ASCII is not in UTF-16
            // or UTF-32, whatever it says.
            const bool wide = encoding == kit::StringEncodingUTF16 || encoding == kit::StringEncodingUTF16BE
                || encoding == kit::StringEncodingUTF16LE || encoding == kit::StringEncodingUTF32
                || encoding == kit::StringEncodingUTF32BE || encoding == kit::StringEncodingUTF32LE;
            // A sheet that declares UTF-8 is not decoded here but falls through to the check
            // below, so it still gets the Windows Latin 1 reading if its bytes are not UTF-8.
            if (encoding != kit::kStringEncodingInvalid && !wide && encoding != kit::StringEncodingUTF8
                && kit::isEncodingAvailable(encoding))
                return kit::decodeBytes(data, encoding);
        }
    }

    // The choice is made for the sheet as a whole: one invalid sequence makes the complete text be
    // read again as Windows Latin 1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return kit::decodeBytes(data, kit::StringEncodingWindowsLatin1);
}

// ---------------------------------------------------------------- sources of text

bool CSSParser::shouldParseURL(const QUrl &url) const
{
    // An import parser asks the set it was given, a top-level parser the set of the sheet under
    // way. Between sheets there is no set, so a URL that is not empty passes.
    if (url.isEmpty())
        return false;
    const QSet<QString> *chain = mParsedURLs ? mParsedURLs.get() : mChainURLs.get();
    return !chain || !chain->contains(urlKey(url));
}

QByteArray CSSParser::dataForURL(const QUrl &url) const
{
    if (!mDelegate || url.isEmpty())
        return QByteArray();
    return mDelegate->dataForCSSFromURL(url);
}

void CSSParser::parseSheetFromURL(const QUrl &url, int origin)
{
    mDoneAtLeastOneRuleSetThisParse = false;
    // Path segments are normalized before the check, so that «a/../b.css» and «b.css» in the same
    // folder have one key. The URL enters the chain later, in parseSheetSource, and not at all
    // when the delegate has no data for it.
    mURL = url.adjusted(QUrl::NormalizePathSegments);
    if (shouldParseURL(mURL)) {
        const QByteArray data = dataForURL(mURL);
        if (!data.isNull())
            parseSheetSource(&data, kDecodeAsSheet, QString(), origin);
    }
    mURL = QUrl();
}

void CSSParser::parseSheetFromFilePath(const QString &path, int origin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    // The file's own URL becomes the base, so relative imports and the base URLs given to
    // properties are resolved beside the file.
    mURL = QUrl::fromLocalFile(path);
    parseSheetSource(&data, kDecodeAsSheet, QString(), origin);
    mURL = QUrl();
}

void CSSParser::parseSheetData(const QByteArray &data, quint32 encoding, int origin, const QUrl &url)
{
    // The encoding is an unsigned 32-bit number widened to 64 bits, so it can't collide with
    // kDecodeAsSheet, which is -1.
    mURL = url;
    parseSheetSource(&data, qint64(encoding), QString(), origin);
    mURL = QUrl();
}

void CSSParser::parseSheet(const QString &text, int origin, const QUrl &url)
{
    mURL = url;
    parseSheet(text, origin);
    mURL = QUrl();
}

void CSSParser::parseSheet(const QString &text, int origin)
{
    parseSheetSource(nullptr, 0, text, origin);
}

// Tries the cache by bytes, then by text, and parses when both miss. Whichever way the sheet is
// found, its imports are followed before its own rule sets are appended, so the order in mRuleSets
// is the same.
void CSSParser::parseSheetSource(const QByteArray *bytes, qint64 decoding, const QString &givenText, int origin)
{
    mDoneAtLeastOneRuleSetThisParse = false;
    CSSStyleSheetCache &cache = CSSStyleSheetCache::shared();
    // Bytes read before decode as they did then (empty bytes may decode to
    // no text at all: those are decoded each time).
    CSSParsedSheetRef known;
    if (bytes && !bytes->isEmpty())
        known = cache.sheetForBytes(*bytes, decoding, origin, mURL);
    QString decoded;
    // Decoding is skipped when the bytes were recognized. The text then stays null, which is why
    // the null test below also asks whether a sheet is known.
    if (bytes && !known)
        decoded = decoding == kDecodeAsSheet ? decodeSheetData(*bytes) : kit::decodeBytes(*bytes, kit::StringEncoding(decoding));
    const QString &text = bytes ? decoded : givenText;
    if (!known && text.isNull())
        return;

    // The chain set of a top-level sheet lives for its parse; an import
    // parser uses the one it was given.
    const bool ownsChain = !mParsedURLs && !mChainURLs;
    if (ownsChain)
        mChainURLs = std::make_shared<QSet<QString>>();
    // The sheet's URL goes in before its imports are followed, so a sheet that imports itself is
    // refused by shouldParseURL.
    if (!mURL.isEmpty())
        (mParsedURLs ? mParsedURLs : mChainURLs)->insert(urlKey(mURL));

    // A sheet read before (on another page, or the user-agent sheet) is
    // taken as it was read; its imports are followed afresh, as they depend
    // on this page's chain and on what the delegate answers.
    if (!known)
        known = cache.sheet(text, origin, mURL);
    if (const CSSParsedSheetRef &sheet = known) {
        // Non-null text here means the lookup by bytes failed and the one by text succeeded. The
        // sheet is then stored under these bytes too.
        if (bytes && !bytes->isEmpty() && !text.isNull())
            cache.insert(text, *bytes, decoding, origin, mURL, sheet);   // found by its text: by its bytes from now on
        for (const QString &contents : sheet->imports)
            importSheet(contents, origin);
        mRuleSets.append(sheet->ruleSets);
        mDoneAtLeastOneRuleSetThisParse = !sheet->ruleSets.isEmpty();
    } else {
        // Every counted @import comes before the sheet's first rule set, so
        // the sheet reads as its imports, then its own rule sets.
        auto parsed = std::make_shared<CSSParsedSheet>();
        // Imports met during this parse are recorded in the new shared sheet. The previous target
        // and scanner are put aside and restored after the loop.
        QStringList *outerImports = std::exchange(mImportsRead, &parsed->imports);
        std::unique_ptr<CSSScanner> outer = std::move(mScanner);
        mScanner = std::make_unique<CSSScanner>(text);
        while (!mScanner->isAtEnd()) {
            // The start of the pass is kept so that a pass which consumes nothing ends the loop
            // instead of repeating forever.
            const qsizetype passStart = mScanner->scanLocation();
            mScanner->skipWhitespaceOptions(1);
            if (!parse_atrule(origin)) {
                if (std::optional<QList<CSSRuleSetRef>> ruleSets = parse_ruleset(origin))
                    parsed->ruleSets.append(*ruleSets);
            }
            if (mScanner->scanLocation() == passStart)
                break;
        }
        mScanner = std::move(outer);
        mImportsRead = outerImports;
        // The imports' rule sets are already in mRuleSets, put there by importSheet during the
        // loop. The sheet's own were collected apart, so the cached copy holds none that came from
        // an import.
        mRuleSets.append(parsed->ruleSets);
        if (bytes && !bytes->isEmpty())
            cache.insert(text, *bytes, decoding, origin, mURL, std::move(parsed));
        else
            cache.insert(text, origin, mURL, std::move(parsed));
    }
    // Dropping the set lets the next top-level sheet import the same URLs again.
    if (ownsChain)
        mChainURLs.reset();
}

// Reads a style attribute as declarations without braces and appends at most one rule set, of
// author origin. It bypasses the cache and the chain set. Text without a usable declaration
// appends nothing, because parse_properties then returns no dictionary.
void CSSParser::parseInlineRuleSetForProperties(const QString &text, const QUrl &baseURL)
{
    mURL = baseURL;
    CSSSelectorRef selector = CSS_selector::initInlineStyle();
    if (selector && !text.isNull()) {
        std::unique_ptr<CSSScanner> outer = std::move(mScanner);
        mScanner = std::make_unique<CSSScanner>(text);
        if (std::optional<CSSPropertyDictionary> properties = parse_properties(kCSSOriginAuthor, true)) {
            mRuleSets.append(std::make_shared<CSSRuleSet>(
                selector, std::make_shared<const CSSPropertyDictionary>(std::move(*properties))));
        }
        mScanner = std::move(outer);
    }
    mURL = QUrl();
}

QString CSSParser::description() const
{
    QStringList parts;
    for (const CSSRuleSetRef &ruleSet : mRuleSets)
        parts << ruleSet->description();
    return QStringLiteral("(\n%1\n)").arg(parts.join(QStringLiteral(",\n")));
}

// ---------------------------------------------------------------- statements

bool CSSParser::parse_atrule(int origin)
{
    if (mScanner->isAtEnd() || mScanner->peekCharacter() != u'@')
        return false;
    // Every @rule that begins here is consumed, complete or not; only a
    // complete @import before the first rule set has an effect.
    QString name;
    QString contents;
    const bool complete = mScanner->scan_atrule_IntoRule(&name, &contents);
    // The import is recorded before importSheet may refuse it. A refusal can depend on this page's
    // chain or nesting depth, so the shared copy must keep the import for pages where it succeeds.
    if (complete && name == u"import" && !contents.isEmpty() && !mDoneAtLeastOneRuleSetThisParse) {
        if (mImportsRead)
            mImportsRead->append(contents);
        importSheet(contents, origin);
    }
    return true;
}

// Takes the rule's contents after the name, such as «"a.css" screen;», splits them into target and
// media list, and has a nested parser read the target. Refusals are silent, and the importing
// sheet goes on with its next statement.
void CSSParser::importSheet(const QString &contents, int origin)
{
    // A top-level parser has depth 0 and a nested one its parent's depth plus 1, so a sheet at
    // depth 31 may still import and one at depth 32 may not.
    if (mImportDepth >= kMaxImportDepth)
        return;
    CSSScanner scanner(contents);
    scanner.skipWhitespace();
    QString target;
    if (!scanner.scan_uri(&target))
        scanner.scanStringContentsIntoString(&target);
    if (target.isEmpty())
        return;
    static const MQCharacterSet semicolon = MQCharacterSet::fromString(u";");
    QString media;
    scanner.scanUpToCharactersFromSet(semicolon, &media);
    // The semicolon must be there and be the last character of the contents, otherwise the import
    // is dropped.
    if (scanner.scanCharacter() != u';' || !scanner.isAtEnd())
        return;
    if (!media.trimmed().isEmpty() && !mediaAttributeIsValidForMedia(media, u"screen"))
        return;

    std::shared_ptr<QSet<QString>> chain = mParsedURLs ? mParsedURLs : mChainURLs;
    if (!chain)
        chain = std::make_shared<QSet<QString>>();
    // A top-level sheet with a URL counts toward the limit: with 255 URLs in the set one more
    // sheet may be read, which makes 256, and then imports stop.
    if (!mURL.isEmpty())
        chain->insert(urlKey(mURL));
    // Relative targets make new URLs at every level («@import "a/x.css"»
    // twice per sheet reaches 2^depth sheets): the chain reads only so many.
    if (chain->size() >= kMaxSheetsPerChain)
        return;

    const QUrl relative(target);
    const QUrl url = mURL.isEmpty() ? relative : mURL.resolved(relative);
    // A target that is still relative has no base to complete it. The delegate is asked for
    // absolute URLs, so such an import is dropped.
    if (!url.isValid() || url.isRelative())
        return;

    // The nested parser gets the same set, not a copy, so sheets read in one branch are also
    // skipped in its sibling branches.
    CSSParser imported(chain);
    imported.mImportDepth = mImportDepth + 1;
    imported.setDelegate(mDelegate);
    imported.parseSheetFromURL(url, origin);
    // The list holds shared pointers, so the rule sets outlive the nested parser.
    mRuleSets.append(imported.mRuleSets);
}

std::optional<QList<CSSRuleSetRef>> CSSParser::parse_ruleset(int origin)
{
    std::optional<QList<CSSSelectorRef>> selectors = parse_selectors();
    // The block is read even after a void list, so that it is consumed.
    std::optional<CSSPropertyDictionary> properties = parse_properties(origin, false);
    // A rule whose selectors are void or whose block yields no property leaves the flag below
    // unset, so an @import after it still counts.
    if (!selectors || !properties)
        return std::nullopt;
    mDoneAtLeastOneRuleSetThisParse = true;
    // One immutable dictionary serves the whole comma list: «h1, h2 {…}» gives two rule sets that
    // point to the same properties.
    const CSSPropertyDictionaryRef shared = std::make_shared<const CSSPropertyDictionary>(std::move(*properties));
    QList<CSSRuleSetRef> ruleSets;
    ruleSets.reserve(selectors->size());
    for (const CSSSelectorRef &selector : *selectors)
        ruleSets.append(std::make_shared<CSSRuleSet>(selector, shared));
    return ruleSets;
}

// Reads up to the opening brace, which it leaves for parse_properties. One selector that can't be
// read voids the whole list, but reading goes on so that the block is found.
std::optional<QList<CSSSelectorRef>> CSSParser::parse_selectors()
{
    QList<CSSSelectorRef> selectors;
    bool voided = false;
    while (!mScanner->isAtEnd()) {
        const qsizetype passStart = mScanner->scanLocation();
        mScanner->skipWhitespace();
        if (CSSSelectorRef selector = CSS_selector::initWithScanner(*mScanner))
            selectors.append(selector);
        else
            voided = true;
        mScanner->skipWhitespace();
        const char16_t c = mScanner->peekCharacter();
        if (mScanner->isAtEnd() || c == u'{')
            break;
        if (c != u',')
            voided = true;   // «h1, h2! {»: the list is void, its block is still consumed
        mScanner->skipCharacter();
        if (mScanner->scanLocation() == passStart)
            break;
    }
    if (voided || selectors.isEmpty())
        return std::nullopt;
    return selectors;
}

std::optional<CSSPropertyDictionary> CSSParser::parse_properties(int origin, bool isInline)
{
    // A block must start at its brace, while an inline style starts directly with its first
    // declaration and treats no brace as its end.
    if (!isInline) {
        if (mScanner->isAtEnd() || mScanner->peekCharacter() != u'{')
            return std::nullopt;
        mScanner->skipCharacter();
    }
    CSSPropertyDictionary dictionary;
    while (!mScanner->isAtEnd()) {
        const qsizetype passStart = mScanner->scanLocation();
        mScanner->skipWhitespace();
        if (std::optional<CSSPropertyDictionary> longhands = parse_property(origin)) {
            for (const CSSPropertyRef &property : *longhands) {
                // In «color: red !important; color: blue» the second declaration finds an
                // important one under its name and is skipped. If blue were important too, it
                // would be passed to addProperty.
                const CSSPropertyRef existing = dictionary.property(property->name());
                if (existing && !property->important() && existing->important())
                    continue;   // a later normal declaration never replaces an important one
                // Just made by this declaration's expansion and held nowhere
                // else yet, so it may still be given its base URL.
                const_cast<CSSProperty &>(*property).setBaseURL(mURL);
                dictionary.addProperty(property);
            }
        }
        mScanner->skipWhitespace();
        if (!isInline && !mScanner->isAtEnd() && mScanner->peekCharacter() == u'}') {
            mScanner->skipCharacter();
            break;
        }
        // This also ends an inline style at a stray closing brace, which parse_property leaves in
        // place and the step above skips for blocks alone.
        if (mScanner->scanLocation() == passStart)
            break;
    }
    if (dictionary.isEmpty())
        return std::nullopt;
    return dictionary;
}

// Consumes one declaration together with its terminator, even when the name or value turns out
// unusable, so that the caller can go on with the next. A shorthand may come back as several
// longhands.
std::optional<CSSPropertyDictionary> CSSParser::parse_property(int origin)
{
    CSSScanner &scanner = *mScanner;
    scanner.skipWhitespace();
    QString name;
    // The leading hyphen of a vendor name is taken separately and put back in front of the
    // identifier scanned next.
    if (!scanner.isAtEnd() && scanner.peekCharacter() == u'-') {
        scanner.skipCharacter();
        name = QStringLiteral("-");
    }
    QString ident;
    if (scanner.scan_ident(&ident))
        name += ident;
    scanner.skipWhitespace();
    if (!scanner.isAtEnd() && scanner.peekCharacter() == u':')
        scanner.skipCharacter();

    QString value;
    scanner.scan_nestableSectionUpToSet(&CSSScanner::characterSet_property_Terminators(),
                                        &CSSScanner::passThruSet_property_Terminators(), &value);
    if (!scanner.isAtEnd()) {
        const char16_t c = scanner.peekCharacter();
        // The closing brace stays unread, because parse_properties needs to see it to end the
        // block.
        if (c != u'}')
            scanner.skipCharacter();   // ";" ends the declaration; anything else is dropped
    }
    if (name.isEmpty() || value.isNull())
        return std::nullopt;
    return CSSProperty::longhandPropertiesForProperty(name, value, origin);
}

// In «print, screen and (color)» the last piece is tried first. Without its leading space it
// starts with «screen», so the list is valid for the screen medium.
bool CSSParser::mediaAttributeIsValidForMedia(const QString &mediaList, QStringView medium)
{
    if (mediaList.isNull())
        return true;
    const QStringList pieces = mediaList.split(QLatin1Char(','));
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        qsizetype i = 0;
        while (i < it->size() && CSSScanner::characterSet_Whitespace().contains((*it)[i].unicode()))
            ++i;
        const QStringView piece = QStringView(*it).mid(i);
        // An empty medium is tested apart because every string starts with an empty one, which
        // would make the whole list valid.
        if (piece.startsWith(u"all", Qt::CaseInsensitive) || (!medium.isEmpty() && piece.startsWith(medium, Qt::CaseInsensitive)))
            return true;
    }
    return false;
}
