#include "mainwindow.h"

#include "artwork.h"
#include "platform/twips.h"
#include "toolbarcustomizer.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QToolBar>

namespace {

struct MenuItem
{
    int level;
    const char *name;
    const char *caption; // null for a separator
    const char *shortcut = nullptr;
};

// The menu tree in display order: an entry belongs to the nearest entry above it of a
// smaller level, and an entry followed by one of a greater level opens a submenu.
constexpr MenuItem MenuTree[] = {
    {1, "game", "ゲーム(&S)"},
    {2, "gameOpen", "ゲーム開始(&B)"},
    {2, "gameClose", "ゲーム終了(&E)"},
    {2, "mnuaa11", nullptr},
    {2, "close", "終了(&Q)", "Ctrl+X"},
    {1, "hyoSettei", "表示設定(&V)"},
    {2, "kami", "上の句(&U)"},
    {3, "kamiKanji", "漢字(&K)"},
    {3, "kamikana", "かな(&H)"},
    {2, "mnuaa12", nullptr},
    {2, "shimo", "下の句(&D)"},
    {3, "shimoKanji", "漢字(&K)"},
    {3, "shimoKana", "かな(&H)"},
    {2, "readingSeparator0", nullptr},
    {2, "reading", "読み上げ(&R)"},
    {3, "readingOff", "なし(&N)"},
    {3, "readingVoiceAndText", "音声と文字(&B)"},
    {3, "readingVoiceOnly", "音声のみ(&O)"},
    {3, "readingSeparator1", nullptr},
    {3, "voiceFemale", "女声(&F)"},
    {3, "voiceMale", "男声(&M)"},
    {3, "voiceRecordings", "録音(&R)..."},
    {3, "readingSeparator2", nullptr},
    {3, "volume", "音量(&V)"},
    {4, "volume100", "100％(&1)"},
    {4, "volume80", "80％(&2)"},
    {4, "volume60", "60％(&3)"},
    {4, "volume40", "40％(&4)"},
    {4, "volume20", "20％(&5)"},
    {1, "tokuSettei", "特別設定(&T)"},
    {2, "monSuu", "問題数(&M)"},
    {3, "mon5", "　 ５(&A)"},
    {3, "mon10", "　１０(&B)"},
    {3, "mon20", "　２０(&C)"},
    {3, "mon50", "　５０(&D)"},
    {3, "mon100", "１００(&E)"},
    {2, "soku", "上の句表示速度(&S)"},
    {3, "soku1", "速い(&A)"},
    {3, "soku2", "やや速い(&B)"},
    {3, "soku3", "普通(&C)"},
    {3, "soku4", "ややゆっくり(&D)"},
    {3, "soku5", "ゆっくり(&E)"},
    {2, "oteSuu", "おてつき限度数(&O)"},
    {3, "ote1", "　１(&A)"},
    {3, "ote5", "　５(&B)"},
    {3, "ote10", "１０(&C)"},
    {3, "ote20", "２０(&D)"},
    {3, "oteNo", "なし(&E)"},
    {2, "mna13a", nullptr},
    {2, "mnuseki", "設定の保存(&k)"},
    {2, "mnushokise", "初期設定に戻す(&R)"},
    {1, "mnuki", "記録(&D)"},
    {2, "mnumil", "記録を見る(&V)"},
    {2, "mnushoki", "初期化(&R)"},
    {2, "mna13", nullptr},
    {2, "mnuKiroku", "記録印刷"},
    {1, "mnuop", "オプション(&O)"},
    {2, "mnuData", "ﾃﾞｰﾀ（歌）読み出しﾌｫﾙﾀﾞの設定(&F)"},
    {2, "mna141", nullptr},
    {2, "mnutov", "ツールバーの表示(&V)"},
    {2, "mnutoc", "ツールバーの変更(&T)"},
    {2, "mna14", nullptr},
    {2, "mnusum", "百人一首一覧(&S)"},
    {1, "training", "練習(&P)"},
    {2, "match", "一人取り(&M)..."},
    {2, "trainingSeparator0", nullptr},
    {2, "practiceSet", "出題範囲(&S)"},
    {3, "setAll", "すべての札(&A)"},
    {3, "practiceSeparator1", nullptr},
    {3, "setLength1", "一字決まり(&1)"},
    {3, "setLength2", "二字決まり(&2)"},
    {3, "setLength3", "三字決まり(&3)"},
    {3, "setLength4", "四字決まり(&4)"},
    {3, "setLength5", "五字決まり(&5)"},
    {3, "setLength6", "六字決まり・大山札(&6)"},
    {3, "setLengths", "字数を組み合わせる(&C)..."},
    {3, "practiceSeparator2", nullptr},
    {3, "setNumbers", "番号で指定(&N)..."},
    {3, "practiceSeparator3", nullptr},
    {3, "setWeakest10", "苦手な札 10首(&W)"},
    {3, "setWeakest20", "苦手な札 20首(&X)"},
    {3, "setWeakest30", "苦手な札 30首(&Y)"},
    {3, "setUnasked", "まだ出ていない札(&U)"},
    {2, "tomofuda", "友札で並べる(&T)"},
    {2, "trainingSeparator1", nullptr},
    {2, "showKimariji", "決まり字を表示(&K)"},
    {2, "trainingSeparator2", nullptr},
    {2, "progress", "練習の記録(&R)"},
    {2, "exportHistory", "練習の記録の書き出し(&E)"},
    {3, "exportAnswers", "全記録(&A)..."},
    {3, "exportPoems", "札ごとの記録(&P)..."},
    {2, "trainingSeparator3", nullptr},
    {2, "clearHistory", "練習の記録を消去(&D)..."},
    {1, "mnuhelp", "ヘルプ(&H)"},
    {2, "mnuhelp0", "目次(&C)"},
    {2, "mnuhelp1", "ヘルプの使い方(&H)"},
    {2, "mnua", nullptr},
    {2, "mnuver", "バージョン情報(&V)"},
};

struct ToolbarItem
{
    const char *key;
    int picture;             // 0 for a separator
    const char *description; // also the tool tip
    const char *command;     // the menu item whose command a click runs
};

constexpr ToolbarItem ToolbarItems[] = {
    {"toku01", 1, "ゲーム開始", "gameOpen"},
    {"toku02", 2, "ゲーム終了", "gameClose"},
    {"toku03", 0, nullptr, nullptr},
    {"toku04", 4, "成績表示", "mnumil"},
    {"toku05", 5, "成績初期化", "mnushoki"},
    {"toku06", 0, nullptr, nullptr},
    {"toku07", 7, "百人一首一覧", "mnusum"},
    {"toku08", 8, "ヘルプ", "mnuhelp0"},
    {"toku09", 0, nullptr, nullptr},
};

const QString LayoutRecord = QStringLiteral("TEMP11/MyToolbar1/True11");
constexpr QSize ToolbarButtonSize(24, 22);

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("百人一首"));
    setWindowIcon(QIcon(QPixmap::fromImage(Artwork::mapleLeaf(32, Artwork::LeafGreen))));
    createMenus();
    createToolBar();
    auto *workArea = new QWidget(this);
    workArea->setFixedHeight(0); // the strip has no working area of its own
    setCentralWidget(workArea);
    // Where the real fonts need more than the designed 660 twips for the menu bar and the
    // toolbar, the layout's minimum size wins and the strip grows to fit them.
    resize(Twips::size(9525, 660));
    move(0, 0);

    connect(action(QStringLiteral("gameOpen")), &QAction::triggered, this, &MainWindow::gameOpenRequested);
    connect(action(QStringLiteral("gameClose")), &QAction::triggered, this, &MainWindow::gameCloseRequested);
    connect(action(QStringLiteral("mnutov")), &QAction::triggered, this, &MainWindow::toggleToolbar);
    connect(action(QStringLiteral("mnutoc")), &QAction::triggered, this, &MainWindow::customizeToolbar);
}

