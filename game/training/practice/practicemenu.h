#pragma once

#include "training/practice/practicechoice.h"

#include <QObject>
#include <QStringList>

#include <functional>

class KimarijiTable;
class Practice;
class QAction;
class QWidget;

// The 出題範囲 items and 友札で並べる of the 練習 menu: choosing one changes the practice set,
// and the menu always checks the one in force, also after a pick dialog was cancelled or the
// summary of a game changed the set.
class PracticeMenu : public QObject
{
    Q_OBJECT

public:
    // `item` finds a menu item by its name; the pick dialogs open over `window`, which the
    // menu lives as long as.
    using ItemLookup = std::function<QAction *(const QString &itemName)>;
    PracticeMenu(Practice &practice, const KimarijiTable &kimariji, const ItemLookup &item, QWidget *window);

    // Every item it wires.
    static QStringList itemNames();

    // Checks the items of the choice in force.
    void showChoice();

signals:
    // The set changed: a game already dealt belongs to the old one.
    void setChanged();

private:
    void choose(const PracticeChoice &choice);
    bool pick(PracticeItem::Pick pick, const PracticeChoice &choice, QList<int> *picked);

    Practice &m_practice;
    const KimarijiTable &m_kimariji;
    ItemLookup m_item;
    QWidget *m_window;
};
