#pragma once

#include <QMainWindow>

// The program's main window: a narrow strip at the top left of the screen that holds the
// menu bar and the toolbar; the board and every other window are windows of their own.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

signals:
    void gameOpenRequested();  // ゲーム開始
    void gameCloseRequested(); // ゲーム終了
    // The window was closed: the program ends with it, whatever else is open.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenus();
};
