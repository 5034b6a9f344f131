#include "page/render/MQASFormatState.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "util/PFPreferences.h"

#include <QFont>

#include <array>
#include <unordered_map>

using kit::MutableParagraphStyle;

namespace {

// A font size the format state cannot make a sensible font of (none, not
// positive, or past any screen or paper) falls back to a plain text size.
constexpr float kMaxFontPoints = 10000.0f;
constexpr float kFallbackFontPoints = 12.0f;
// The per-thread cache of made fonts starts again past this many entries, so
// a page with endless distinct faces and sizes cannot grow it.
constexpr std::size_t kMaxCachedFonts = 4096;
// How many recent formats keep their attribute dictionaries, per thread.
constexpr std::size_t kRecentFormats = 8;

// The font for a face, size and traits. Resolving a family through the font
// system costs far more than rendering a run of text, so fonts are kept per
// thread (rendering threads share nothing).
QFont fontFor(const QString &face, float size, quint32 traits)
{
    struct Key
    {
        QString face;
        float size;
        quint32 traits;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const { return qHash(key.face) ^ qHash(key.size) ^ (size_t(key.traits) << 1); }
    };
    thread_local std::unordered_map<Key, QFont, KeyHash> cache;
    const Key key{face, size, traits & (MQASFormatState::kBold | MQASFormatState::kItalic)};
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    QFont font = PFPreferences::fontWithFamily(face, size);
    font.setBold((traits & MQASFormatState::kBold) != 0);
    font.setItalic((traits & MQASFormatState::kItalic) != 0);
    if (cache.size() > kMaxCachedFonts)
        cache.clear();
    cache.emplace(key, font);
    return font;
}

} // namespace

MQASFormatState::MQASFormatState()
    : MQASFormatState(MQASFontState::initWithUserDefaults())
{
}

MQASFormatState::MQASFormatState(const MQASFontState &fontState)
    : mFontState(fontState)
{
    mParagraphStyles.append(MutableParagraphStyle());
    mDLParagraphStyles.append(MutableParagraphStyle());
}

MQASFormatState MQASFormatState::copy() const
{
    // The preferences are not read again: the font state is the source's.
    MQASFormatState result(mFontState);
    result.mFontTraitMask = mFontTraitMask;
    result.mIsSubscript = mIsSubscript;
    result.mIsSuperscript = mIsSuperscript;
    result.mLineHeight = mLineHeight;
    result.mParagraphStyles.append(mParagraphStyles.isEmpty() ? MutableParagraphStyle() : mParagraphStyles.last());
    result.mDLParagraphStyles.append(mDLParagraphStyles.isEmpty() ? MutableParagraphStyle()
                                                                  : mDLParagraphStyles.last());
    return result;
}

void MQASFormatState::setIsSubscript(bool value)
{
    mIsSubscript = value;
    if (value)
        mIsSuperscript = false;
}

void MQASFormatState::setIsSuperscript(bool value)
{
    mIsSuperscript = value;
    if (value)
        mIsSubscript = false;
}

kit::TextAlignment MQASFormatState::currentTextAlignment() const
{
    return top().alignment();
}

// The setters below change the top style only when its value differs: a
// change unshares the style from the dictionaries made of it, which then no
// longer compare equal by identity, and runs set the same values over and
// over.
void MQASFormatState::setCurrentTextAlignment(kit::TextAlignment alignment)
{
    if (top().alignment() != alignment)
        top().setAlignment(alignment);
}

kit::WritingDirection MQASFormatState::currentBaseWritingDirection() const
{
    return top().baseWritingDirection();
}

void MQASFormatState::setCurrentBaseWritingDirection(kit::WritingDirection direction)
{
    if (top().baseWritingDirection() != direction)
        top().setBaseWritingDirection(direction);
}

void MQASFormatState::setTopMinimumLineHeight()
{
    if (top().minimumLineHeight() != mLineHeight)
        top().setMinimumLineHeight(mLineHeight);
}

void MQASFormatState::resetParagraphStyleAlignments()
{
    for (MutableParagraphStyle &style : mParagraphStyles)
        style.setAlignment(kit::TextAlignment::Natural);
}

