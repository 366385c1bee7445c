#include "registrationdialog.h"

#include "platform/clock.h"
#include "platform/designlabel.h"
#include "platform/fonts.h"
#include "platform/twips.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// A physical key where the platform tells which one, so a release still matches its press when
// a modifier has changed the key's symbol in between.
quint32 keyIdentity(const QKeyEvent *event)
{
    return event->nativeScanCode() != 0 ? event->nativeScanCode() | 0x80000000u : static_cast<quint32>(event->key());
}

} // namespace

RegistrationDialog::RegistrationDialog(const QString &averageText, int faultCount, QWidget *parent,
                                       const Clock *clock)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? clock : m_ownClock.get())
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("記録ボックス"));
    setFixedSize(Twips::size(3210, 2370));
    setWidgetColours(this, QColor(192, 255, 192));

    const QString pMincho = FontName::PMincho;
    const QString mincho = FontName::Mincho;
    const Qt::Alignment centred = Qt::AlignCenter;
    const QColor blue(0, 0, 255);
    const QColor paleCyan(192, 255, 255);
    const LabelDesign labels[] = {
        {"Label1", QStringLiteral("おめでとうございます"), {120, 120, 2895, 315}, designFont(pMincho, 14.25), Qt::white, blue, centred},
        {"Label2", QStringLiteral("あなたの成績"), {480, 480, 1935, 255}, designFont(mincho, 11.25), QColor(0, 192, 192), Qt::white, centred},
        {"Label3", QStringLiteral("平 均 時 間"), {120, 840, 1335, 255}, designFont(pMincho, 9.75), paleCyan, blue, centred},
        {"Label5", averageText, {1440, 840, 735, 255}, designFont(mincho, 11.25), paleCyan, Qt::black, centred},
        {"Label7", QStringLiteral("秒です。"), {2160, 840, 855, 255}, designFont(mincho, 9.75), paleCyan, blue, centred},
        {"Label4", QStringLiteral("お手つき回数"), {120, 1200, 1335, 255}, designFont(pMincho, 9.75), paleCyan, blue, centred},
        {"Label6", QString::number(faultCount), {1440, 1200, 735, 255}, designFont(mincho, 11.25), paleCyan, Qt::black, centred},
        {"Label8", QStringLiteral("回です。"), {2160, 1200, 855, 255}, designFont(mincho, 9.75), paleCyan, blue, centred},
        {"Label9", QStringLiteral("氏　名"), {120, 1560, 735, 255}, designFont(pMincho, 11.25), QColor(192, 255, 192), QColor(), centred},
    };
    for (const LabelDesign &design : labels)
        addDesignLabel(this, design);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(Twips::rect(840, 1560, 2175, 270));
    m_name->setFont(designFont(mincho, 11.25));
    m_name->setFrame(true);
    m_name->setTextMargins(0, 0, 0, 0);

    const QFont buttonFont = designFont(pMincho, 9);
    m_register = new QPushButton(QStringLiteral("記録する"), this);
    m_register->setObjectName(QStringLiteral("Command1"));
    m_register->setGeometry(Twips::rect(120, 1920, 975, 375));
    m_register->setFont(buttonFont);
    // Every style draws a button's face with its own shading of the palette; only a style
    // sheet gives the face the designed grey. The rest keeps to the shape the other buttons have.
    m_register->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(192, 192, 192); border: 1px solid rgb(118, 118, 118);"
        " border-radius: 2px; }"
        "QPushButton:pressed { background-color: rgb(160, 160, 160); }"
        "QPushButton:default, QPushButton:focus { border-color: palette(highlight); }"));
    m_register->setDefault(true);

    m_decline = new QPushButton(QStringLiteral("記録しない"), this);
    m_decline->setObjectName(QStringLiteral("Command2"));
    m_decline->setGeometry(Twips::rect(2040, 1920, 975, 375));
    m_decline->setFont(buttonFont);

    setTabOrder(m_name, m_register);
    setTabOrder(m_register, m_decline);
    m_name->setFocus();

    m_menu = new QMenu(QStringLiteral("ポップアップ"), this);
    m_menu->setObjectName(QStringLiteral("MENU_2"));
    QAction *registerItem = m_menu->addAction(QStringLiteral("記録する(&Y)"));
    registerItem->setObjectName(QStringLiteral("MENU_21"));
    QAction *declineItem = m_menu->addAction(QStringLiteral("記録しない(&N)"));
    declineItem->setObjectName(QStringLiteral("MENU_22"));
    connect(registerItem, &QAction::triggered, m_register, &QPushButton::click);
    connect(declineItem, &QAction::triggered, m_decline, &QPushButton::click);

    connect(m_register, &QPushButton::clicked, this, [this] { finish(Choice::Register); });
    connect(m_decline, &QPushButton::clicked, this, [this] { finish(Choice::Decline); });

    m_lastKeyMs = m_clock->monotonicMs();
    for (QObject *target : {static_cast<QObject *>(this), static_cast<QObject *>(m_name),
                            static_cast<QObject *>(m_register), static_cast<QObject *>(m_decline)})
        target->installEventFilter(this);
}

RegistrationDialog::~RegistrationDialog() = default;

void RegistrationDialog::reject()
{
    if (m_choice == Choice::None)
        finish(Choice::Decline);
}

bool RegistrationDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return isLeftoverKey(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

// The dialog opens from the key that settles the last question, often while the player's
// fingers are still on the digit keys: a held key repeats, and keys struck in the same burst
// follow it. None of that is a name. Keys count once the keyboard has rested for a moment
// after the dialog opened; after that, the repeats and the release of a key that went down
// before are still not typing.
bool RegistrationDialog::isLeftoverKey(const QKeyEvent *event)
{
    const qint64 now = m_clock->monotonicMs();
    if (!m_keyboardSettled) {
        if (now - m_lastKeyMs < KeyboardSettleMs) {
            m_lastKeyMs = now;
            return true;
        }
        m_keyboardSettled = true;
    }
    const quint32 key = keyIdentity(event);
    if (event->type() == QEvent::KeyPress) {
        if (!event->isAutoRepeat())
            m_keysPressedHere.insert(key);
        return !m_keysPressedHere.contains(key);
    }
    if (event->isAutoRepeat())
        return !m_keysPressedHere.contains(key);
    return !m_keysPressedHere.remove(key);
}

void RegistrationDialog::finish(Choice choice)
{
    // The name is read before the box goes, exactly as typed.
    m_entryName = m_name->text();
    m_choice = choice;
    m_menu->close();
    done(choice == Choice::Register ? QDialog::Accepted : QDialog::Rejected);
}

// Labels pass their mouse events on, so this covers the background and every label;
// the name box and the buttons keep theirs.
void RegistrationDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Buttons pass on a right release too; only the background and the labels pop up the menu.
    QWidget *under = childAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && (!under || qobject_cast<QLabel *>(under)))
        m_menu->popup(QCursor::pos());
    QDialog::mouseReleaseEvent(event);
}
