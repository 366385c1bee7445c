#include "game.h"

#include "boardview.h"
#include "dealpolicy.h"
#include "gamedialogs.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/readingtrace.h"
#include "poems/openings.h"
#include "poems/versetable.h"
#include "questionlistener.h"
#include "settings/settings.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

constexpr int RevealSteps = 21;

const QString DealtMessage = QStringLiteral("開始ボタンを左クリックしてください。");
const QString StartMessage = QStringLiteral("上の句に続く下の句をできるだけ早く選んでください。");
const QString RightMessage = QStringLiteral(" 正解です。開始ボタンを左クリックしてください。");
const QString WrongMessage = QStringLiteral("まちがいました。次を選んでください！");
const QString LostMessage = QStringLiteral("残念でした。次回はがんばってください！");

const QColor White(255, 255, 255);
const QColor RightGreen(0, 255, 0);
const QColor WrongMagenta(255, 0, 255);
const QColor MissedPaleGreen(192, 255, 192);
const QColor PoetRed(255, 0, 0);
const QColor PoetPurple(192, 0, 192);
const QColor PoetBlack(0, 0, 0);

// Label38's design placement, and the one for long names: 1000 twips higher and taller.
constexpr int PoetTop = 3360;
constexpr int PoetHeight = 2235;
constexpr int LongPoetTop = 2360;
constexpr int LongPoetHeight = 3235;

const QChar MarkWoman(u'●');
const QChar MarkMonk(u'○');
const QChar MarkLongMonk(u'□');
const QChar MarkLong(u'△');

// The mark is never shown: an ideographic space keeps the name where the mark stood.
QString poetCaption(const QString &poet)
{
    return QString(QChar(0x3000)) + poet.mid(1);
}

QChar poetMark(const QString &poet)
{
    return poet.isEmpty() ? QChar() : poet.at(0);
}

} // namespace

Game::Game(const VerseTable &verses, const Settings &settings, BoardView &board, GameDialogs &dialogs,
           Clock &clock, Random &random)
    : m_verses(verses)
    , m_settings(settings)
    , m_board(board)
    , m_dialogs(dialogs)
    , m_clock(clock)
    , m_random(random)
{
    // The sound heard at other moments than it was due moves the reveal's next step with it.
    m_timeline.setMovedHandler([this] { rearmReveal(); });
}

void Game::ResetGame()
{
    m_poemUsed.fill(0);
    m_questionStarted = false;
    m_resultRegistered = 0;
    m_board.setUpperVerse(QString());
    m_board.hidePoet();
    m_board.setQuestionNumber(1);
    m_board.setFaultCount(0);
    m_currentPoem = 0;
}

void Game::ArmNewGame()
{
    m_questionNo = 1;
    m_faultCount = 0;
    m_picksOpen = false;
    ResetGame();
    SetUpQuestion();
}

int Game::drawIndex(int bound)
{
    // The draw is the integer part of bound × r in single precision; the clamp only
    // guards the arrays against a source that breaks its promise of r < 1.
    const int index = static_cast<int>(static_cast<float>(bound) * m_random.draw());
    return std::clamp(index, 0, bound - 1);
}