void MQASFormatState::changeParagraphStyleToAlignment(qint32 alignment, quint32 headIndent, quint32 tailIndent)
{
    MutableParagraphStyle style;
    if (alignment >= 0 && alignment <= 4)
        style.setAlignment(kit::TextAlignment(alignment));
    const float head = float(headIndent) * kIndentStep;
    const float tail = float(tailIndent) * -kIndentStep;
    if (mParagraphStyles.isEmpty()) {
        style.setFirstLineHeadIndent(head);
        style.setHeadIndent(head);
        style.setTailIndent(tail);
    } else {
        // Nested blocks start from the enclosing indents, so a paragraph
        // inside a quotation or a list keeps its place.
        const MutableParagraphStyle &current = top();
        style.setFirstLineHeadIndent(current.firstLineHeadIndent() + head);
        style.setHeadIndent(current.headIndent() + head);
        style.setTailIndent(current.tailIndent() + tail);
    }
    mParagraphStyles.append(style);
}

void MQASFormatState::pushNewParagraphStyle()
{
    changeParagraphStyleToAlignment(4, 0, 0);
}

void MQASFormatState::applyListFormattingOfType(qint32 listType, float indent)
{
    MutableParagraphStyle style;
    style.setAlignment(kit::TextAlignment::Left);
    style.setTabStops({});
    const float h = indent + (mParagraphStyles.isEmpty() ? 0.0f : top().headIndent());
    style.setHeadIndent(h);
    if (listType == 1) {
        style.setFirstLineHeadIndent(h);
    } else {
        style.setFirstLineHeadIndent(0.0f);
        style.addTabStop({kit::TextTab::Right, std::max(h - 5.0f, 0.0f)});
        style.addTabStop({kit::TextTab::Left, h});
    }
    mParagraphStyles.append(style);
}

void MQASFormatState::applyDescriptionListFormattingWithIndent(float)
{
    MutableParagraphStyle style;
    style.setAlignment(kit::TextAlignment::Left);
    style.setTabStops({});
    const float h = mParagraphStyles.isEmpty() ? 0.0f : top().headIndent();
    style.setFirstLineHeadIndent(h);
    style.setHeadIndent(h);
    mDLParagraphStyles.append(style);
    mParagraphStyles.append(style);
}

void MQASFormatState::changeCurrentListIndentsForDefinition(bool isDefinition)
{
    if (mParagraphStyles.isEmpty())
        mParagraphStyles.append(MutableParagraphStyle());
    const float d = mDLParagraphStyles.isEmpty() ? 0.0f : mDLParagraphStyles.last().headIndent();
    const float indent = isDefinition ? d + 30.0f : d;
    top().setFirstLineHeadIndent(indent);
    top().setHeadIndent(indent);
}

void MQASFormatState::revertToPreviousParagraphStyle()
{
    if (!mParagraphStyles.isEmpty())
        mParagraphStyles.removeLast();
    if (mParagraphStyles.isEmpty())
        mParagraphStyles.append(MutableParagraphStyle());
}

void MQASFormatState::revertToPreviousDLParagraphStyle()
{
    if (mDLParagraphStyles.size() > 1)
        mDLParagraphStyles.removeLast();
}

void MQASFormatState::applyCurrentParagraphStyleTo(kit::MutableAttributedString &text, kit::Range range)
{
    if (range.length <= 0)
        return;
    text.addAttribute(kit::ParagraphStyleAttributeName, currentParagraphStyleValue(), range);
}

QVariant MQASFormatState::currentParagraphStyleValue()
{
    if (mParagraphStyles.isEmpty())
        mParagraphStyles.append(MutableParagraphStyle());
    setTopMinimumLineHeight();
    return QVariant::fromValue(kit::ParagraphStyle(top()));
}

void MQASFormatState::applyCurrentFormatTo(kit::MutableAttributedString &text, kit::Range range)
{
    if (range.length <= 0)
        return;
    // One pass over the range for all of the format's attributes; the
    // script level adds to what the text has.
    text.addAttributes(formatAttributes(), range);
    if (mIsSubscript)
        text.subscriptRange(range);
    else if (mIsSuperscript)
        text.superscriptRange(range);
}

