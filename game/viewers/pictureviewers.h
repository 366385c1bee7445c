#pragma once

#include "picturewindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Board;
class Game;
struct Settings;

// The file shown for a picture: `dataFolder` + prefix + poem number + the first of ".BMP",
// ".GIF", ".JPG", ".JPEG" that names a readable file; empty when none does. Linux matches
// names by case and pictures copied from Windows often come as "u12.jpg": for each extension
// in turn the upper-case name is tried first, then any name of the folder that equals it
// without regard to case, so the order of the extensions still decides (u12.bmp beats U12.JPG).
QString findPictureFile(const QString &dataFolder, QChar prefix, int poemNumber);

// The poem and poet picture commands of the board: they find the current poem's picture in
// the data folder and fit their window to it. The windows close with the board.
class PictureViewers : public QObject
{
    Q_OBJECT

public:
    // Listens to the board's picture requests and to its closing.
    PictureViewers(const Game &game, const Settings &settings, Board &board, QObject *parent = nullptr);
    ~PictureViewers() override;

    // The windows while they exist (also created but never shown), otherwise null.
    PictureWindow *poemWindow() const { return m_poem.data(); }
    PictureWindow *poetWindow() const { return m_poet.data(); }

public slots:
    // Only while the board shows the poet, that is between the end of a question and the next.
    void openPoemPicture();
    void openPoetPicture();
    void closeAll();

private:
    void open(PictureWindow::Kind kind);
    void placeBesideBoard(PictureWindow &window, PictureWindow::Kind kind) const;
    bool isBoardInNormalState() const;

    const Game &m_game;
    const Settings &m_settings;
    Board &m_board;
    QPointer<PictureWindow> m_poem; // Form5
    QPointer<PictureWindow> m_poet; // Form4
};
