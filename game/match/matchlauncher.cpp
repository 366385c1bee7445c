#include "match/matchlauncher.h"

#include "match/fieldwindow.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "match/matchstartdialog.h"
#include "match/matchsummarywindow.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QSettings>

#include <bitset>

namespace {

// A test hook, not a setting: the real-X smoke test sets VELMO_MATCH_DEAL=field-first so that the
// first poems read are the field's and a take comes within seconds of the start.
bool fieldFirstAsked()
{
    return qEnvironmentVariable("VELMO_MATCH_DEAL") == QLatin1String("field-first");
}

} // namespace

MatchLauncher::MatchLauncher(const VerseTable &verses, QWidget *parentForDialogs)
    : m_verses(verses)
    , m_parent(parentForDialogs)
    , m_kimariji(verses)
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
        deal = fieldFirst(deal);

    auto *window = new FieldWindow(m_verses);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window;
    m_match = std::make_unique<Match>(m_verses, m_kimariji, *window, m_clock, m_random);
    m_match->setReadPoemListener(m_listener);
    window->setMatch(m_match.get());
    connect(window, &FieldWindow::matchFinished, this, &MatchLauncher::matchEnded);
    connect(window, &FieldWindow::matchFinished, this, &MatchLauncher::showSummary);
    connect(window, &QObject::destroyed, this, &MatchLauncher::windowGone);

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

MatchDeal MatchLauncher::fieldFirst(const MatchDeal &deal)
{
    std::bitset<VerseTable::PoemCount> onField;
    for (const FieldCard &card : deal.cards)
        onField.set(std::size_t(card.poem));
    MatchDeal reordered = deal;
    reordered.readingOrder.clear();
    QList<int> karafuda;
    for (const int poem : deal.readingOrder)
        (onField.test(std::size_t(poem)) ? reordered.readingOrder : karafuda) << poem;
    reordered.readingOrder += karafuda;
    return reordered;
}