void Game::SetUpQuestion()
{
    std::array<QString, PositionCount> cardText;
    ++m_dealCount;
    m_pickedCard = 0;
    m_board.hidePoet();

    int p = 0;
    const int shimoColumn = m_settings.shimoMode + 1;
    const int cardCount = std::clamp<int>(m_settings.cardCount, 1, PositionCount);
    if (m_policy) {
        p = dealByPolicy(cardCount);
    } else if (m_questionNo >= 80) {
        // Few poems are left: the lowest free one bounds the work of the deal.
        while (p < MaxQuestions - 1 && m_poemUsed[p] != 0)
            ++p;
    } else {
        do {
            p = drawIndex(MaxQuestions);
        } while (m_poemUsed[p] != 0);
    }
    m_poemUsed[p] = 1;

    m_questionVerses[m_questionNo - 1] = m_verses.at(m_settings.kamiMode, p);
    m_candidateVerses[0] = m_verses.at(shimoColumn, p);
    m_currentPoet = m_verses.at(VerseTable::Poet, p);
    m_currentPoem = static_cast<qint16>(p + 1);

    m_questionKamiColumn = m_settings.kamiMode;
    m_questionShimoColumn = shimoColumn;
    // The voice is made from the deal: a game's first question while the player looks at its
    // cards; the later ones, dealt by 開始 itself, in a few ms of the voice's lead.
    if (m_reader && m_reader->canSound())
        m_reader->prepare(questionHalfVerse());
    m_boardPoems[0] = static_cast<qint16>(p);
    m_boardPoemCount = cardCount;
    if (m_policy) {
        for (int k = 1; k < cardCount; ++k)
            m_candidateVerses[k] = m_verses.at(shimoColumn, m_boardPoems[k]);
    } else {
        for (int k = 1; k < cardCount; ++k) {
            m_poemOnBoard[p] = 1;
            int q = 0;
            do {
                q = drawIndex(MaxQuestions);
            } while (m_poemOnBoard[q] != 0);
            m_poemOnBoard[q] = 1;
            m_candidateVerses[k] = m_verses.at(shimoColumn, q);
            m_boardPoems[k] = static_cast<qint16>(q);
        }
    }

    m_answerCard = static_cast<qint16>(drawIndex(cardCount));
    cardText[m_answerCard] = m_candidateVerses[0];
    for (int k = 1; k < cardCount; ++k)
        cardText[(m_answerCard + k) % cardCount] = m_candidateVerses[k];
    for (int k = 0; k < cardCount; ++k)
        cardText[k] = cardFace(cardText[k]);

    for (int k = 0; k < PositionCount; ++k)
        m_board.setCardColour(k, White);
    for (int k = 0; k < PositionCount; ++k)
        m_board.setCardFace(k, cardText[k]);

    m_poemOnBoard.fill(0);
    m_board.setMessage(DealtMessage);
}

int Game::dealByPolicy(int cardCount)
{
    const DealPolicy::Deal deal = m_policy->deal(m_poemUsed, cardCount, [this](int bound) { return drawIndex(bound); });
    // A policy that breaks its promise still leaves a playable board: a used or out-of-range
    // question becomes the lowest free poem, and a missing or repeated wrong card a free one.
    int p = deal.poem;
    if (p < 0 || p >= MaxQuestions || m_poemUsed[p] != 0) {
        p = 0;
        while (p < MaxQuestions - 1 && m_poemUsed[p] != 0)
            ++p;
    }
    std::array<bool, MaxQuestions> onBoard{};
    onBoard[p] = true;
    for (int k = 1; k < cardCount; ++k) {
        int q = k - 1 < deal.wrongPoems.size() ? deal.wrongPoems.at(k - 1) : -1;
        if (q < 0 || q >= MaxQuestions || onBoard[q]) {
            q = 0;
            while (onBoard[q])
                ++q;
        }
        onBoard[q] = true;
        m_boardPoems[k] = static_cast<qint16>(q);
    }
    return p;
}

void Game::Start()
{
    if (m_questionStarted)
        return;
    if (m_pickedCard == SettledCard)
        SetUpQuestion();

    // The game begins at its first Start, so a count set while question 1 waits on the
    // board still counts for it; from here on a change waits for the next game.
    if (m_questionNo == 1)
        m_gameQuestionCount = questionCount();
    m_board.setQuestionNumber(m_questionNo);
    m_board.setFaultCount(m_faultCount);
    m_board.setMessage(StartMessage);
    m_picksOpen = true;
    std::fill(m_cardTouched.begin() + 1, m_cardTouched.end(), false);

    m_startTimes[m_questionNo] = m_clock.secondsSinceMidnight();
    m_startMonotonicMs[m_questionNo] = m_clock.monotonicMs();
    m_questionStarted = true;
    m_faultsBeforeQuestion = m_faultCount;
    m_charactersShown = 0;

    ++m_revealId;
    m_revealRunning = true;
    const qint64 startMs = m_startMonotonicMs[m_questionNo];
    m_voiced = m_reader && m_reader->canSound();
    m_textHidden = m_voiced && m_reader->hidesText();
    m_voiceTimed = false;
    m_revealStepShown = 0;
    if (!m_voiced) {
        revealFrom(m_revealId, 1, startMs);
        return;
    }
    // Heard, not read: the last question's verse goes with its question.
    if (m_textHidden)
        m_board.setUpperVerse(QString());
    const HalfVerse verse = questionHalfVerse();
    if (m_reader->isReady(verse)) {
        beginVoice(m_revealId, startMs);
        return;
    }
    // Not made yet: the reveal is held until it is, on the event loop, never here.
    m_reader->whenReady(verse, [self = std::weak_ptr<Game *>(m_self), revealId = m_revealId] {
        if (const std::shared_ptr<Game *> game = self.lock())
            (*game)->beginVoice(revealId, (*game)->m_clock.monotonicMs());
    });
}

