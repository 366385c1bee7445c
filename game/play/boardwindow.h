#pragma once

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>

class Game;
class QLabel;
class QMenu;
class QPushButton;
class VerticalText;
struct LabelDesign;

// Form1, the board the game is played on: eight cards, the upper-verse strip, the poet's
// name, the counters, the message line and the 開始 / 終了 buttons. Its handlers turn
// clicks and keys into the game's operations; every game decision stays with Game.
class BoardWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CardCount = 8;

    explicit BoardWindow(Game *game = nullptr, QWidget *parent = nullptr);

    void setGame(Game *game) { m_game = game; }

    // What the game writes; positions are card number - 1.
    void setCardFace(int position, const QString &face);
    void setCardColour(int position, const QColor &colour);
    void setUpperVerse(const QString &text);
    void showPoet(const QString &caption, const QColor &colour);
    void setPoetPlacement(int topTwips, int heightTwips);
    void hidePoet();
    // Label38's own visibility, which holds while the board itself is hidden.
    bool isPoetVisible() const;
    void setQuestionNumber(int number);
    void setFaultCount(int count);
    void setMessage(const QString &text);
    // After a right pick: the strip's first `kimarijiLength` characters marked, the character
    // at `decidingCharacter` (1..) that decided the board framed, and a line of figures
    // between the rows of cards. All go when the strip or the message changes.
    void showPickFeedback(int kimarijiLength, int decidingCharacter, const QString &text);
    void clearPickFeedback();
    // 出題範囲 of a practice game, below the cards; hidden for the plain game.
    void setPracticeSet(const QString &name);

    // Closes the board for a game that is already stopping, without stopping it again.
    void closeFromGame();

    VerticalText *card(int position) const { return m_cards.at(position); }
    VerticalText *upperVerseLabel() const { return m_upperVerse; }
    VerticalText *poetLabel() const { return m_poet; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *endButton() const { return m_end; }
    QLabel *pickFeedbackLabel() const { return m_feedback; }
    QLabel *practiceSetLabel() const { return m_practiceSet; }
    QMenu *popupMenu() const { return m_menu; }

signals:
    void poetPictureRequested();
    void poemPictureRequested();
    // The board is going away, by whatever path.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildButtons();
    void buildCards();
    void buildTitle();
    void buildStrip();
    void buildCounters();
    void buildFeedback();
    void buildMenu();
    QLabel *addLabel(const LabelDesign &design);
    void onClick(QWidget *widget, std::function<void()> handler);
    bool handleKey(QObject *watched, QKeyEvent *event);
    bool handleLabelMouse(QWidget *widget, QEvent *event);

    void startClicked();
    void endClicked();
    void pressStartIfIdle();
    void requestPoemPicture();

    Game *m_game = nullptr;
    QPushButton *m_start = nullptr;     // Command1
    QPushButton *m_end = nullptr;       // Command2
    std::array<VerticalText *, CardCount> m_cards{}; // Label01 .. Label08
    VerticalText *m_upperVerse = nullptr; // Label09
    VerticalText *m_poet = nullptr;       // Label38
    QLabel *m_questionNumber = nullptr;   // Label47
    QLabel *m_faultCount = nullptr;       // Label48
    QLabel *m_message = nullptr;          // Label37
    QLabel *m_feedback = nullptr;         // not in the design: shown only when asked for
    QLabel *m_practiceSet = nullptr;      // not in the design: shown only for practice
    QMenu *m_menu = nullptr;              // menu_1

    QHash<QWidget *, std::function<void()>> m_clickHandlers;
    QWidget *m_pressedLabel = nullptr; // where the left button went down, for a click on release
    bool m_stopping = false;           // the close steps are running
    bool m_closed = false;
};
