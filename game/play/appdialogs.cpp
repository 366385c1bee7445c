/*
 * Shows the game's modal dialogs. askRetry() asks a system-modal Yes/No question that defaults to
 * Yes. showResult() runs the registration dialog, then acts on the player's choice through the
 * game and records set after construction.
 */
#include "appdialogs.h"

#include "game.h"
#include "platform/messagebox.h"
#include "records/recordscontroller.h"
#include "records/registrationdialog.h"

#include <QApplication>

bool AppGameDialogs::askRetry()
{
    MessageBox::Request request;
    request.text = QStringLiteral("もう一度挑戦しますか。");
    request.title = QStringLiteral("「百人一首」Ver 2.0");
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::Yes;
    request.icon = QMessageBox::Question;
    request.systemModal = true;
    return MessageBox::show(QApplication::activeWindow(), request) == QMessageBox::Yes;
}

void AppGameDialogs::showResult(float averageTime, const QString &averageText, int faultCount)
{
    // Created afresh for every game, and gone before either choice is acted on.
    RegistrationDialog::Choice choice = RegistrationDialog::Choice::None;
    QString entryName;
    {
        RegistrationDialog dialog(averageText, faultCount, QApplication::activeWindow());
        dialog.exec();
        choice = dialog.choice();
        entryName = dialog.entryName();
    }
    // Without a game or records, the choice is dropped.
    if (!m_game || !m_records)
        return;
    if (choice == RegistrationDialog::Choice::Register) {
        // The game is marked registered only when registerResult() returns true. The call is told
        // whether the game was already registered.
        if (m_records->registerResult(entryName, averageTime, static_cast<qint16>(faultCount),
                                      m_game->resultRegistered() != 0))
            m_game->setResultRegistered(1);
    } else if (choice == RegistrationDialog::Choice::Decline) {
        // Declining arms a new game; closing with no choice does nothing.
        m_game->armNewGameAfterResult();
    }
}
