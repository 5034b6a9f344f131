// Styles onto the format state, fonts, links and list markers.

#include "page/render/MQHTMLRenderer.h"
#include "page/render/MQHTMLRenderer_p.h"

#include "dom/css/MQCSSColor.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/css/properties/fontandtext/CSSPropertyText.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"
#include "dom/html/HTMLDocumentTree.h"
#include "kit/url/Url.h"
#include "page/table/MQTableAttributes.h"
#include "util/PFPreferences.h"

#include <QFontDatabase>

#include <vector>

namespace {

using MQHTMLRendererPrivate::kMaxCachedFontLookups;
constexpr qsizetype kMaxFontFamiliesTried = 32;
// Elements this near the root, or their A, find their link by walking up.
constexpr quint32 kShallowAnchorWalk = 32;
using MQHTMLRendererPrivate::kMaxLengthPixels;
using MQHTMLRendererPrivate::propertyNames;
using MQHTMLRendererPrivate::typedProperty;

// The installed family for a key of the family dictionary: the key itself,
// else the stand-in the preferences know for it ("helvetica" and the like).
QString installedFamilyForKey(const QString &key)
{
    // The dictionary's keys are lower case, so the key must come in lower case too.
    const QHash<QString, QString> &families = MQHTMLRenderer::fontFamilyDictionary();
    const auto found = families.constFind(key);
    if (found != families.constEnd())
        return found.value();
    // Stand-ins are looked up once per thread: the font system is slow to ask.
    thread_local QHash<QString, QString> standIns;
    const auto known = standIns.constFind(key);
    if (known != standIns.constEnd())
        return known.value();
    QString result;
    const QString standIn = PFPreferences::resolvedFontFamily(key);
    if (standIn.compare(key, Qt::CaseInsensitive) != 0)
        result = families.value(standIn.toLower());
    // The table is emptied as a whole, before the insertion, so the new answer survives and the
    // size stays within kMaxCachedFontLookups + 1.
    if (standIns.size() > kMaxCachedFontLookups)
        standIns.clear();
    standIns.insert(key, result);
    return result;
}

} // namespace

const QHash<QString, QString> &MQHTMLRenderer::fontFamilyDictionary()
{
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid, but families installed later are not seen. Keys are lower case and values keep the
    // font system's spelling: "dejavu sans" leads to "DejaVu Sans".
    static const QHash<QString, QString> dictionary = [] {
        QHash<QString, QString> result;
        for (const QString &family : QFontDatabase::families())
            result.insert(family.toLower(), family);
        return result;
    }();
    return dictionary;
}

const QString &MQHTMLRenderer::defaultFontName()
{
    // Read once per rendering: every run without a family of its own asks.
    if (!mDefaultFontName)
        mDefaultFontName = PFPreferences::objectForKey(PFPrefsDefaultFontName).toString();
    // An empty preference is remembered too, because the test above asks whether a value was
    // stored and not whether it has text.
    return *mDefaultFontName;
}

void MQHTMLRenderer::applyCSSForEntity(HTMLTreeNode *entity, MQASFormatState &format)
{
    applyElementStyle(elementStyleFor(entity), format);
}

// The element style is taken by mutable reference because its text style is worked out at the
// first application and kept in it for later ones. Without properties the format is left entirely
// as it was.
void MQHTMLRenderer::applyElementStyle(ElementStyle &element, MQASFormatState &format)
{
    if (!element.properties)
        return;
    if (!element.textStyle)
        element.textStyle = textStyleFor(*element.properties);
    // Most fields are optional, and an unset one leaves what the format already holds. The shadow
    // and the writing direction differ: they are written each time.
    const TextStyle &style = *element.textStyle;
    MQASFontState &font = format.fontState();
    if (style.color)
        font.setFontColor(*style.color);
    if (style.fontSize)
        font.setFontSizeInPoints(*style.fontSize);
    if (!style.face.isEmpty())
        font.setFontFace(style.face);
    // A trait the style sets one way or the other; its opposite goes.
    const auto setTrait = [&format](qint8 choice, quint32 trait, quint32 opposite) {
        // A negative choice means the style says nothing, so neither trait is touched. Otherwise 1
        // for bold adds kBold and removes kUnbold, and 0 does the reverse, so the two are not left
        // standing together.
        if (choice < 0)
            return;
        format.addFontTrait(choice ? trait : opposite);
        format.removeFontTrait(choice ? opposite : trait);
    };
    setTrait(style.bold, MQASFormatState::kBold, MQASFormatState::kUnbold);
    setTrait(style.italic, MQASFormatState::kItalic, MQASFormatState::kUnitalic);
    if (style.decoration)
        font.setTextDecoration(*style.decoration);
    if (style.alignment)
        format.setCurrentTextAlignment(*style.alignment);
    // Set without a condition, so an element with no shadow replaces one left in the format by an
    // earlier element.
    font.setTextShadow(style.shadow);
    // A script of 0 does nothing here; it does not clear a superscript or subscript set before.
    if (style.script > 0)
        format.setIsSuperscript(true);
    else if (style.script < 0)
        format.setIsSubscript(true);
    if (style.lineHeight)
        format.setLineHeight(*style.lineHeight);
    format.setCurrentBaseWritingDirection(style.rightToLeft ? kit::WritingDirection::RightToLeft
                                                            : kit::WritingDirection::LeftToRight);
}

