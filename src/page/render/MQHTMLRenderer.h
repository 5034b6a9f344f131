#pragma once

// Turns one captured page into the root table the layout lays out: attributed
// text in table cells, with nested tables for blocks, list items and HTML
// tables, attachments for images and rules, list markers, links as anchor
// attributes, framesets and in-line frames.
//
// A renderer is made for one page on the render thread, given the document's
// shared data store, asked for bodyTableObject and dropped. It touches no
// shared mutable state but the store (which has its own lock); frames and
// in-line frames get renderers of their own sharing the store.
//
// Nesting is bounded: blocks nested deeper than kMaxNestingDepth are written
// into the enclosing text instead of nested tables, and in-line frames stop at
// a page already on their path and at kMaxFrameDepth. A page and all its
// frames and in-line frames render at most kMaxFramesPerPage frames (pages
// that frame the same pages over and over fan out without end otherwise);
// an in-line frame's page is made once per URL and shared.

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/properties/layout/SCSSPositionerInfo.h"
#include "kit/encoding/StringEncoding.h"
#include "page/render/MQASFormatState.h"
#include "page/table/MQTableObject.h"
#include "page/capture/PFSharedDataController.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CSSProperty_font_family;
class HTMLDocumentTree;
class HTMLElementNode;
class HTMLTreeNode;
class HTMLTextNode;
class MQHTMLFrameSet;
class MQHTMLObject;
class MQHTTPObject;

class MQHTMLRenderer
{
public:
    using Bytes = PFSharedDataController::Bytes;

    static constexpr int kMaxNestingDepth = 40;
    static constexpr int kMaxFrameDepth = 16;
    static constexpr int kMaxFramesPerPage = 256;

    // What the frames of one rendering share: the frames still to render and
    // the in-line frames' pages by URL.
    struct FrameBudget {
        int remaining = kMaxFramesPerPage;
        QHash<QString, std::shared_ptr<MQHTMLObject>> inlineFramePages;
        bool take()
        {
            if (remaining <= 0)
                return false;
            --remaining;
            return true;
        }
    };
    using FrameBudgetRef = std::shared_ptr<FrameBudget>;

    // Sets up the page's style sheets and takes its document tree; a null
    // page gives a renderer whose bodyTableObject is null.
    static std::unique_ptr<MQHTMLRenderer> rendererWithHTML(std::shared_ptr<MQHTMLObject> page);
    explicit MQHTMLRenderer(std::shared_ptr<MQHTMLObject> page);
    ~MQHTMLRenderer();
    MQHTMLRenderer(const MQHTMLRenderer &) = delete;
    MQHTMLRenderer &operator=(const MQHTMLRenderer &) = delete;

    void setSharedDataController(std::shared_ptr<PFSharedDataController> store) { mStore = std::move(store); }
    const std::shared_ptr<PFSharedDataController> &sharedDataController() const { return mStore; }

    // The URL strings of the pages whose in-line frames led to this one,
    // outermost first; frames showing one of them render nothing.
    void setFramePath(const QStringList &path) { mFramePath = path; }

    // Renders the page anew; null without a page, for a plain-text page that
    // does not decode, or for a document kind that cannot be read.
    MQTableObjectRef bodyTableObject();
    // The BODY's background colour (invalid for none) and image (null for none).
    QColor backgroundColor();
    QImage backgroundImage();

    // ---- tree walk (whole trees, branches, cells)
    MQMutableAttributedStringRef parseHTMLTree(HTMLTreeNode *root, const MQASFormatState *previous);
    void parseHTMLTreeBranch(HTMLElementNode *element, MQASFormatState &format, kit::MutableAttributedString &text);
    void parseHTMLTreeBranchIntoCell(HTMLElementNode *element, const MQASFormatState *format, MQTableCell *cell);
    qsizetype appendTextEntity(HTMLTextNode *node, kit::MutableAttributedString &text, MQASFormatState &format);
    // The attributes of a text run of `node`: its element's style applied to
    // the format, with its link.
    const QVariantMap &runAttributes(HTMLTextNode *node, MQASFormatState &format);
    void appendClearAttribute(const QString &clear, kit::MutableAttributedString &text, MQASFormatState &format);
    static int ensureEndsInLineFeeds(int count, kit::MutableAttributedString &text, MQASFormatState *format);
    bool elementNeedsLineFeedToWorkaroundAnonymousBlockProblem(HTMLElementNode *element);

