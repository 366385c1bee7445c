#pragma once

#include <QDialog>
#include <QList>

#include <array>

class KimarijiTable;
class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

// 番号で指定: the poems a practice game asks, chosen one by one in a grid of the hundred or as
// a range of numbers.
class PoemPickDialog : public QDialog
{
    Q_OBJECT

public:
    // `poems` are chosen at the start; none (or none that is a poem index) chooses all hundred.
    PoemPickDialog(const KimarijiTable &kimariji, const QList<int> &poems, QWidget *parent = nullptr);

    // Poem indexes 0..99, ascending.
    QList<int> chosenPoems() const;

    QAbstractButton *cell(int poemIndex) const { return m_cells.at(poemIndex); }
    QPushButton *okButton() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createGrid(const KimarijiTable &kimariji);
    void chooseRange();
    void chooseAll(bool chosen);
    void moveFocus(int from, int to);
    void updateCount();

    std::array<QAbstractButton *, 100> m_cells{};
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
    QLabel *m_count = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
