/*
 * Answers questions about a captured page from its parsed markup and stored resources: where
 * relative references point, which pages it links to, which media it shows and which bytes belong
 * to a URL. Links, media and references pass through completeURL, which resolves against the base
 * URL, and the finished absolute string then serves as key for look-ups and duplicates. Those
 * lists are built on first request and cached in members guarded by mLock. Methods holding the
 * lock call others that take it again, so it has to be recursive. A page with a frame set
 * delegates its links and media to that set.
 */
#include "page/capture/MQHTMLObject.h"

#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTTPObject.h"

#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "kit/url/Url.h"
#include "util/MQUtility.h"
#include "util/MarlquistURLExtensions.h"

#include <QMutexLocker>
#include <QSet>

// What a captured page derives from its markup: the base URL and URL
// completion, the bytes of a sub-resource, the links with their
// descriptions, the media, and the URLs of everything the page loads.

namespace {

// Ends a description that came from the page itself (link text or an image's alt).
// setUpLinksArrays tests for it to tell such a description from a name made up out of the URL.
const QChar kZeroWidthSpace(0x200B);

// Trims white space and line ends (U+200B is no white space here).
QString trimmedDescription(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.isSpace() && c != QChar(0x200B); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The position just past a URL's host: from the first ':' three characters
// on, then to the next '/' (or the end).
qsizetype hostEnd(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon < 0)
        return -1;
    const qsizetype slash = url.indexOf(u'/', colon + 3);
    return slash < 0 ? url.size() : slash;
}

} // namespace

// A BASE element's href is returned as written; without one the directory of the page's own URL is
// used. The result may be null when neither gives a base.
QString MQHTMLObject::baseURL()
{
    QMutexLocker locker(&mLock);
    if (!mBaseURL.isNull())
        return mBaseURL;
    QString base;
    if (HTMLParser *parser = htmlParser()) {
        // Passing false only looks for a HEAD, so that asking for the base does not add an element
        // to the tree.
        if (HTMLElementNode *head = parser->documentTree()->findHEADElementCreatingIfNeeded(false)) {
            if (HTMLElementNode *element = head->findSubElementOfKind(EHTMLElement_BASE, 1))
                base = element->URLStringAttributeForKey(u"href");
        }
    }
    if (base.isNull())
        base = baseURLStringForURLString(URLString());
    // Cached only once the load is over: while bytes are still arriving, a BASE element may yet
    // turn up and change the answer.
    if (!base.isNull() && mHTTP && !mHTTP->isPending())
        mBaseURL = base;
    return base;
}

// Gives the page's full URL when the base is merely derived from it, because the derived form has
// lost the file name and the query. A base that differs, as one set by a BASE element can, is
// returned unchanged.
QString MQHTMLObject::referenceBaseURL()
{
    const QString base = baseURL();
    const QString own = URLString();
    if (!own.isEmpty() && base == baseURLStringForURLString(own))
        return own;
    return base;
}

QString MQHTMLObject::baseURLStringForURLString(const QString &urlString)
{
    QString s = urlString;
    const qsizetype query = s.indexOf(u'?');
    if (query >= 0)
        s.truncate(query);
    const qsizetype slashes = s.indexOf(QLatin1String("//"));
    if (slashes < 0 || s.size() - (slashes + 2) < 2)
        return QString();
    const qsizetype slash = s.indexOf(u'/', slashes + 2);
    // A slash after the host means there is a path, so the part behind its last '/' is a file name
    // and is dropped. With no such slash, cutting at the last '/' would remove the host.
    if (slash >= 0 && slash != s.size() - 1 && !s.endsWith(u'/'))
        s.truncate(s.lastIndexOf(u'/') + 1);
    if (!s.endsWith(u'/'))
        s.append(u'/');
    return s;
}