    // ---- entity queries
    static HTMLElementNode *domElementForEntity(HTMLTreeNode *entity);
    // The computed properties of the entity's element (null for none). The
    // element keeps them for the life of its page, which the renderer holds;
    // the renderer remembers the elements it asked last, since the walk asks
    // for one element's properties many times in a row.
    const CSSPropertyDictionary *cssPropertiesForEntity(HTMLTreeNode *entity);
    bool entityIsVisible(HTMLTreeNode *entity);
    int displayPropertyForEntity(HTMLTreeNode *entity);
    int textTransformForEntity(HTMLTreeNode *entity);
    int whitespacePropertyForEntity(HTMLTreeNode *entity);
    QString resolvedClearAtributeForEntity(HTMLTreeNode *entity);
    QString resolvedAlignAtributeForEntity(HTMLTreeNode *entity);

    // ---- styles, links and list markers
    void applyCSSForEntity(HTMLTreeNode *entity, MQASFormatState &format);
    QVariantMap anchorAttributesForEntity(HTMLTreeNode *entity);   // empty for none
    float listIndentForEntity(HTMLTreeNode *entity);
    int listStyleTypeForEntity(HTMLTreeNode *entity);
    QString listStyleImageURIForEntity(HTMLTreeNode *entity);
    static QString markerStringForListType(int type, qint32 counter);   // null for none
    static QString romanNumeralConvert(int digit, QChar one, QChar five, QChar ten);
    static QString toHebrew(qint64 number);
    // Lower-cased family or font name to the installed family (built once).
    static const QHash<QString, QString> &fontFamilyDictionary();
    static QColor colorFromHTMLColor(const QString &text);
    static void makeAnchorLinksActive(bool active, kit::MutableAttributedString &text);

    // ---- tables, blocks and frames
    MQTableObjectRef parseElementAsTable(HTMLElementNode *element, kit::MutableAttributedString &text,
                                         MQASFormatState *format, HTMLElementNode *propertiesElement = nullptr);
    void parseTableElement(HTMLElementNode *table, kit::MutableAttributedString &text, MQASFormatState *format);
    void parseIFrameElement(HTMLElementNode *iframe, kit::MutableAttributedString &text);
    static void parseFrameSet(const MQHTMLFrameSet &frameSet, MQTableObject &table,
                              const std::shared_ptr<PFSharedDataController> &store, int depth = 0,
                              const FrameBudgetRef &budget = nullptr);
    float horribleHackPaddingForEntity(HTMLElementNode *element);

    // ---- images, rules and form controls
    void appendImageForElement(HTMLElementNode *element, kit::MutableAttributedString &text,
                               MQASFormatState *format);
    void appendHorizontalRule(HTMLElementNode *element, kit::MutableAttributedString &text,
                              MQASFormatState &format);
    void appendFormElement(HTMLElementNode *element, MQASFormatState &format, kit::MutableAttributedString &text);
    // The selected index, the labels and the values of a SELECT's options;
    // none for another element or a SELECT without options.
    struct FormOptions
    {
        qsizetype selected = 0;
        QStringList labels;
        QStringList values;
    };
    std::optional<FormOptions> parseFormOptionsForSelectElement(HTMLElementNode *element);
    // The pictures that stand for form controls.
    static QImage buttonStandInImageWithTitle(const QString &title);
    static QImage popUpMenuStandInImageFromOptions(const QStringList &labels, qsizetype selected);
    static QImage textInputFieldStandInImageForLength(qint32 length);
    static QImage checkboxStandInImage();
    static QImage radioButtonStandInImage();
    Bytes dataFromURLString(const QString &urlString);
    // The decoded background image the properties name (null for none),
    // kept per URL for the life of the renderer.
    QImage resolvedBackgroundImageForCSSProperties(const CSSPropertyDictionary &properties);
    static MQMutableAttributedStringRef mutableAttributedStringForImageInData(const Bytes &data,
                                                                              const QString &fileName = {});
    static MQMutableAttributedStringRef mutableAttributedStringForImageInHTTPObject(const MQHTTPObject &object);
    static void encapsulateLoneImageLinesWithinTablesForString(kit::MutableAttributedString &text);

