#include "helpviewer.h"

#include "platform/fileexists.h"
#include "platform/fonts.h"
#include "platform/shiftjis.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Help pages are a few kilobytes; anything far larger is not a help text, and reading it
// would stall the program.
constexpr qint64 HelpPageLimit = 4 * 1024 * 1024;

std::optional<QString> decodeHelpText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    // Compiled help files and pictures are full of zero bytes; no text holds one.
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Help written on Japanese Windows is in its code page.
    bool ok = false;
    text = ShiftJis::decode(bytes, &ok);
    if (ok)
        return text;
    return std::nullopt;
}

QString plainTextAsHtml(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return QStringLiteral("<html><body><p style=\"white-space: pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p></body></html>");
}

// Reads every page through the same rules, so a page reached by a link is decoded like the
// first one, whatever its code page.
class HelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::HtmlResource)
            return QTextBrowser::loadResource(type, name);
        QString path;
        if (name.isLocalFile())
            path = name.toLocalFile();
        else if (name.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + name.path();
        else
            return QTextBrowser::loadResource(type, name);
        if (const std::optional<QString> page = readHelpPage(path))
            return *page;
        return QStringLiteral("<html><head><title>ページがありません</title></head><body>"
                              "<p>このページは表示できません。</p><p>%1</p></body></html>")
            .arg(QFileInfo(path).fileName().toHtmlEscaped());
    }
};

QHash<QString, QPointer<HelpViewer>> &openWindows()
{
    static QHash<QString, QPointer<HelpViewer>> windows;
    return windows;
}

// The help viewer of the system this game was made for finds files without regard to case.
QString windowKey(const QString &file)
{
    return file.toCaseFolded();
}

void placeOnScreen(HelpViewer *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window->resize(window->size().boundedTo(available.size() * 9 / 10));
    // Each further help window a step down and right, so none hides another entirely.
    int others = 0;
    for (const QPointer<HelpViewer> &open : std::as_const(openWindows()))
        others += open && open != window ? 1 : 0;
    QPoint topLeft = available.center() - window->rect().center() + QPoint(40, 40) * others;
    topLeft.setX(qBound(available.left(), topLeft.x(), available.right() - window->width()));
    topLeft.setY(qBound(available.top(), topLeft.y(), available.bottom() - window->height()));
    window->move(topLeft);
}

void openHelpWindow(const QString &file, const QString &baseTitle, const QUrl &page)
{
    QPointer<HelpViewer> &window = openWindows()[windowKey(file)];
    if (!window) {
        window = new HelpViewer(baseTitle);
        placeOnScreen(window);
    }
    window->showHome(page);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

std::optional<QString> readHelpPage(const QString &path)
{
    const QFileInfo info(path);
    // Only a regular file: a FIFO of that name would block, a device never end.
    if (!info.isFile() || info.size() > HelpPageLimit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(HelpPageLimit + 1);
    if (bytes.size() > HelpPageLimit)
        return std::nullopt;
    std::optional<QString> text = decodeHelpText(bytes);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    if (text->trimmed().startsWith(QLatin1Char('<')))
        return text;
    return plainTextAsHtml(*text);
}

QUrl contentsPageFor(const QString &file)
{
    const QString path = resolveFileNameCase(file);
    if (readHelpPage(path))
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return ShippedContentsPage;
}

void WinHelp(const QString &file, int command)
{
    switch (command) {
    case HelpCommand::Contents:
        openHelpWindow(file, QStringLiteral("百人一首 ヘルプ"), contentsPageFor(file));
        break;
    case HelpCommand::HelpOnHelp:
        openHelpWindow(file, QStringLiteral("ヘルプの使い方"), HelpOnHelpPage);
        break;
    case HelpCommand::Quit:
        if (const QPointer<HelpViewer> window = openWindows().take(windowKey(file)))
            window->close();
        break;
    default:
        break;
    }
}

HelpViewer *helpWindowFor(const QString &file)
{
    return openWindows().value(windowKey(file));
}

HelpViewer::HelpViewer(const QString &baseTitle, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_baseTitle(baseTitle)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(baseTitle);

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setFont(designFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));

    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *home = toolBar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("目次"));
    QAction *back = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("戻る"));
    QAction *forward = toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("進む"));
    toolBar->addSeparator();
    QAction *close = toolBar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる"));
    home->setObjectName(QStringLiteral("helpHome"));
    back->setObjectName(QStringLiteral("helpBack"));
    forward->setObjectName(QStringLiteral("helpForward"));
    close->setObjectName(QStringLiteral("helpClose"));
    home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(home, &QAction::triggered, this, [this] { m_browser->setSource(m_home); });
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpViewer::updateTitle);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_browser);
    resize(680, 640);
}

void HelpViewer::showHome(const QUrl &page)
{
    m_home = page;
    if (m_browser->source() == page)
        m_browser->reload(); // the file may have changed since it was shown
    else
        m_browser->setSource(page, QTextDocument::HtmlResource); // a help file's name says nothing of its kind
}

void HelpViewer::updateTitle()
{
    const QString pageTitle = m_browser->documentTitle();
    setWindowTitle(pageTitle.isEmpty() || pageTitle == m_baseTitle ? m_baseTitle
                                                                   : m_baseTitle + QStringLiteral(" - ") + pageTitle);
}