// Turns a property dictionary into the plain values applyElementStyle writes. It does not touch a
// format state, which is what lets its result be kept and applied repeatedly.
MQHTMLRenderer::TextStyle MQHTMLRenderer::textStyleFor(const CSSPropertyDictionary &dictionary)
{
    const CSSPropertyDictionary *properties = &dictionary;
    TextStyle result;
    if (const auto color = typedProperty<CSSProperty_color>(properties, propertyNames().color))
        result.color = MQCSSColor::calibratedColorWithSCSSRGBColor(color->textColor());

    // Kept outside the block because the line height below needs it; it stays 0 if there is no
    // font size property.
    float size = 0.0f;
    if (const auto fontSize = typedProperty<CSSProperty_font_size>(properties, propertyNames().fontSize)) {
        size = float(fontSize->resolvedFontSize());
        // A size of 0 or less, a NaN or one at the limit or above leaves fontSize unset, and the
        // format then keeps its current size.
        if (size > 0.0f && size < kMaxLengthPixels)
            result.fontSize = size;
    }

    QString face;
    if (const auto family = typedProperty<CSSProperty_font_family>(properties, propertyNames().fontFamily)) {
        // The runs of a page mostly share a few family lists: the installed
        // face of the one resolved last is kept with it.
        if (family == mLastFontFamily.family.get()) {
            face = mLastFontFamily.face;
        } else {
            if (const QList<CSSFontFamily> *families = family->fontFamilies()) {
                // A declaration may list any number of families; the first
                // kMaxFontFamiliesTried are tried (each costs a font-system query
                // the first time), as no page needs more to find its font.
                qsizetype tried = 0;
                // The first installed family wins. With "Foo, Helvetica" and no Foo installed, the
                // first lookup returns an empty face and the loop goes on to the second.
                for (const CSSFontFamily &entry : *families) {
                    if (++tried > kMaxFontFamiliesTried)
                        break;
                    QString key;
                    if (!entry.namedFontFamily().isEmpty()) {
                        key = entry.namedFontFamily().toLower();
                    } else {
                        switch (entry.genericFontFamily()) {
                        case CSSFontFamily::kSerif: key = QStringLiteral("times"); break;
                        case CSSFontFamily::kSansSerif: key = QStringLiteral("helvetica"); break;
                        case CSSFontFamily::kCursive: key = QStringLiteral("apple chancery"); break;
                        case CSSFontFamily::kFantasy: key = QStringLiteral("papyrus"); break;
                        case CSSFontFamily::kMonospace:
                            // The monospace family comes from the preferences, and courier serves
                            // only when they hold none.
                            key = PFPreferences::objectForKey(PFPrefsMonoFontName).toString().toLower();
                            if (key.isEmpty())
                                key = QStringLiteral("courier");
                            break;
                        default: break;
                        }
                    }
                    // An entry with neither a name nor a generic family handled above is skipped,
                    // though it has already counted towards the limit.
                    if (key.isEmpty())
                        continue;
                    face = installedFamilyForKey(key);
                    if (!face.isEmpty())
                        break;
                }
            }
            // Kept as a shared reference, so that its address stays its own.
            mLastFontFamily = {std::static_pointer_cast<const CSSProperty_font_family>(
                                   properties->property(propertyNames().fontFamily)),
                               face};
        }
    }
    // Done after the memo is filled, so the memo holds the list's own result, possibly empty, and
    // the default is chosen afresh on each call.
    if (face.isEmpty())
        face = defaultFontName();
    result.face = face;

    // There are only two outcomes: 400 and below is not bold, and anything heavier is, so 500
    // counts as bold just as 700 does.
    if (const auto weight = typedProperty<CSSProperty_font_weight>(properties, propertyNames().fontWeight))
        result.bold = weight->resolvedFontWeight() <= 400 ? 0 : 1;
    // Anything but kNormal is treated as italic; no separate slant is kept for other styles.
    if (const auto style = typedProperty<CSSProperty_font_style>(properties, propertyNames().fontStyle))
        result.italic = style->fontStyle() == CSSProperty_font_style::kNormal ? 0 : 1;
    if (const auto decoration =
            typedProperty<CSSProperty_text_decoration>(properties, propertyNames().textDecoration))
        result.decoration = decoration->textDecoration();
    if (const auto align = typedProperty<CSSProperty_text_align>(properties, propertyNames().textAlign))
        result.alignment = kit::TextAlignment(align->nsTextAlignment());
    if (const auto textShadow = typedProperty<CSSProperty_text_shadow>(properties, propertyNames().textShadow)) {
        // The vertical offset changes sign because the two sides count it in opposite directions:
        // an offset of (1, 2) becomes the size (1, -2).
        if (const std::optional<CSSPlatformShadow> platform = textShadow->nsShadow())
            result.shadow = kit::Shadow(QSizeF(platform->offset.x(), -platform->offset.y()), platform->blurRadius,
                                        platform->color);
    }
    if (const auto vertical =
            typedProperty<CSSProperty_vertical_align>(properties, propertyNames().verticalAlign)) {
        // Only super and sub are carried over; other alignments leave the script value at its
        // default.
        const int kind = vertical->verticalAlignInfo().kind;
        if (kind == SCSSVerticalAlignInfo::kSuper)
            result.script = 1;
        else if (kind == SCSSVerticalAlignInfo::kSub)
            result.script = -1;
    }
    if (const auto lineHeight = typedProperty<CSSProperty_line_height>(properties, propertyNames().lineHeight)) {
        const float height = lineHeight->resolvedLineHeightForFontSize(size);
        // Unlike the font size, an out-of-range line height becomes 0 and not unset, so applying
        // the style overwrites the height the format had.
        result.lineHeight = height > 0.0f && height < kMaxLengthPixels ? height : 0.0f;
    }
    const auto direction = typedProperty<CSSProperty_direction>(properties, propertyNames().direction);
    // Without a direction property the text runs left to right.
    result.rightToLeft = direction && direction->rightToLeft();
    return result;
}

