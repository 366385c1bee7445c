#include "helpviewer.h"

#include "platform/fileexists.h"
#include "platform/fonts.h"
#include "platform/shiftjis.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Help pages are a few kilobytes; anything far larger is not a help text, and reading it
// would stall the program. Pictures get more room: a screenshot saved as a bitmap is large.
constexpr qint64 HelpPageLimit = 4 * 1024 * 1024;
constexpr qint64 HelpPictureLimit = 16 * 1024 * 1024;

// The bytes of `path` when it is a regular file of at most `limit` bytes. The kind of file is
// asked of the open descriptor, so a name swapped after a check cannot slip past it, and the
// open itself does not wait: a FIFO answers at once instead of blocking for a writer, and a
// device such as /dev/zero, which never ends, is never read.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    if (path.startsWith(QLatin1Char(':'))) { // inside the program
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
            return std::nullopt;
        return file.readAll();
    }
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        bytes.emplace();
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0)
                    bytes.reset();
                break;
            }
            bytes->append(buffer, got);
            if (bytes->size() > limit) { // it grew while being read
                bytes.reset();
                break;
            }
        }
    }
    ::close(fd);
    return bytes;
}

// The real folder of a file, links resolved, ending in a separator; empty when it is missing.
QString realFolderOf(const QString &file)
{
    const QString real = QFileInfo(file).canonicalFilePath();
    if (real.isEmpty())
        return {};
    QString folder = QFileInfo(real).path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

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

std::optional<QString> helpPageFrom(const QByteArray &bytes)
{
    std::optional<QString> text = decodeHelpText(bytes);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    if (text->trimmed().startsWith(QLatin1Char('<')))
        return text;
    return plainTextAsHtml(*text);
}

} // namespace

// Everything a window shows, the pages the player's links lead to as much as the pictures and
// style sheets a page names, comes through here. A help file is written by anyone, so it
// reaches only what ships inside the program and the regular files of its own folder: not
// the player's other files, not devices, not the network. What it may not reach is not shown.
class HelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    // The page the window was opened on; its real folder is the one the window may read.
    void setHome(const QUrl &home) { m_folder = home.isLocalFile() ? realFolderOf(home.toLocalFile()) : QString(); }

    QVariant loadResource(int type, const QUrl &name) override
    {
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        const QString path = permittedPath(url);
        const std::optional<QByteArray> bytes = path.isEmpty()
            ? std::nullopt
            : readRegularFile(path, type == QTextDocument::ImageResource ? HelpPictureLimit : HelpPageLimit);
        // Never a null answer, nor bytes that make no picture: Qt would then open the name
        // itself, past every rule here.
        if (type == QTextDocument::ImageResource) {
            QImage picture = bytes ? QImage::fromData(*bytes) : QImage();
            if (picture.isNull()) {
                picture = QImage(1, 1, QImage::Format_ARGB32);
                picture.fill(Qt::transparent);
            }
            return picture;
        }
        if (type != QTextDocument::HtmlResource)
            return bytes.value_or(QByteArray());
        // Every page is decoded by the same rules, so one reached by a link reads like the
        // first, whatever its code page.
        if (const std::optional<QString> page = bytes ? helpPageFrom(*bytes) : std::nullopt)
            return *page;
        return QStringLiteral("<html><head><title>ページがありません</title></head><body>"
                              "<p>このページは表示できません。</p><p>%1</p></body></html>")
            .arg(url.fileName().toHtmlEscaped());
    }

private:
    // The file `url` names when this window may read it, links resolved; otherwise empty.
    QString permittedPath(const QUrl &url) const
    {
        if (url.scheme() == QLatin1String("qrc"))
            return QLatin1Char(':') + url.path();
        if (!url.isLocalFile() || m_folder.isEmpty())
            return {};
        const QString real = QFileInfo(url.toLocalFile()).canonicalFilePath();
        return real.startsWith(m_folder) ? real : QString();
    }

    QString m_folder;
};

namespace {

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
    const std::optional<QByteArray> bytes = readRegularFile(path, HelpPageLimit);
    return bytes ? helpPageFrom(*bytes) : std::nullopt;
}

QUrl contentsPageFor(const QString &file)
{
    const QString path = resolveFileNameCase(file);
    // By its real name, so that the pages and pictures it names are looked for where it is.
    if (readHelpPage(path))
        return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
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
    // A link elsewhere, web addresses included, leads to the page that says it cannot be shown.
    m_browser->setOpenExternalLinks(false);
    m_browser->setFont(designFont(FontName::PGothic, 11));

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

QTextBrowser *HelpViewer::browser() const
{
    return m_browser;
}

void HelpViewer::showHome(const QUrl &page)
{
    m_home = page;
    m_browser->setHome(page);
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
