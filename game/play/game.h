#pragma once

#include "platform/reader.h"
#include "platform/striptimeline.h"

#include <QString>

#include <array>
#include <memory>

class BoardView;
class Clock;
class DealPolicy;
class GameDialogs;
class QuestionListener;
class Random;
class VerseTable;
struct Settings;

// One game of karuta at a time: the game state, the deal, the timed reveal of the upper
// verse, the judging of picks and the end of a game. It has no widgets: it writes the board
// through BoardView, asks the player through GameDialogs, and takes its time and chance
// from Clock and Random, so a whole game runs in a test without a window or a wait.
class Game
{
public:
    static constexpr int PositionCount = 8;
    static constexpr int SettledCard = 10; // pickedCard once the question is settled
    static constexpr int MaxQuestions = 100;

    Game(const VerseTable &verses, const Settings &settings, BoardView &board, GameDialogs &dialogs,
         Clock &clock, Random &random);

    // Told of every settled question; none by default.
    void setQuestionListener(QuestionListener *listener) { m_listener = listener; }
    // Which poems are asked and dealt; none (the default) deals from all hundred, as always.
    // Set between games: a game already dealt keeps its question.
    void setDealPolicy(DealPolicy *policy) { m_policy = policy; }
    DealPolicy *dealPolicy() const { return m_policy; }
    // Reads each question's upper verse aloud from its Start, and the strip follows the voice;
    // none (the default) reveals in silence at the speed setting's steps. Takes effect from the
    // next question dealt.
    void setReader(Reader *reader) { m_reader = reader; }
    // From Start to the voice's first sound.
    static constexpr qint64 VoiceLeadMs = Reader::LeadMs;

    // The procedures of the game, as the rest of the program calls them.
    void ResetGame();
    void ArmNewGame();   // questionNo 1, faultCount 0, ResetGame, SetUpQuestion
    void SetUpQuestion();
    void Start();        // the board's 開始 button
    void JudgeAnswer();  // judges pickedCard
    void ComputeResult();

    // The board's handlers, with the rules that decide what a click or a key does.
    void cardClicked(int cardNumber);  // 1..8: Start while idle, else a pick
    void digitPressed(int cardNumber); // 1..8: a pick, never Start
    void PressStartIfIdle();
    // 終了, the board's close box and every other unloading of the board: the reveal stops.
    void stopGame();
    // The main window's ゲーム開始 and the board's ゲームリセット: a new game on a shown board.
    void openNewGame();
    // 記録しない in the registration dialog and 閉じる in the high-score window: the board
    // is set up for a new game, waiting for Start.
    void armNewGameAfterResult();

    // Game state, read by the board, the records and the tests.
    qint16 questionNo() const { return m_questionNo; }
    qint16 faultCount() const { return m_faultCount; }
    qint16 currentPoem() const { return m_currentPoem; }
    const QString &currentPoet() const { return m_currentPoet; }
    qint16 answerCard() const { return m_answerCard; }
    qint16 pickedCard() const { return m_pickedCard; }
    bool picksOpen() const { return m_picksOpen; }
    bool questionStarted() const { return m_questionStarted; }
    bool cardTouched(int cardNumber) const { return m_cardTouched.at(cardNumber); }
    bool poemUsed(int poemIndex) const { return m_poemUsed.at(poemIndex) != 0; }
    const QString &candidateVerse(int k) const { return m_candidateVerses.at(k); }
    const QString &questionVerse(int questionIndex) const { return m_questionVerses.at(questionIndex); }
    float startTime(int question) const { return m_startTimes.at(question); }
    float answerTime(int question) const { return m_answerTimes.at(question); }
    float questionTime(int question) const { return m_questionTimes.at(question); }
    float averageTime() const { return m_averageTime; }
    qint16 resultRegistered() const { return m_resultRegistered; }
    void setResultRegistered(qint16 value) { m_resultRegistered = value; }
    bool isRevealing() const;

    // The card face of a lower verse: vertical writing in five rows of three characters.
    static QString cardFace(const QString &lowerVerse);
    // "0.##": at least one integer digit, at most two decimals, rounded.
    static QString formatAverage(float seconds);

private:
    void armNewGameOnClearBoard();
    int questionCount() const;
    int gameQuestionCount() const;
    HalfVerse questionHalfVerse() const;
    void beginVoice(quint64 revealId, qint64 startMs);
    void rearmReveal();
    qint64 dueMs(int step, qint64 previousDueMs) const;
    void revealFrom(quint64 revealId, int step, qint64 previousDueMs);
    void revealStep(quint64 revealId, int step, qint64 dueMs);
    void showReveal(int step);
    int drawIndex(int bound);
    void reportSettled(qint64 settledMs, bool lost);
    int dealByPolicy(int cardCount);

    const VerseTable &m_verses;
    const Settings &m_settings;
    BoardView &m_board;
    GameDialogs &m_dialogs;
    Clock &m_clock;
    Random &m_random;
    QuestionListener *m_listener = nullptr;
    DealPolicy *m_policy = nullptr;
    Reader *m_reader = nullptr;

    qint16 m_questionNo = 1;
    qint16 m_faultCount = 0;
    qint16 m_currentPoem = 0;
    QString m_currentPoet;
    qint16 m_answerCard = 0;
    qint16 m_pickedCard = 0;
    bool m_picksOpen = false;
    bool m_questionStarted = false;
    std::array<bool, 9> m_cardTouched{};
    std::array<qint16, 100> m_poemUsed{};
    std::array<qint16, 100> m_poemOnBoard{};
    std::array<QString, 9> m_candidateVerses;
    std::array<QString, 102> m_questionVerses;
    std::array<float, 102> m_startTimes{};
    std::array<float, 102> m_answerTimes{};
    std::array<float, 102> m_questionTimes{};
    std::array<qint64, 102> m_startMonotonicMs{}; // durations come from the monotonic clock
    // What the listener is told of the question on the board.
    std::array<qint16, PositionCount> m_boardPoems{};
    int m_boardPoemCount = 0;
    int m_questionKamiColumn = 0;
    int m_questionShimoColumn = 0;
    qint16 m_faultsBeforeQuestion = 0;
    int m_charactersShown = 0;
    std::array<qint64, 22> m_shownMs{}; // when each step of the reveal appeared
    // The question being read aloud. With its sound's own timing (m_voiceTimed) the strip
    // follows the timeline, which follows the sound as it is heard.
    bool m_voiced = false;
    bool m_textHidden = false;
    bool m_voiceTimed = false;
    StripTimeline m_timeline;
    int m_revealStepShown = 0; // the reveal's last step shown, for re-arming it when the sound moves
    float m_averageTime = 0.0f;
    qint16 m_resultRegistered = 0;
    // The question count of the game being played, fixed at its first Start: a count
    // changed mid-game would end it early or late with a wrong average.
    int m_gameQuestionCount = 0;
    quint64 m_revealId = 0; // a reveal that was ended never resumes under a newer question
    bool m_revealRunning = false;
    bool m_stopping = false;  // closing the board calls stopGame() again
    quint64 m_dealCount = 0;  // tells ComputeResult whether its dialog dealt a new game
    // What a reader's later call reaches the game through, while the game lives.
    std::shared_ptr<Game *> m_self = std::make_shared<Game *>(this);
};
