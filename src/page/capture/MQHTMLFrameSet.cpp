/*
 * Keeps a frameset's grid, as row and column constraints, together with the frames and nested
 * framesets that fill it, and answers questions about the whole tree. Constraint strings are
 * parsed first; the grid can then be given defaults, trimmed to the frames present and have its
 * relative sizes turned into percentages. The methods that walk the tree recurse into nested
 * framesets and ask each frame's page for its part. They share thread-local state that the
 * outermost call sets up and clears, which bounds the depth and stops repeated visits.
 */
#include "page/capture/MQHTMLFrameSet.h"

#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// The integer value of text as the platform reads it: leading white space,
// an optional sign, the digits that follow; 0 when there are none.
qint32 integerValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        // Capping at 2^31 on each digit keeps a long number from overflowing. The cap is one above
        // the largest qint32, so "-2147483648" still comes out exactly while a positive value is
        // clamped below to 2147483647.
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(1) << 31);
        ++i;
    }
    if (negative)
        value = -value;
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Turns relative entries into percentages of what the fixed percentages leave; pixel entries are
// neither counted nor changed. For "20%,*,2*", remaining is 80 and relativeTotal 3: "*" gets 80 /
// 3 * 1, cut to 26, which leaves 54 and 2, and "2*" gets 54 / 2 * 2 = 54. Taking each share off
// both totals passes the rounding loss on to later entries.
void assignPercentages(QList<qint32> &values, QList<qint32> &types)
{
    qint64 remaining = 100;
    qint64 relativeTotal = 0;
    // The lists can differ in length, after decoding or after dropUnsetFrames, which shortens only
    // the types.
    const qsizetype n = std::min(values.size(), types.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (types[i] == MQHTMLFrameSet::Percent)
            remaining -= values[i];
        else if (types[i] == MQHTMLFrameSet::Relative)
            relativeTotal += values[i];
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (types[i] != MQHTMLFrameSet::Relative)
            continue;
        const qint64 v = values[i];
        qint64 share;
        // Parsed relative values are at least 1, but decoded ones may add up to 0, which must not
        // become a divisor.
        if (relativeTotal <= 0)
            share = remaining;
        else
            share = qint64(float(remaining) / float(relativeTotal) * float(v));
        remaining -= share;
        relativeTotal -= v;
        types[i] = MQHTMLFrameSet::Percent;
        values[i] = qint32(share);
    }
}

// A value that is not a list gives an empty list, and an item that is not a number becomes 0.
QList<qint32> intList(const QVariant &value)
{
    QList<qint32> list;
    for (const QVariant &item : value.toList())
        list.append(item.toInt());
    return list;
}

QVariantList variantList(const QList<qint32> &list)
{
    QVariantList out;
    for (qint32 v : list)
        out.append(v);
    return out;
}

// No value means that the links were not gathered, which differs from an empty list, where they
// were gathered and none was found.
std::optional<QStringList> stringList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toStringList();
}

// Gathering walks framesets and their frames' pages. A tree from the markup
// is at most MQHTMLObject::kMaxFrameDepth deep, but one read from a damaged
// or hostile archive may nest deeper, contain itself, or hold one frameset
// many times over (four times each, twenty deep, is 4^20 visits), so every
// walk gives up below a fixed depth and visits each frameset once: the
// outermost call of a walk keeps the set of framesets it has entered.
thread_local int gatheringDepth = 0;
// Null while no walk runs on this thread; owned by the outermost DepthGuard.
thread_local QSet<const MQHTMLFrameSet *> *gatheringVisited = nullptr;
// The framesets whose entries are being decoded on this thread, outermost first.
thread_local std::vector<const MQHTMLFrameSet *> decodingFrameSets;

// Marks one level of a walk for as long as it lives. The depth and the set are shared by all the
// walking methods, so one of them must not call another on the same frameset: the second guard
// would report it as already seen.
class DepthGuard
{
public:
    explicit DepthGuard(const MQHTMLFrameSet *frameSet)
    {
        if (gatheringDepth++ == 0) {
            gatheringVisited = new QSet<const MQHTMLFrameSet *>;
            mOwnsVisited = true;
        }
        const qsizetype before = gatheringVisited->size();
        gatheringVisited->insert(frameSet);
        // An unchanged size means that the frameset was in the set before.
        mSeen = gatheringVisited->size() == before;
    }
    ~DepthGuard()
    {
        --gatheringDepth;
        if (mOwnsVisited) {
            delete gatheringVisited;
            gatheringVisited = nullptr;
        }
    }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
    // Too deep, or entered before in this walk.
    bool tooDeep() const { return mSeen || gatheringDepth > 2 * MQHTMLObject::kMaxFrameDepth; }

private:
    bool mOwnsVisited = false;
    bool mSeen = false;
};

} // namespace

