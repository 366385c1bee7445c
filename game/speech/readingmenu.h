#pragma once

#include "speech/readingchoice.h"

#include <QObject>

#include <functional>

class QAction;
class QWidget;

// 表示設定's 読み上げ submenu: shows the kept choice and keeps what the player picks, so the
// next run reads as this one did.
class ReadingMenu : public QObject
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction *(const QString &itemName)>;
    // Asks for the recordings' folder, starting at `start`; an empty answer is a cancel.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;

    static QString chooseFolder(QWidget *parent, const QString &start);

    ReadingMenu(const ActionLookup &actions, QWidget *parent, FolderChooser chooser = chooseFolder);

    const ReadingChoice &choice() const { return m_choice; }

signals:
    void choiceChanged(const ReadingChoice &choice);

private:
    void showChoice();
    void choose(const ReadingChoice &choice);
    void chooseRecordings();

    ActionLookup m_actions;
    QWidget *m_parent;
    FolderChooser m_chooser;
    ReadingChoice m_choice;
};