// Returns the closest A at or above the element and, through levels, the number of parent steps to
// it: 0 for the A itself, kNotFound if there is none. A short walk with a small array is tried
// first, and a walk with a hash follows if that gives no answer. Both memos are keyed by node
// address, so their answers hold only while the nodes live and keep their parents.
HTMLElementNode *MQHTMLRenderer::nearestAnchorOf(HTMLElementNode *element, quint32 *levels)
{
    // On an ordinary page the A, the root or a node answered before is a few
    // steps up: walked with the small memo of recent answers, every node
    // passed remembered there, the runs of one paragraph mostly stopping a
    // step or two up.
    {
        // The shift drops low address bits that alignment makes alike, and the mask needs
        // kAnchorMemoSize to be a power of two. Different nodes can share a slot, the later one
        // replacing the earlier, so a reader must compare memo.node before using the entry.
        const auto slot = [this](const HTMLTreeNode *node) -> AnchorMemo & {
            return mAnchorMemo[(quintptr(node) >> 4) & (kAnchorMemoSize - 1)];
        };
        const HTMLTreeNode *passed[kShallowAnchorWalk];
        quint32 up = 0;
        const HTMLTreeNode *node = element;
        NearestAnchor found{nullptr, 0};
        bool answered = false;
        for (; node && up < kShallowAnchorWalk; node = node->parentNode(), ++up) {
            if (const AnchorMemo &memo = slot(node); memo.node == node) {
                // The remembered distance counts from that node, so the steps taken to reach it
                // are added. An entry without an anchor is also an answer: it says there is no A
                // above, and the walk stops.
                if (memo.anchor)
                    found = {memo.anchor, memo.levels + up};
                answered = true;
                break;
            }
            if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == EHTMLElement_A) {
                found = {const_cast<HTMLElementNode *>(static_cast<const HTMLElementNode *>(node)), up};
                slot(node) = {node, found.anchor, 0};
                answered = true;
                break;
            }
            passed[up] = node;
        }
        // A null node means the walk passed the root, which settles that there is no A. If the
        // loop stopped only because of its step limit, nothing is written here and the longer walk
        // takes over.
        if (answered || !node) {
            // Node i lies i steps above the start, so its distance is shorter by i. With the A two
            // steps up, passed[0] gets 2 and passed[1] gets 1. The A is not in the list, as its
            // own entry was written when it was met.
            for (quint32 i = 0; i < up; ++i)
                slot(passed[i]) = {passed[i], found.anchor, found.anchor ? found.levels - i : 0};
            if (levels)
                *levels = found.anchor ? found.levels : HTMLRange::kNotFound;
            return found.anchor;
        }
    }
    // Up to the first element already answered, an A, or the root; then the
    // answer of every element passed on the way.
    std::vector<const HTMLTreeNode *> path;
    NearestAnchor found{nullptr, 0};
    // Starts again from the element itself, since the short walk left no partial result. Distances
    // are filled in only after the end is known.
    for (const HTMLTreeNode *node = element; node; node = node->parentNode()) {
        if (const auto known = mNearestAnchors.constFind(node); known != mNearestAnchors.constEnd()) {
            found = known.value();
            break;
        }
        if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == EHTMLElement_A) {
            found = {const_cast<HTMLElementNode *>(static_cast<const HTMLElementNode *>(node)), 0};
            mNearestAnchors.insert(node, found);
            break;
        }
        path.push_back(node);
    }
    for (size_t i = 0; i < path.size(); ++i) {
        // The path runs upwards, so its first entry is the farthest from the end point. With three
        // nodes passed the steps are 3, 2 and 1; if the walk ended at a node known to be 4 below
        // its A, the first node gets 7.
        const quint32 up = quint32(path.size() - i);
        mNearestAnchors.insert(path[i], found.anchor ? NearestAnchor{found.anchor, found.levels + up}
                                                      : NearestAnchor{nullptr, 0});
    }
    // The element has an entry by now in each case: it was known before, it is an A stored above,
    // or it was on the path.
    const NearestAnchor answer = mNearestAnchors.value(element);
    if (levels)
        *levels = answer.anchor ? answer.levels : HTMLRange::kNotFound;
    return answer.anchor;
}