// Every name asked for is wired to a command: a mistyped one is a fault of the program, said
// at once by name rather than left to crash later as a null item.
QAction *MainWindow::action(const QString &itemName) const
{
    QAction *item = m_actions.value(itemName);
    if (!item)
        qFatal("no menu item named %s", qPrintable(itemName));
    return item;
}

QMenu *MainWindow::menu(const QString &itemName) const
{
    QMenu *submenu = m_menus.value(itemName);
    if (!submenu)
        qFatal("no submenu named %s", qPrintable(itemName));
    return submenu;
}

void MainWindow::createMenus()
{
    // A desktop-wide menu bar would take the menus out of the strip, which exists to hold them.
    menuBar()->setNativeMenuBar(false);
    QList<QMenu *> open; // open[level - 2] holds the submenu that entries of `level` go in
    const int count = int(std::size(MenuTree));
    for (int i = 0; i < count; ++i) {
        const MenuItem &item = MenuTree[i];
        const QString name = QLatin1String(item.name);
        open.resize(item.level - 1);
        QMenu *parentMenu = open.isEmpty() ? nullptr : open.last();
        QAction *itemAction = nullptr;
        if (!item.caption) {
            itemAction = parentMenu->addSeparator();
        } else if (item.level == 1 || (i + 1 < count && MenuTree[i + 1].level > item.level)) {
            const QString caption = QString::fromUtf8(item.caption);
            QMenu *submenu = parentMenu ? parentMenu->addMenu(caption) : menuBar()->addMenu(caption);
            submenu->setObjectName(name);
            m_menus.insert(name, submenu);
            open.append(submenu);
            itemAction = submenu->menuAction();
        } else {
            itemAction = parentMenu->addAction(QString::fromUtf8(item.caption));
            if (item.shortcut)
                itemAction->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        }
        itemAction->setObjectName(name);
        m_actions.insert(name, itemAction);
    }
    QAction *showToolbar = action(QStringLiteral("mnutov"));
    showToolbar->setCheckable(true);
    showToolbar->setChecked(true);
    action(QStringLiteral("showKimariji"))->setCheckable(true);
    action(QStringLiteral("tomofuda"))->setCheckable(true);
    // 出題範囲 holds one choice at a time; すべての札 until the player picks another.
    auto *sets = new QActionGroup(this);
    for (QAction *item : menu(QStringLiteral("practiceSet"))->actions()) {
        if (item->isSeparator())
            continue;
        item->setCheckable(true);
        sets->addAction(item);
    }
    action(QStringLiteral("setAll"))->setChecked(true);
    // 読み上げ's three choices, its voices and its volumes each hold one at a time; what is
    // checked comes from the player's kept choice.
    for (const auto &names : {QStringList{QStringLiteral("readingOff"), QStringLiteral("readingVoiceAndText"), QStringLiteral("readingVoiceOnly")},
                              QStringList{QStringLiteral("voiceFemale"), QStringLiteral("voiceMale"), QStringLiteral("voiceRecordings")},
                              QStringList{QStringLiteral("volume100"), QStringLiteral("volume80"), QStringLiteral("volume60"),
                                          QStringLiteral("volume40"), QStringLiteral("volume20")}}) {
        auto *group = new QActionGroup(this);
        for (const QString &name : names) {
            action(name)->setCheckable(true);
            group->addAction(action(name));
        }
    }
}

