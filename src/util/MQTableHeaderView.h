#pragma once

#include <QHeaderView>

class QAbstractItemView;
class QMenu;

// What a model of a table may answer for the header's context menu.
class MQHeaderMenuSource
{
public:
    virtual ~MQHeaderMenuSource() = default;
    // The menu for the header of `view`, or nullptr; owned by the source.
    virtual QMenu *headerContextualMenuForTableView(QAbstractItemView *view) = 0;
};

// A header view that asks the table's model for its context menu when the
// model is an MQHeaderMenuSource (noticed when the header is given its
// table; a model set later is not). The menu is the source's when the header
// has none of its own or the source's has items; otherwise the header's own
// (a menu of its actions, when it has any).
class MQTableHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit MQTableHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~MQTableHeaderView() override;

    // Puts an MQTableHeaderView with the old header's state in place of the
    // horizontal header of `view` (a QTableView or QTreeView) and answers it;
    // the view owns it. Answers nullptr for other views.
    static MQTableHeaderView *replaceHeaderView(QAbstractItemView *view);

    // Notes the table and whether its model is a menu source.
    void setTableView(QAbstractItemView *view);
    QAbstractItemView *tableView() const;
    bool hasMenuSource() const;

    // The menu for a context-menu event at `pos` (nullptr: none).
    virtual QMenu *menuForEvent(const QPoint &pos);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QMenu *ownMenu();

    QAbstractItemView *mTableView = nullptr;
    bool mHasMenuSource = false;
    QMenu *mOwnMenu = nullptr;
};