QVariantMap MQHTMLRenderer::anchorAttributesForEntity(HTMLTreeNode *entity)
{
    HTMLElementNode *element = domElementForEntity(entity);
    if (!element)
        return {};
    quint32 levels = 0;
    HTMLElementNode *anchor = nearestAnchorOf(element, &levels);
    if (!anchor)
        return {};
    // An A up to five steps above gives its link and its name; from six steps on only the name is
    // used.
    const bool withLink = levels <= 5;
    // Both parts must match, because the same A gives different attributes with and without its
    // link.
    if (mLastAnchorAttributes.anchor == anchor && mLastAnchorAttributes.withLink == withLink)
        return mLastAnchorAttributes.attributes;
    // The links of a page name the same places over and over: each link
    // (with its name) is resolved once a rendering.
    QString href = withLink ? anchor->URLStringAttributeForKey(u"href") : QString();
    QString name = anchor->attributeForKey(u"name");
    if (href.isEmpty())
        href = QString();
    // QString compares null and empty as equal, so both reach the same cache entry. Making them
    // null first means the stored map does not depend on which of the two forms came first.
    if (name.isEmpty())
        name = QString();
    const std::pair<QString, QString> key{href, name};
    auto known = mAnchorAttributes.constFind(key);
    if (known == mAnchorAttributes.constEnd()) {
        // Stays an empty QUrl when there is no href or when it cannot be parsed; the attributes
        // are still built, with the name alone.
        QUrl link;
        if (!href.isEmpty()) {
            std::optional<QUrl> url;
            // A relative href needs the document's base to become a full address. Without a usable
            // base it is parsed by itself.
            if (mDocTree && mDocTree->baseURL().isValid() && !mDocTree->baseURL().isEmpty())
                url = kit::urlFromString(href, mDocTree->baseURL());
            else
                url = kit::urlFromString(href);
            if (url)
                link = *url;
        }
        // The insertion returns an iterator to the new entry, so from here on a fresh link and a
        // cached one are handled alike.
        known = mAnchorAttributes.insert(key, MQAnchorAttributeValue(link, name).toMap());
    }
    mLastAnchorAttributes = {anchor, withLink, known.value()};
    return mLastAnchorAttributes.attributes;
}

