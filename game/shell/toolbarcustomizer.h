#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// One of the toolbar's built-in entries, as the customisation dialog lists it.
struct ToolbarEntry
{
    QString key;
    QIcon icon;
    QString description;
    bool separator = false;
};

// The toolbar's customisation dialog: the player reorders, removes and adds back the
// built-in entries, and nothing else can join. Each change is reported at once, so the
// toolbar and its saved record follow every click rather than waiting for the close.
class ToolbarCustomizer : public QDialog
{
    Q_OBJECT

public:
    // `entries` in built-in order; `keys` is the toolbar's present arrangement.
    ToolbarCustomizer(const QList<ToolbarEntry> &entries, const QStringList &keys, QWidget *parent = nullptr);

    QStringList currentKeys() const { return m_keys; }
    QListWidget *availableList() const { return m_available; }
    QListWidget *currentList() const { return m_current; }

    // Finds a row of either list by the entry's key.
    static QListWidgetItem *itemForKey(QListWidget *list, const QString &key);

signals:
    void keysChanged(const QStringList &keys);

public slots:
    // The chosen available entry goes in after the chosen current one, or at the end.
    void addSelected();
    void removeSelected();
    void moveUp();
    void moveDown();
    void reset();

private:
    void commit(const QStringList &keys, const QString &selectedKey, int selectedRow = -1);
    void fillLists();
    QListWidgetItem *makeItem(const ToolbarEntry &entry) const;
    void updateButtons();
    int currentRow() const;

    QList<ToolbarEntry> m_entries;
    QStringList m_keys;
    QListWidget *m_available = nullptr;
    QListWidget *m_current = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_close = nullptr;
};