MQHTMLFrameSet::MQHTMLFrameSet() = default;
MQHTMLFrameSet::~MQHTMLFrameSet() = default;

// Appends one value and one type for each piece between commas, so the two lists stay in step.
// "20%,2*,100" gives 20 Percent, 2 Relative and 100 Pixels. An empty piece is kept as 0 pixels, so
// that later entries do not move to another row or column.
void MQHTMLFrameSet::parseStringList(const QString &text, QList<qint32> *values, QList<qint32> *types)
{
    const QStringList pieces = text.split(u',');
    for (const QString &piece : pieces) {
        if (piece.endsWith(u'%')) {
            values->append(integerValue(QStringView(piece).chopped(1)));
            types->append(Percent);
        } else if (piece.endsWith(u'*')) {
            qint32 value = piece == QLatin1String("*") ? 1 : integerValue(QStringView(piece).chopped(1));
            // "0*" or an unreadable number counts as "1*", which keeps the total of parsed
            // relative values above zero.
            values->append(std::max(value, 1));
            types->append(Relative);
        } else {
            values->append(integerValue(piece));
            types->append(Pixels);
        }
    }
}

void MQHTMLFrameSet::setUpRowsFromString(const QString &text)
{
    // parseStringList only appends, so the old constraints must be cleared first.
    mRowConstraintValues.clear();
    mRowConstraintTypes.clear();
    parseStringList(text, &mRowConstraintValues, &mRowConstraintTypes);
}

void MQHTMLFrameSet::setUpColumnsFromString(const QString &text)
{
    mColumnConstraintValues.clear();
    mColumnConstraintTypes.clear();
    parseStringList(text, &mColumnConstraintValues, &mColumnConstraintTypes);
}

void MQHTMLFrameSet::assignPercentagesToAutos()
{
    assignPercentages(mColumnConstraintValues, mColumnConstraintTypes);
    assignPercentages(mRowConstraintValues, mRowConstraintTypes);
}

void MQHTMLFrameSet::validateRowAndColumnValues()
{
    // A direction without constraints becomes a single "*". Left empty, it would make the cell
    // count in dropUnsetFrames 0, and nothing would be trimmed there.
    if (mRowConstraintTypes.isEmpty()) {
        mRowConstraintValues = {1};
        mRowConstraintTypes = {Relative};
    }
    if (mColumnConstraintTypes.isEmpty()) {
        mColumnConstraintValues = {1};
        mColumnConstraintTypes = {Relative};
    }
}

// Shrinks the grid when it has more cells than there are frames. One frame reduces it to at most
// one row and one column; otherwise a single row or column is cut to the number of frames, so
// three columns with two frames become two. A grid with several rows and columns is left alone, as
// the empty cells need not form a whole row or column.
void MQHTMLFrameSet::dropUnsetFrames()
{
    const qsizetype n = mFrames.size();
    const qsizetype rows = mRowConstraintTypes.size();
    const qsizetype columns = mColumnConstraintTypes.size();
    if (n >= rows * columns)
        return;
    if (n == 1) {
        while (mColumnConstraintTypes.size() > 1)
            mColumnConstraintTypes.removeLast();
        while (mRowConstraintTypes.size() > 1)
            mRowConstraintTypes.removeLast();
    } else if (columns >= 2 && rows == 1) {
        while (mColumnConstraintTypes.size() > n)
            mColumnConstraintTypes.removeLast();
    } else if (rows >= 2 && columns == 1) {
        while (mRowConstraintTypes.size() > n)
            mRowConstraintTypes.removeLast();
    }
}

// This and the three getters after it give -1 for an index outside their own list, which is
// checked separately because values and types can differ in length.
qint32 MQHTMLFrameSet::constraintTypeForColumn(int index) const
{
    return (index < 0 || index >= mColumnConstraintTypes.size()) ? -1 : mColumnConstraintTypes.at(index);
}

qint32 MQHTMLFrameSet::constraintValueForColumn(int index) const
{
    return (index < 0 || index >= mColumnConstraintValues.size()) ? -1 : mColumnConstraintValues.at(index);
}

