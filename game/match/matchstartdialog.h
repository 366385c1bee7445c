#pragma once

#include "match/matchchoice.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSettings;
class QSpinBox;

// 一人取り's start: how long to memorise, how fast to read, the script of the strip, 送り札 and 決まり字の変化.
// It opens with the choice kept in `settings` and keeps the new one there when the player starts.
class MatchStartDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MatchStartDialog(QSettings &settings, QWidget *parent = nullptr);

    // As the controls show it.
    MatchChoice choice() const;
    void setChoice(const MatchChoice &choice);
    // The kept choice could not all be read: what could not went back to its default.
    bool wasDamaged() const { return m_damaged; }

    QSpinBox *memorizeBox() const { return m_memorize; }
    QComboBox *speedBox() const { return m_speed; }
    QRadioButton *kanaButton() const { return m_kana; }
    QRadioButton *kanjiButton() const { return m_kanji; }
    QCheckBox *sendBox() const { return m_send; }
    QCheckBox *changesBox() const { return m_changes; }
    QPushButton *startButton() const { return m_start; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tellOfDamage();

    QSettings &m_settings;
    bool m_damaged = false;
    bool m_told = false;
    QSpinBox *m_memorize = nullptr;
    QComboBox *m_speed = nullptr;
    QRadioButton *m_kana = nullptr;
    QRadioButton *m_kanji = nullptr;
    QCheckBox *m_send = nullptr;
    QCheckBox *m_changes = nullptr;
    QPushButton *m_start = nullptr;
};
