#include "match/match.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"

Match::Match(const VerseTable &verses, const KimarijiTable &kimariji, FieldView &view, Clock &clock, Random &random)
    : m_verses(verses)
    , m_kimariji(kimariji)
    , m_view(view)
    , m_clock(clock)
    , m_random(random)
{
    m_placeOf.fill(-1);
    m_cardAt.fill(-1);
}

Match::~Match() = default;

bool Match::start(const MatchDeal &deal, const MatchChoice &choice)
{
    Q_UNUSED(deal);
    Q_UNUSED(choice);
    return false;
}

void Match::startReading() {}

bool Match::moveOwnCard(int poem, const FieldPlace &place)
{
    Q_UNUSED(poem);
    Q_UNUSED(place);
    return false;
}

void Match::cardClicked(int poem)
{
    Q_UNUSED(poem);
}

void Match::stop() {}

int Match::memorizeSecondsLeft() const
{
    return 0;
}

QList<FieldCard> Match::cards() const
{
    return {};
}

QList<FieldCard> Match::ownCards() const
{
    return {};
}

std::optional<FieldPlace> Match::placeOf(int poem) const
{
    Q_UNUSED(poem);
    return std::nullopt;
}

int Match::currentPoem() const
{
    return -1;
}

bool Match::isTakingOpen() const
{
    return false;
}

QString Match::currentKimariji(int poem) const
{
    return m_kimariji.kimariji(poem, m_read);
}

MatchSummary Match::summary() const
{
    return MatchSummary::of(m_reports, 0);
}
