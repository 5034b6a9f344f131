/*
 * Finds terms in the texts of a search source and shows the hits as a two-level list: groups, one
 * per item with hits, and the hits below them. The engine walks the source's items, makes a group
 * of hits for each match-holding item and ranks the groups; the model takes ownership of them, and
 * the view and its delegate draw from the model. Model indexes carry raw group pointers, so they
 * are good only until the groups are next set or taken. Snippets and tint colours are built when
 * first asked for and kept until their inputs change.
 */
#include "document/PFSearchResults.h"

#include "kit/core/Resources.h"
#include "kit/strings/LocalizedStrings.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// Hits ----------------------------------------------------------------------------

PFSearchResult::PFSearchResult(const QString &text, kit::Range termRange, unsigned instance)
    : mText(text), mInstanceNumber(instance), mTermRange(termRange)
{
}

// The cached snippet is cut from the text at the term range, so this setter and setTermRange()
// both drop it. Neither checks that range and text still fit together; term() does that when it is
// called.
void PFSearchResult::setText(const QString &text)
{
    mText = text;
    mHasCachedContext = false;
}

void PFSearchResult::setTermRange(kit::Range range)
{
    mTermRange = range;
    mHasCachedContext = false;
}

// A range that does not lie wholly inside the text gives a null string, which contextForWidth()
// takes as "no snippet". With a text of 10 characters, a range at 8 of length 3 ends at 11 and
// gives null.
QString PFSearchResult::term() const
{
    if (mTermRange.length <= 0 || mTermRange.location < 0 || mTermRange.end() > mText.size())
        return QString();
    return mText.mid(mTermRange.location, mTermRange.length);
}

// Counts nearly all control characters as breaks, the tab (0x09) included, along with the Unicode
// line and paragraph separators. It bounds the context before a hit here and cuts the drawn line
// in the delegate.
bool PFSearchResult::isLineSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x001E || u == 0x2028 || u == 0x2029;
}

QFont PFSearchResult::standardFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(11.0);
    return font;
}

// Derived from standardFont() so that the two differ in weight alone and can share one line.
QFont PFSearchResult::termFont()
{
    QFont font = standardFont();
    font.setBold(true);
    return font;
}

// Builds the snippet on the first call for a width and returns the cached one while the width
// stays the same. The reference is to the hit's own cache: a later call with another width
// overwrites what it refers to. An invalid term range caches an empty snippet.
const PFSearchSnippet &PFSearchResult::contextForWidth(qreal width)
{
    if (mHasCachedContext && width == mCachedForWidth)
        return mContextCached;
    PFSearchSnippet snippet;
    const QString hit = term();
    if (!hit.isNull()) {
        const qsizetype start = mTermRange.location;
        QString before;
        if (start > 0) {
            // A column 300 wide and a term of 5: 300 / 15 = 20, at most 15.
            const double room = width / (3.0 * double(hit.size()));
            // The longer the term, the less room is left for text before it: a width of 90 and a
            // term of 10 give 90 / 30 = 3 characters. A width of zero or less gives none, and
            // there are never more than the text holds before the hit.
            qsizetype n = room > 0 ? qsizetype(std::min(room, double(MaxContextBefore_k))) : 0;
            n = std::min(n, start);
            qsizetype from = start;
            // Walks back one character at a time and stops at a line break, so the text before the
            // hit comes from the hit's own line.
            while (n > 0 && from > 0 && !isLineSeparator(mText.at(from - 1))) {
                --from;
                --n;
            }
            before = mText.mid(from, start - from);
        }
        const qsizetype end = mTermRange.end();
        // Line breaks are kept in this part; the delegate cuts the line at the first one when it
        // paints.
        const QString after = end < mText.size() ? mText.mid(end, MaxContextAfter_k) : QString();
        snippet.text = before + hit + after;
        snippet.termStart = before.size();
        snippet.termLength = hit.size();
    }
    mContextCached = snippet;
    mCachedForWidth = width;
    mHasCachedContext = true;
    return mContextCached;
}

