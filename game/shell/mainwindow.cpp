#include "mainwindow.h"

#include "artwork.h"
#include "platform/twips.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("百人一首"));
    setWindowIcon(QIcon(QPixmap::fromImage(Artwork::mapleLeaf(32, Artwork::LeafGreen))));
    createMenus();
    auto *workArea = new QWidget(this);
    workArea->setFixedHeight(0); // the strip has no working area of its own
    setCentralWidget(workArea);
    resize(Twips::size(9525, 660));
    move(0, 0);
}

void MainWindow::createMenus()
{
    static const struct
    {
        const char *name;
        const char *caption;
    } menus[] = {
        {"game", "ゲーム(&S)"},     {"hyoSettei", "表示設定(&V)"}, {"tokuSettei", "特別設定(&T)"},
        {"mnuki", "記録(&D)"},      {"mnuop", "オプション(&O)"},
    };
    for (const auto &menu : menus)
        menuBar()->addMenu(QString::fromUtf8(menu.caption))->setObjectName(QLatin1String(menu.name));

    QMenu *game = menuBar()->findChild<QMenu *>(QStringLiteral("game"));
    QAction *open = game->addAction(QStringLiteral("ゲーム開始(&B)"), this, &MainWindow::gameOpenRequested);
    open->setObjectName(QStringLiteral("gameOpen"));
    QAction *close = game->addAction(QStringLiteral("ゲーム終了(&E)"), this, &MainWindow::gameCloseRequested);
    close->setObjectName(QStringLiteral("gameClose"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}