float MQHTMLRenderer::listIndentForEntity(HTMLTreeNode *entity)
{
    const CSSPropertyDictionary *properties = cssPropertiesForEntity(entity);
    // The default of 40 stands in for the left padding and is replaced by it, while the left
    // margin is added on top. With no padding property and a margin of 10 pixels the indent is 50.
    float indent = 40.0f;
    if (const auto padding = typedProperty<CSSPropertyDimension>(properties, propertyNames().paddingLeft)) {
        // A padding of any other type leaves the default of 40 in place.
        if (padding->dimension().type == SCSSNumber::kPixels || padding->dimension().IsAbsoluteLength())
            indent = float(padding->dimension().value);
    }
    if (const auto margin = typedProperty<CSSPropertyPositioner>(properties, propertyNames().marginLeft)) {
        const SCSSPositionerInfo info = margin->positionerInfo();
        if (info.kind == SCSSPositionerInfo::kLength && info.number.type == SCSSNumber::kPixels)
            indent += float(info.number.value);
    }
    // Written as a negated comparison so that a NaN also gives 0. A padding of 20 with a margin of
    // -30 sums to -10 and ends as 0 too.
    if (!(indent > 0.0f))
        return 0.0f;
    return std::min(indent, float(kMaxLengthPixels));
}

int MQHTMLRenderer::listStyleTypeForEntity(HTMLTreeNode *entity)
{
    const auto type = typedProperty<CSSProperty_list_style_type>(cssPropertiesForEntity(entity),
                                                                 propertyNames().listStyleType);
    return type ? type->listStyleType() : kCSSListStyleType_disc;
}

QString MQHTMLRenderer::listStyleImageURIForEntity(HTMLTreeNode *entity)
{
    const auto image = typedProperty<CSSProperty_list_style_image>(cssPropertiesForEntity(entity),
                                                                   propertyNames().listStyleImage);
    if (!image)
        return QString();
    return image->listStyleImageURI();
}

// Writes one decimal digit, 0 to 9, with the letters for one, five and ten of its place. 4 and 9
// are written by subtraction; 7 becomes five, one, one, and 0 gives an empty string. The caller
// splits the number into places.
QString MQHTMLRenderer::romanNumeralConvert(int digit, QChar one, QChar five, QChar ten)
{
    if (digit == 4)
        return QString(one) + five;
    if (digit == 9)
        return QString(one) + ten;
    QString result;
    if (digit > 4) {
        result += five;
        digit -= 5;
    }
    for (int i = 0; i < digit; ++i)
        result += one;
    return result;
}

// Builds the number from the largest part down, with thousands written as a number of their own
// before an apostrophe. For 5784 that is the letter for 5, the apostrophe, then letters for 400,
// 300, 80 and 4. Zero and negative numbers give an empty string.
QString MQHTMLRenderer::toHebrew(qint64 n)
{
    QString result;
    if (n > 999) {
        result = toHebrew(n / 1000) + QLatin1Char('\'');   // at most a few levels: n shrinks by 1000 each time
        n %= 1000;
    }
    if (n < 0)
        return result;
    // The alphabet has no letter above 400, so that letter is repeated: 900 is written as 400,
    // 400, 100.
    for (qint64 i = 0; i < n / 400; ++i)
        result += QChar(0x05EA);
    const qint64 h = (n % 400) / 100;
    // U+05E7, U+05E8 and U+05E9 are the letters for 100, 200 and 300, so adding h to U+05E6
    // reaches them directly.
    if (h != 0)
        result += QChar(char16_t(0x05E6 + h));
    const qint64 r = n % 100;
    // By custom 15 and 16 are written as 9 + 6 and 9 + 7, since 10 + 5 and 10 + 6 would resemble
    // the divine name.
    if (r == 15 || r == 16) {
        result += QChar(0x05D8);
        result += QChar(r == 15 ? 0x05D5 : 0x05D6);
    } else {
        // The tens need a table because the final letter forms lie between them in Unicode, at
        // U+05DA for example. The letters for 1 to 9 are contiguous from U+05D0, so those are
        // computed.
        static constexpr char16_t tens[] = {0x05D9, 0x05DB, 0x05DC, 0x05DE, 0x05E0, 0x05E1, 0x05E2, 0x05E4, 0x05E6};
        if (r / 10 != 0)
            result += QChar(tens[r / 10 - 1]);
        if (r % 10 != 0)
            result += QChar(char16_t(0x05CF + r % 10));
    }
    return result;
}