// Makes a reference absolute, first with the URL parser against the base, then against the address
// of the HTTP object, and at last by joining text. A null result means that no way worked; callers
// must test for it. A null reference gives null, whereas an empty one is still resolved.
QString MQHTMLObject::completeURL(const QString &reference)
{
    if (reference.isNull())
        return QString();
    const QString b = baseURL();
    std::optional<QUrl> url;
    if (!b.isNull()) {
        if (const auto base = kit::urlFromString(b))
            url = kit::urlFromString(reference, *base);
    }
    // Reached when there is no base, when the base does not parse or when the reference was
    // refused against it.
    if (!url && mHTTP && mHTTP->hasURL())
        url = kit::urlFromString(reference, mHTTP->nsurl());
    if (url)
        return kit::absoluteString(*url);

    // The URL parser refused the reference (a blank in it, say): complete it as text.
    const qsizetype colon = reference.indexOf(u':');
    if (colon >= 0 && colon < 10)
        return reference;
    QString result;
    bool tryJoined = true;
    if (!b.isNull()) {
        const qsizetype end = hostEnd(b);
        const QString root = end < 0 ? b : b.left(end);
        // "//host/x" takes only the scheme of the base. This has to be tested before the single
        // '/', which would match it too and put it behind the base's host.
        if (reference.startsWith(QLatin1String("//"))) {
            const qsizetype baseColon = b.indexOf(u':');
            if (baseColon >= 0) {
                result = b.left(baseColon + 1) + reference;
                tryJoined = false;
            }
        } else if (reference.startsWith(u'/')) {
            result = root + reference;
            tryJoined = false;
        }
        if (tryJoined) {
            // A plain relative reference is appended to the base, which works as a directory
            // because the derived base ends in '/'. The joined text must still parse to be
            // accepted.
            if (const auto joined = kit::urlFromString(b + reference))
                result = kit::absoluteString(kit::standardizedUrl(*joined));
        }
    }
    if (result.isNull() && mHTTP && mHTTP->hasURL()) {
        if (const auto relative = kit::urlFromString(reference, mHTTP->nsurl()))
            result = kit::absoluteString(*relative);
    }
    if (result.isNull())
        return QString();
    if (b.isNull())
        return result;

    // Dot segments, removed on the text: «/a/b/../c d» gives «/a/c d».
    const qsizetype h = hostEnd(result);
    // The scan starts at the last character of the base, its closing '/' when it is derived from
    // the page's URL, so that a dot segment at the very start of the reference is found. The inner
    // loop stays at one place until no dot segment is left there, since a removal can pull the
    // next one into that position.
    for (qsizetype p = std::max<qsizetype>(b.size() - 1, 0); p < result.size(); ++p) {
        for (;;) {
            const QStringView rest = QStringView(result).sliced(p);
            const bool parent = rest.startsWith(u"/../") || rest == u"/..";
            const bool current = !parent && (rest.startsWith(u"/./") || rest == u"/.");
            const bool atEnd = rest == u"/.." || rest == u"/.";
            if (parent) {
                qsizetype previous = p > 0 ? result.lastIndexOf(u'/', p - 1) : -1;
                if (previous < h)
                    previous = h;
                if (previous < 0 || previous > p)
                    break;
                // Keep one '/' where the segment and the dot segment were.
                const qsizetype removeEnd = std::min<qsizetype>(p + 3, result.size());
                result.remove(previous + 1, removeEnd - previous);
                p = previous;
                continue;
            }
            if (current) {
                // "/./x" loses "./" and a closing "/." loses just the dot, so the '/' at p stays
                // in both cases.
                result.remove(p + 1, atEnd ? 1 : 2);
                continue;
            }
            break;
        }
    }
    return result;
}

// Resources are keyed by absolute URL. The reference is tried as written and then with its special
// characters percent-escaped, since the page may spell a URL differently from the key it was
// stored under. Null means no entry under either form.
MQHTMLObject::Bytes MQHTMLObject::dataFromResourcesForURLString(const QString &urlString)
{
    if (urlString.isNull())
        return nullptr;
    const ResourceDictionary resources = resourceDictionary();
    if (resources.isEmpty())
        return nullptr;
    const QString complete = completeURL(urlString);
    if (!complete.isNull()) {
        if (const Bytes bytes = resources.value(complete))
            return bytes;
    }
    const QString escaped = completeURL(MQUtility::stringWithSpecialCharactersPercentageEscaped(urlString, true));
    return escaped.isNull() ? nullptr : resources.value(escaped);
}

// Index i here and in linkDescriptions belongs to the same link, as both lists are filled
// together. While the page has no data nothing is cached, so the empty list returned then is not
// final and the next call tries again.
QStringList MQHTMLObject::linkHREFs()
{
    QMutexLocker locker(&mLock);
    if (!mLinkHREFs)
        setUpLinksArrays();
    return mLinkHREFs.value_or(QStringList());
}

QStringList MQHTMLObject::linkDescriptions()
{
    QMutexLocker locker(&mLock);
    if (!mLinkDescs)
        setUpLinksArrays();
    return mLinkDescs.value_or(QStringList());
}

