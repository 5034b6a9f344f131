/*
 * Lets the user arrange toolbar items in one list by picking them from a second list, and choose
 * the display mode and icon size. The palette must be filled before the arrangement, because each
 * toolbar row takes its icon and label from the palette entry with the same identifier. Buttons,
 * double clicks and dragging change only the list widgets, and updateButtons() then brings the
 * buttons in line. The caller reads the outcome back through itemIdentifiers(), displayMode() and
 * smallSize(), so a cancelled dialog has changed nothing outside itself.
 */
#include "document/PFToolbarCustomizeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/strings/LocalizedStrings.h"

namespace {

// Where rows of both lists keep their identifier; the visible text is a label and cannot serve to
// find the item.
constexpr int kIdentifierRole = Qt::UserRole + 1;

QString text(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

} // namespace

PFToolbarCustomizeDialog::PFToolbarCustomizeDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(text("CustomizeToolbarTitle"));
    setWindowModality(Qt::WindowModal);

    mToolbarList = new QListWidget(this);
    mToolbarList->setObjectName(QStringLiteral("toolbarList"));
    // Dragging reorders this list only; items come in from the palette through
    // addSelectedPaletteItem().
    mToolbarList->setDragDropMode(QAbstractItemView::InternalMove);
    mToolbarList->setDefaultDropAction(Qt::MoveAction);
    mToolbarList->setSelectionMode(QAbstractItemView::SingleSelection);
    mPaletteList = new QListWidget(this);
    mPaletteList->setObjectName(QStringLiteral("paletteList"));
    mPaletteList->setSelectionMode(QAbstractItemView::SingleSelection);

    mAddButton = new QPushButton(text("CustomizeToolbarAdd"), this);
    mRemoveButton = new QPushButton(text("CustomizeToolbarRemove"), this);
    mUpButton = new QPushButton(text("CustomizeToolbarMoveUp"), this);
    mDownButton = new QPushButton(text("CustomizeToolbarMoveDown"), this);
    // Buttons in a dialog are auto-default, so one of these four would take the Return key over
    // from OK while it has the focus.
    mAddButton->setAutoDefault(false);
    mRemoveButton->setAutoDefault(false);
    mUpButton->setAutoDefault(false);
    mDownButton->setAutoDefault(false);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(mAddButton);
    middle->addWidget(mRemoveButton);
    middle->addSpacing(12);
    middle->addWidget(mUpButton);
    middle->addWidget(mDownButton);
    middle->addStretch();