void Game::beginVoice(quint64 revealId, qint64 startMs)
{
    if (revealId != m_revealId || m_pickedCard == SettledCard || !m_questionStarted)
        return;
    if (!m_reader->canSound()) {
        // The voice turned out unusable while the verse was made: the question goes on as the
        // silent game's, its text shown, rather than leave a blank strip.
        m_voiced = false;
        m_textHidden = false;
        revealFrom(revealId, 1, startMs);
        return;
    }
    const HalfVerse verse = questionHalfVerse();
    const qint64 delayMs = qint64(std::max<qint16>(m_settings.revealSpeed, 0)) * 100;
    HalfVerseTimes times = m_reader->timing(verse, delayMs * verse.text.size());
    if (times.characterMs.size() != verse.text.size())
        times.fromSound = false; // a timing that does not fit the verse is no timing
    // With the sound's own timing the strip follows the voice as it is heard; without it the
    // voice begins with the strip's first character and the strip keeps the speed setting's
    // steps.
    m_voiceTimed = times.fromSound;
    const qint64 voiceStartMs = startMs + (m_voiceTimed || delayMs == 0 ? VoiceLeadMs : delayMs);
    m_timeline.begin(times, voiceStartMs, true);
    m_reader->play(verse, voiceStartMs, m_timeline.heardHandler());
    revealFrom(revealId, 1, startMs);
}

void Game::rearmReveal()
{
    // The sound is heard at other moments than it was due: the step waiting for its character
    // is replaced by one at the character's new moment, and what is already due shows at once.
    if (!m_voiceTimed || !isRevealing() || m_revealStepShown >= RevealSteps)
        return;
    revealFrom(++m_revealId, m_revealStepShown + 1, m_clock.monotonicMs());
}

HalfVerse Game::questionHalfVerse() const
{
    return {m_currentPoem - 1, true, m_questionVerses[m_questionNo - 1]};
}

qint64 Game::dueMs(int step, qint64 previousDueMs) const
{
    if (m_voiced && m_voiceTimed) {
        // The voice's steps end with the verse: steps past it have nothing left to show.
        if (step > m_timeline.size())
            return previousDueMs;
        return std::max(previousDueMs, m_timeline.dueMs(step - 1));
    }
    return previousDueMs + qint64(m_settings.revealSpeed) * 100;
}

void Game::revealFrom(quint64 revealId, int step, qint64 previousDueMs)
{
    // The delay is read afresh before every step, so a speed change applies from the
    // next character. A step without delay is shown at once, without yielding to the event
    // loop and so without a check: at speed 0 the whole verse appears in one go.
    for (; step <= RevealSteps; ++step) {
        // Due times follow from the previous due time, not from when a step ran.
        const qint64 due = dueMs(step, previousDueMs);
        if (due > previousDueMs) {
            m_clock.callAt(due, [this, revealId, step, due] { revealStep(revealId, step, due); });
            return;
        }
        showReveal(step);
    }
    m_revealRunning = false;
}

void Game::revealStep(quint64 revealId, int step, qint64 dueMs)
{
    if (revealId != m_revealId)
        return; // a newer question owns the board
    if (m_pickedCard == SettledCard || !m_questionStarted) {
        m_revealRunning = false;
        return;
    }
    showReveal(step);
    revealFrom(revealId, step + 1, dueMs);
}

void Game::showReveal(int step)
{
    const QString &verse = m_questionVerses[m_questionNo - 1];
    // Heard, not read: the strip stays empty until the question settles and shows the verse.
    if (!m_textHidden)
        m_board.setUpperVerse(verse.left(step));
    m_revealStepShown = step;
    // A plain store: whoever listens does its work when the question settles, not here.
    if (step <= verse.size()) {
        m_charactersShown = step;
        m_shownMs[step] = m_clock.monotonicMs();
    }
}

