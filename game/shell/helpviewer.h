#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class HelpBrowser;
class QAction;
class QTextBrowser;

// The requests of the help function, with the numbers the game's commands send.
namespace HelpCommand {
constexpr int Quit = 2;
constexpr int Contents = 3;
constexpr int HelpOnHelp = 4;
} // namespace HelpCommand

inline const QString HelpFileName = QStringLiteral("VELH.HLP");
// The name sent with the help-on-help request and with the request that closes it.
inline const QString HelpOnHelpName = QStringLiteral("WinHelp");

// The help that ships inside the program.
inline const QUrl ShippedContentsPage = QUrl(QStringLiteral("qrc:/help/index.html"));
inline const QUrl HelpOnHelpPage = QUrl(QStringLiteral("qrc:/help/helponhelp.html"));

// One request to the help viewer. Contents shows the contents page of `file`: the file of
// that name (found without regard to case, in the current folder unless the name has a
// folder) when the viewer can read it, otherwise the help that ships with the game. Help on
// help shows the viewer's own instructions. Quit closes the window opened for `file`. Each
// file name has at most one window, created on its first request and brought to the front
// on later ones. Unknown requests are ignored; nothing is ever reported.
void WinHelp(const QString &file, int command);

class HelpViewer;
// The window open for `file`, or null.
HelpViewer *helpWindowFor(const QString &file);

// The page a contents request for `file` shows: the file itself when it is a help text the
// viewer can read (HTML or plain text, in UTF-8, UTF-16 with its mark or Shift-JIS, of
// reasonable size), otherwise the shipped contents page.
QUrl contentsPageFor(const QString &file);

// The text of a help page the viewer can show, as HTML; nothing for a file that is missing,
// not a regular file, too large, empty or not text (a compiled help file is binary).
std::optional<QString> readHelpPage(const QString &path);

// A help window: the pages, with a toolbar to go back, forward, to the first page and to close.
// It reads only the help inside the program and the regular files of limited size in the real
// folder of its first page; whatever else a page names or links to is not shown.
class HelpViewer : public QWidget
{
    Q_OBJECT

public:
    explicit HelpViewer(const QString &baseTitle, QWidget *parent = nullptr);

    // Makes `page` the first page of this window and shows it.
    void showHome(const QUrl &page);

    QTextBrowser *browser() const;
    QUrl homePage() const { return m_home; }

private:
    void updateTitle();

    QString m_baseTitle;
    QUrl m_home;
    HelpBrowser *m_browser = nullptr;
};