// Takes the first later end tag of the same kind without counting nested elements. It returns -1
// for a bad index or when there is no end tag, and loops that run up to that value then do
// nothing.
qsizetype MQHTMLObject::endTagForFlatEntityTreeElement(const HTMLFlatEntityList &flat, qsizetype entity)
{
    if (entity < 0 || entity >= flat.size())
        return -1;
    const qint32 wanted = flat.elementKindAt(entity) | kHTMLEndTagKindBit;
    for (qsizetype i = entity + 1; i < flat.size(); ++i) {
        if (flat.elementKindAt(i) == wanted)
            return i;
    }
    return -1;
}

QByteArray MQHTMLObject::accumulatedTextDataForFlatEntityTreeElement(const HTMLFlatEntityList &flat,
                                                                     qsizetype entity) const
{
    const qsizetype end = endTagForFlatEntityTreeElement(flat, entity);
    const Bytes bytes = data();
    if (end < 0 || !bytes)
        return QByteArray();
    QByteArray text;
    for (qsizetype i = entity + 1; i < end; ++i) {
        if (flat.entityKindAt(i) != EHTMLEntity_Text)
            continue;
        const HTMLRange range = flat.rangeAt(i);
        // A range starting past the data is skipped; one that merely runs over the end is
        // shortened by mid().
        if (qsizetype(range.location) < bytes->size())
            text.append(bytes->mid(range.location, range.length));
    }
    return text;
}

// Prefers the text between the link's tags and falls back on the first image there with a
// non-empty alt. The pieces of text are joined as bytes before decoding, so that a character or
// reference split across entities is still read whole. Null means that the link describes itself
// in no usable way.
QString MQHTMLObject::linkDescriptionForEntity(const HTMLFlatEntityList &flat, qsizetype entity,
                                               kit::StringEncoding encoding)
{
    const QByteArray text = accumulatedTextDataForFlatEntityTreeElement(flat, entity);
    if (!text.isEmpty()) {
        const QString decoded = trimmedDescription(fullyDecodedTextFromData(text, 0, text.size(), encoding, 0, nullptr));
        if (!decoded.isEmpty())
            return decoded + kZeroWidthSpace;
    }
    const qsizetype end = endTagForFlatEntityTreeElement(flat, entity);
    for (qsizetype i = entity + 1; i < end; ++i) {
        HTMLElementNode *image = flat.elementAt(i);
        if (!image || image->elementKind() != EHTMLElement_IMG)
            continue;
        const QString alt = image->attributeForKey(u"alt");
        if (alt.isEmpty())
            continue;
        bool ascii = true;
        for (QChar c : alt)
            ascii = ascii && c.unicode() < 128;
        // The alt text goes through the byte decoder below, and for pure ASCII the conversion to
        // Latin-1 loses nothing. Any other alt ends the search, without trying further images.
        if (!ascii)
            return QString();
        const QByteArray bytes = alt.toLatin1();
        const QString decoded = trimmedDescription(fullyDecodedTextFromData(bytes, 0, bytes.size(), encoding, 0, nullptr));
        return decoded.isEmpty() ? QString() : decoded + kZeroWidthSpace;
    }
    return QString();
}

