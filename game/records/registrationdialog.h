#pragma once

#include <QDialog>
#include <QSet>

#include <memory>

class Clock;
class QKeyEvent;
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

    // How long the keyboard must rest after the dialog opens before keys count as typing.
    static constexpr qint64 KeyboardSettleMs = 500;

    // `clock` times the keyboard's rest; without one the system's clock does.
    RegistrationDialog(const QString &averageText, int faultCount, QWidget *parent = nullptr,
                       const Clock *clock = nullptr);
    ~RegistrationDialog() override;

    Choice choice() const { return m_choice; }
    QString entryName() const { return m_entryName; }

    QPushButton *registerButton() const { return m_register; }
    QPushButton *declineButton() const { return m_decline; }
    QLineEdit *nameBox() const { return m_name; }
    QMenu *popupMenu() const { return m_menu; }

    // Esc and the window's close box decline, so the board is never left unarmed.
    void reject() override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(Choice choice);
    bool isLeftoverKey(const QKeyEvent *event);

    QLineEdit *m_name = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_decline = nullptr;
    QMenu *m_menu = nullptr;
    Choice m_choice = Choice::None;
    QString m_entryName;

    std::unique_ptr<Clock> m_ownClock;
    const Clock *m_clock = nullptr;
    qint64 m_lastKeyMs = 0;
    bool m_keyboardSettled = false;
    QSet<quint32> m_keysPressedHere;
};
