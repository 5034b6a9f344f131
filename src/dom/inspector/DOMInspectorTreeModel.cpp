#include "dom/inspector/DOMInspectorTreeModel.h"

#include "dom/html/HTMLDocumentTree.h"

DOMInspectorTreeModel::DOMInspectorTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
}

void DOMInspectorTreeModel::setDocumentTree(HTMLDocumentTree *tree)
{
    beginResetModel();
    mTree = tree;
    endResetModel();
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
    if (node->findRoot() != mTree)
        return {};
    const quint32 row = node->parent()->indexOfChild(node);
    if (row == MQTreeNode::kNotFound)
        return {};
    return createIndex(int(row), column, const_cast<HTMLTreeNode *>(node));
}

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
    MQTreeNode *child = owner->childAtIndex(quint32(row));
    if (!child)
        return {};
    return createIndex(row, column, child);
}

QModelIndex DOMInspectorTreeModel::parent(const QModelIndex &child) const
{
    const HTMLTreeNode *node = nodeForIndex(child);
    if (!node)
        return {};
    return indexForNode(node->parentNode());
}

int DOMInspectorTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!mTree || (parent.isValid() && parent.column() != ElementColumn))
        return 0;
    const MQTreeNode *owner = parent.isValid() ? nodeForIndex(parent) : mTree;
    return owner ? int(owner->childCount()) : 0;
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
    return owner && owner->firstChild();
}

QVariant DOMInspectorTreeModel::data(const QModelIndex &index, int role) const
{
    const HTMLTreeNode *node = nodeForIndex(index);
    if (!node || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ElementColumn: return node->descriptionForDOMInspector();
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
