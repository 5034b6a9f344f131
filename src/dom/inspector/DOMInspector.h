#pragma once

// A window that shows one parsed page: the repaired document tree as an
// outline, the page source coloured by node kind with the selected node's
// ranges highlighted, and a pane with the selected node's HTML attributes,
// its explicit and computed CSS (filterable) or its decoded text. From the
// window one goes to a node's parent or enclosing block, back through earlier
// selections, to the node at a place selected in the source, and copies the
// computed CSS or self-contained HTML of the page or of one element.
//
// An inspector lives as long as its window: closing the window deletes it
// (at the end of the current event), and with it the parser it holds.

#include "kit/core/Range.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QStringList>

#include <memory>

class CSSPropertyDictionary;
class DOMInspectorTreeModel;
class HTMLAttributes;
class HTMLParser;
class HTMLTreeNode;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QTreeView;

class DOMInspector : public QObject
{
    Q_OBJECT
public:
    static const QString kHideComputedCSSKey;   // "DOM Tree Hide Computed CSS"
    static const QString kHideExplicitCSSKey;   // "DOM Tree Hide Explicit CSS"
    static const QString kHideHTMLKey;          // "DOM Tree Hide HTML"
    static const QString kNoStyleSheetsMessage;

    // A new inspector with its window made (not yet shown); it deletes itself
    // when the window closes.
    static DOMInspector *inspector();
    ~DOMInspector() override;

    // Keeps the parser (shared: several inspectors may show one page).
    void setHTMLParser(std::shared_ptr<HTMLParser> parser);
    HTMLParser *htmlParser() const { return mParser.get(); }
    // Fills the window and brings it to the front.
    void setUpAndReveal();

    // Actions.
    void goToParent();
    void goToEnclosingBlock();
    void goBack();
    void goForward();
    void revealSelectionInTree();
    void filterCSS();
    void predefinedCSSFilter(const QString &filter);
    void copyComputedCSSToClipboard();
    void copySelfContainedHTMLToClipboard();
    void copySelfContainedHTMLForPrunedElementToClipboard();

    // The window and its parts.
    QMainWindow *window() const { return mWindow; }
    QTreeView *outlineView() const { return mOutlineView; }
    QTextEdit *htmlView() const { return mHTMLView; }
    QPlainTextEdit *attribView() const { return mAttribView; }
    QLineEdit *cssFilter() const { return mCSSFilter; }
    QMenu *cssFilterMenu() const { return mCSSFilterMenu; }
    DOMInspectorTreeModel *model() const { return mModel; }

    HTMLTreeNode *selectedNode() const;
    // Selects the node's row (ancestors expanded) and scrolls to it; false
    // when the node has no row.
    bool selectNode(HTMLTreeNode *node);
    const QList<HTMLTreeNode *> &history() const { return mHistory; }
    const QList<HTMLTreeNode *> &forwardHistory() const { return mForwardHistory; }
    // The source ranges highlighted now, merged and in order.
    const QList<kit::Range> &highlightedRanges() const { return mHighlights; }

    // The steps behind the panes.
    void highlightHTMLForEntity(HTMLTreeNode *node);
    void displayAttributesForEntity(HTMLTreeNode *node);
    QString detailsTextForEntity(HTMLTreeNode *node) const;
    QStringList arrayOfSortedDescriptionsForCSSProperties(const CSSPropertyDictionary *properties) const;
    QStringList arrayOfSortedCSSPropertyDescriptionsForEntity(HTMLTreeNode *node) const;
    QModelIndex rowForItemWithAncestorExpansion(HTMLTreeNode *node);

    // Text forms used in the details pane.
    static QString propertyListTextForArray(const QStringList &items);
    static QString stringsFileTextForAttributes(const HTMLAttributes &attributes);

private:
    DOMInspector();
    void buildWindow();
    void colorizeHTML();
    void addHighlightForRange(kit::Range range, QList<kit::Range> &ranges) const;
    void selectionDidChange();
    void scrollSourceTo(qsizetype location);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QMainWindow *mWindow = nullptr;
    QTreeView *mOutlineView = nullptr;
    QTextEdit *mHTMLView = nullptr;
    QPlainTextEdit *mAttribView = nullptr;
    QLabel *mQuirksField = nullptr;
    QLineEdit *mCSSFilter = nullptr;
    QMenu *mCSSFilterMenu = nullptr;
    DOMInspectorTreeModel *mModel = nullptr;
    std::shared_ptr<HTMLParser> mParser;
    QList<HTMLTreeNode *> mHistory;
    QList<HTMLTreeNode *> mForwardHistory;
    QList<kit::Range> mHighlights;
    QString mSourceText;
};
