#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

// The table of the ten best results. It shows what it is given and reports its buttons;
// the records controller does the work.
class HighScoreWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RowCount = 10;

    explicit HighScoreWindow(QWidget *parent = nullptr);

    // Row 1..10: the name as stored, the false touches, the time and the date texts.
    void setRow(int row, const QString &name, const QString &faults, const QString &time, const QString &date);
    QString cellText(int column, int row) const; // column 1 name .. 4 date, 5 rank

    // How the window looks on paper: white, without its buttons; and back again.
    void setPrintLook(bool forPrinting);

    QPushButton *closeButton() const { return m_close; }
    QPushButton *resetButton() const { return m_reset; }
    QMenu *popupMenu() const { return m_menu; }

signals:
    void closeRequested();
    void resetRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_cells[6][RowCount + 1] = {}; // [column 1..5][element 0..10]
    QPushButton *m_close = nullptr;        // Command1
    QPushButton *m_reset = nullptr;        // Command2
    QMenu *m_menu = nullptr;
};
