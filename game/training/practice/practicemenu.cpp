/*
 * Ties each 出題範囲 item of every practice kind, and the 友札 toggle, to the choice held by Practice. A
 * triggered item copies the choice in force, asks for a pick when its item needs one, sets the
 * item's kind, lets the item apply the pick, and hands the result to choose(). choose() stores the
 * choice only when it differs, emits setChanged() and re-checks the menu. showChoice() always
 * reads the checks back from Practice, so a cancelled pick or a set changed by the summary leaves
 * the menu true to the choice in force.
 */
#include "training/practice/practicemenu.h"

#include "platform/placement.h"
#include "training/practice/lengthpickdialog.h"
#include "training/practice/poempickdialog.h"
#include "training/practice/practice.h"

#include <QAction>
#include <QWidget>

namespace {

const QString Tomofuda = QStringLiteral("tomofuda");

} // namespace

PracticeMenu::PracticeMenu(Practice &practice, const KimarijiTable &kimariji, const ItemLookup &item, QWidget *window)
    : QObject(window)
    , m_practice(practice)
    , m_kimariji(kimariji)
    , m_item(item)
    , m_window(window)
{
    for (const PracticeKind &kind : practiceKinds()) {
        for (const PracticeItem &set : kind.items) {
            // The row's kind and the item are captured by value, so each lambda keeps its own
            // copies after the loops end.
            connect(m_item(set.name), &QAction::triggered, this, [this, setKind = kind.kind, set] {
                PracticeChoice choice = m_practice.choice();
                QList<int> picked;
                if (!pick(set.pick, choice, &picked)) {
                    showChoice(); // cancelled: the menu shows the choice in force again
                    return;
                }
                // The kind is set before apply runs, so apply always works on a choice of its own
                // kind.
                choice.kind = setKind;
                set.apply(choice, picked);
                choose(choice);
            });
        }
    }
    // The action's checked state arrives as `on`; the other fields of the choice stay as they are.
    connect(m_item(Tomofuda), &QAction::triggered, this, [this](bool on) {
        PracticeChoice choice = m_practice.choice();
        choice.tomofuda = on;
        choose(choice);
    });
    // 苦手な札だけ in a game's summary makes that game's weak poems the set.
    connect(&m_practice, &Practice::newGameRequested, this, &PracticeMenu::showChoice);
    showChoice();
}

QStringList PracticeMenu::itemNames()
{
    QStringList names;
    for (const PracticeKind &kind : practiceKinds()) {
        for (const PracticeItem &set : kind.items)
            names << set.name;
    }
    return names << Tomofuda;
}

bool PracticeMenu::pick(PracticeItem::Pick pick, const PracticeChoice &choice, QList<int> *picked)
{
    switch (pick) {
    case PracticeItem::Pick::Nothing:
        return true;
    case PracticeItem::Pick::Lengths: {
        LengthPickDialog dialog(m_kimariji, choice.lengths, m_window);
        centreOnScreen(&dialog);
        // An accepted dialog with nothing chosen counts as cancelled, so no choice is ever made
        // from an empty pick.
        if (dialog.exec() != QDialog::Accepted || dialog.chosenLengths().isEmpty())
            return false;
        *picked = dialog.chosenLengths();
        return true;
    }
    case PracticeItem::Pick::Poems: {
        PoemPickDialog dialog(m_kimariji, choice.poems, m_window);
        centreOnScreen(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.chosenPoems().isEmpty())
            return false;
        *picked = dialog.chosenPoems();
        return true;
    }
    }
    // Reached only for a Pick value outside the enum, which is treated as a cancel.
    return false;
}

void PracticeMenu::choose(const PracticeChoice &choice)
{
    // operator== compares every field, so choosing the set already in force keeps a dealt game and
    // emits nothing.
    if (choice == m_practice.choice())
        return;
    m_practice.setChoice(choice);
    emit setChanged();
    showChoice();
}

void PracticeMenu::showChoice()
{
    const PracticeChoice &choice = m_practice.choice();
    // The kind item comes from the choice itself, not from the action that fired, so after a
    // cancel the earlier item is checked again.
    m_item(choice.menuItem())->setChecked(true);
    m_item(Tomofuda)->setChecked(choice.tomofuda);
}
