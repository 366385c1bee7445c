#pragma once

// The real board as the benchmarks watch it: what the game writes on its strip and when, when
// the strip's paint shows each of those texts, and a game that never waits on a dialog.

#include "benchsupport.h"

#include "play/board.h"
#include "play/boardview.h"
#include "play/gamedialogs.h"
#include "play/verticaltext.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

// The real board, with the strip's texts and a card's colour observed on the way through.
class ObservedBoard final : public BoardView
{
public:
    explicit ObservedBoard(Board &board)
        : m_board(board)
    {
    }

    // Keeps each upper-verse text written, and when, until `count` have come.
    void watchUpperVerse(int count)
    {
        m_verseTexts.clear();
        m_verseStamps.clear();
        m_verseWanted = count;
    }
    // Keeps no more from now on; what was kept stays.
    void stopWatching() { m_verseWanted = int(m_verseTexts.size()); }
    const std::vector<QString> &verseTexts() const { return m_verseTexts; }
    const std::vector<std::int64_t> &verseStamps() const { return m_verseStamps; }

    // Remembers the next colour the game gives the card at `position`.
    void watchCardColour(int position)
    {
        m_colourPosition = position;
        m_colour = QColor();
    }
    QColor watchedColour() const { return m_colour; }

    void setUpperVerse(const QString &text) override
    {
        if (int(m_verseTexts.size()) < m_verseWanted) {
            m_verseTexts.push_back(text);
            m_verseStamps.push_back(monotonicNs());
        }
        m_board.setUpperVerse(text);
    }

    void setCardColour(int position, const QColor &colour) override
    {
        if (position == m_colourPosition && !m_colour.isValid())
            m_colour = colour;
        m_board.setCardColour(position, colour);
    }

    void setCardFace(int position, const QString &face) override { m_board.setCardFace(position, face); }
    void showPoet(const QString &caption, const QColor &colour) override { m_board.showPoet(caption, colour); }
    void setPoetPlacement(int topTwips, int heightTwips) override { m_board.setPoetPlacement(topTwips, heightTwips); }
    void hidePoet() override { m_board.hidePoet(); }
    bool isPoetVisible() const override { return m_board.isPoetVisible(); }
    void setQuestionNumber(int number) override { m_board.setQuestionNumber(number); }
    void setFaultCount(int count) override { m_board.setFaultCount(count); }
    void setMessage(const QString &text) override { m_board.setMessage(text); }
    void beep() override { m_board.beep(); }
    void showBoard() override { m_board.showBoard(); }
    void closeBoard() override { m_board.closeBoard(); }

private:
    Board &m_board;
    std::vector<QString> m_verseTexts;
    std::vector<std::int64_t> m_verseStamps;
    int m_verseWanted = 0;
    int m_colourPosition = -1;
    QColor m_colour;
};

class NoDialogs final : public GameDialogs
{
public:
    bool askRetry() override { return true; }
    void showResult(float, const QString &, int) override {}
};

// Stamps the start of the strip's first paint that shows each of the first
// `characters` steps' text. A paint that comes after two writes shows both
// characters at once, and stamps them both.
class StripWatch : public QObject
{
public:
    StripWatch(VerticalText *strip, const ObservedBoard &observed, std::size_t characters, Wait &done)
        : m_strip(strip)
        , m_observed(observed)
        , m_characters(characters)
        , m_done(done)
    {
        m_strip->installEventFilter(this);
    }
    ~StripWatch() override { m_strip->removeEventFilter(this); }

    const std::vector<std::int64_t> &stamps() const { return m_stamps; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_stamps.size() >= m_characters)
            return false;
        const std::int64_t now = monotonicNs();
        const std::vector<QString> &written = m_observed.verseTexts();
        const QString shown = m_strip->text();
        for (std::size_t step = m_stamps.size() + 1; step <= std::min(written.size(), m_characters); ++step) {
            if (written[step - 1] == shown) {
                m_stamps.resize(step, now);
                break;
            }
        }
        if (m_stamps.size() == m_characters)
            m_done.finish();
        return false;
    }

private:
    VerticalText *m_strip;
    const ObservedBoard &m_observed;
    std::size_t m_characters;
    Wait &m_done;
    std::vector<std::int64_t> m_stamps;
};