void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolBar->setIconSize(QSize(Artwork::ToolbarPictureSize, Artwork::ToolbarPictureSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    for (const ToolbarItem &item : ToolbarItems) {
        auto *entry = new QAction(this);
        const QString key = QLatin1String(item.key);
        entry->setObjectName(key);
        if (item.picture == 0) {
            entry->setSeparator(true);
        } else {
            entry->setIcon(QIcon(QPixmap::fromImage(Artwork::toolbarPicture(item.picture))));
            entry->setText(QString::fromUtf8(item.description));
            entry->setToolTip(QString::fromUtf8(item.description));
            connect(entry, &QAction::triggered, this, [this, key] { dispatchToolbarKey(key); });
        }
        m_toolbarEntries << entry;
    }
    setToolbarLayout(builtInToolbarLayout());
}

QAction *MainWindow::toolbarEntry(const QString &key) const
{
    for (QAction *entry : m_toolbarEntries) {
        if (entry->objectName() == key)
            return entry;
    }
    return nullptr;
}

QStringList MainWindow::builtInToolbarLayout()
{
    QStringList keys;
    for (const ToolbarItem &item : ToolbarItems)
        keys << QLatin1String(item.key);
    return keys;
}

QStringList MainWindow::toolbarLayout() const
{
    QStringList keys;
    for (const QAction *entry : m_toolBar->actions())
        keys << entry->objectName();
    return keys;
}

void MainWindow::setToolbarLayout(const QStringList &keys)
{
    m_toolBar->clear();
    QStringList placed;
    for (const QString &key : keys) {
        QAction *entry = toolbarEntry(key);
        if (!entry || placed.contains(key))
            continue;
        placed << key;
        m_toolBar->addAction(entry);
        // The toolbar makes a new button each time an entry is added back.
        if (QWidget *button = entry->isSeparator() ? nullptr : m_toolBar->widgetForAction(entry))
            button->setFixedSize(ToolbarButtonSize);
    }
}

void MainWindow::saveToolbarLayout() const
{
    // Joined into one string, so that an emptied toolbar is stored as such rather than
    // as the settings store's "no value".
    QSettings().setValue(LayoutRecord, toolbarLayout().join(QLatin1Char(',')));
}

bool MainWindow::restoreToolbarLayout()
{
    const QVariant record = QSettings().value(LayoutRecord);
    QStringList keys;
    if (record.typeId() == QMetaType::QString) {
        if (!record.toString().isEmpty())
            keys = record.toString().split(QLatin1Char(','));
    } else if (record.typeId() == QMetaType::QStringList) {
        keys = record.toStringList();
    } else {
        return false;
    }
    const QStringList builtIn = builtInToolbarLayout();
    for (int i = 0; i < keys.size(); ++i) {
        if (!builtIn.contains(keys.at(i)) || keys.indexOf(keys.at(i)) != i)
            return false;
    }
    if (keys != toolbarLayout())
        setToolbarLayout(keys);
    return true;
}

void MainWindow::dispatchToolbarKey(const QString &key)
{
    for (const ToolbarItem &item : ToolbarItems) {
        if (item.command && key == QLatin1String(item.key)) {
            action(QLatin1String(item.command))->trigger();
            return;
        }
    }
}

void MainWindow::toggleToolbar()
{
    QAction *showToolbar = action(QStringLiteral("mnutov"));
    QAction *changeToolbar = action(QStringLiteral("mnutoc"));
    if (!m_toolBar->isHidden()) {
        m_toolBar->hide();
        changeToolbar->setEnabled(false);
        showToolbar->setChecked(false);
        setOuterHeight(680);
    } else {
        m_toolBar->show();
        showToolbar->setChecked(true);
        changeToolbar->setEnabled(true);
        setOuterHeight(1080);
    }
}

void MainWindow::setOuterHeight(int twips)
{
    // With no window manager the frame is the client area itself.
    const int frame = frameGeometry().height() - height();
    layout()->activate();
    // The menu bar and the toolbar stay whole even where the design's height is too small
    // for them in the real fonts.
    resize(width(), qMax(Twips::toPixels(twips) - frame, minimumSizeHint().height()));
}

void MainWindow::customizeToolbar()
{
    if (m_toolBar->isHidden())
        return;
    if (m_customizer) {
        m_customizer->raise();
        m_customizer->activateWindow();
        return;
    }
    QList<ToolbarEntry> entries;
    for (const QAction *entry : std::as_const(m_toolbarEntries))
        entries.append({entry->objectName(), entry->icon(), entry->toolTip(), entry->isSeparator()});
    m_customizer = new ToolbarCustomizer(entries, toolbarLayout(), this);
    m_customizer->setAttribute(Qt::WA_DeleteOnClose);
    m_customizer->setWindowModality(Qt::ApplicationModal);
    connect(m_customizer, &ToolbarCustomizer::keysChanged, this, &MainWindow::applyCustomizedLayout);
    m_customizer->show();
}

ToolbarCustomizer *MainWindow::toolbarCustomizer() const
{
    return m_customizer;
}

void MainWindow::applyCustomizedLayout(const QStringList &keys)
{
    setToolbarLayout(keys);
    saveToolbarLayout();
}

void MainWindow::changeEvent(QEvent *event)
{
    // Every return to the main window re-applies the saved layout; since each change is
    // saved at once, this leaves the toolbar as the player left it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        restoreToolbarLayout();
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}
