#include "board.h"

#include "boardwindow.h"
#include "platform/readingtrace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Just below the main window's strip, which sits at the top left of the screen.
constexpr QPoint FirstPlacement(0, 80);

} // namespace

Board::Board(QObject *parent)
    : QObject(parent)
{
}

Board::~Board()
{
    // Deleted, not closed: whoever destroys the board is not stopping a game.
    delete m_window.data();
}

void Board::setGame(Game *game)
{
    m_game = game;
    if (m_window)
        m_window->setGame(game);
}

BoardWindow *Board::ensureWindow()
{
    if (!m_window) {
        m_window = new BoardWindow(m_game);
        m_placed = false;
        connect(m_window, &BoardWindow::closed, this, &Board::windowClosed);
        connect(m_window, &BoardWindow::poetPictureRequested, this, &Board::poetPictureRequested);
        connect(m_window, &BoardWindow::poemPictureRequested, this, &Board::poemPictureRequested);
        m_window->setPracticeSet(m_practiceSet);
    }
    return m_window;
}

BoardWindow *Board::window() const
{
    return m_window.data();
}

void Board::windowClosed()
{
    // The closed window lingers until its deferred delete; the next use builds a new one.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = nullptr;
    emit boardClosed();
}

void Board::setCardFace(int position, const QString &face)
{
    ensureWindow()->setCardFace(position, face);
}

void Board::setCardColour(int position, const QColor &colour)
{
    ensureWindow()->setCardColour(position, colour);
}

void Board::setUpperVerse(const QString &text)
{
    ensureWindow()->setUpperVerse(text);
    if (ReadingTrace::enabled())
        ReadingTrace::line(QStringLiteral("strip: %1 %2").arg(text.size()).arg(ReadingTrace::nowMs()));
}

void Board::showPoet(const QString &caption, const QColor &colour)
{
    ensureWindow()->showPoet(caption, colour);
}

void Board::setPoetPlacement(int topTwips, int heightTwips)
{
    ensureWindow()->setPoetPlacement(topTwips, heightTwips);
}

void Board::hidePoet()
{
    ensureWindow()->hidePoet();
}

bool Board::isPoetVisible() const
{
    // An unloaded board would come back with the poet hidden, as designed.
    return m_window && m_window->isPoetVisible();
}

void Board::setQuestionNumber(int number)
{
    ensureWindow()->setQuestionNumber(number);
}

void Board::setFaultCount(int count)
{
    ensureWindow()->setFaultCount(count);
}

void Board::showPickFeedback(int kimarijiLength, int decidingCharacter, const QString &text)
{
    if (m_window)
        m_window->showPickFeedback(kimarijiLength, decidingCharacter, text);
}

void Board::setPracticeSet(const QString &name)
{
    m_practiceSet = name;
    if (m_window)
        m_window->setPracticeSet(name);
}

void Board::setMessage(const QString &text)
{
    ensureWindow()->setMessage(text);
}

void Board::beep()
{
    QApplication::beep();
}

void Board::showBoard()
{
    BoardWindow *window = ensureWindow();
    if (!m_placed) {
        m_placed = true;
        QPoint position = FirstPlacement;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            position += available.topLeft();
            // Keep the whole board on a small screen, the top left corner first.
            position.setX(qMax(available.left(), qMin(position.x(), available.right() + 1 - window->width())));
            position.setY(qMax(available.top(), qMin(position.y(), available.bottom() + 1 - window->height())));
        }
        window->move(position);
    }
    // A board that is already up may be behind other windows; a new one opens on top.
    if (window->isVisible())
        window->raise();
    window->show();
    window->activateWindow();
}

void Board::closeBoard()
{
    if (m_window)
        m_window->closeFromGame();
    else
        emit boardClosed();
}