qint32 MQHTMLFrameSet::constraintTypeForRow(int index) const
{
    return (index < 0 || index >= mRowConstraintTypes.size()) ? -1 : mRowConstraintTypes.at(index);
}

qint32 MQHTMLFrameSet::constraintValueForRow(int index) const
{
    return (index < 0 || index >= mRowConstraintValues.size()) ? -1 : mRowConstraintValues.at(index);
}

// Collects the links of the tree in frame order and stores them in two parallel lists. An address
// found more than once keeps its first place and first description.
void MQHTMLFrameSet::allFramesSetUpLinksArrays()
{
    DepthGuard guard(this);
    if (guard.tooDeep()) {
        mAllFramesLinkHREFs = QStringList();
        mAllFramesLinkDescriptions = QStringList();
        return;
    }
    QStringList hrefs;
    QStringList descriptions;
    QSet<QString> seen;
    auto gather = [&](const QStringList &entryHREFs, const QStringList &entryDescriptions) {
        for (qsizetype i = 0; i < entryHREFs.size(); ++i) {
            if (seen.contains(entryHREFs.at(i)))
                continue;
            seen.insert(entryHREFs.at(i));
            hrefs.append(entryHREFs.at(i));
            // A missing description is filled with a null string, so that both lists keep the same
            // indexes.
            descriptions.append(i < entryDescriptions.size() ? entryDescriptions.at(i) : QString());
        }
    };
    for (const kit::ArchivableRef &entry : mFrames) {
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
            nested->allFramesSetUpLinksArrays();
            gather(nested->mAllFramesLinkHREFs.value_or(QStringList()), nested->mAllFramesLinkDescriptions.value_or(QStringList()));
        } else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry)) {
            // The reference extends the life of the returned pointer, so a weakly held page stays
            // alive while its links are read.
            if (const auto &page = frame->HTMLObject())
                gather(page->linkHREFs(), page->linkDescriptions());
        }
    }
    mAllFramesLinkHREFs = hrefs;
    mAllFramesLinkDescriptions = descriptions;
}

QString MQHTMLFrameSet::visibleText() const
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return QString(QLatin1String(""));
    QStringList texts;
    for (const kit::ArchivableRef &entry : mFrames) {
        QString text;
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry))
            text = nested->visibleText();
        else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry); frame && frame->HTMLObject())
            text = frame->HTMLObject()->visibleText();
        // Empty texts are left out so that the join does not put two spaces in a row.
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(u' ');
}

QString MQHTMLFrameSet::characterSet() const
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return QString();
    for (const kit::ArchivableRef &entry : mFrames) {
        QString name;
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry))
            name = nested->characterSet();
        else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry); frame && frame->HTMLObject())
            name = frame->HTMLObject()->characterSet();
        // The first name in frame order wins. The test is for null, so an empty name that is not
        // null also ends the search.
        if (!name.isNull())
            return name;
    }
    return QString();
}

bool MQHTMLFrameSet::allFramesHTMLLoaded() const
{
    DepthGuard guard(this);
    // A frameset seen before has its answer given by the first visit, so true here leaves the
    // result to the others.
    if (guard.tooDeep())
        return true;
    for (qsizetype i = mFrames.size() - 1; i >= 0; --i) {
        const kit::ArchivableRef &entry = mFrames.at(i);
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
            if (!nested->allFramesHTMLLoaded())
                return false;
        } else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry)) {
            // A frame without a page counts as not loaded, whereas a frameset without entries
            // counts as loaded.
            if (!frame->HTMLObject() || !frame->HTMLObject()->isLoaded())
                return false;
        }
    }
    return true;
}

QList<std::shared_ptr<MQHTTPObject>> MQHTMLFrameSet::allFramesMediaUniqueOnly(bool unique) const
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return {};
    QList<std::shared_ptr<MQHTTPObject>> result;
    QSet<QString> seen;
    auto add = [&](const QList<std::shared_ptr<MQHTTPObject>> &items) {
        for (const auto &item : items) {
            // Nested results are checked again here, because each level has its own seen set and
            // two nested framesets may use the same medium. Without unique, repeats stay, though a
            // frameset met twice in the walk still adds its media once.
            if (unique) {
                if (seen.contains(item->URLString()))
                    continue;
                seen.insert(item->URLString());
            }
            result.append(item);
        }
    };
    for (const kit::ArchivableRef &entry : mFrames) {
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry))
            add(nested->allFramesMediaUniqueOnly(unique));
        else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry); frame && frame->HTMLObject())
            add(frame->HTMLObject()->media());
    }
    return result;
}

