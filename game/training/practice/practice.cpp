#include "training/practice/practice.h"

#include "training/history/historyrecorder.h"
#include "training/history/historystore.h"
#include "poems/kimariji.h"
#include "training/practice/practiceset.h"
#include "training/weakness.h"

#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

const QString KindKey = QStringLiteral("Training/Practice/Kind");
const QString LengthsKey = QStringLiteral("Training/Practice/Lengths");
const QString PoemsKey = QStringLiteral("Training/Practice/Poems");
const QString WeakestKey = QStringLiteral("Training/Practice/WeakestCount");
const QString TomofudaKey = QStringLiteral("Training/Practice/Tomofuda");

const char *const KindNames[] = {"all", "lengths", "numbers", "weakest", "unasked"};

// The whole numbers of a stored list within [low, high], ascending and distinct; anything
// else in it is dropped.
QList<int> numbersIn(const QVariant &stored, int low, int high)
{
    QList<int> numbers;
    const QStringList items = stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok && n >= low && n <= high && !numbers.contains(n))
            numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString joined(const QList<int> &numbers)
{
    QStringList items;
    for (int n : numbers)
        items << QString::number(n);
    return items.join(QLatin1Char(','));
}

} // namespace

QString PracticeChoice::name() const
{
    QString text;
    switch (kind) {
    case Kind::All:
        text = QStringLiteral("すべての札");
        break;
    case Kind::Lengths: {
        QStringList names;
        for (int length : lengths)
            names << KimarijiTable::lengthName(length);
        text = names.join(QStringLiteral("と"));
        break;
    }
    case Kind::Numbers:
        text = QStringLiteral("番号で指定（%1首）").arg(poems.size());
        break;
    case Kind::Weakest:
        text = QStringLiteral("苦手な札 %1首").arg(weakestCount);
        break;
    case Kind::Unasked:
        text = QStringLiteral("まだ出ていない札");
        break;
    }
    return tomofuda ? text + QStringLiteral("・友札") : text;
}

PracticeChoice PracticeChoice::load()
{
    const QSettings settings;
    PracticeChoice choice;
    const QString kind = settings.value(KindKey).toString();
    for (int k = 0; k < int(std::size(KindNames)); ++k) {
        if (kind == QLatin1String(KindNames[k]))
            choice.kind = Kind(k);
    }
    choice.lengths = numbersIn(settings.value(LengthsKey), 1, KimarijiTable::LongestLength);
    QList<int> numbers = numbersIn(settings.value(PoemsKey), 1, 100);
    for (int n : numbers)
        choice.poems << n - 1;
    const int weakest = settings.value(WeakestKey, 20).toInt();
    choice.weakestCount = weakest == 10 || weakest == 30 ? weakest : 20;
    choice.tomofuda = settings.value(TomofudaKey, false).toBool();
    // A set that asks nothing is no set: back to the whole game.
    if ((choice.kind == Kind::Lengths && choice.lengths.isEmpty()) || (choice.kind == Kind::Numbers && choice.poems.isEmpty()))
        choice.kind = Kind::All;
    return choice;
}

void PracticeChoice::save() const
{
    QSettings settings;
    settings.setValue(KindKey, QLatin1String(KindNames[int(kind)]));
    settings.setValue(LengthsKey, joined(lengths));
    QList<int> numbers;
    for (int p : poems)
        numbers << p + 1;
    // Poem numbers as players count them, so the settings file reads as the dialog did.
    settings.setValue(PoemsKey, joined(numbers));
    settings.setValue(WeakestKey, weakestCount);
    settings.setValue(TomofudaKey, tomofuda);
}

// The weakest and the unasked poems change with every question played, so a game's first
// deal reads them afresh once one has been played since they were last read (a game dealt
// again with none played, as opening the board does, keeps them).
class Practice::Set : public PracticeSet
{
public:
    Set(const KimarijiTable &kimariji, Practice &practice)
        : PracticeSet(kimariji)
        , m_practice(practice)
    {
    }

    Deal deal(const std::array<qint16, 100> &used, int cardCount, const Draw &draw) override
    {
        const bool firstOfGame = std::all_of(used.begin(), used.end(), [](qint16 u) { return u == 0; });
        if (firstOfGame && m_practice.m_readStale)
            m_practice.readPoolFromHistory();
        return PracticeSet::deal(used, cardCount, draw);
    }

    bool takeLoss(int faultCount) override
    {
        m_practice.showSummary(std::nanf(""), faultCount);
        return true;
    }

private:
    Practice &m_practice;
};