// The search ----------------------------------------------------------------------

QStringList PFSearchEngine::termsForFieldText(const QString &fieldText, bool asPhrase)
{
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A phrase is searched for exactly as typed, outer spaces included; the trimmed copy only
    // decides whether there is anything to search for.
    if (asPhrase)
        return {fieldText};
    // Only the space character splits, so a tab stays inside a term. Two spaces in a row leave an
    // empty term: "a  b" gives "a", "" and "b". The search finds nothing for an empty term but
    // still counts it among the terms.
    return trimmed.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

namespace {

bool isASCIILetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Appends `more` (in position order) to `hits` (in position order), a hit of
// `more` going after every hit of `hits` at the same position.
void mergeByPosition(PFSearchResultGroup::Results &hits, PFSearchResultGroup::Results &more)
{
    if (more.empty())
        return;
    if (hits.empty()) {
        hits = std::move(more);
        return;
    }
    PFSearchResultGroup::Results merged;
    merged.reserve(hits.size() + more.size());
    auto a = hits.begin();
    auto b = more.begin();
    while (a != hits.end() || b != more.end()) {
        // The "<=" lets `hits` win a tie. With hits at 3 and 9 and more at 3 and 5, the result is
        // 3 (hits), 3 (more), 5, 9. The objects themselves stay where they are, only their owning
        // pointers move, so raw pointers to hits remain good.
        if (b == more.end() || (a != hits.end() && (*a)->termRange().location <= (*b)->termRange().location))
            merged.push_back(std::move(*a++));
        else
            merged.push_back(std::move(*b++));
    }
    hits = std::move(merged);
}

} // namespace

// Only unaccented ASCII letters next to the range make it part of a longer word. Digits,
// underscores and accented letters count as boundaries: "cat" is a whole word in "cat9" but not in
// "cats". The start and the end of the text are boundaries too.
bool PFSearchEngine::isWholeWord(const QString &text, kit::Range range)
{
    if (range.location > 0 && range.location <= text.size() && isASCIILetter(text.at(range.location - 1)))
        return false;
    if (range.end() >= 0 && range.end() < text.size() && isASCIILetter(text.at(range.end())))
        return false;
    return true;
}

// Goes through the items in the source's order and, within an item, through the terms, merging
// each term's hits into one list by position. Ranks need the largest hit list of all the items, so
// they are worked out in a second pass. No terms or no items give an empty outcome.
PFSearchEngine::Outcome PFSearchEngine::search(const PFSearchSource &source, const QStringList &terms,
                                               const Options &options)
{
    Outcome outcome;
    const int itemCount = source.numberOfSearchableItems();
    const qsizetype termCount = terms.size();
    if (termCount == 0 || itemCount <= 0)
        return outcome;
    const Qt::CaseSensitivity sensitivity = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    // Runs parallel to outcome.groups: entry g holds the hits per term of group g. Both are
    // appended to together, and the ranking pass relies on that.
    std::vector<std::vector<int>> countsPerGroup;
    qsizetype largestHitList = 0;
    for (int item = 0; item < itemCount; ++item) {
        const PFSearchItemIdentifier identifier = source.identifierOfSearchableItemAtIndex(item);
        if (!identifier)
            continue;
        const QString text = source.plainTextOfSearchableItemWithIdentifier(identifier);
        // Once a first hit after the selection is known, the source is no longer asked for its
        // selection.
        const unsigned selection = outcome.firstResultAfterSelection
                                       ? PFSearchSource::NotFound_k
                                       : source.currentSelectionLocationForIdentifier(identifier);
        PFSearchResultGroup::Results hits;
        std::vector<int> perTerm(size_t(termCount), 0);
        if (!text.isEmpty()) {
            // The last term first: at equal positions, hits of later terms
            // come first.
            for (qsizetype t = termCount - 1; t >= 0; --t) {
                const QString &term = terms.at(t);
                PFSearchResultGroup::Results found;
                // An empty term has to be skipped: it would match at every position without moving
                // `from` forward, and the loop below would not end.
                if (!term.isEmpty()) {
                    unsigned number = 0;
                    qsizetype from = 0;
                    qsizetype at;
                    while ((at = text.indexOf(term, from, sensitivity)) >= 0) {
                        const kit::Range range(at, term.size());
                        if (!options.wholeWordsOnly || isWholeWord(text, range)) {
                            auto hit = std::make_unique<PFSearchResult>(text, range, number);
                            hit->setIdentifier(identifier.get());
                            // Takes the first hit met in search order that starts at or after the
                            // selection. The raw pointer outlives the moves below because the hit
                            // stays at its address, owned by its group in the end.
                            if (selection != PFSearchSource::NotFound_k && !outcome.firstResultAfterSelection
                                && qsizetype(selection) <= at)
                                outcome.firstResultAfterSelection = hit.get();
                            found.push_back(std::move(hit));
                        }
                        // Counts every occurrence, also those the whole-word test turns down, so
                        // an instance number does not depend on that option. Searching "cats cat"
                        // for the whole word "cat" gives one hit, with number 1.
                        ++number;
                        // Continues behind the match, so hits of one term do not overlap: "aa" in
                        // "aaaa" is found at 0 and 2.
                        from = range.end();
                    }
                }
                // The count has to be read before the merge, which may move the contents of
                // `found` away.
                perTerm[size_t(t)] = int(found.size());
                outcome.totalHits += int(found.size());
                mergeByPosition(hits, found);
                largestHitList = std::max(largestHitList, qsizetype(hits.size()));
            }
        }
        // Stays true once one item has at least one hit for each term; it decides below whether
        // ranks are scaled up.
        if (!outcome.someItemHoldsEveryTerm)
            outcome.someItemHoldsEveryTerm = std::all_of(perTerm.begin(), perTerm.end(), [](int n) { return n > 0; });
        if (!hits.empty()) {
            auto group = std::make_unique<PFSearchResultGroup>();
            group->setIdentifier(identifier);
            // The parent has to be set before the list moves into the group, as `hits` holds
            // nothing to walk through afterwards.
            for (const auto &hit : hits)
                hit->setParent(group.get());
            group->results() = std::move(hits);
            outcome.groups.push_back(std::move(group));
            countsPerGroup.push_back(std::move(perTerm));
        }
        // Checked after a complete item, so the total may go past the limit by the rest of that
        // item's hits. Items after it are not searched, but the groups found so far are ranked as
        // usual.
        if (outcome.totalHits > MaxHits_k)
            break;
    }

    // Ranks: each term found in an item adds 0.7/T, and 0.3/(M × T) for
    // each of its hits there (M: the most hits of any item).
    if (!outcome.groups.empty() && largestHitList > 0) {
        const float perTermShare = 0.7f / float(termCount);
        const float perHitShare = float(0.3 / (double(largestHitList) * double(termCount)));
        float highest = 0.0f;
        for (size_t g = 0; g < outcome.groups.size(); ++g) {
            float rank = 0.0f;
            for (int count : countsPerGroup[g])
                if (count > 0)
                    rank += perTermShare + float(count) * perHitShare;
            rank = std::min(rank, 1.0f);
            outcome.groups[g]->setRankFraction(rank);
            highest = std::max(highest, rank);
        }
        // With several terms even the best item stays below 1, so the ranks are stretched until it
        // reaches 1. Take two terms, item A with 3 + 1 hits and item B with 2 hits of one term: M
        // is 4 and a hit is worth 0.3 / 8 = 0.0375. A gets 0.7 + 0.15 = 0.85, B gets 0.35 + 0.075
        // = 0.425, and scaling makes them 1 and 0.5. When no item holds every term, the ranks stay
        // low to show it.
        if (outcome.someItemHoldsEveryTerm && highest > 0.0f) {
            const float scale = 1.0f / highest;
            for (const auto &group : outcome.groups)
                group->setRankFraction(std::min(1.0f, group->rankFraction() * scale));
        }
    }
    return outcome;
}

// The relevance bar ---------------------------------------------------------------

const QImage &PFRelevanceBar::pattern()
{
    static const QImage image = [] {
        kit::ensureResources();
        QImage loaded(QStringLiteral(":/images/relevance_pattern.png"));
        if (loaded.isNull()) {
            loaded = QImage(8, 12, QImage::Format_ARGB32_Premultiplied);
            loaded.fill(QColor(60, 110, 200));
        }
        return loaded;
    }();
    return image;
}

// Paints a faint grey track over the full size and the pattern over the filled part. An empty size
// gives a null image.
QImage PFRelevanceBar::relevanceBarForSize(QSize size, float fraction)
{
    if (size.isEmpty())
        return QImage();
    QImage bar(size, QImage::Format_ARGB32_Premultiplied);
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    painter.fillRect(bar.rect(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
    // A NaN would pass through the clamp, so a fraction that is not finite, infinity included,
    // counts as 0.
    const float clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0f, 0.0f, 1.0f);
    const qreal filled = size.width() * clamped;
    if (filled > 0) {
        // The clip, not the tiles, sets the bar's length, so it can end inside a tile: 80 wide at
        // 0.25 is cut at 20. For a height of 16 and a tile of 12 the rows start at 4 and -8, the
        // upper one partly outside the image.
        painter.setClipRect(QRectF(0, 0, filled, size.height()));
        const QImage &tile = pattern();
        // Whole tiles from the bottom edge up, left to right.
        for (int y = size.height() - tile.height(); y > -tile.height(); y -= tile.height())
            for (int x = 0; x < size.width(); x += tile.width())
                painter.drawImage(QPoint(x, y), tile);
    }
    return bar;
}

// The model -----------------------------------------------------------------------

// A hit's index points at its group (internal pointer), a group's at
// nothing.
PFSearchResultsModel::PFSearchResultsModel(QObject *parent) : QAbstractItemModel(parent)
{
}

PFSearchResultsModel::~PFSearchResultsModel() = default;

// The inverse of columnForIdentifier(). Both fall back to the result column for a value they do
// not know.
QString PFSearchResultsModel::columnIdentifier(int column)
{
    return column == RankColumn ? QStringLiteral("rank") : QStringLiteral("result");
}

int PFSearchResultsModel::columnForIdentifier(const QString &identifier)
{
    return identifier == QLatin1String("rank") ? RankColumn : ResultColumn;
}

// Takes ownership and destroys the previous groups. The reset makes views drop their indexes,
// which point into those groups; it also loses their selection and expanded rows.
void PFSearchResultsModel::setGroups(PFSearchResultGroups groups)
{
    beginResetModel();
    mGroups = std::move(groups);
    endResetModel();
}

// Hands the groups to the caller and leaves the model empty. The groups and hits are not copied,
// so pointers to them stay good while the caller holds the list, for instance to reorder it and
// set it again.
PFSearchResultGroups PFSearchResultsModel::takeGroups()
{
    beginResetModel();
    PFSearchResultGroups groups = std::move(mGroups);
    mGroups.clear();
    endResetModel();
    return groups;
}

// Announces changed data without a reset, so selection and expanded groups survive. One signal can
// only cover rows under a single parent, hence one for the groups and one more for each group's
// hits.
void PFSearchResultsModel::reloadData()
{
    if (mGroups.empty())
        return;
    const int last = int(mGroups.size()) - 1;
    emit dataChanged(index(0, 0), index(last, RankColumn));
    for (int g = 0; g <= last; ++g) {
        const int hits = int(mGroups[size_t(g)]->results().size());
        if (hits > 0)
            emit dataChanged(index(0, 0, index(g, 0)), index(hits - 1, RankColumn, index(g, 0)));
    }
}

// The hits' snippets are not touched here; each one notices the new width when it is next asked
// for and rebuilds itself then.
void PFSearchResultsModel::setContextWidth(qreal width)
{
    if (width == mContextWidth)
        return;
    mContextWidth = width;
    reloadData();
}

QColor PFSearchResultsModel::blendedTowardsWhite(const QColor &colour, double fraction)
{
    const QColor rgb = colour.toRgb();
    const auto blend = [fraction](float c) { return float(c + (1.0 - c) * fraction); };
    return QColor::fromRgbF(blend(rgb.redF()), blend(rgb.greenF()), blend(rgb.blueF()), rgb.alphaF());
}

void PFSearchResultsModel::setHighlightColor(const QColor &highlight)
{
    if (highlight == mHighlight)
        return;
    mHighlight = highlight;
    systemColorsChanged();
}

// An invalid colour marks a tint as not yet worked out. The tints are dropped before the reload,
// so that whoever reacts to it gets new ones.
void PFSearchResultsModel::systemColorsChanged()
{
    mSelectedGroupBackground = QColor();
    mSelectedResultBackground = QColor();
    reloadData();
}

// Tints the rows of items selected in the source, a hit following its group and being paler than
// it. An invalid colour means no tint. Without a highlight colour of its own the model uses the
// application's palette.
QColor PFSearchResultsModel::backgroundColorForIndex(const QModelIndex &index) const
{
    PFSearchResultGroup *group = groupForIndex(index);
    PFSearchResult *result = resultForIndex(index);
    if (!group && result)
        group = result->parent();
    if (!group || !group->sourceSelected())
        return QColor();
    const QColor highlight = mHighlight.isValid() ? mHighlight : QApplication::palette().color(QPalette::Highlight);
    if (result) {
        if (!mSelectedResultBackground.isValid())
            mSelectedResultBackground = blendedTowardsWhite(highlight, 0.85);
        return mSelectedResultBackground;
    }
    if (!mSelectedGroupBackground.isValid())
        mSelectedGroupBackground = blendedTowardsWhite(highlight, 0.65);
    return mSelectedGroupBackground;
}

// A null internal pointer is what tells a group's index from a hit's, so this and resultForIndex()
// never both answer for one index. The column does not matter.
PFSearchResultGroup *PFSearchResultsModel::groupForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.internalPointer())
        return nullptr;
    if (index.row() < 0 || size_t(index.row()) >= mGroups.size())
        return nullptr;
    return mGroups[size_t(index.row())].get();
}

