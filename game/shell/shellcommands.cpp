#include "shellcommands.h"

#include "helpviewer.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ShellCommands {

void showVersionBox(QWidget *parent)
{
    MessageBox::Request request;
    request.text = QStringLiteral("      百人一首かるたとりゲーム\n"
                                  "              「　ベ　ル　モ　」\n"
                                  "                 Ver. 2.01\n"
                                  "      制作　ベルモ制作室");
    request.title = QStringLiteral(" バージョン情報");
    request.systemModal = true;
    MessageBox::show(parent, request);
}

void closeHelp()
{
    WinHelp(HelpFileName, HelpCommand::Quit);
    WinHelp(HelpOnHelpName, HelpCommand::Quit);
}

bool confirmExit(QWidget *parent)
{
    MessageBox::Request request;
    request.text = QStringLiteral("「Velmo」を終了します");
    request.title = QStringLiteral("「Velmo」Ver 2.0");
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::Yes;
    request.icon = QMessageBox::Question;
    request.systemModal = true;
    if (MessageBox::show(parent, request) != QMessageBox::Yes)
        return false;
    closeHelp();
    return true;
}

QString dataFileDialogTitle()
{
    return QStringLiteral("データファイル（歌または作者）を一つ選択し開くと その場所から歌のデータを読み出します。");
}

QStringList dataFileFilters()
{
    // Each description in double quotes, as the player knows it. File names on this system
    // tell case apart, so every pattern is also given in lower case; "*.*" would leave out
    // names without a dot, so "All Files" lists "*".
    return {
        QStringLiteral("\"GIF Files (,*.GIF)\" (*.GIF *.gif)"),
        QStringLiteral("\"JPG Files (*.JPG;*.JPEG)\" (*.JPG *.JPEG *.jpg *.jpeg)"),
        QStringLiteral("\"BMP Files (*.BMP)\" (*.BMP *.bmp)"),
        QStringLiteral("\"All Files (*.*)\" (*)"),
    };
}

std::unique_ptr<QFileDialog> buildDataFileDialog(QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, dataFileDialogTitle());
    // The desktop's own dialog would go where it likes and print each file type's patterns
    // after its description; Qt's can be placed and shows the descriptions alone.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(dataFileFilters());
    dialog->selectNameFilter(dataFileFilters().constFirst());
    centreOnScreen(dialog.get());
    return dialog;
}

QString chooseDataFile(QWidget *parent)
{
    const std::unique_ptr<QFileDialog> dialog = buildDataFileDialog(parent);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles().value(0);
}

void ChooseDataFolder(Settings &settings, const FileChooser &chooser, QWidget *parent)
{
    const QString savedFolder = QDir::currentPath();
    const QString oldFolder = settings.dataFolder;

    const QString chosen = chooser ? chooser(parent) : QString();
    // After a cancel the folder current now is proposed, like any chosen one. A root folder
    // already ends in a separator and so gets a second one; the picture lookups accept that.
    const QString folder = chosen.isEmpty() ? QDir::currentPath() : QFileInfo(chosen).absolutePath();
    settings.dataFolder = QDir::toNativeSeparators(folder) + QDir::separator();

    MessageBox::Request confirm;
    confirm.text = QStringLiteral("歌、作者ファイルを読み出すフォルダを") + settings.dataFolder
        + QStringLiteral("に設定します。");
    confirm.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    confirm.title = QStringLiteral("確認");
    if (MessageBox::show(parent, confirm) != QMessageBox::Ok) {
        settings.dataFolder = oldFolder;
        MessageBox::Request restored;
        restored.text = QStringLiteral("歌、作者ファイルの設定フォルダを戻します。") + oldFolder;
        restored.title = QStringLiteral("確認");
        MessageBox::show(parent, restored);
    }

    // Settings, records, the poem list and help are opened by bare names in this folder.
    QDir::setCurrent(savedFolder);
}

} // namespace ShellCommands