// Gives the whole marker for one list item, including its period if the style has one. The bullets
// ignore n, and none gives an empty string.
QString MQHTMLRenderer::markerStringForListType(int type, qint32 n)
{
    switch (type) {
    case kCSSListStyleType_disc: return QString(QChar(0x25CF));
    case kCSSListStyleType_circle: return QString(QChar(0x25CB));
    case kCSSListStyleType_square: return QString(QChar(0x25A0));
    case kCSSListStyleType_none: return QString();
    // These styles share one form, the decimal number and a period, so 7 gives "7." in each.
    case kCSSListStyleType_decimal:
    case kCSSListStyleType_decimal_leading_zero:
    case kCSSListStyleType_armenian:
    case kCSSListStyleType_georgian:
    case kCSSListStyleType_cjk_ideographic:
    case kCSSListStyleType_hiragana:
    case kCSSListStyleType_katakana:
    case kCSSListStyleType_hiragana_iroha:
    case kCSSListStyleType_katakana_iroha: return QStringLiteral("%1.").arg(n);
    case kCSSListStyleType_lower_roman:
    case kCSSListStyleType_upper_roman: {
        const bool lower = type == kCSSListStyleType_lower_roman;
        const auto letter = [lower](char upper) { return QChar(lower ? upper - 'A' + 'a' : upper); };
        // The places below reach only to thousands written with M, so the count wraps: 4005 is
        // written like 5. For 1994 the steps add M, CM, XC and IV, each one reducing m to the
        // rest.
        int m = n % 4000;
        QString result;
        if (m >= 1000 && m < 4000) {
            // The digit is at most 3 here, so only the letter for one is used; the five and ten
            // arguments merely fill their places.
            result += romanNumeralConvert(m / 1000, letter('M'), letter('M'), letter('M'));
            m %= 1000;
        }
        if (m >= 100 && m < 1000) {
            result += romanNumeralConvert(m / 100, letter('C'), letter('D'), letter('M'));
            m %= 100;
        }
        if (m >= 10 && m < 100) {
            result += romanNumeralConvert(m / 10, letter('X'), letter('L'), letter('C'));
            m %= 10;
        }
        if (m >= 1 && m < 10)
            result += romanNumeralConvert(m, letter('I'), letter('V'), letter('X'));
        return result + QLatin1Char('.');
    }
    // The period stands before the letters in the string, where the other numbered styles put it
    // after them.
    case kCSSListStyleType_hebrew: return QLatin1Char('.') + toHebrew(n);
    case kCSSListStyleType_lower_greek:
    case kCSSListStyleType_lower_alpha:
    case kCSSListStyleType_upper_alpha: {
        // Bijective numbering, as browsers count: a..z, aa..az, ba..., so a
        // marker has at most seven letters (six in Greek, whose 24 letters
        // leave out the final sigma). Counters below 1 have no letters and
        // are written in decimal.
        if (n < 1)
            return QStringLiteral("%1.").arg(n);
        const bool greek = type == kCSSListStyleType_lower_greek;
        const qint64 radix = greek ? 24 : 26;
        QString letters;
        for (qint64 m = n; m > 0; m /= radix) {
            // Taking 1 off first makes the digits run from 1 to the radix, with no zero. For 28 in
            // upper case, 27 gives digit 1 (B) and leaves 1, which gives digit 0 (A): "AB". For
            // 26, 25 gives Z and leaves 0, so the loop ends after one letter.
            --m;
            qint64 digit = m % radix;
            char16_t letter;
            // Digit 16 is rho at U+03C1; digit 17 would land on U+03C2, so the extra 1 takes it to
            // sigma at U+03C3.
            if (greek)
                letter = char16_t(0x03B1 + digit + (digit >= 17 ? 1 : 0));   // past rho, skip U+03C2
            else
                letter = char16_t((type == kCSSListStyleType_lower_alpha ? u'a' : u'A') + digit);
            // The last letter is found first, so each further one goes in front.
            letters.prepend(QChar(letter));
        }
        return letters + QLatin1Char('.');
    }
    default: return QString();
    }
}