    auto *lists = new QGridLayout;
    auto *toolbarLabel = new QLabel(text("CustomizeToolbarCurrentItems"), this);
    auto *paletteLabel = new QLabel(text("CustomizeToolbarAvailableItems"), this);
    toolbarLabel->setBuddy(mToolbarList);
    paletteLabel->setBuddy(mPaletteList);
    lists->addWidget(toolbarLabel, 0, 0);
    lists->addWidget(paletteLabel, 0, 2);
    lists->addWidget(mToolbarList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(mPaletteList, 1, 2);

    mDisplayBox = new QComboBox(this);
    // The numbers are the values of PFToolbarController::DisplayMode, which the controller passes
    // in and casts back. Keep the two in step.
    mDisplayBox->addItem(text("ToolbarIconAndText"), 1);
    mDisplayBox->addItem(text("ToolbarIconOnly"), 2);
    mDisplayBox->addItem(text("ToolbarTextOnly"), 3);
    mSmallBox = new QCheckBox(text("ToolbarUseSmallSize"), this);
    auto *modes = new QHBoxLayout;
    auto *showLabel = new QLabel(text("ToolbarShow"), this);
    showLabel->setBuddy(mDisplayBox);
    modes->addWidget(showLabel);
    modes->addWidget(mDisplayBox);
    modes->addSpacing(16);
    modes->addWidget(mSmallBox);
    modes->addStretch();

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    mDefaultsButton = buttons->button(QDialogButtonBox::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Refills the list only; the display mode and size stay as chosen, and the dialog stays open.
    // mDefaults is read at the click, so it may be set after construction.
    connect(mDefaultsButton, &QPushButton::clicked, this, [this] { setItemIdentifiers(mDefaults); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(modes);
    layout->addWidget(buttons);

    connect(mAddButton, &QPushButton::clicked, this, &PFToolbarCustomizeDialog::addSelectedPaletteItem);
    connect(mRemoveButton, &QPushButton::clicked, this, &PFToolbarCustomizeDialog::removeSelectedItem);
    connect(mUpButton, &QPushButton::clicked, this, [this] { moveSelectedItem(-1); });
    connect(mDownButton, &QPushButton::clicked, this, [this] { moveSelectedItem(1); });
    connect(mPaletteList, &QListWidget::itemDoubleClicked, this, [this] { addSelectedPaletteItem(); });
    connect(mToolbarList, &QListWidget::itemDoubleClicked, this, [this] { removeSelectedItem(); });
    connect(mToolbarList, &QListWidget::currentRowChanged, this, &PFToolbarCustomizeDialog::updateButtons);
    connect(mPaletteList, &QListWidget::currentRowChanged, this, &PFToolbarCustomizeDialog::updateButtons);
    // A drag reorders rows without passing through moveSelectedItem(), so the state of Up and Down
    // is refreshed from the model's signal.
    connect(mToolbarList->model(), &QAbstractItemModel::rowsMoved, this, &PFToolbarCustomizeDialog::updateButtons);
    updateButtons();
    resize(560, 420);
}

// The pointer leads into mPalette and holds only until setAvailableItems() replaces that list.
// Null if the identifier is not in the palette.
const PFToolbarCustomizeDialog::Item *PFToolbarCustomizeDialog::paletteItem(const QString &identifier) const
{
    for (const Item &item : mPalette) {
        if (item.identifier == identifier)
            return &item;
    }
    return nullptr;
}

void PFToolbarCustomizeDialog::setAvailableItems(const QList<Item> &items)
{
    mPalette = items;
    mPaletteList->clear();
    for (const Item &item : mPalette) {
        // Giving the list as parent appends the row to it, so no addItem() is needed.
        auto *row = new QListWidgetItem(item.icon, item.paletteLabel, mPaletteList);
        row->setData(kIdentifierRole, item.identifier);
    }
    updateButtons();
}

// The new row belongs to no list yet; the caller must insert it, which hands over ownership. Null
// for an identifier that the palette lacks.
QListWidgetItem *PFToolbarCustomizeDialog::makeToolbarRow(const QString &identifier) const
{
    const Item *item = paletteItem(identifier);
    if (!item)
        return nullptr;
    auto *row = new QListWidgetItem(item->icon, item->paletteLabel);
    row->setData(kIdentifierRole, identifier);
    // Rows move by dragging within the list, never onto one another.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return row;
}

// Identifiers unknown to the palette get no row and so are missing from itemIdentifiers() too:
// with Print and Space in the palette, Print, Old, Space becomes Print, Space. Duplicates are kept
// as given.
void PFToolbarCustomizeDialog::setItemIdentifiers(const QStringList &identifiers)
{
    mToolbarList->clear();
    for (const QString &identifier : identifiers) {
        if (QListWidgetItem *row = makeToolbarRow(identifier))
            mToolbarList->addItem(row);
    }
    updateButtons();
}

QStringList PFToolbarCustomizeDialog::itemIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < mToolbarList->count(); ++i)
        identifiers.append(mToolbarList->item(i)->data(kIdentifierRole).toString());
    return identifiers;
}

void PFToolbarCustomizeDialog::setDisplayMode(int mode)
{
    const int index = mDisplayBox->findData(mode);
    // findData() gives -1 for an unknown mode, which then selects the first entry, icon and text.
    mDisplayBox->setCurrentIndex(index >= 0 ? index : 0);
}

int PFToolbarCustomizeDialog::displayMode() const
{
    return mDisplayBox->currentData().toInt();
}

void PFToolbarCustomizeDialog::setSmallSize(bool small)
{
    mSmallBox->setChecked(small);
}

bool PFToolbarCustomizeDialog::smallSize() const
{
    return mSmallBox->isChecked();
}

void PFToolbarCustomizeDialog::addSelectedPaletteItem()
{
    QListWidgetItem *chosen = mPaletteList->currentItem();
    if (!chosen)
        return;
    const QString identifier = chosen->data(kIdentifierRole).toString();
    const Item *item = paletteItem(identifier);
    // Checked again here because a double click arrives even while the Add button is disabled.
    if (!item || (!item->repeatable && itemIdentifiers().contains(identifier)))
        return;
    // After the selected row of the toolbar, or at its end.
    const int at = mToolbarList->currentRow() >= 0 ? mToolbarList->currentRow() + 1 : mToolbarList->count();
    mToolbarList->insertItem(at, makeToolbarRow(identifier));
    mToolbarList->setCurrentRow(at);
    updateButtons();
}

void PFToolbarCustomizeDialog::removeSelectedItem()
{
    const int row = mToolbarList->currentRow();
    if (row < 0)
        return;
    // takeItem() hands the row over to the caller, so it has to be deleted here.
    delete mToolbarList->takeItem(row);
    // Selects the row that moved up, or the new last one: removing row 3 of four leaves three rows
    // and selects row 2. Remove can thus be pressed repeatedly until the list is empty.
    if (mToolbarList->count() > 0)
        mToolbarList->setCurrentRow(qMin(row, mToolbarList->count() - 1));
    updateButtons();
}

// Moves the current row by one place, -1 up or 1 down, and does nothing at either end of the list.
void PFToolbarCustomizeDialog::moveSelectedItem(int by)
{
    const int row = mToolbarList->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= mToolbarList->count())
        return;
    QListWidgetItem *item = mToolbarList->takeItem(row);
    // The target needs no correction for the row taken out: moving A down in A, B, C leaves B, C,
    // and inserting at 1 gives B, A, C.
    mToolbarList->insertItem(to, item);
    // Taking the row out made another one current, so the moved row is selected again and can be
    // moved further.
    mToolbarList->setCurrentRow(to);
    updateButtons();
}

// Works from the current state of both lists alone, so it can follow any change. In a list of
// three, row 0 can only go down and row 2 only up; with no current row Remove, Up and Down are
// disabled.
void PFToolbarCustomizeDialog::updateButtons()
{
    const int row = mToolbarList->currentRow();
    mRemoveButton->setEnabled(row >= 0);
    mUpButton->setEnabled(row > 0);
    mDownButton->setEnabled(row >= 0 && row + 1 < mToolbarList->count());
    bool canAdd = false;
    if (QListWidgetItem *chosen = mPaletteList->currentItem()) {
        const QString identifier = chosen->data(kIdentifierRole).toString();
        const Item *item = paletteItem(identifier);
        // The same condition as in addSelectedPaletteItem(); change both together, or the button
        // would offer an item that is then refused.
        canAdd = item && (item->repeatable || !itemIdentifiers().contains(identifier));
    }
    mAddButton->setEnabled(canAdd);
}