// Rebuilds both link lists from the flat entity list, in document order and with one entry per
// URL. Without data it leaves the lists as they are; a page that is not HTML or is empty gets
// empty lists, which count as done.
void MQHTMLObject::setUpLinksArrays()
{
    QMutexLocker locker(&mLock);
    const Bytes bytes = data();
    if (!bytes)
        return;
    mLinkHREFs.reset();
    mLinkDescs.reset();
    if (mFrameSet) {
        mFrameSet->allFramesSetUpLinksArrays();
        mLinkHREFs = mFrameSet->allFramesLinkHREFs().value_or(QStringList());
        mLinkDescs = mFrameSet->allFramesLinkDescriptions().value_or(QStringList());
        return;
    }
    QStringList hrefs;
    QStringList descriptions;
    if (isHTML() == EIsHTML::No || bytes->isEmpty()) {
        mLinkHREFs = hrefs;
        mLinkDescs = descriptions;
        return;
    }
    baseURL();
    const kit::StringEncoding encoding = cocoaEncoding();
    const HTMLFlatEntityList *flat = flatEntityTree();
    for (qsizetype i = 0, count = flat ? flat->size() : 0; i < count; ++i) {
        HTMLElementNode *element = flat->elementAt(i);
        if (!element)
            continue;
        const qint32 kind = element->elementKind();
        const char16_t *attribute = nullptr;
        if (kind == EHTMLElement_A || kind == EHTMLElement_AREA)
            attribute = u"href";
        else if (kind == EHTMLElement_FRAME)
            attribute = u"src";
        else
            continue;
        const QString raw = element->URLStringAttributeForKey(QStringView(attribute));
        if (raw.isNull())
            continue;
        QString text = fullyDecodedTextFromEncodedString(raw, encoding, 0, nullptr);
        if (text.isNull())
            continue;
        // The fragment is cut before completing, so "a.html#1" and "a.html#2" become one entry.
        const qsizetype hash = text.indexOf(u'#');
        if (hash >= 0)
            text.truncate(hash);
        if (text.isEmpty())
            continue;   // «#top» alone links to this page
        const QString url = completeURL(text);
        if (url.isEmpty())
            continue;
        // Links back to this page and script links lead to no other page, so neither is listed.
        if (isSameURLAs(url) || MQUtility::searchString(url, QStringLiteral("javascript:"), 0) >= 0)
            continue;
        if (const auto parsed = kit::urlFromString(url); parsed && parsed->scheme() == QLatin1String("mailto"))
            continue;
        const QString description = linkDescriptionForEntity(*flat, i, encoding);
        const qsizetype listed = hrefs.indexOf(url);
        // A repeated link adds no entry but can improve the first one. If an image link without
        // alt came first and was named after its URL, a later text link "News" to the same address
        // supplies the description. One that already carries the mark is kept.
        if (listed >= 0) {
            if (!description.isEmpty() && !descriptions.at(listed).endsWith(kZeroWidthSpace))
                descriptions[listed] = description;
            continue;
        }
        hrefs.append(url);
        QString chosen = description;
        // The page offers no description, so a name is made from the URL, or the URL itself is
        // used. Neither gets the mark, which leaves the entry open to replacement by a later link.
        if (chosen.isEmpty() || chosen == QLatin1String(" ")) {
            const auto parsed = kit::urlFromString(url);
            chosen = parsed ? MarlquistURLExtensions::descriptiveName(*parsed) : QString();
            if (chosen.isNull())
                chosen = url;
        }
        descriptions.append(chosen);
    }
    // The mark is not trimmed, so descriptions taken from the page keep it in the stored list.
    for (QString &description : descriptions)
        description = trimmedDescription(description);
    mLinkHREFs = hrefs;
    mLinkDescs = descriptions;
}

// Collects media in two passes: first what the tags name, in document order, then stored resources
// that no tag led to. Items from the first pass carry just a URL, and those from the second also
// data, headers and a loaded status. The cached list shares its objects with the callers, so a
// change to an item is seen by all of them.
QList<std::shared_ptr<MQHTTPObject>> MQHTMLObject::media()
{
    QMutexLocker locker(&mLock);
    if (mCachedMediaHTTPObjects)
        return *mCachedMediaHTTPObjects;
    if (mFrameSet) {
        mCachedMediaHTTPObjects = mFrameSet->allFramesMediaUniqueOnly(true);
        return *mCachedMediaHTTPObjects;
    }
    QList<std::shared_ptr<MQHTTPObject>> list;
    QSet<QString> seen;
    const HTMLFlatEntityList *flat = flatEntityTree();
    for (qsizetype i = 0, count = flat ? flat->size() : 0; i < count; ++i) {
        HTMLElementNode *element = flat->elementAt(i);
        if (!element)
            continue;
        QString source;
        if (element->elementKind() == EHTMLElement_IMG)
            source = element->attributes().URLStringForHTMLAttributeKey(u"src");
        else if (element->elementKind() == EHTMLElement_PARAM && element->lowercaseAttributeForKey(u"name") == QLatin1String("src"))
            source = element->attributes().URLStringForHTMLAttributeKey(u"value");
        else
            continue;
        if (source.isEmpty())
            continue;
        // Escaping first keeps a blank in the source from making the URL parser refuse it, which
        // would send the reference down the textual path.
        const QString completed = completeURL(MQUtility::stringWithSpecialCharactersPercentageEscaped(source, true));
        if (completed.isNull())
            continue;
        const QString url = MQUtility::stringWithSpecialCharactersPercentageEscaped(completed, true);
        // URLs that differ only in letter case count as one item; the spelling met first is kept.
        const QString key = url.toLower();
        if (seen.contains(key) || isInUnwantedDomain(url))
            continue;
        auto item = std::make_shared<MQHTTPObject>(url);
        if (item->hasURL()) {
            list.append(item);
            seen.insert(key);
        }
    }
    if (mHeaders) {
        QStringList urls = mHeaders->keys();
        // Sorting by URL gives the second pass a predictable order.
        std::sort(urls.begin(), urls.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString &url : urls) {
            if (seen.contains(url.toLower()) || isInUnwantedDomain(url))
                continue;
            auto item = std::make_shared<MQHTTPObject>(url);
            item->setData(mResources ? mResources->value(url) : nullptr);
            item->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
            // The headers must be in place before isMedia() is asked, because it judges by
            // Content-Type and turns to the file name only without one.
            item->setAllHeaderFields(mHeaders->value(url).toMap());
            if (item->isMedia())
                list.append(item);
        }
    }
    mCachedMediaHTTPObjects = list;
    return list;
}