namespace {
// The URL strings the outermost addFrameURLStringsTo of a walk has listed,
// so that each frame's is checked in constant time (a frameset of thousands
// of frames would compare each with every one before it).
thread_local QSet<QString> *listedFrameURLs = nullptr;
} // namespace

// Appends the URL strings of the frames, last frame first, skipping empty ones and those already
// listed. Frames showing A, B, C, B add B, C, A to an empty list.
void MQHTMLFrameSet::addFrameURLStringsTo(QStringList *list) const
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return;
    std::unique_ptr<QSet<QString>> own;
    if (!listedFrameURLs) {
        // Starting from the caller's entries keeps those from being added again.
        own = std::make_unique<QSet<QString>>(list->cbegin(), list->cend());
        listedFrameURLs = own.get();
    }
    // Declared after own, so it is destroyed first and the shared pointer is cleared before the
    // set is freed. Nested calls own nothing and leave the pointer alone.
    struct Reset {
        bool owns;
        ~Reset()
        {
            if (owns)
                listedFrameURLs = nullptr;
        }
    } reset{own != nullptr};
    for (qsizetype i = mFrames.size() - 1; i >= 0; --i) {
        const kit::ArchivableRef &entry = mFrames.at(i);
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
            nested->addFrameURLStringsTo(list);
        } else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry); frame && frame->HTMLObject()) {
            const QString url = frame->HTMLObject()->URLString();
            if (!url.isEmpty() && !listedFrameURLs->contains(url)) {
                listedFrameURLs->insert(url);
                list->append(url);
            }
        }
    }
}

namespace {

// The frame pages built while one page's frames get their data: each URL's
// page is built once and shown by every frame that names it (pages of four
// frames each framing the four pages of the next level would otherwise be
// built 4^n times), and at most kMaxFramePagesPerPage are built at all.
struct FramePageBuild {
    QHash<QString, std::shared_ptr<MQHTMLObject>> built;
    // Counts pages as they are begun, so it includes those still being built and not yet in built.
    int count = 0;
};
thread_local FramePageBuild *framePageBuild = nullptr;

} // namespace

// Gives the frames their pages, last frame first. The page a frame already has supplies the URL;
// when resources has an entry for it, a new page is built or an already built one reused, and
// otherwise the existing page is marked as loaded without data.
void MQHTMLFrameSet::setChildDataFromResources(const ResourceDictionary &resources, const QVariantMap &headers,
                                               const QVariantMap &redirections, const QStringList &ancestry)
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return;
    std::unique_ptr<FramePageBuild> ownBuild;
    if (!framePageBuild) {
        ownBuild = std::make_unique<FramePageBuild>();
        framePageBuild = ownBuild.get();
    }
    struct BuildReset {
        bool owns;
        ~BuildReset()
        {
            if (owns)
                framePageBuild = nullptr;
        }
    } reset{ownBuild != nullptr};
    for (qsizetype i = mFrames.size() - 1; i >= 0; --i) {
        const kit::ArchivableRef &entry = mFrames.at(i);
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
            nested->setChildDataFromResources(resources, headers, redirections, ancestry);
            continue;
        }
        auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry);
        // A frame that shows a page around it is skipped, since setHTMLObject would replace its
        // weak reference with a strong one.
        if (!frame || !frame->HTMLObject() || frame->showsPageAroundIt())
            continue;
        const QString url = frame->HTMLObject()->URLString();
        const auto found = url.isNull() ? resources.constEnd() : resources.constFind(url);
        // A frame that shows a page already on its path, or one nested too
        // deep, stays empty instead of building frames without end.
        const bool allowed = ancestry.size() < MQHTMLObject::kMaxFrameDepth && !ancestry.contains(url);
        // An entry whose value is null is treated like a missing one.
        if (found != resources.constEnd() && found.value() && allowed) {
            if (const auto built = framePageBuild->built.value(url)) {
                frame->setHTMLObject(built);
                continue;
            }
            if (framePageBuild->count < MQHTMLObject::kMaxFramePagesPerPage) {
                // Counted before the build, so that pages built further down draw on the same
                // allowance.
                ++framePageBuild->count;
                auto page = std::make_shared<MQHTMLObject>();
                page->setFrameAncestry(ancestry);
                page->setUpWithURLString(url);
                page->setChildDataFromResources(resources, headers, redirections);
                frame->setHTMLObject(page);
                // Recorded once built whole, so no page can come to show
                // one that holds it.
                framePageBuild->built.insert(url, page);
                continue;
            }
        }
        // Reached when there is no resource, the page is not allowed, or the allowance is used up.
        // Marking it loaded with no data means that the frame does not stay waiting for it.
        if (const auto page = frame->HTMLObject(); const auto &http = page->HTTPObject()) {
            http->setData(nullptr);
            http->setStatus(MQHTTPObject::MQHTTPStatusLoaded);
        }
    }
}