void Game::reportSettled(qint64 settledMs, bool lost)
{
    if (!m_listener)
        return;
    QuestionReport report;
    report.questionNo = m_questionNo;
    report.poemIndex = m_currentPoem - 1;
    report.kamiColumn = m_questionKamiColumn;
    report.shimoColumn = m_questionShimoColumn;
    report.cardCount = m_boardPoemCount;
    report.revealSpeed = m_settings.revealSpeed;
    report.falseTouches = m_faultCount - m_faultsBeforeQuestion;
    report.settledMs = settledMs;
    report.charactersShown = m_charactersShown;
    report.lost = lost;

    const QList<int> board(m_boardPoems.begin(), m_boardPoems.begin() + m_boardPoemCount);
    report.decidingCharacter = decidingLength(m_verses, m_questionKamiColumn, report.poemIndex, board);
    const qint64 startMs = m_startMonotonicMs[m_questionNo];
    report.startedMs = startMs;
    const int decidingIndex = report.decidingCharacter - 1;
    if (m_voiced && m_voiceTimed && decidingIndex >= 0 && decidingIndex < m_timeline.size()) {
        // Heard or not yet, the deciding sound's moment is known from the voice's own timing,
        // as far as the sound has been heard.
        report.decidingShownMs = m_timeline.decidingMs(report.decidingCharacter) - startMs;
        report.timedFrom = m_timeline.timedFrom(report.decidingCharacter);
    } else if (report.decidingCharacter <= m_charactersShown) {
        report.decidingShownMs = m_shownMs[report.decidingCharacter] - startMs;
    } else {
        // Not shown yet: due one delay after another from the last character that was.
        const qint64 lastMs = m_charactersShown > 0 ? m_shownMs[m_charactersShown] - startMs : 0;
        const qint64 delayMs = qint64(std::max<qint16>(m_settings.revealSpeed, 0)) * 100;
        report.decidingShownMs = lastMs + (report.decidingCharacter - m_charactersShown) * delayMs;
    }
    if (m_voiced && report.timedFrom != TimedFrom::Sound)
        report.timedFrom = TimedFrom::VoicedStrip;
    if (ReadingTrace::enabled()) {
        ReadingTrace::line(QStringLiteral("take: %1 %2 %3 %4")
                               .arg(report.poemIndex)
                               .arg(report.decidingCharacter)
                               .arg(startMs + report.decidingShownMs)
                               .arg(int(report.timedFrom)));
    }
    m_listener->questionSettled(report);
}

bool Game::isRevealing() const
{
    return m_revealRunning && m_questionStarted && m_pickedCard != SettledCard;
}

void Game::JudgeAnswer()
{
    if (m_pickedCard < 1 || m_pickedCard > PositionCount)
        return;
    m_cardTouched[m_pickedCard] = true;
    const int position = m_pickedCard - 1;

    if (m_pickedCard == m_answerCard + 1) {
        m_answerTimes[m_questionNo] = m_clock.secondsSinceMidnight();
        m_board.setCardColour(position, RightGreen);
        m_board.setUpperVerse(m_questionVerses[m_questionNo - 1]);

        const QChar mark = poetMark(m_currentPoet);
        QColor colour = PoetBlack;
        if (mark == MarkWoman)
            colour = PoetRed;
        else if (mark == MarkMonk || mark == MarkLongMonk)
            colour = PoetPurple;
        const bool longName = mark == MarkLongMonk || mark == MarkLong;
        m_board.showPoet(poetCaption(m_currentPoet), colour);
        m_board.setPoetPlacement(longName ? LongPoetTop : PoetTop, longName ? LongPoetHeight : PoetHeight);

        m_board.beep();
        m_pickedCard = SettledCard;
        m_board.setMessage(RightMessage);
        m_board.setQuestionNumber(m_questionNo);

        // The monotonic clock measures across midnight and clock changes alike, so a
        // wall-clock difference that went negative at midnight never needs correcting.
        const qint64 elapsedMs = m_clock.monotonicMs() - m_startMonotonicMs[m_questionNo];
        m_questionTimes[m_questionNo] = static_cast<float>(elapsedMs) / 1000.0f;
        reportSettled(elapsedMs, false);

        ++m_questionNo;
        m_picksOpen = false;
        m_questionStarted = false;
        if (m_questionNo > gameQuestionCount())
            ComputeResult();
        return;
    }

    m_board.setCardColour(position, WrongMagenta);
    m_board.setMessage(WrongMessage);
    ++m_faultCount;
    m_board.setFaultCount(m_faultCount);
    if (m_faultCount <= m_settings.faultLimit)
        return;

    m_board.setMessage(LostMessage);
    m_board.setUpperVerse(m_questionVerses[m_questionNo - 1]);
    m_board.showPoet(poetCaption(m_currentPoet),
                     poetMark(m_currentPoet) == MarkWoman ? PoetRed : PoetBlack);
    m_board.setCardColour(m_answerCard, MissedPaleGreen);
    m_pickedCard = SettledCard;
    reportSettled(m_clock.monotonicMs() - m_startMonotonicMs[m_questionNo], true);

    // A practice game ends in its own summary, which deals the next game or closes the board.
    if (m_policy && m_policy->takeLoss(m_faultCount))
        return;
    if (m_dialogs.askRetry()) {
        armNewGameOnClearBoard();
    } else {
        stopGame();
    }
}

