#pragma once

// What the find panel found and how its list shows it: one PFSearchResult
// per hit, one PFSearchResultGroup per searched item that has hits, the
// search itself over a PFSearchSource (terms, whole words, ranks, the stop at
// 9,999 hits), and the list's model, view and delegate: group rows show the
// item's name and a relevance bar, hit rows a snippet of the text around the
// hit with the hit in bold; rows of items selected in the source are tinted.

#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"
#include "layout/interfaces/PFSearchSource.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class PFSearchResultGroup;

// The text shown for a hit: a little of the text before it, the hit itself
// (drawn bold) and what follows, on one line.
struct PFSearchSnippet
{
    QString text;
    qsizetype termStart = 0;
    qsizetype termLength = 0;
};

class PFSearchResult
{
public:
    static constexpr unsigned NotFound_k = 2147483647u;
    // At most this many characters precede the hit in its snippet, and
    // follow it.
    static constexpr int MaxContextBefore_k = 15;
    static constexpr int MaxContextAfter_k = 100;

    PFSearchResult() = default;
    PFSearchResult(const QString &text, kit::Range termRange, unsigned instance);

    const QString &text() const { return mText; }
    void setText(const QString &text);
    // The item's identifier, compared by identity; the group keeps the item
    // alive.
    const void *identifier() const { return mIdentifier; }
    void setIdentifier(const void *identifier) { mIdentifier = identifier; }
    PFSearchResultGroup *parent() const { return mParent; }
    void setParent(PFSearchResultGroup *group) { mParent = group; }
    unsigned instance() const { return mInstanceNumber; }
    void setInstance(unsigned instance) { mInstanceNumber = instance; }
    kit::Range termRange() const { return mTermRange; }
    void setTermRange(kit::Range range);

    // The text at the hit's range as the item spells it; a null string when
    // the range is empty or reaches past the end of the text.
    QString term() const;

    // The snippet for a result column `width` wide: up to width ÷ (3 × the
    // term's length) characters before the hit (at most 15, stopping at a
    // line break or control character), then up to 100 after it. Asked again
    // with the same width, the same snippet is answered without building it.
    const PFSearchSnippet &contextForWidth(qreal width);
    // Whether the characters taken before a hit stop at `c`: U+0000 to
    // U+001E, U+2028 and U+2029.
    static bool isLineSeparator(QChar c);

    // The fonts of snippets: the system font at 11 points, and bold for the
    // hit.
    static QFont standardFont();
    static QFont termFont();

private:
    QString mText;
    const void *mIdentifier = nullptr;
    unsigned mInstanceNumber = NotFound_k;
    kit::Range mTermRange{qsizetype(NotFound_k), 0};
    qreal mCachedForWidth = 0.0;
    bool mHasCachedContext = false;
    PFSearchSnippet mContextCached;
    PFSearchResultGroup *mParent = nullptr;
};

class PFSearchResultGroup
{
public:
    using Results = std::vector<std::unique_ptr<PFSearchResult>>;

    Results &results() { return mResults; }
    const Results &results() const { return mResults; }
    const PFSearchItemIdentifier &identifier() const { return mIdentifier; }
    void setIdentifier(const PFSearchItemIdentifier &identifier) { mIdentifier = identifier; }
    const kit::AttributedString &sourceName() const { return mSourceName; }
    void setSourceName(const kit::AttributedString &name) { mSourceName = name; }
    bool sourceSelected() const { return mSourceSelected; }
    void setSourceSelected(bool selected) { mSourceSelected = selected; }
    float rankFraction() const { return mRankFraction; }
    void setRankFraction(float fraction) { mRankFraction = fraction; }

private:
    Results mResults;
    PFSearchItemIdentifier mIdentifier;
    kit::AttributedString mSourceName;
    bool mSourceSelected = false;
    float mRankFraction = 0.0f;
};

using PFSearchResultGroups = std::vector<std::unique_ptr<PFSearchResultGroup>>;

// One search over a source: the hits of every item in source order, ranked.
class PFSearchEngine
{
public:
    // The search stops after the item in which the total passed this.
    static constexpr int MaxHits_k = 9999;

