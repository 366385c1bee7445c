#pragma once

#include "settings/settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// The main window's commands that concern the program as a whole: the version box, the
// confirmed exit, closing help, and the choice of the data folder.
namespace ShellCommands {

// バージョン情報: the version box, OK only, on top of every window.
void showVersionBox(QWidget *parent = nullptr);

// Closes both help windows the program may have opened. Both exits call it first.
void closeHelp();

// 終了: asks "「Velmo」を終了します"; on Yes closes help and answers true, and the caller
// ends the program at once. No leaves everything as it was.
bool confirmExit(QWidget *parent = nullptr);

// Shows the file-open dialog and answers the chosen file's path, or an empty text when the
// player cancelled.
using FileChooser = std::function<QString(QWidget *parent)>;

// The data-file dialog with its title and its four file types, placed mid-screen and ready
// to show. Each dialog is made afresh, so what another command did with its own dialog never
// changes this one.
std::unique_ptr<QFileDialog> buildDataFileDialog(QWidget *parent = nullptr);
QString dataFileDialogTitle();
QStringList dataFileFilters();

// The default chooser: buildDataFileDialog(), shown modally.
QString chooseDataFile(QWidget *parent);

// ﾃﾞｰﾀ（歌）読み出しﾌｫﾙﾀﾞの設定: the player picks a file; its folder, with a separator at its
// end, becomes the data folder once confirmed (after a cancelled dialog the current folder
// is proposed). Cancel puts the old value back and says so. The current folder is the same
// afterwards as before.
void ChooseDataFolder(Settings &settings, const FileChooser &chooser = chooseDataFile, QWidget *parent = nullptr);

} // namespace ShellCommands
