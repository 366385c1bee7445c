/*
 * Builds the 一人取り start dialog, fills its controls from the MatchChoice kept in the settings, and
 * writes the controls back when the player starts. choice() and setChoice() convert between the
 * choice and the controls. The spin box holds whole minutes where the choice holds seconds, and
 * the combo box keeps each speed's percent as item data. The constructor records whether the load
 * was damaged, and showEvent reports it once, after the dialog is up.
 */
#include "match/matchstartdialog.h"

#include "platform/fonts.h"
#include "platform/messagebox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The speeds are in ascending order, and setChoice relies on that order to insert an unlisted
// speed in its place.
constexpr int Speeds[] = {50, 75, 100, 125, 150, 200};

// Writes a percent as a multiplier with trailing zeros trimmed. For example, 125 gives "1.25"; 150
// gives "1.50", then "1.5"; 100 gives "1.00", then "1.", then "1", shown as ×1.
QString speedName(int percent)
{
    QString figure = QString::number(percent / 100.0, 'f', 2);
    while (figure.endsWith(u'0'))
        figure.chop(1);
    if (figure.endsWith(u'.'))
        figure.chop(1);
    return QStringLiteral("×") + figure;
}

} // namespace

MatchStartDialog::MatchStartDialog(QSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("MatchStartDialog"));
    setWindowTitle(QStringLiteral("一人取り"));
    setFont(designFont(FontName::PGothic, 9));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);

    m_memorize = new QSpinBox(this);
    m_memorize->setObjectName(QStringLiteral("memorizeBox"));
    // The range is 0 to 15 minutes, and 0 shows the special text instead of "0 分".
    m_memorize->setRange(0, MatchChoice::MaxMemorizeSeconds / 60);
    m_memorize->setSuffix(QStringLiteral(" 分"));
    m_memorize->setSpecialValueText(QStringLiteral("なし（すぐに読み始める）"));
    form->addRow(QStringLiteral("暗記時間"), m_memorize);

    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("speedBox"));
    for (const int percent : Speeds)
        m_speed->addItem(speedName(percent), percent);
    form->addRow(QStringLiteral("読む速さ"), m_speed);

    auto *scripts = new QHBoxLayout;
    scripts->setSpacing(16);
    m_kana = new QRadioButton(QStringLiteral("かな"), this);
    m_kana->setObjectName(QStringLiteral("kanaButton"));
    m_kanji = new QRadioButton(QStringLiteral("漢字"), this);
    m_kanji->setObjectName(QStringLiteral("kanjiButton"));
    // The group makes かな and 漢字 exclusive, so exactly one script is checked once setChoice has
    // run.
    auto *scriptGroup = new QButtonGroup(this);
    scriptGroup->addButton(m_kana);
    scriptGroup->addButton(m_kanji);
    scripts->addWidget(m_kana);
    scripts->addWidget(m_kanji);
    scripts->addStretch();
    form->addRow(QStringLiteral("上の句の表記"), scripts);
    layout->addLayout(form);

    m_send = new QCheckBox(QStringLiteral("送り札（敵陣の札を取ったら自陣の札を一枚送る）"), this);
    m_send->setObjectName(QStringLiteral("sendBox"));
    layout->addWidget(m_send);
    m_changes = new QCheckBox(QStringLiteral("決まり字の変化を表示"), this);
    m_changes->setObjectName(QStringLiteral("changesBox"));
    layout->addWidget(m_changes);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    m_start = buttons->addButton(QStringLiteral("開始"), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    // The choice is loaded only after every control exists, because setChoice writes to all of
    // them.
    const MatchChoice::Loaded loaded = MatchChoice::load(m_settings);
    m_damaged = loaded.damaged;
    setChoice(loaded.choice);
}

MatchChoice MatchStartDialog::choice() const
{
    MatchChoice choice;
    // This is the inverse of setChoice's rounding up: a kept 90 seconds shows as 2 minutes and
    // comes back as 120 seconds.
    choice.memorizeSeconds = m_memorize->value() * 60;
    choice.speedPercent = m_speed->currentData().toInt();
    choice.kamiColumn = m_kanji->isChecked() ? VerseTable::KamiKanji : VerseTable::KamiKana;
    choice.sendCards = m_send->isChecked();
    choice.showKimarijiChanges = m_changes->isChecked();
    return choice;
}

void MatchStartDialog::setChoice(const MatchChoice &choice)
{
    // A time kept in seconds that is no whole minute: up to the next, so some time stays some.
    const int seconds = std::clamp(choice.memorizeSeconds, 0, MatchChoice::MaxMemorizeSeconds);
    // For example, 61 seconds becomes (61 + 59) / 60 = 2 minutes, while 0 stays 0.
    m_memorize->setValue((seconds + 59) / 60);

    // The clamp brings an out-of-range speed to a listed end, so a kept 300 becomes 200 and is
    // found at ×2.
    const int percent = std::clamp(choice.speedPercent, MatchChoice::MinSpeedPercent, MatchChoice::MaxSpeedPercent);
    int index = m_speed->findData(percent);
    if (index < 0) {
        // A speed the list does not offer (the settings file was edited): offered in its place.
        index = 0;
        // The loop stops at the first listed speed that is not slower. For 110 it passes 50, 75
        // and 100 and stops at 125 (index 3), so ×1.1 is inserted between ×1 and ×1.25.
        while (index < m_speed->count() && m_speed->itemData(index).toInt() < percent)
            ++index;
        m_speed->insertItem(index, speedName(percent), percent);
    }
    m_speed->setCurrentIndex(index);

    (choice.kamiColumn == VerseTable::KamiKanji ? m_kanji : m_kana)->setChecked(true);
    m_send->setChecked(choice.sendCards);
    m_changes->setChecked(choice.showKimarijiChanges);
}

void MatchStartDialog::accept()
{
    // The choice is saved only on the start path; cancelling leaves the settings as they were.
    choice().save(m_settings);
    QDialog::accept();
}

void MatchStartDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_told limits the notice to the first showing, so hiding and showing the dialog again does
    // not repeat it.
    if (m_damaged && !m_told) {
        m_told = true;
        // Once the dialog is up, so the notice stands over the choices it speaks of.
        QTimer::singleShot(0, this, &MatchStartDialog::tellOfDamage);
    }
}

void MatchStartDialog::tellOfDamage()
{
    MessageBox::show(this, {QStringLiteral("保存されていた一人取りの設定の一部が読めなかったため、"
                                           "その項目を初期設定に戻しました。"),
                               QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Information, {}, false});
}