    // The format every table without a format of its own starts from.
    MQASFormatState *defaultFormat();

private:
    struct Row;
    // Which columns the rows so far still cover, by column: the first row
    // each is free again. Placing a cell looks here instead of at every cell.
    struct RowCoverage {
        std::vector<qint32> coveredUntil;
        qint32 rowsLeft = 0;   // rows of the table from the one being read on
        void rebuild(const MQTableObject &table);
        void cover(qint32 x, qint32 y, qint32 rowSpan, qint32 colSpan);
        bool covers(qint32 x, qint32 y) const { return x >= 0 && size_t(x) < coveredUntil.size() && coveredUntil[size_t(x)] > y; }
    };
    Row parseRowForElement(HTMLElementNode *row, MQTableObject &table, qint32 y, MQASFormatState *format,
                           RowCoverage &coverage);
    void readStandardParametersForElement(HTMLElementNode *element, MQTableObject *table, MQTableCell *cell,
                                          bool isFakeCell);
    void appendTableObject(const MQTableObjectRef &table, HTMLElementNode *element, MQASFormatState *format,
                           kit::MutableAttributedString &text);
    void walkDescendants(HTMLElementNode *element, MQASFormatState &format, kit::MutableAttributedString &text);
    MQTableObjectRef plainTextTable();
    MQTableObjectRef wordDocumentTable();
    // The nearest A from `element` upwards and how many levels up it stands
    // (0: the element itself), as ancestorElementOfKind answers, remembered
    // for every element on the way: text at every level of a deep page asks
    // for each of its runs, so the walks stay linear in the page.
    HTMLElementNode *nearestAnchorOf(HTMLElementNode *element, quint32 *levels);

