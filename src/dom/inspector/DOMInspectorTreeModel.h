#pragma once

// The outline of a parsed page for the DOM inspector: the children of the
// document tree at the top level (the tree itself has no row), each node with
// its inspector text in the column "element" and its byte range in the column
// "range".

#include <QAbstractItemModel>

#include <QHash>

#include <vector>

class HTMLDocumentTree;
class HTMLTreeNode;
class MQTreeNode;

class DOMInspectorTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { ElementColumn = 0, RangeColumn = 1, ColumnCount = 2 };

    explicit DOMInspectorTreeModel(QObject *parent = nullptr);

    void setDocumentTree(HTMLDocumentTree *tree);
    HTMLDocumentTree *documentTree() const { return mTree; }

    // The node of an index, null for the top level; the index of a node,
    // invalid for none, the document tree and nodes outside it.
    HTMLTreeNode *nodeForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(const HTMLTreeNode *node, int column = ElementColumn) const;
    // The column's identifier: "element" or "range".
    static QString columnIdentifier(int column);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The children of a node as a list, made on first use: the view asks
    // for rows one by one, and a BODY of 100,000 paragraphs would otherwise
    // be walked from its first child for every row (and for every parent
    // look-up). The rows of the listed children come with them.
    const std::vector<MQTreeNode *> &childrenOf(const MQTreeNode *node) const;

    HTMLDocumentTree *mTree = nullptr;
    mutable QHash<const MQTreeNode *, std::vector<MQTreeNode *>> mChildren;
    mutable QHash<const MQTreeNode *, int> mRows;
};
