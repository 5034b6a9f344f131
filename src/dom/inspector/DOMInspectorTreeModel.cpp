/*
 * Shows a parsed document tree to Qt views as a read-only, two-column item model. Each index
 * carries its tree node as internal pointer, so parent, data and the child queries get back to the
 * node through nodeForIndex. Child lists and row numbers are filled on demand and kept until
 * setDocumentTree clears them, so a tree whose nodes change has to be set again.
 */
#include "dom/inspector/DOMInspectorTreeModel.h"

#include "dom/html/HTMLDocumentTree.h"
#include "dom/tree/MQTreeNode.h"

DOMInspectorTreeModel::DOMInspectorTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
}

void DOMInspectorTreeModel::setDocumentTree(HTMLDocumentTree *tree)
{
    beginResetModel();
    mTree = tree;
    // Both caches are keyed by node address, which a node of the new tree may reuse.
    mChildren.clear();
    mRows.clear();
    endResetModel();
}

const std::vector<MQTreeNode *> &DOMInspectorTreeModel::childrenOf(const MQTreeNode *node) const
{
    auto it = mChildren.find(node);
    if (it == mChildren.end()) {
        std::vector<MQTreeNode *> list;
        for (MQTreeNode *child = node->firstChild(); child; child = child->nextSibling()) {
            // The size before the push is the child's row: 0 for the first, 1 for the second.
            mRows.insert(child, int(list.size()));
            list.push_back(child);
        }
        it = mChildren.insert(node, std::move(list));
    }
    // The reference points into the hash, so use it before another call can insert a list and move
    // it.
    return *it;
}

HTMLTreeNode *DOMInspectorTreeModel::nodeForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<HTMLTreeNode *>(index.internalPointer());
}

QModelIndex DOMInspectorTreeModel::indexForNode(const HTMLTreeNode *node, int column) const
{
    if (!node || !mTree || node == mTree || !node->parent())
        return {};
    // A node listed among its parent's children was reached from the tree.
    auto row = mRows.constFind(node);
    // On a miss the siblings are not listed yet; listing the parent's children records the rows of
    // them all.
    if (row == mRows.constEnd()) {
        if (node->findRoot() != mTree)
            return {};
        childrenOf(node->parent());
        row = mRows.constFind(node);
        if (row == mRows.constEnd())
            return {};
    }
    return createIndex(*row, column, const_cast<HTMLTreeNode *>(node));
}

// Unlike the headings in headerData, these are not translated.
QString DOMInspectorTreeModel::columnIdentifier(int column)
{
    switch (column) {
    case ElementColumn: return QStringLiteral("element");
    case RangeColumn: return QStringLiteral("range");
    default: return QString();
    }
}

QModelIndex DOMInspectorTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!mTree || row < 0 || column < 0 || column >= ColumnCount)
        return {};
    const MQTreeNode *owner = parent.isValid() ? nodeForIndex(parent) : mTree;
    if (!owner)
        return {};
    const std::vector<MQTreeNode *> &children = childrenOf(owner);
    // With 3 children, row 3 is refused; negative rows were refused above.
    if (size_t(row) >= children.size())
        return {};
    return createIndex(row, column, children[size_t(row)]);
}

QModelIndex DOMInspectorTreeModel::parent(const QModelIndex &child) const
{
    const HTMLTreeNode *node = nodeForIndex(child);
    if (!node)
        return {};
    // The parent index is in ElementColumn, the one column rowCount gives children. A top-level
    // node's parent is the tree, which yields an invalid index.
    return indexForNode(node->parentNode());
}

int DOMInspectorTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!mTree || (parent.isValid() && parent.column() != ElementColumn))
        return 0;
    const MQTreeNode *owner = parent.isValid() ? nodeForIndex(parent) : mTree;
    return owner ? int(childrenOf(owner).size()) : 0;
}

int DOMInspectorTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool DOMInspectorTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!mTree || (parent.isValid() && parent.column() != ElementColumn))
        return false;
    const MQTreeNode *owner = parent.isValid() ? nodeForIndex(parent) : mTree;
    // Looks at the first child only, so no list is built for a node that is never expanded.
    return owner && owner->firstChild();
}

QVariant DOMInspectorTreeModel::data(const QModelIndex &index, int role) const
{
    const HTMLTreeNode *node = nodeForIndex(index);
    if (!node || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ElementColumn: return node->descriptionForDOMInspector();
    // A node without a range gets an empty cell.
    case RangeColumn: return node->hasRange() ? QVariant(node->range().toString()) : QVariant();
    default: return {};
    }
}

QVariant DOMInspectorTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ElementColumn: return tr("Element");
    case RangeColumn: return tr("Range");
    default: return {};
    }
}
