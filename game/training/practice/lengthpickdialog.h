#pragma once

#include "poems/kimariji.h"

#include <QDialog>
#include <QList>

#include <array>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// 字数を組み合わせる: which lengths of 決まり字 a practice game asks. Each length shows how many
// poems it holds, so the player sees how long a game the choice makes.
class LengthPickDialog : public QDialog
{
    Q_OBJECT

public:
    // `lengths` are checked at the start; any outside 1..6 are ignored.
    LengthPickDialog(const KimarijiTable &kimariji, const QList<int> &lengths, QWidget *parent = nullptr);

    // Ascending, 1..6.
    QList<int> chosenLengths() const;

    QCheckBox *lengthBox(int length) const;
    QPushButton *okButton() const;

private:
    void updateTotal();

    std::array<int, KimarijiTable::LongestLength> m_counts{};
    std::array<QCheckBox *, KimarijiTable::LongestLength> m_boxes{};
    QLabel *m_total = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