void Game::armNewGameOnClearBoard()
{
    ArmNewGame();
    m_board.setUpperVerse(QString());
    m_board.setQuestionNumber(1);
    m_board.setFaultCount(0);
}

void Game::armNewGameAfterResult()
{
    m_pickedCard = SettledCard;
    armNewGameOnClearBoard();
}

int Game::questionCount() const
{
    // The settings keep the count playable; the game still never runs past its arrays.
    const int requested = std::clamp<int>(m_settings.questionCount, 1, MaxQuestions);
    return m_policy ? std::clamp(m_policy->questionCount(requested), 1, requested) : requested;
}

int Game::gameQuestionCount() const
{
    return m_gameQuestionCount > 0 ? m_gameQuestionCount : questionCount();
}

void Game::ComputeResult()
{
    const int count = gameQuestionCount();
    float total = 0.0f;
    for (int k = 1; k <= count; ++k)
        total += m_questionTimes[k];
    m_averageTime = total / static_cast<float>(count);
    m_questionNo = 1;

    const quint64 dealsBefore = m_dealCount;
    // A practice game shows its own end and never reaches the top-ten table.
    if (!m_policy || !m_policy->takeResult(m_averageTime, m_faultCount))
        m_dialogs.showResult(m_averageTime, formatAverage(m_averageTime), m_faultCount);

    m_poemUsed.fill(0);
    // Declining the registration deals a new first question while the dialog is open;
    // clearing its poem too would let it come up again later in that game.
    if (m_dealCount != dealsBefore && m_currentPoem > 0)
        m_poemUsed[m_currentPoem - 1] = 1;
    m_questionStarted = false;
    m_resultRegistered = 0;
    m_faultCount = 0;
    m_picksOpen = false;
}

void Game::cardClicked(int cardNumber)
{
    if (cardNumber < 1 || cardNumber > PositionCount)
        return;
    if (!m_questionStarted) {
        Start();
        return;
    }
    digitPressed(cardNumber);
}

void Game::digitPressed(int cardNumber)
{
    if (cardNumber < 1 || cardNumber > PositionCount)
        return;
    if (m_cardTouched[cardNumber] || !m_picksOpen)
        return;
    m_pickedCard = static_cast<qint16>(cardNumber);
    JudgeAnswer();
}

void Game::PressStartIfIdle()
{
    if (!m_questionStarted)
        Start();
}

void Game::stopGame()
{
    // Closing the board runs the board's close handling, which stops the game again.
    if (m_stopping)
        return;
    m_stopping = true;
    m_questionStarted = false;
    if (m_reader)
        m_reader->stop();
    m_board.closeBoard();
    m_stopping = false;
}

void Game::openNewGame()
{
    m_questionNo = 1;
    m_faultCount = 0;
    m_picksOpen = false;
    ResetGame();
    m_board.showBoard();
    SetUpQuestion();
}

QString Game::cardFace(const QString &lowerVerse)
{
    static constexpr int order[VerseTable::ShimoLength] = {11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5};
    QString face;
    face.reserve(VerseTable::ShimoLength);
    for (int position : order) {
        if (position <= lowerVerse.size())
            face.append(lowerVerse.at(position - 1));
    }
    return face;
}

QString Game::formatAverage(float seconds)
{
    // Rounded half away from zero on the value the float holds, as the pattern "0.##"
    // rounds; a whole number keeps no trailing decimal point.
    const double cents = std::round(static_cast<double>(seconds) * 100.0);
    QString text = QString::number(cents / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}
