/*
 * Keeps the table of value items for the two menus and the save and reset commands that act on a
 * Settings. chooseValue finds an item by name and writes its value into the Settings field it
 * points at. The save and reset commands write both settings files through writeBothFiles, which
 * returns the names of the files that failed. tell then shows either a short success note or,
 * built by failedFilesText, a warning that lists those files.
 */
#include "settingscommands.h"

#include "platform/messagebox.h"
#include "settingsfiles.h"

#include <QStringList>

#include <array>

namespace SettingsCommands {

namespace {

// Several items share one Settings field and differ only in the value they store. For example,
// soku1 to soku5 put 0, 2, 4, 6 and 8 into revealSpeed, and oteNo stores 999 in faultLimit. Only
// the four kami and shimo items have closesBoard set.
constexpr std::array<ValueItem, 19> Items{{
    {"kamiKanji", &Settings::kamiMode, 0, true},
    {"kamikana", &Settings::kamiMode, 2, true},
    {"shimoKanji", &Settings::shimoMode, 0, true},
    {"shimoKana", &Settings::shimoMode, 2, true},
    {"mon5", &Settings::questionCount, 5, false},
    {"mon10", &Settings::questionCount, 10, false},
    {"mon20", &Settings::questionCount, 20, false},
    {"mon50", &Settings::questionCount, 50, false},
    {"mon100", &Settings::questionCount, 100, false},
    {"soku1", &Settings::revealSpeed, 0, false},
    {"soku2", &Settings::revealSpeed, 2, false},
    {"soku3", &Settings::revealSpeed, 4, false},
    {"soku4", &Settings::revealSpeed, 6, false},
    {"soku5", &Settings::revealSpeed, 8, false},
    {"ote1", &Settings::faultLimit, 1, false},
    {"ote5", &Settings::faultLimit, 5, false},
    {"ote10", &Settings::faultLimit, 10, false},
    {"ote20", &Settings::faultLimit, 20, false},
    {"oteNo", &Settings::faultLimit, 999, false},
}};

// Each file is written whole or not at all, so the names of those that failed are all the
// player needs to know which file still holds what.
QStringList writeBothFiles(const Settings &settings)
{
    // Both saves are tried even when the first one fails, so the display file is still written
    // after a failed game file. The order of the calls fixes the order of the names in the
    // warning.
    QStringList failed;
    if (!SettingsFiles::SaveGameSettings(settings))
        failed << SettingsFiles::GameFileName;
    if (!SettingsFiles::SaveDisplaySettings(settings))
        failed << SettingsFiles::DisplayFileName;
    return failed;
}

void tell(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    MessageBox::Request request;
    request.text = text;
    request.icon = icon;
    MessageBox::show(parent, request);
}

// Each failed name goes on its own line after a full-width space, followed by the fixed note and
// then `closing`. For example, a failed game file alone gives the opening line, then one indented
// line with its file name, then the note.
QString failedFilesText(const QString &opening, const QStringList &failed, const QString &closing)
{
    QString text = opening + QLatin1Char('\n');
    for (const QString &name : failed)
        text += QStringLiteral("　") + name + QLatin1Char('\n');
    return text + QStringLiteral("フォルダが書き込み禁止になっているか、ディスクがいっぱいの可能性があります。\n"
                                 "書き込めなかったファイルは前の内容のまま残っています。")
        + closing;
}

} // namespace

std::span<const ValueItem> valueItems()
{
    return Items;
}

// The search is linear and the name must match exactly, case included; the first matching entry
// wins. The pointer it returns points into the static table, so it stays valid for the whole run.
const ValueItem *chooseValue(Settings &settings, QStringView itemName)
{
    for (const ValueItem &item : Items) {
        if (itemName == QLatin1String(item.name)) {
            // This assigns through the pointer to member, so the same statement serves every field
            // the table names.
            settings.*item.variable = item.value;
            return &item;
        }
    }
    return nullptr;
}

bool SaveSettingsCommand(const Settings &settings, QWidget *parent)
{
    const QStringList failed = writeBothFiles(settings);
    if (failed.isEmpty()) {
        tell(parent, QStringLiteral("条件設定を保存しました。"));
        return true;
    }
    tell(parent,
         failedFilesText(QStringLiteral("次のファイルに設定を保存できませんでした。"), failed,
                         QStringLiteral("選んだ設定は、ゲームを終了するまで有効です。")),
         QMessageBox::Warning);
    return false;
}

bool ResetSettingsCommand(Settings &settings, QWidget *parent)
{
    // The defaults are written from a copy before `settings` is changed. Any field that
    // setDefaults does not touch keeps its value in force.
    Settings defaults = settings;
    defaults.setDefaults();
    const QStringList failed = writeBothFiles(defaults);
    // The defaults go in force whatever the writes returned, so the return value only reports
    // whether they will last past this run.
    settings.setDefaults();
    if (failed.isEmpty()) {
        tell(parent, QStringLiteral("初期設定に戻しました。"));
        return true;
    }
    tell(parent,
         failedFilesText(QStringLiteral("初期設定に戻しましたが、次のファイルに書き込めませんでした。"), failed,
                         QStringLiteral("初期設定はゲームを終了するまで有効です。次に起動したときは、"
                                        "そのファイルの設定に戻ります。")),
         QMessageBox::Warning);
    return false;
}

} // namespace SettingsCommands
