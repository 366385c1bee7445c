#include "pictureviewers.h"

#include "platform/fileexists.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "play/board.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int FirstFitAllowancePx = Twips::toPixels(PictureWindow::FirstFitHeightAllowance);
constexpr int NudgePx = Twips::toPixels(PictureWindow::NudgeStep);

// The hourglass for the length of an open command, and never left behind by an early return.
class BusyPointer
{
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { release(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

    void release()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

// The room a picture box has on the window's screen once the allowances are taken off; an
// invalid size when there is no screen to ask.
QSize pictureRoom(const PictureWindow &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize available = screen->availableGeometry().size();
    return {std::max(1, available.width() - PictureWindow::WidthAllowancePx), std::max(1, available.height() - PictureWindow::HeightAllowancePx)};
}

// The outer width that shows a box of shape `box` no larger than `room`, at most `wanted`.
int fittingOuterWidth(int wanted, const QSize &box, const QSize &room)
{
    if (!room.isValid() || box.isEmpty())
        return wanted;
    const double widthForHeight = double(room.height()) * box.width() / box.height();
    const int widest = int(std::floor(std::min<double>(room.width(), widthForHeight))) + PictureWindow::WidthAllowancePx;
    return std::min(wanted, std::max(widest, PictureWindow::WidthAllowancePx + 1));
}

} // namespace

QString findPictureFile(const QString &dataFolder, QChar prefix, int poemNumber)
{
    static const char *const extensions[] = {".BMP", ".GIF", ".JPG", ".JPEG"};
    const QString base = dataFolder + prefix + QString::number(poemNumber);
    const QFileInfo baseInfo(base);
    const QString folderPart = base.left(base.size() - baseInfo.fileName().size());
    std::optional<QStringList> entries; // listed on the first miss only

    for (const char *extension : extensions) {
        const QString exact = base + QLatin1String(extension);
        if (FileExists(exact) == -1)
            return exact;
        if (!entries)
            entries = baseInfo.dir().entryList(QDir::Files | QDir::System, QDir::Name);
        const QString wanted = baseInfo.fileName() + QLatin1String(extension);
        for (const QString &entry : *entries) {
            if (entry != wanted && entry.compare(wanted, Qt::CaseInsensitive) == 0
                && FileExists(folderPart + entry) == -1)
                return folderPart + entry;
        }
    }
    return {};
}

PictureViewers::PictureViewers(const Game &game, const Settings &settings, Board &board, QObject *parent)
    : QObject(parent)
    , m_game(game)
    , m_settings(settings)
    , m_board(board)
{
    connect(&board, &Board::poemPictureRequested, this, &PictureViewers::openPoemPicture);
    connect(&board, &Board::poetPictureRequested, this, &PictureViewers::openPoetPicture);
    connect(&board, &Board::boardClosed, this, &PictureViewers::closeAll);
}

PictureViewers::~PictureViewers()
{
    delete m_poem.data();
    delete m_poet.data();
}

void PictureViewers::openPoemPicture()
{
    if (!m_board.isPoetVisible())
        return;
    open(PictureWindow::Kind::Poem);
}

void PictureViewers::openPoetPicture()
{
    open(PictureWindow::Kind::Poet);
}

void PictureViewers::closeAll()
{
    for (PictureWindow *window : {m_poem.data(), m_poet.data()}) {
        if (window)
            window->close();
    }
}

bool PictureViewers::isBoardInNormalState() const
{
    // Without a board window there is no state to keep the picture window from following.
    const QWidget *board = m_board.window();
    return !board || !(board->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void PictureViewers::open(PictureWindow::Kind kind)
{
    const bool poem = kind == PictureWindow::Kind::Poem;
    BusyPointer busy;

    QPointer<PictureWindow> &slot = poem ? m_poem : m_poet;
    if (!slot)
        slot = new PictureWindow(kind);
    PictureWindow &window = *slot;
    const int openWidth = window.outerWidth();
    window.imageBox()->setStretched(false);

    const QString file = findPictureFile(m_settings.dataFolder, poem ? QLatin1Char('U') : QLatin1Char('A'),
                                         m_game.currentPoem());
    if (file.isEmpty()) {
        busy.release();
        window.imageBox()->setStretched(true);
        window.setOuterHeight(window.outerHeight() + NudgePx);
        window.setOuterHeight(window.outerHeight() - NudgePx);
        MessageBox::show(m_board.window(), {poem ? QStringLiteral("歌ファイルがありません") : QStringLiteral("作者ファイルがありません"),
                                            QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoIcon,
                                            poem ? QStringLiteral("U画像") : QStringLiteral("A画像")});
        return;
    }

    const QSize room = pictureRoom(window);
    if (window.loadPicture(file, room) == PictureWindow::LoadResult::Vanished) {
        busy.release();
        MessageBox::show(m_board.window(), {QStringLiteral("ファイルがありません"), QMessageBox::Ok, QMessageBox::NoButton,
                                            QMessageBox::NoIcon, QStringLiteral("画像")});
        return;
    }
    // A picture that could not be decoded left the box as it was; it is fitted all the same.
    window.setOuterWidth(window.imageBox()->width() + PictureWindow::WidthAllowancePx);
    window.setOuterHeight(window.imageBox()->height() + FirstFitAllowancePx);
    window.imageBox()->setStretched(true);

    if (window.isVisible()) {
        const QSize box = window.imageBox()->size();
        const int width = fittingOuterWidth(openWidth, box, room);
        window.setOuterWidth(width);
        window.setOuterHeight(int(std::lround(double(box.height()) * width / box.width())));
        if (isBoardInNormalState())
            window.setOuterHeight(window.imageBox()->height() + PictureWindow::HeightAllowancePx);
    } else {
        // Also a window that an earlier open made and, finding no picture, never showed.
        placeBesideBoard(window, kind);
    }
    window.show();
    busy.release();
}

void PictureViewers::placeBesideBoard(PictureWindow &window, PictureWindow::Kind kind) const
{
    // Right of the board, the poem first and its poet beside it, so that neither hides the
    // cards; on a narrow screen they slide back in from the right edge.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QWidget *board = m_board.window();
    QPoint at = board ? board->frameGeometry().topRight() + QPoint(1, 0) : available.topLeft();
    if (kind == PictureWindow::Kind::Poet && m_poem && m_poem->isVisible())
        at.rx() = m_poem->frameGeometry().right() + 1;
    at.setX(qBound(available.left(), at.x(), available.right() + 1 - window.frameGeometry().width()));
    at.setY(qBound(available.top(), at.y(), available.bottom() + 1 - window.frameGeometry().height()));
    window.move(at);
}