    std::shared_ptr<MQHTMLObject> mPage;
    HTMLDocumentTree *mDocTree = nullptr;
    std::shared_ptr<PFSharedDataController> mStore;
    std::optional<QImage> mBackgroundImage;
    // Every format a tree parse starts with, in creation order; never shrinks.
    std::vector<std::unique_ptr<MQASFormatState>> mFormatStack;
    std::vector<qint32> mListCounterStack;
    QHash<QString, QImage> mResolvedImageCache;
    QStringList mFramePath;
    FrameBudgetRef mFrameBudget = std::make_shared<FrameBudget>();
    int mNestingDepth = 0;
    struct NearestAnchor {
        HTMLElementNode *anchor = nullptr;
        quint32 levels = 0;
    };
    QHash<const HTMLTreeNode *, NearestAnchor> mNearestAnchors;
    // What an element's properties ask of the text format (applyCSSForEntity),
    // read from them once: every run and line feed of the element applies it.
    struct TextStyle {
        std::optional<QColor> color;
        std::optional<float> fontSize;
        QString face;   // empty: none
        qint8 bold = -1;     // -1: not set, 0: normal, 1: bold
        qint8 italic = -1;   // -1: not set, 0: normal, 1: italic
        std::optional<quint32> decoration;
        std::optional<kit::TextAlignment> alignment;
        std::optional<kit::Shadow> shadow;
        qint8 script = 0;    // 1: superscript, -1: subscript
        std::optional<float> lineHeight;
        bool rightToLeft = false;
    };
    TextStyle textStyleFor(const CSSPropertyDictionary &properties);
    // What the walk reads of one computed dictionary, read from it once:
    // elements that share their computed style share their dictionary, so
    // most elements of a page find theirs already read.
    struct ElementStyle {
        // Held so that no other dictionary takes its address while kept.
        CSSPropertyDictionaryRef properties;
        int display = 0;
        bool visible = true;
        qint8 script = 0;           // vertical-align: 1 super, -1 sub
        int whitespace = 0;
        int textTransform = 0;
        bool hidesText = false;     // indented off the page
        bool floated = false;
        QString clear;              // the clear side, null for none
        std::optional<TextStyle> textStyle;   // read when first asked for
        // What a table or block made of the element reads, read when first
        // asked for.
        struct Block {
            float padding = 0.0f;           // horribleHackPaddingForEntity
            SCSSPositionerInfo width;       // a usable width, else auto
            SCSSPositionerInfo height;      // a usable height, else auto
            bool floatNone = false;         // "float: none" given
            bool rightToLeft = false;
            QColor background;              // invalid for none or transparent
        };
        std::optional<Block> block;
    };
    const ElementStyle::Block &blockStyleFor(HTMLTreeNode *entity);
    // appendTextEntity, runAttributes and applyCSSForEntity with the style
    // of the text's element already found (the walk finds it to tell whether
    // the text shows).
    void appendTextRun(HTMLTextNode *node, ElementStyle &style, kit::MutableAttributedString &text,
                       MQASFormatState &format);
    const QVariantMap &runAttributes(HTMLTextNode *node, ElementStyle &style, MQASFormatState &format);
    void applyElementStyle(ElementStyle &element, MQASFormatState &format);
    ElementStyle readElementStyle(CSSPropertyDictionaryRef properties);
    // The style of the entity's element (of a text, its parent's); the
    // style of no properties for an entity without.
    ElementStyle &elementStyleFor(HTMLTreeNode *entity);
    // Elements asked for, with their styles, each in the place its address
    // gives (a later element of the same place takes it over).
    struct StyleMemo {
        const HTMLElementNode *element = nullptr;
        ElementStyle *style = nullptr;
    };
    // The style of the element, found in the memo or looked up by its
    // computed dictionary (and read, the first time).
    ElementStyle &styleMemoFor(HTMLElementNode *element);
    static constexpr size_t kStyleMemoSize = 64;   // a power of two
    std::array<StyleMemo, kStyleMemoSize> mStyleMemo;
    std::unordered_map<const CSSPropertyDictionary *, ElementStyle> mElementStyles;
    ElementStyle mNoStyle;
    // Nodes whose nearest A has been found, each in the place its address
    // gives: a walk up stops at the first one it meets.
    struct AnchorMemo {
        const HTMLTreeNode *node = nullptr;
        HTMLElementNode *anchor = nullptr;   // null: none above
        quint32 levels = 0;
    };
    static constexpr size_t kAnchorMemoSize = 256;   // a power of two
    std::array<AnchorMemo, kAnchorMemoSize> mAnchorMemo;
    // The anchor attributes made last, for the A they were made of and
    // whether its link counted (the runs of one link ask in a row).
    struct LastAnchorAttributes {
        const HTMLElementNode *anchor = nullptr;
        bool withLink = false;
        QVariantMap attributes;
    };
    LastAnchorAttributes mLastAnchorAttributes;
    // The anchor attributes made so far, by link and name as written.
    QHash<std::pair<QString, QString>, QVariantMap> mAnchorAttributes;
    // The attributes of the last linked runs: each run's format dictionary
    // and its anchor, both as they were, and the two together. The runs of
    // a link often take turns between a few formats (text, code, emphasis),
    // and a link's text and the text around it in turn.
    struct LinkedFormat {
        QVariantMap format;
        QVariantMap anchor;
        QVariantMap attributes;
    };
    static constexpr size_t kLinkedFormats = 8;
    std::array<LinkedFormat, kLinkedFormats> mLinkedFormats;
    size_t mLastLinkedFormat = 0;
    size_t mNextLinkedFormat = 0;
    // The family list resolved last and the installed face it gave.
    struct LastFontFamily {
        std::shared_ptr<const CSSProperty_font_family> family;
        QString face;
    };
    LastFontFamily mLastFontFamily;
    std::optional<QString> mDefaultFontName;
    std::optional<kit::StringEncoding> mPageEncoding;
    // The page's resources by the last component of their URL's path, last
    // resource first: made when a picture is first looked for by its name.
    std::optional<std::vector<std::pair<QString, Bytes>>> mResourcesByName;
    const QString &defaultFontName();
};