PFSearchResult *PFSearchResultsModel::resultForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || !index.internalPointer())
        return nullptr;
    // The pointer is used as it stands, so the index must not be older than the last change of the
    // groups.
    auto *group = static_cast<PFSearchResultGroup *>(index.internalPointer());
    if (index.row() < 0 || size_t(index.row()) >= group->results().size())
        return nullptr;
    return group->results()[size_t(index.row())].get();
}

// Compares addresses without looking into the group and gives -1 for one the model does not hold.
int PFSearchResultsModel::groupRow(const PFSearchResultGroup *group) const
{
    for (size_t g = 0; g < mGroups.size(); ++g)
        if (mGroups[g].get() == group)
            return int(g);
    return -1;
}

QModelIndex PFSearchResultsModel::indexForGroup(int groupRow, int column) const
{
    return index(groupRow, column);
}

// Looks for the hit within its own group by address. That group must be one the model holds, as
// this is not looked up.
QModelIndex PFSearchResultsModel::indexForResult(const PFSearchResult *result, int column) const
{
    if (!result || !result->parent())
        return QModelIndex();
    const auto &hits = result->parent()->results();
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].get() == result)
            return createIndex(int(i), column, result->parent());
    return QModelIndex();
}

QModelIndex PFSearchResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column > RankColumn)
        return QModelIndex();
    if (!parent.isValid())
        return size_t(row) < mGroups.size() ? createIndex(row, column, nullptr) : QModelIndex();
    PFSearchResultGroup *group = groupForIndex(parent);
    if (!group || size_t(row) >= group->results().size())
        return QModelIndex();
    return createIndex(row, column, group);
}