QString MQHTMLFrameSet::description() const
{
    DepthGuard guard(this);
    if (guard.tooDeep())
        return QStringLiteral("{...}");
    QStringList frames;
    for (const kit::ArchivableRef &entry : mFrames) {
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry))
            frames.append(nested->description());
        else if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(entry))
            frames.append(frame->description());
    }
    // The text of the frames is filled in last, because a "%1" inside a URL or title would
    // otherwise be replaced by a later arg().
    return QStringLiteral("{<MQHTMLFrameSet: %1> frameBorderPixels=%2 frameSpacingPixels=%3 cols=%4, rows=%5 frames=(%6)}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)))
        .arg(mFrameBorderPixels)
        .arg(mFrameSpacingPixels)
        .arg(numberOfColumns())
        .arg(numberOfRows())
        .arg(frames.join(QStringLiteral(", ")));
}

void MQHTMLFrameSet::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    QVariantList frames;
    for (const kit::ArchivableRef &entry : mFrames)
        frames.append(kit::variantFromArchivable(entry));
    // The fields are written without keys, so their order is the format and must match
    // decodeWithCoder: the entries, row then column values, row then column types, both link
    // lists, and the two pixel sizes.
    coder.encodeObject(frames);
    coder.encodeObject(variantList(mRowConstraintValues));
    coder.encodeObject(variantList(mColumnConstraintValues));
    coder.encodeObject(variantList(mRowConstraintTypes));
    coder.encodeObject(variantList(mColumnConstraintTypes));
    coder.encodeObject(mAllFramesLinkHREFs ? QVariant(*mAllFramesLinkHREFs) : QVariant());
    coder.encodeObject(mAllFramesLinkDescriptions ? QVariant(*mAllFramesLinkDescriptions) : QVariant());
    coder.encodeInt32(mFrameBorderPixels);
    coder.encodeInt32(mFrameSpacingPixels);
}

bool MQHTMLFrameSet::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    mFrames.clear();
    // On the stack only while its entries are read, so that framesets decoded inside that call can
    // recognise this one as being around them.
    decodingFrameSets.push_back(this);
    const QVariantList items = coder.decodeObject().toList();
    decodingFrameSets.pop_back();
    for (const QVariant &item : items) {
        kit::ArchivableRef entry = kit::archivableFromVariant(item);
        // A frameset that holds itself or one around it (only a damaged
        // archive can say so) loses that entry: kept, it would be a cycle.
        if (auto nested = std::dynamic_pointer_cast<MQHTMLFrameSet>(entry)) {
            // The frameset itself has already left the stack, so it needs its own comparison.
            if (nested.get() == this
                || std::find(decodingFrameSets.begin(), decodingFrameSets.end(), nested.get()) != decodingFrameSets.end())
                continue;
            mFrames.append(entry);
        } else if (std::dynamic_pointer_cast<MQHTMLFrame>(entry)) {
            // Entries that are neither framesets nor frames, null ones included, are dropped.
            mFrames.append(entry);
        }
    }
    // The constraints are taken as they stand, without checking that values and types have equal
    // lengths, so code that pairs them must check the bounds of both.
    mRowConstraintValues = intList(coder.decodeObject());
    mColumnConstraintValues = intList(coder.decodeObject());
    mRowConstraintTypes = intList(coder.decodeObject());
    mColumnConstraintTypes = intList(coder.decodeObject());
    mAllFramesLinkHREFs = stringList(coder.decodeObject());
    mAllFramesLinkDescriptions = stringList(coder.decodeObject());
    mFrameBorderPixels = coder.decodeInt32();
    mFrameSpacingPixels = coder.decodeInt32();
    return true;
}
