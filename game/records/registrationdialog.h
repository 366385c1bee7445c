#pragma once

#include <QDialog>

class QLineEdit;
class QMenu;
class QPushButton;

// The end-of-game box: congratulates the player, shows the result and takes a name.
// It only reports the player's choice; the caller registers or arms a new game after
// the dialog is gone.
class RegistrationDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Choice { None, Register, Decline };

    RegistrationDialog(const QString &averageText, int faultCount, QWidget *parent = nullptr);

    Choice choice() const { return m_choice; }
    QString entryName() const { return m_entryName; }

    QPushButton *registerButton() const { return m_register; }
    QPushButton *declineButton() const { return m_decline; }
    QLineEdit *nameBox() const { return m_name; }
    QMenu *popupMenu() const { return m_menu; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void finish(Choice choice);

    QLineEdit *m_name = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_decline = nullptr;
    QMenu *m_menu = nullptr;
    Choice m_choice = Choice::None;
    QString m_entryName;
};
