#include "noticewindow.h"

#include "iconart.h"
#include "notice_resources.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QTextLayout>
#include <QTextOption>

namespace qorb {
namespace {

QIcon noticeIcon()
{
    const IconArt art = drawIcon();
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    for (int row = 0; row < kIconSize; ++row)
        for (int column = 0; column < kIconSize; ++column)
            image.setPixel(column, row,
                           art.transparent[row][column]
                               ? 0u
                               : 0xff000000u | art.palette[art.index[row][column]]);
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

MessageView::MessageView(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    // The system window colour behind the message, as the Win32 class brush gives.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void MessageView::layOut(QTextLayout &layout) const
{
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(Qt::AlignHCenter);
    // A word wider than the view is broken too, so no line runs past the right edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

QList<QRectF> MessageView::lineRects() const
{
    QTextLayout layout;
    layOut(layout);
    QList<QRectF> rects;
    for (int i = 0; i < layout.lineCount(); ++i)
        rects.append(layout.lineAt(i).naturalTextRect());
    return rects;
}

void MessageView::paintEvent(QPaintEvent *)
{
    // Laid out afresh on every paint, at the width the view has now: a resize re-wraps.
    QTextLayout layout;
    layOut(layout);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, QPointF(0, 0));
}

NoticeWindow::NoticeWindow(Language language, QWidget *parent)
    : QMainWindow(parent),
      m_view(new MessageView(loadString(IDS_QORB_MESSAGE, language), this))
{
    setWindowTitle(loadString(IDS_QORB_TITLE, language));
    setWindowIcon(noticeIcon());
    setCentralWidget(m_view);

    // The command sits in the menu bar itself, not in a drop-down.
    m_close = menuBar()->addAction(closeCommandText(language));
    connect(m_close, &QAction::triggered, this, [this] { onCommand(IDM_QORB_CLOSE); });

    for (const char *keys : {"Alt+?", "Alt+/"}) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        connect(shortcut, &QShortcut::activated, this, [this] { onCommand(IDM_QORB_IDLE); });
    }

    resize(600, 300);
}

void NoticeWindow::onCommand(int command)
{
    emit commandReceived(command);
    if (command == IDM_QORB_CLOSE)
        close();
}

int runNotice()
{
    const Language language = systemLanguage();
    // The X window class plays the part of the Win32 window class name.
    QCoreApplication::setApplicationName(loadString(IDS_QORB_CLASS, language));
    NoticeWindow window(language);
    window.show();
    return QApplication::exec();
}

}  // namespace qorb
