#pragma once

#include "settings.h"

#include <QString>
#include <QStringView>

#include <span>

class QWidget;

// The commands of the 表示設定 and 特別設定 menus.
namespace SettingsCommands {

// One value item of the two menus: choosing it puts `value` into `variable`.
struct ValueItem
{
    const char *name; // the menu item's name, as the main window's actions are named
    qint16 Settings::*variable;
    qint16 value;
    // The script items close the board, so the next deal shows the new script.
    bool closesBoard;
};

std::span<const ValueItem> valueItems();

// Puts the item's value in force and answers the item, so the caller can close the board
// when it asks for that; an unknown name changes nothing and answers null.
const ValueItem *chooseValue(Settings &settings, QStringView itemName);

// 設定の保存: writes both settings files from the values in force and says so. A file that
// cannot be written keeps its old content; the player is told which, and the values stay
// in force for this run. Answers whether both files were written.
bool SaveSettingsCommand(const Settings &settings, QWidget *parent = nullptr);

// 初期設定に戻す: writes the default values into both files, puts the defaults in force and
// says so. The defaults go in force even when a file cannot be written (the player asked
// for them; only their lasting beyond this run failed), and the message says which file
// kept its old content. Answers whether both files were written.
bool ResetSettingsCommand(Settings &settings, QWidget *parent = nullptr);

} // namespace SettingsCommands