QModelIndex PFSearchResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return QModelIndex();
    const int row = groupRow(static_cast<PFSearchResultGroup *>(child.internalPointer()));
    // Parents are given in column 0, the only column rowCount() and hasChildren() report children
    // for.
    return row >= 0 ? createIndex(row, 0, nullptr) : QModelIndex();
}

int PFSearchResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(mGroups.size());
    if (parent.column() != 0)
        return 0;
    PFSearchResultGroup *group = groupForIndex(parent);
    return group ? int(group->results().size()) : 0;
}

int PFSearchResultsModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return 2;
}

bool PFSearchResultsModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !mGroups.empty();
    PFSearchResultGroup *group = groupForIndex(parent);
    return group && parent.column() == 0 && !group->results().empty();
}

QVariant PFSearchResultsModel::data(const QModelIndex &index, int role) const
{
    PFSearchResultGroup *group = groupForIndex(index);
    PFSearchResult *result = group ? nullptr : resultForIndex(index);
    if (!group && !result)
        return QVariant();
    // Background and font come before the column test because they apply to both columns.
    if (role == Qt::BackgroundRole) {
        const QColor colour = backgroundColorForIndex(index);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    if (role == Qt::FontRole)
        return group ? PFSearchResult::termFont() : PFSearchResult::standardFont();
    // The rank column has no display text: the delegate draws the bar from RankRole, and the
    // tooltip gives the number, 0.5 as "50%". Hits have no rank of their own.
    if (index.column() == RankColumn) {
        if (role == RankRole && group)
            return group->rankFraction();
        if (role == Qt::ToolTipRole && group)
            return QStringLiteral("%1%").arg(qRound(group->rankFraction() * 100.0f));
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        if (group)
            return group->sourceName().string();
        return result->contextForWidth(mContextWidth).text;
    case Qt::ToolTipRole:
        if (group)
            return group->sourceName().string();
        return QVariant();
    case SnippetRole:
        // Passes a pointer to the hit's cached snippet instead of a copy. It is meant for
        // immediate use, while the hit lives and the context width stays the same.
        if (result)
            return QVariant::fromValue(static_cast<const void *>(&result->contextForWidth(mContextWidth)));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant PFSearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return kit::localizedString(section == RankColumn ? QStringLiteral("SearchRankColumn")
                                                      : QStringLiteral("SearchResultColumn"));
}

// Groups are enabled but not selectable, so a selection made by the user consists of hits only.
Qt::ItemFlags PFSearchResultsModel::flags(const QModelIndex &index) const
{
    if (resultForIndex(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (groupForIndex(index))
        return Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

// The delegate --------------------------------------------------------------------

void PFSearchResultsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The casts and roles below belong to this model; an index of any other model, a proxy
    // included, is painted the standard way.
    const auto *model = qobject_cast<const PFSearchResultsModel *>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (index.column() == PFSearchResultsModel::RankColumn) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        // Draws just the cell's background and selection; the bar goes on top, for groups only.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        if (model->groupForIndex(index)) {
            const QRect cell = option.rect.adjusted(2, 2, -2, -2);
            const float rank = index.data(PFSearchResultsModel::RankRole).toFloat();
            painter->drawImage(cell.topLeft(), PFRelevanceBar::relevanceBarForSize(cell.size(), rank));
        }
        return;
    }
    const QVariant snippetValue = index.data(PFSearchResultsModel::SnippetRole);
    // Group names have no snippet and are painted the standard way.
    if (!snippetValue.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto *snippet = static_cast<const PFSearchSnippet *>(snippetValue.value<const void *>());
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text removed the style draws everything but the text, which is then drawn below in
    // three pieces so that the term can be bold. Filling the option asks for the display text at
    // the same width, so the snippet pointer stays good.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // One line: what follows the hit up to its first line break, cut at
    // the tail.
    QString line = snippet->text;
    const qsizetype after = snippet->termStart + snippet->termLength;
    // Starts behind the term, so a break inside the term itself does not cut it. For "a foo b", a
    // line break and "c", with the term at 2 to 5, the line ends at 7.
    for (qsizetype i = after; i < line.size(); ++i) {
        if (PFSearchResult::isLineSeparator(line.at(i))) {
            line.truncate(i);
            break;
        }
    }
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
    const QFont normal = PFSearchResult::standardFont();
    const QFont bold = PFSearchResult::termFont();
    const QFontMetricsF normalMetrics(normal);
    const QFontMetricsF boldMetrics(bold);
    const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setClipRect(textRect);
    painter->setPen(opt.palette.color(role));
    // Centres the line by the normal font's metrics and is shared by all three pieces. A height of
    // 20, ascent 11 and descent 3 put the baseline at 14, leaving 3 above and below.
    const qreal baseline = textRect.top() + (textRect.height() + normalMetrics.ascent() - normalMetrics.descent()) / 2.0;
    qreal x = textRect.left();
    const qreal right = textRect.right();
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        qsizetype from, to;
        const QFont *font;
        const QFontMetricsF *metrics;
    } pieces[] = {{0, snippet->termStart, &normal, &normalMetrics},
                  {snippet->termStart, std::min(after, line.size()), &bold, &boldMetrics},
                  {std::min(after, line.size()), line.size(), &normal, &normalMetrics}};
    for (const auto &piece : pieces) {
        if (piece.to <= piece.from || x >= right)
            continue;
        const QString text = line.mid(piece.from, piece.to - piece.from);
        painter->setFont(*piece.font);
        const qreal width = piece.metrics->horizontalAdvance(text);
        if (x + width <= right) {
            painter->drawText(QPointF(x, baseline), text);
            x += width;
        } else {
            // The piece that no longer fits is cut with an ellipsis, and moving x to the right
            // edge makes the loop skip those after it.
            painter->drawText(QPointF(x, baseline), piece.metrics->elidedText(text, Qt::ElideRight, right - x));
            x = right;
        }
    }
    painter->restore();
}

// The bold font sets the least height for every row, with 4 to spare, because the view gives all
// rows the same height.
QSize PFSearchResultsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int height = int(std::ceil(QFontMetricsF(PFSearchResult::termFont()).height())) + 4;
    size.setHeight(std::max(size.height(), height));
    return size;
}

// The view ------------------------------------------------------------------------

PFSearchResultsView::PFSearchResultsView(QWidget *parent) : QTreeView(parent)
{
    // A view does not own its delegate, so the delegate is made a child of the view to be deleted
    // with it.
    setItemDelegate(new PFSearchResultsDelegate(this));
    // Lets the tree measure one row instead of all, which matters for long hit lists; rows must
    // then really be equally high.
    setUniformRowHeights(true);
    setIndentation(10);
    setAllColumnsShowFocus(true);
    setTextElideMode(Qt::ElideRight);
    setExpandsOnDoubleClick(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

QSize PFSearchResultsView::sizeHint() const
{
    return QSize(160, 240);
}

void PFSearchResultsView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // The tint covers the whole row, the indentation too.
    if (const auto *results = qobject_cast<const PFSearchResultsModel *>(model())) {
        // Asks by column 0 and paints before the base class, so that the row's contents land on
        // top of the tint.
        const QColor colour = results->backgroundColorForIndex(index.siblingAtColumn(0));
        if (colour.isValid())
            painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), colour);
    }
    QTreeView::drawRow(painter, option, index);
}

// The signal comes after the tree's own handling, so a receiver sees the selection and expansion
// this press has led to. The position is in viewport coordinates.
void PFSearchResultsView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    emit didMouseDown(event->position().toPoint());
}

// The model caches tints made from the highlight colour, so whoever owns both has to hear of a new
// palette.
void PFSearchResultsView::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        emit paletteChanged();
}

// Sent after the tree has taken its new size, so receivers can read the final geometry.
void PFSearchResultsView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    emit resized();
}
