#include "match/matchlauncher.h"

#include "match/fieldwidget.h"
#include "match/fieldwindow.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "match/matchstartdialog.h"
#include "match/matchsummarywindow.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QSettings>

#include <bitset>
#include <cstdio>
#include <optional>

namespace {

// A test hook, not a setting: the real-X smoke test sets VELMO_MATCH_DEAL=field-first so that the
// first poems read are the field's and a take comes within seconds of the start, and reads on
// standard output where on the screen each card read lies, as a player sees it.
// "field-first:N" keeps only N cards a side, for a match short enough to play to its end.
bool fieldFirstAsked()
{
    return qEnvironmentVariable("VELMO_MATCH_DEAL").startsWith(QLatin1String("field-first"));
}

int fieldFirstCardsPerSide()
{
    const QString asked = qEnvironmentVariable("VELMO_MATCH_DEAL");
    const qsizetype colon = asked.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int count = colon < 0 ? 0 : asked.mid(colon + 1).toInt(&ok);
    return ok && count > 0 && count < MatchDeal::CardsPerSide ? count : MatchDeal::CardsPerSide;
}

void traceUpperVerse(const FieldWindow &window, int poem)
{
    const std::optional<FieldPlace> place = window.match() ? window.match()->placeOf(poem) : std::nullopt;
    if (!place) {
        std::printf("match: upper %d karafuda\n", poem + 1);
    } else {
        const QPoint centre = window.field()->mapToGlobal(window.field()->cardRect(*place).center());
        std::printf("match: upper %d card %d %d\n", poem + 1, centre.x(), centre.y());
    }
    std::fflush(stdout);
}

} // namespace

MatchLauncher::MatchLauncher(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parentForDialogs)
    : m_verses(verses)
    , m_parent(parentForDialogs)
    , m_kimariji(kimariji)
{
}

MatchLauncher::~MatchLauncher()
{
    delete m_summary;
    if (m_window) {
        m_window->setMatch(nullptr);
        delete m_window;
    }
    if (m_match)
        m_match->stop();
}

FieldWindow *MatchLauncher::window() const
{
    return m_window;
}

MatchSummaryWindow *MatchLauncher::summaryWindow() const
{
    return m_summary;
}

void MatchLauncher::setReadPoemListener(ReadPoemListener *listener)
{
    m_listener = listener;
    if (m_match)
        m_match->setReadPoemListener(listener);
}

void MatchLauncher::open()
{
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return;
    }

    QSettings settings;
    MatchStartDialog dialog(settings, m_parent);
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted || m_window)
        return;
    const MatchChoice choice = dialog.choice();

    const HomePositions::Loaded home = HomePositions::load(settings);
    if (home.damaged) {
        MessageBox::show(m_parent, {QStringLiteral("保存されていた定位置が読めなかったため、"
                                                   "今回の自陣の札はいつもの並べ方で並べます。"),
                                       QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Information, {}, false});
    }
    MatchDeal deal = MatchDeal::draw(m_random, m_kimariji, home.positions);
    if (fieldFirstAsked())
        deal = fieldFirst(deal, fieldFirstCardsPerSide());

    auto *window = new FieldWindow(m_verses);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window;
    m_match = std::make_unique<Match>(m_verses, m_kimariji, *window, m_clock, m_random);
    m_match->setReadPoemListener(m_listener);
    m_match->setReader(m_reader);
    window->setMatch(m_match.get());
    connect(window, &FieldWindow::matchFinished, this, &MatchLauncher::matchEnded);
    connect(window, &FieldWindow::matchFinished, this, &MatchLauncher::showSummary);
    connect(window, &QObject::destroyed, this, &MatchLauncher::windowGone);
    if (fieldFirstAsked()) {
        connect(window, &FieldWindow::upperVerseBegan, window, [window](int poem) { traceUpperVerse(*window, poem); });
        connect(window, &FieldWindow::matchFinished, window, [] {
            std::printf("match: ended\n");
            std::fflush(stdout);
        });
    }

    // Laid out before it shows, so the window never opens on an empty field.
    if (!window->startMatch(deal, choice))
        qWarning("一人取り: the deal cannot be played: %s", qPrintable(deal.problem()));
    centreOnScreen(window);
    window->show();
}

void MatchLauncher::showSummary(const MatchSummary &summary)
{
    delete m_summary;
    auto *summaryWindow = new MatchSummaryWindow(summary, m_verses);
    summaryWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_summary = summaryWindow;
    connect(summaryWindow, &MatchSummaryWindow::againRequested, this, &MatchLauncher::playAgain);
    summaryWindow->show();
    summaryWindow->raise();
    summaryWindow->activateWindow();
}

void MatchLauncher::playAgain()
{
    // The finished field gives way to the next match's, which starts from the dialog as the
    // first did, so the player may change the choices between matches.
    delete m_window;
    open();
}

void MatchLauncher::windowGone()
{
    // The window stopped the match as it closed; nothing is left to write to.
    m_match.reset();
}

MatchDeal MatchLauncher::fieldFirst(const MatchDeal &deal, int cardsPerSide)
{
    MatchDeal reordered = deal;
    reordered.cards.clear();
    int kept[2] = {0, 0};
    for (const FieldCard &card : deal.cards) {
        int &side = kept[int(card.place.side)];
        if (side < cardsPerSide) {
            reordered.cards << card;
            ++side;
        }
    }
    std::bitset<VerseTable::PoemCount> onField;
    for (const FieldCard &card : reordered.cards)
        onField.set(std::size_t(card.poem));
    reordered.readingOrder.clear();
    QList<int> karafuda;
    for (const int poem : deal.readingOrder)
        (onField.test(std::size_t(poem)) ? reordered.readingOrder : karafuda) << poem;
    reordered.readingOrder += karafuda;
    return reordered;
}