QStringList MQHTMLObject::mediaURLsWhichLackData()
{
    QStringList urls;
    const auto items = media();
    // Walks backwards, so the URLs come out in the reverse order of media(). A resource entry with
    // null bytes counts as lacking.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QString url = items.at(i)->URLString();
        if (!url.isNull() && !(mResources && mResources->value(url)))
            urls.append(url);
    }
    return urls;
}

// Lists in document order, without duplicates, the completed href of LINK elements and the src of
// other elements. Unlike media(), it compares URLs with regard to case.
QStringList MQHTMLObject::referencedURLStringsExcludingHyperLinks()
{
    QMutexLocker locker(&mLock);
    if (mCachedReferencedURLStrings)
        return *mCachedReferencedURLStrings;
    QStringList urls;
    QSet<QString> seen;
    if (HTMLParser *parser = htmlParser()) {
        HTMLDocumentTree *tree = parser->documentTree();
        for (MQTreeNode *node = tree->firstChild(); node; node = node->nextDepthFirstNodeWithRoot(tree)) {
            auto *html = static_cast<HTMLTreeNode *>(node);
            const qint32 kind = html->elementKind();
            // This test also protects the cast below: only start tags are treated as element nodes
            // with attributes.
            if (kind == 0 || kind == EHTMLElement_A || html->entityKind() != EHTMLEntity_StartTag)
                continue;
            auto *element = static_cast<HTMLElementNode *>(html);
            const QString value = element->URLStringAttributeForKey(kind == EHTMLElement_LINK ? u"href" : u"src");
            if (value.isNull())
                continue;
            const QString url = completeURL(value);
            if (!url.isNull() && !seen.contains(url)) {
                seen.insert(url);
                urls.append(url);
            }
        }
    }
    mCachedReferencedURLStrings = urls;
    return urls;
}

bool MQHTMLObject::isInUnwantedDomain(const QString &urlString)
{
    if (urlString.isNull())
        return false;
    // Two advertising servers and four visitor-counting services.
    static const QStringList prefixes{
        QStringLiteral("http://ad.doubleclick.net/"),     QStringLiteral("http://pagead2.googlesyndication.com/"),
        QStringLiteral("http://www.google-analytics.com/"), QStringLiteral("http://c.statcounter.com/"),
        QStringLiteral("http://s10.sitemeter.com/"),      QStringLiteral("http://pixel.quantserve.com/"),
    };
    for (qsizetype i = prefixes.size() - 1; i >= 0; --i) {
        // The '/' that closes each prefix makes the whole host name match, so a longer host that
        // merely begins the same way is not caught.
        if (urlString.startsWith(prefixes.at(i), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Looks a style sheet's URL up among the stored resources, exactly at first. An empty result can
// mean an unusable URL, no such resource or one without bytes.
QByteArray MQHTMLObject::dataForCSSFromURL(const QUrl &url)
{
    if (url.isEmpty())
        return QByteArray();
    const QString s = kit::absoluteString(kit::standardizedUrl(url));
    if (s.isEmpty())
        return QByteArray();
    const ResourceDictionary resources = resourceDictionary();
    if (const Bytes bytes = resources.value(s))
        return *bytes;
    // Then without regard to case, through an index of the resources' case-
    // folded URLs made once per dictionary (a page with thousands of images
    // missing would otherwise compare each with every resource).
    QMutexLocker locker(&mLock);
    // The source kept beside the index is an implicitly shared copy. Changing the dictionary
    // detaches it from that copy, so the sharing test fails and the index is rebuilt; an unchanged
    // dictionary costs no comparison of contents.
    if (!mFoldedResources || !mFoldedResourcesSource.isSharedWith(resources)) {
        QHash<QString, Bytes> index;
        index.reserve(resources.size());
        for (auto it = resources.constBegin(); it != resources.constEnd(); ++it)
            index.insert(it.key().toCaseFolded(), it.value());   // the first in order wins
        mFoldedResources = std::move(index);
        mFoldedResourcesSource = resources;
    }
    const auto found = mFoldedResources->constFind(s.toCaseFolded());
    if (found == mFoldedResources->constEnd())
        return QByteArray();
    return found.value() ? *found.value() : QByteArray();
}
