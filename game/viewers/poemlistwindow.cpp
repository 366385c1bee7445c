#include "poemlistwindow.h"

#include "platform/fileexists.h"
#include "platform/fonts.h"
#include "platform/placement.h"
#include "platform/shiftjis.h"
#include "platform/twips.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The longest prefix of `bytes` that ends between two Shift-JIS characters, so a cut never
// leaves half a character to decode as garbage.
qsizetype shiftJisBoundary(const QByteArray &bytes, qsizetype limit)
{
    qsizetype i = 0;
    qsizetype last = 0;
    while (i < limit) {
        last = i;
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        i += lead ? 2 : 1;
    }
    return i == limit ? limit : last;
}

} // namespace

QString PoemListWindow::readList(const QString &fileName)
{
    const QString name = resolveFileNameCase(fileName);
    // A folder, a FIFO or a device of that name is no list; opening a FIFO would block.
    if (!QFileInfo(name).isFile())
        return MissingText;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return MissingText;
    QByteArray bytes = file.read(MaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return MissingText;

    const bool cut = bytes.size() > MaxBytes;
    if (cut) {
        const qsizetype lineEnd = std::max(bytes.lastIndexOf('\n', MaxBytes - 1), bytes.lastIndexOf('\r', MaxBytes - 1));
        bytes.truncate(lineEnd >= 0 ? lineEnd + 1 : shiftJisBoundary(bytes, MaxBytes));
    }

    // Lines end in CR LF as the list is written, but a lone LF (a list edited on Linux) or
    // a lone CR ends a line too. The text box's own line break is '\n'.
    const QString content = ShiftJis::decode(bytes);
    QString text;
    text.reserve(content.size() + 64);
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content.at(end) != u'\r' && content.at(end) != u'\n')
            ++end;
        qsizetype piece = start;
        do {
            // The code page has no character outside the BMP, so a piece never splits a pair.
            const qsizetype pieceEnd = std::min(end, piece + MaxLineLength);
            text += QStringView(content).mid(piece, pieceEnd - piece);
            text += u'\n';
            piece = pieceEnd;
        } while (piece < end);
        if (end < content.size() && content.at(end) == u'\r' && end + 1 < content.size() && content.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    if (cut)
        text += CutNotice + u'\n';
    return text;
}

PoemListWindow::PoemListWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("百人一首一覧"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(6390, 5160));

    const QString mincho = FontName::Mincho;
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setGeometry(Twips::rect(120, 120, 6135, 4455));
    m_text->setFont(designFont(mincho, 12));
    m_text->setReadOnly(true);
    // Read-only keeps the keyboard for scrolling and copying; the caret shows where a search starts.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_close = new QPushButton(QStringLiteral("終　了"), this);
    m_close->setObjectName(QStringLiteral("Command1"));
    m_close->setGeometry(Twips::rect(5520, 4680, 735, 375));
    m_close->setFont(designFont(mincho, 9));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_text->setPlainText(readList(FileName));
}

void PoemListWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

PoemList::PoemList(QObject *parent)
    : QObject(parent)
{
}

PoemList::~PoemList()
{
    delete m_window.data();
}

void PoemList::open()
{
    if (!m_window) {
        m_window = new PoemListWindow;
        centreOnScreen(m_window);
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
