/*
 * Holds the toolbar arrangement as the key list m_keys and rebuilds both lists from it after every
 * change, so the lists are never edited in place. Each editing slot copies m_keys, changes the
 * copy and hands it to commit, which ignores a result equal to the present one, refills the lists,
 * chooses a row, refreshes the buttons and emits keysChanged. fillLists shows under available the
 * built-in entries whose keys are absent from m_keys, and under current the entries in m_keys
 * order. An item is known by the key stored under Qt::UserRole.
 */
#include "toolbarcustomizer.h"

#include "platform/placement.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// With autoDefault off, a button that has focus does not take over Enter, so Enter keeps going to
// the close button.
QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

ToolbarCustomizer::ToolbarCustomizer(const QList<ToolbarEntry> &entries, const QStringList &keys, QWidget *parent)
    : QDialog(parent)
    , m_entries(entries)
    , m_keys(keys)
{
    setObjectName(QStringLiteral("toolbarCustomizer"));
    setWindowTitle(QStringLiteral("ツールバーのカスタマイズ"));

    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("availableList"));
    m_current = new QListWidget(this);
    m_current->setObjectName(QStringLiteral("currentList"));
    for (QListWidget *list : {m_available, m_current}) {
        // makeItem sizes the blank icon from m_current's icon size, so this must be set before
        // fillLists runs.
        list->setIconSize(QSize(16, 16));
        list->setMinimumSize(180, 200);
    }
    auto *availableLabel = new QLabel(QStringLiteral("利用できるボタン(&V)"), this);
    // The label's mnemonic then moves focus to the list beside it.
    availableLabel->setBuddy(m_available);
    auto *currentLabel = new QLabel(QStringLiteral("現在のボタン(&T)"), this);
    currentLabel->setBuddy(m_current);

    m_add = makeButton(QStringLiteral("追加(&A) →"), "addButton", this);
    m_remove = makeButton(QStringLiteral("← 削除(&R)"), "removeButton", this);
    m_close = makeButton(QStringLiteral("閉じる(&C)"), "closeButton", this);
    m_reset = makeButton(QStringLiteral("リセット(&S)"), "resetButton", this);
    m_up = makeButton(QStringLiteral("上へ(&U)"), "upButton", this);
    m_down = makeButton(QStringLiteral("下へ(&D)"), "downButton", this);
    // Enter closes the dialog, as in the system's own customisation dialog.
    m_close->setDefault(true);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch();
    auto *side = new QVBoxLayout;
    side->addWidget(m_close);
    side->addWidget(m_reset);
    side->addStretch();
    side->addWidget(m_up);
    side->addWidget(m_down);

    auto *grid = new QGridLayout(this);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(currentLabel, 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_current, 1, 2);
    grid->addLayout(side, 1, 3);

    connect(m_add, &QPushButton::clicked, this, &ToolbarCustomizer::addSelected);
    connect(m_remove, &QPushButton::clicked, this, &ToolbarCustomizer::removeSelected);
    connect(m_up, &QPushButton::clicked, this, &ToolbarCustomizer::moveUp);
    connect(m_down, &QPushButton::clicked, this, &ToolbarCustomizer::moveDown);
    connect(m_reset, &QPushButton::clicked, this, &ToolbarCustomizer::reset);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_available, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizer::addSelected);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizer::removeSelected);
    // fillLists blocks these signals while it rebuilds, so commit and the constructor call
    // updateButtons themselves.
    connect(m_available, &QListWidget::currentRowChanged, this, &ToolbarCustomizer::updateButtons);
    connect(m_current, &QListWidget::currentRowChanged, this, &ToolbarCustomizer::updateButtons);

    fillLists();
    updateButtons();
    // Over the main window, which is a strip along the top of the screen, it would sit
    // in the corner and cover the menus.
    centreOnScreen(this);
}

// A linear scan that returns the first row carrying the key, or null when none does.
QListWidgetItem *ToolbarCustomizer::itemForKey(QListWidget *list, const QString &key)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == key)
            return list->item(row);
    }
    return nullptr;
}