Practice::Practice(const VerseTable &verses, const KimarijiTable &kimariji, std::function<HistoryRead()> readHistory,
                   QObject *parent)
    : QObject(parent)
    , m_verses(verses)
    , m_kimariji(kimariji)
    , m_readHistory(std::move(readHistory))
    , m_set(std::make_unique<Set>(kimariji, *this))
    , m_choice(PracticeChoice::load())
{
    m_set->setResultHandler([this](float averageTime, int faultCount) { showSummary(averageTime, faultCount); });
    m_showSummary = [this](const QList<PracticeRow> &rows, const QString &setName, float averageTime, int faultCount) {
        PracticeSummaryDialog dialog(rows, m_kimariji, setName, averageTime, faultCount, QApplication::activeWindow());
        dialog.exec();
        return dialog.choice();
    };
    applyChoice();
}

Practice::~Practice() = default;

void Practice::setChoice(const PracticeChoice &choice)
{
    m_choice = choice;
    m_choice.save();
    applyChoice();
}

void Practice::applyChoice()
{
    m_readStale = true; // a new choice of the weakest reads them afresh
    m_set->setTomofuda(m_choice.tomofuda);
    switch (m_choice.kind) {
    case PracticeChoice::Kind::All:
    case PracticeChoice::Kind::Weakest: // read afresh at each game's first deal
    case PracticeChoice::Kind::Unasked:
        m_set->setPool({});
        break;
    case PracticeChoice::Kind::Lengths:
        m_set->setPool(poemsOfLengths(m_kimariji, m_choice.lengths));
        break;
    case PracticeChoice::Kind::Numbers:
        m_set->setPool(m_choice.poems);
        break;
    }
    setSetInForce(m_choice.isPlainGame() ? QString() : m_choice.name());
}

void Practice::readPoolFromHistory()
{
    const bool weakest = m_choice.kind == PracticeChoice::Kind::Weakest;
    if (!weakest && m_choice.kind != PracticeChoice::Kind::Unasked)
        return;
    m_readStale = false;
    const HistoryRead read = m_readHistory();
    const QList<int> pool = !read.ok() ? QList<int>()
        : weakest                      ? Weakness::weakest(read.summary, m_choice.weakestCount)
                                       : Weakness::unasked(read.summary);
    m_set->setPool(pool);
    if (!pool.isEmpty()) {
        setSetInForce(m_choice.name());
        return;
    }
    // Never an invented set under the chosen name: the game deals from all hundred poems,
    // says so on the board, and the player is told why.
    QString why;
    if (!read.ok()) {
        why = QStringLiteral("練習の記録を読み込めないため、%1を選べませんでした。").arg(weakest ? QStringLiteral("苦手な札") : QStringLiteral("まだ出ていない札"));
        m_readStale = true; // tried again at the next game
    } else if (weakest) {
        why = QStringLiteral("まだ答えた札がないため、苦手な札を選べません。");
    } else {
        why = QStringLiteral("百首すべてが一度は出題されています。まだ出ていない札はありません。");
    }
    PracticeChoice all = m_choice;
    all.kind = PracticeChoice::Kind::All;
    setSetInForce(all.name() + QStringLiteral("（%1を選べず）").arg(weakest ? QStringLiteral("苦手な札") : QStringLiteral("まだ出ていない札")));
    QString message = why + QStringLiteral("この回は、すべての札から出題します。");
    if (!read.ok())
        message += QStringLiteral("\n\n") + read.problem;
    emit setUnavailable(message);
}

void Practice::setSetInForce(const QString &name)
{
    if (name == m_setInForce)
        return;
    m_setInForce = name;
    emit setInForceChanged(name);
}

DealPolicy *Practice::dealPolicy()
{
    return m_choice.isPlainGame() ? nullptr : m_set.get();
}

void Practice::questionSettled(const QuestionReport &report)
{
    historyChanged();
    if (report.questionNo == 1)
        m_rows.clear();
    const HistoryAnswer answer = HistoryRecorder::answerOf(report, QDateTime());
    const QString &verse = m_verses.at(report.kamiColumn, report.poemIndex);
    m_rows << PracticeRow{answer.questionNo, answer.poemIndex, answer.questionSeconds, answer.fromDecidingSeconds,
                          answer.falseTouches, answer.lost,
                          KimarijiTable::characterNumber(verse, report.decidingCharacter)};
}

void Practice::showSummary(float averageTime, int faultCount)
{
    const QList<PracticeRow> rows = m_rows;
    switch (m_showSummary(rows, m_setInForce, averageTime, faultCount)) {
    case PracticeSummaryDialog::Choice::Again:
        emit newGameRequested();
        break;
    case PracticeSummaryDialog::Choice::WeakOnly: {
        const QList<int> weak = PracticeSummaryDialog::weakPoems(rows);
        if (!weak.isEmpty()) {
            PracticeChoice choice = m_choice;
            choice.kind = PracticeChoice::Kind::Numbers;
            choice.poems = weak;
            setChoice(choice);
        }
        emit newGameRequested();
        break;
    }
    case PracticeSummaryDialog::Choice::Close:
        emit closeRequested();
        break;
    }
}
