/*
 * Replaces the horizontal header of a table or tree with one that picks its context menu from two
 * places: the header's own actions and the view's model. replaceHeaderView copies the old header's
 * settings, installs the new header and then calls setTableView, which records the view and
 * whether its model can supply a menu. A context-menu event goes from contextMenuEvent to
 * menuForEvent, which weighs both menus; until setTableView has run, just the header's actions
 * count.
 */
#include "util/MQTableHeaderView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

MQTableHeaderView::MQTableHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

MQTableHeaderView::~MQTableHeaderView() = default;

MQTableHeaderView *MQTableHeaderView::replaceHeaderView(QAbstractItemView *view)
{
    auto *table = qobject_cast<QTableView *>(view);
    auto *tree = qobject_cast<QTreeView *>(view);
    QHeaderView *old = table ? table->horizontalHeader() : tree ? tree->header() : nullptr;
    if (!old)
        return nullptr;
    // A second call for the same view changes nothing and does not run setTableView again.
    if (auto *already = qobject_cast<MQTableHeaderView *>(old))
        return already;
    auto *header = new MQTableHeaderView(Qt::Horizontal, view);
    // The old header's look and behaviour, then its sections' sizes, order
    // and visibility.
    header->setSectionsClickable(old->sectionsClickable());
    header->setSectionsMovable(old->sectionsMovable());
    header->setHighlightSections(old->highlightSections());
    header->setStretchLastSection(old->stretchLastSection());
    header->setCascadingSectionResizes(old->cascadingSectionResizes());
    header->setDefaultSectionSize(old->defaultSectionSize());
    header->setMinimumSectionSize(old->minimumSectionSize());
    header->setMaximumSectionSize(old->maximumSectionSize());
    header->setDefaultAlignment(old->defaultAlignment());
    header->setSortIndicatorShown(old->isSortIndicatorShown());
    header->setContextMenuPolicy(old->contextMenuPolicy());
    // The view deletes the old header when it takes the new one: its actions
    // move over first.
    const QList<QAction *> actions = old->actions();
    for (QAction *action : actions) {
        // An action owned by the old header would be deleted with it; actions owned elsewhere keep
        // their parent.
        if (action->parent() == old)
            action->setParent(header);
    }
    header->addActions(actions);
    // isHidden tells an explicit hide from a view that is merely not on screen yet, where
    // isVisible would be false too.
    header->setVisible(!old->isHidden());
    const QByteArray state = old->saveState();
    // A header the view made is deleted by the view as it takes the new one.
    const bool viewOwnsOld = old->parent() == view;
    if (table)
        table->setHorizontalHeader(header);
    else
        tree->setHeader(header);
    // The saved sections need a header that has its model, which the view hands over on
    // installation.
    header->restoreState(state);
    header->setTableView(view);
    if (!viewOwnsOld)
        old->deleteLater();
    return header;
}

void MQTableHeaderView::setTableView(QAbstractItemView *view)
{
    mTableView = view;
    mHasMenuSource = view && dynamic_cast<MQHeaderMenuSource *>(view->model()) != nullptr;
}

QAbstractItemView *MQTableHeaderView::tableView() const
{
    return mTableView;
}

bool MQTableHeaderView::hasMenuSource() const
{
    return mHasMenuSource;
}

QMenu *MQTableHeaderView::ownMenu()
{
    if (actions().isEmpty())
        return nullptr;
    if (!mOwnMenu)
        mOwnMenu = new QMenu(this);
    // clear() spares these actions because the menu does not own them; refilling on each call
    // picks up added or removed ones.
    mOwnMenu->clear();
    mOwnMenu->addActions(actions());
    return mOwnMenu;
}

QMenu *MQTableHeaderView::menuForEvent(const QPoint &)
{
    QMenu *menu = ownMenu();
    if (!mHasMenuSource || !mTableView)
        return menu;
    // The view's model may have changed since setTableView, so it is cast afresh before use.
    auto *source = dynamic_cast<MQHeaderMenuSource *>(mTableView->model());
    if (!source)
        return menu;
    QMenu *sourceMenu = source->headerContextualMenuForTableView(mTableView);
    if (!menu)
        return sourceMenu;
    if (sourceMenu && !sourceMenu->actions().isEmpty())
        return sourceMenu;
    return menu;
}

void MQTableHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event->pos())) {
        // popup returns at once, so the menu must outlive this call; the one from ownMenu is a
        // child of the header.
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QHeaderView::contextMenuEvent(event);
}