    struct Options
    {
        bool caseInsensitive = true;
        bool wholeWordsOnly = false;
        bool asPhrase = true;
    };

    struct Outcome
    {
        PFSearchResultGroups groups;
        int totalHits = 0;
        // The first hit at or after the source's selection, or null.
        PFSearchResult *firstResultAfterSelection = nullptr;
        // Whether some item holds every term (the ranks were then scaled so
        // that the best item's is 1).
        bool someItemHoldsEveryTerm = false;
    };

    // The terms of the field's text: with the phrase option the text as
    // typed; otherwise the trimmed text split at every single space (two
    // spaces in a row give an empty term, which never matches). None when
    // the trimmed text is empty.
    static QStringList termsForFieldText(const QString &fieldText, bool asPhrase);
    // Whether a hit at `range` of `text` is a whole word: neither neighbour
    // is an ASCII letter.
    static bool isWholeWord(const QString &text, kit::Range range);
    // Searches the source's items for the terms. Occurrences are numbered
    // from 0 per term and item, rejected ones too, so that the source can
    // find a hit again with a plain search.
    static Outcome search(const PFSearchSource &source, const QStringList &terms, const Options &options);
};

// The relevance bar: a faint grey track with the pattern tiled over the
// fraction of it from the left.
class PFRelevanceBar
{
public:
    static QImage relevanceBarForSize(QSize size, float fraction);
    // "relevance_pattern" from the images.
    static const QImage &pattern();
};

// The list's model over the groups it holds: top-level rows are groups,
// their children hits. Two columns, "result" and "rank". Only hit rows can
// be selected.
class PFSearchResultsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int ResultColumn = 0;
    static constexpr int RankColumn = 1;
    // The data role answering a hit's PFSearchSnippet (as a pointer) and a
    // group's rank (float).
    static constexpr int SnippetRole = Qt::UserRole + 1;
    static constexpr int RankRole = Qt::UserRole + 2;

    explicit PFSearchResultsModel(QObject *parent = nullptr);
    ~PFSearchResultsModel() override;

    static QString columnIdentifier(int column);
    static int columnForIdentifier(const QString &identifier);

    // Replaces the groups (a reset of the model).
    void setGroups(PFSearchResultGroups groups);
    PFSearchResultGroups takeGroups();
    const PFSearchResultGroups &groups() const { return mGroups; }
    // Group and hit rows redraw (names, tints, snippets).
    void reloadData();

    // The width snippets are built for (the result column's).
    void setContextWidth(qreal width);
    qreal contextWidth() const { return mContextWidth; }

    // The tints of the rows of items selected in the source: the highlight
    // colour blended 0.65 (group rows) and 0.85 (hit rows) towards white;
    // made from `highlight` on first use and dropped by systemColorsChanged.
    QColor backgroundColorForIndex(const QModelIndex &index) const;
    void setHighlightColor(const QColor &highlight);
    void systemColorsChanged();
    static QColor blendedTowardsWhite(const QColor &colour, double fraction);

    PFSearchResultGroup *groupForIndex(const QModelIndex &index) const;
    PFSearchResult *resultForIndex(const QModelIndex &index) const;
    QModelIndex indexForGroup(int groupRow, int column = 0) const;
    QModelIndex indexForResult(const PFSearchResult *result, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int groupRow(const PFSearchResultGroup *group) const;

    PFSearchResultGroups mGroups;
    qreal mContextWidth = 0.0;
    QColor mHighlight;
    mutable QColor mSelectedGroupBackground;
    mutable QColor mSelectedResultBackground;
};

// Draws the relevance bar in the rank column of group rows and the snippet,
// hit in bold and cut at its tail, in the result column of hit rows.
class PFSearchResultsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The results list: rows of selected items tinted across their whole width
// before the selection draws; a click is reported once the tree handled it;
// a palette change is reported so that the tints are made again.
class PFSearchResultsView : public QTreeView
{
    Q_OBJECT

public:
    explicit PFSearchResultsView(QWidget *parent = nullptr);
    // Narrow enough for the drawer at its narrowest.
    QSize sizeHint() const override;

signals:
    void didMouseDown(const QPoint &position);
    void paletteChanged();
    void resized();

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