const QVariantMap &MQASFormatState::currentFormatAttributes()
{
    if (!mIsSubscript && !mIsSuperscript)
        return formatAttributes();
    // Raised or lowered by one level, as the script ranges make unscripted text.
    thread_local QVariantMap scripted;
    scripted = formatAttributes();
    scripted.insert(kit::SuperscriptAttributeName, mIsSubscript ? -1 : 1);
    return scripted;
}

const QVariantMap &MQASFormatState::formatAttributes()
{
    if (mParagraphStyles.isEmpty())
        mParagraphStyles.append(MutableParagraphStyle());
    setTopMinimumLineHeight();

    // The face names a family; families this machine lacks resolve to their
    // installed stand-ins, and a missing face takes the default font.
    float size = mFontState.fontSizeInPoints();
    if (!(size > 0.0f) || size > kMaxFontPoints)
        size = kFallbackFontPoints;
    QString face = mFontState.fontFace();
    if (face.isEmpty())
        face = PFPreferences::objectForKey(PFPrefsDefaultFontName).toString();
    if (face.isEmpty())
        face = QStringLiteral("Helvetica");

    // The dictionaries made last on this thread, with what each was made
    // from: the runs of a page mostly take one of a few formats (text, its
    // links, its code) in turn.
    struct Made
    {
        bool valid = false;
        quint32 decoration = 0;
        QColor color;
        std::optional<kit::Shadow> shadow;
        QString face;
        float size = 0.0f;
        quint32 traits = 0;
        kit::ParagraphStyle paragraphStyle;
        QVariantMap attributes;
    };
    thread_local std::array<Made, kRecentFormats> recent;
    thread_local size_t nextReplaced = 0;
    // The one found last is tried first: runs in a row mostly share it.
    // No two of them are made of the same format, so the order of trying
    // does not change which is found.
    thread_local size_t lastFound = 0;
    const quint32 decoration = mFontState.textDecoration() & (MQASFontState::kUnderline | MQASFontState::kLineThrough);
    const quint32 traits = mFontTraitMask & (kBold | kItalic);
    const QColor color = mFontState.fontColor();
    const kit::ParagraphStyle paragraphStyle(top());
    const auto isMadeOf = [&](const Made &made) {
        return made.valid && made.decoration == decoration && made.size == size && made.traits == traits
            && made.color == color && made.shadow == mFontState.textShadow() && made.face == face
            && made.paragraphStyle == paragraphStyle;
    };
    if (isMadeOf(recent[lastFound]))
        return recent[lastFound].attributes;
    for (size_t i = 0; i < kRecentFormats; ++i) {
        if (i != lastFound && isMadeOf(recent[i])) {
            lastFound = i;
            return recent[i].attributes;
        }
    }

    QVariantMap attributes;
    if (decoration & MQASFontState::kUnderline)
        attributes.insert(kit::UnderlineStyleAttributeName, 1);
    if (decoration & MQASFontState::kLineThrough)
        attributes.insert(kit::StrikethroughStyleAttributeName, 1);
    if (color.isValid() && color != QColor(Qt::black))
        attributes.insert(kit::ForegroundColorAttributeName, color);
    if (mFontState.textShadow())
        attributes.insert(kit::ShadowAttributeName, QVariant::fromValue(*mFontState.textShadow()));
    attributes.insert(kit::FontAttributeName, fontFor(face, size, mFontTraitMask));
    attributes.insert(kit::ParagraphStyleAttributeName, QVariant::fromValue(paragraphStyle));
    lastFound = nextReplaced;
    Made &made = recent[nextReplaced];
    nextReplaced = (nextReplaced + 1) % kRecentFormats;
    made = Made{true, decoration, color, mFontState.textShadow(), face, size, traits, paragraphStyle, attributes};
    return made.attributes;
}

QString MQASFormatState::description() const
{
    return QStringLiteral("fontTraitMask(%1)").arg(mFontTraitMask, 0, 16)
        + QStringLiteral("isSubscript(%1) isSuperscript(%2)").arg(int(mIsSubscript)).arg(int(mIsSuperscript))
        + QStringLiteral("fontState(%1)").arg(mFontState.description());
}
