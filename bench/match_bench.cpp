// The cost of 一人取り's core: whole matches of all hundred poems run through Match at once on
// the tests' fake clock, which jumps from one of the match's steps to the next, so what is timed
// is the match's own work and nothing else: the deal and its arrangement, the 序歌 and every
// reading's steps (each character of the strip one step), the judging of every click, 送り and
// the penalty cards, the deciding moment with 決まり字の変化 for every poem, every field card's
// 決まり字 after every reading (決まり字の変化を表示 on) and the summary at the end. The field
// view does nothing, as a window that is never painted.
//
// The player (tests/matchplayer.h) reads at once, takes nine field cards of every ten from
// 100 ms before to 500 ms after their deciding moment and lets the tenth pass, so a dead card
// stays on the field and all hundred poems are read; it sends when asked, and touches a card
// during every fifth 空札 for an お手つき and its penalty card. Each run deals afresh from its
// own seed. The median of 50 runs, after 5 that are not counted.

#include "benchsupport.h"

#include "matchplayer.h"

#include "match/homepositions.h"
#include "match/match.h"
#include "platform/random.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class NullFieldView final : public FieldView
{
public:
    void showField(const QList<FieldCard> &) override {}
    void moveCard(int, const FieldPlace &, Move) override {}
    void removeCard(int) override {}
    void setPhase(Phase) override {}
    void setCountdown(int) override {}
    void setStrip(const Strip &) override {}
    void setKimariji(const QList<CardKimariji> &) override {}
    void fault(bool) override {}
    void matchEnded(const MatchSummary &) override { ++ended; }
    int ended = 0;
};

// A fixed sequence for each seed, so every run is a different match and every build meets the
// same ones.
class SeededRandom final : public Random
{
public:
    explicit SeededRandom(unsigned long long seed)
        : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL)
    {
    }
    float draw() override
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return float(m_state >> 40) / float(1ULL << 24);
    }

private:
    unsigned long long m_state;
};

constexpr int Warmups = 5;
constexpr int Runs = 50;
constexpr double TargetMs = 20.0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);

    MatchChoice choice;
    choice.memorizeSeconds = 60;
    choice.sendCards = true;
    choice.showKimarijiChanges = true;

    std::vector<double> times;
    int taken = 0;
    int faults = 0;
    int sent = 0;
    for (int run = 0; run < Warmups + Runs; ++run) {
        FakeClock clock;
        SeededRandom random(run + 1);
        NullFieldView view;
        Match match(verses, kimariji, view, clock, random);
        MatchPlayer player(match, clock);
        int fieldCards = 0;
        player.letsPass = [&fieldCards](const ReadPoemReport &) { return ++fieldCards % 10 == 0; };
        player.touchEveryKarafuda = 5;

        const std::int64_t start = monotonicNs();
        const MatchDeal deal = MatchDeal::draw(random, kimariji, HomePositions());
        if (!match.start(deal, choice))
            fail("the drawn deal was refused: " + deal.problem().toStdString());
        const bool ended = player.playToEnd();
        const MatchSummary summary = match.summary();
        const std::int64_t end = monotonicNs();

        if (!ended || view.ended != 1)
            fail("run " + std::to_string(run) + " did not end");
        if (summary.readCount() != 100)
            fail("run " + std::to_string(run) + " read " + std::to_string(summary.readCount()) + " poems, not 100");
        if (run < Warmups)
            continue;
        times.push_back(double(end - start) / 1e6);
        taken += summary.cardsTaken();
        faults += summary.faults();
        sent += summary.cardsSent();
    }

    const double med = median(times);
    std::printf("%d matches of 100 poems: %d cards taken, %d お手つき, %d sent\n", Runs, taken, faults, sent);
    std::printf("a whole match through the core: median %.2f ms (p90 %.2f, max %.2f), target < %.0f ms: %s\n", med,
                percentile(times, 0.9), *std::max_element(times.begin(), times.end()), TargetMs,
                verdict(med, TargetMs, 2));
    std::printf("figure: match.core_ms = %.2f ms\n", med);
    return 0;
}