void ToolbarCustomizer::addSelected()
{
    const QListWidgetItem *chosen = m_available->currentItem();
    if (!chosen)
        return;
    const QString key = chosen->data(Qt::UserRole).toString();
    QStringList keys = m_keys;
    const int row = currentRow();
    // With current rows a, b, c and b chosen (row 1), the key goes in at 2, after b; with no
    // current row it is appended.
    keys.insert(row < 0 ? keys.size() : row + 1, key);
    // Choosing the added key lets repeated adds line up one after another.
    commit(keys, key);
}

void ToolbarCustomizer::removeSelected()
{
    const int row = currentRow();
    if (row < 0)
        return;
    QStringList keys = m_keys;
    keys.removeAt(row);
    // The row below moves up into the place, so repeated removals walk down the list.
    commit(keys, QString(), qMin(row, keys.size() - 1));
}

void ToolbarCustomizer::moveUp()
{
    const int row = currentRow();
    if (row <= 0)
        return;
    QStringList keys = m_keys;
    keys.move(row, row - 1);
    // The moved key is passed so the choice follows it to its new row.
    commit(keys, keys.at(row - 1));
}

void ToolbarCustomizer::moveDown()
{
    const int row = currentRow();
    // Does nothing on the last row or with no row chosen.
    if (row < 0 || row + 1 >= m_keys.size())
        return;
    QStringList keys = m_keys;
    keys.move(row, row + 1);
    commit(keys, keys.at(row + 1));
}

void ToolbarCustomizer::reset()
{
    QStringList keys;
    for (const ToolbarEntry &entry : m_entries)
        keys << entry.key;
    // Restores every entry in built-in order with no row chosen; when that is already the
    // arrangement, commit returns and nothing is emitted.
    commit(keys, QString());
}

void ToolbarCustomizer::commit(const QStringList &keys, const QString &selectedKey, int selectedRow)
{
    // An unchanged result leaves the lists and the choice as they are and emits nothing.
    if (keys == m_keys)
        return;
    m_keys = keys;
    fillLists();
    if (!selectedKey.isEmpty())
        selectedRow = int(m_keys.indexOf(selectedKey));
    if (selectedRow >= 0)
        m_current->setCurrentRow(selectedRow);
    updateButtons();
    // Emitted last, so a receiver sees the lists already rebuilt.
    emit keysChanged(m_keys);
}

void ToolbarCustomizer::fillLists()
{
    const QSignalBlocker blockAvailable(m_available);
    const QSignalBlocker blockCurrent(m_current);
    m_available->clear();
    m_current->clear();
    for (const ToolbarEntry &entry : m_entries) {
        if (!m_keys.contains(entry.key))
            m_available->addItem(makeItem(entry));
    }
    // Rows follow m_keys; a key matching no entry gets no row.
    for (const QString &key : std::as_const(m_keys)) {
        for (const ToolbarEntry &entry : m_entries) {
            if (entry.key == key)
                m_current->addItem(makeItem(entry));
        }
    }
    // The first available row is made current so Add works at once.
    if (m_available->count() > 0)
        m_available->setCurrentRow(0);
}

QListWidgetItem *ToolbarCustomizer::makeItem(const ToolbarEntry &entry) const
{
    auto *item = new QListWidgetItem(entry.separator ? QStringLiteral("区切り") : entry.description);
    if (entry.icon.isNull()) {
        // A blank picture keeps the separators' captions in line with the buttons'.
        QPixmap blank(m_current->iconSize());
        blank.fill(Qt::transparent);
        item->setIcon(QIcon(blank));
    } else {
        item->setIcon(entry.icon);
    }
    item->setData(Qt::UserRole, entry.key);
    return item;
}

void ToolbarCustomizer::updateButtons()
{
    const int row = currentRow();
    // Add needs a current item in the available list; Down needs a row below, so with three rows
    // and row 2 chosen it is off.
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_current->count());
}

int ToolbarCustomizer::currentRow() const
{
    // Every slot reads -1 as nothing chosen in the current list.
    return m_current->currentItem() ? m_current->currentRow() : -1;
}
