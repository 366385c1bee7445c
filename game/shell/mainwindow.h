#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class QToolBar;
class ToolbarCustomizer;

// The program's main window: a narrow strip at the top left of the screen that holds the
// menu bar and the toolbar; the board and every other window are windows of their own.
// Each menu item is one QAction named after its item; the toolbar's entries only pass a
// click on to those actions, so a command is attached once, to its menu item.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // A menu item, submenu or separator by its item name ("gameOpen", "kami", "mnua"). A name
    // the menus do not have ends the program with a message naming it.
    QAction *action(const QString &itemName) const;
    QMenu *menu(const QString &itemName) const;

    QToolBar *toolBar() const { return m_toolBar; }
    // A toolbar entry by its key ("toku01" ... "toku09"), whether or not it is on the toolbar.
    QAction *toolbarEntry(const QString &key) const;
    static QStringList builtInToolbarLayout();
    // The keys of the entries on the toolbar, in their order.
    QStringList toolbarLayout() const;
    // Puts exactly these entries on the toolbar; unknown or repeated keys are dropped.
    void setToolbarLayout(const QStringList &keys);

    // The layout record in the user's settings store (group "TEMP11/MyToolbar1", value
    // "True11": the keys joined by commas). A save that fails changes nothing; a record
    // that is missing, of another type, or names an unknown or repeated key is ignored
    // as a whole and leaves the toolbar as it is.
    void saveToolbarLayout() const;
    bool restoreToolbarLayout();

    // Runs the command of a toolbar button by its key; other keys do nothing.
    void dispatchToolbarKey(const QString &key);

    // ツールバーの表示 and ツールバーの変更.
    void toggleToolbar();
    void customizeToolbar();
    ToolbarCustomizer *toolbarCustomizer() const;

signals:
    void gameOpenRequested();  // ゲーム開始
    void gameCloseRequested(); // ゲーム終了
    // The window was closed: the program ends with it, whatever else is open.
    void closed();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The toolbar is shown and hidden through its menu item only.
    QMenu *createPopupMenu() override { return nullptr; }

private:
    void createMenus();
    void createToolBar();
    void setOuterHeight(int twips);
    void applyCustomizedLayout(const QStringList &keys);

    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QToolBar *m_toolBar = nullptr;
    QList<QAction *> m_toolbarEntries; // in built-in order
    QPointer<ToolbarCustomizer> m_customizer;
};
