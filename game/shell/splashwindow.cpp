#include "splashwindow.h"

#include "artwork.h"
#include "platform/bgr.h"
#include "platform/fonts.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

QLabel *addLabel(QWidget *parent, const char *name, const QString &text, const QRect &twips,
                 const QFont &font, bool whiteGround, Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
    label->setFont(font);
    label->setAlignment(alignment);
    label->setMargin(0);
    label->setIndent(0);
    if (whiteGround) {
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    return label;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_frames(Artwork::sparkleFrames())
{
    setObjectName(QStringLiteral("Form01"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(6330, 2865));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, bgrColor(0x00C0C0C0));
    setPalette(palette);

    auto *leaf = new QLabel(this);
    leaf->setObjectName(QStringLiteral("Image1"));
    leaf->setGeometry(Twips::rect(240, 240, 480, 480));
    leaf->setPixmap(QPixmap::fromImage(Artwork::mapleLeaf(32, Artwork::LeafGreen)));

    const QString mincho = QStringLiteral("ＭＳ 明朝");
    const QString system = QStringLiteral("System");
    QLabel *title = addLabel(this, "Label1", QStringLiteral("百人一首かるたとりゲーム"),
                             {1200, 360, 4095, 300}, designFont(mincho, 13.5), true);
    setTextColour(title, bgrColor(0x00FF0000));
    addLabel(this, "Label2", QStringLiteral("ベ　ル　モ　"), {1320, 1080, 2535, 375},
             designFont(mincho, 20.25), true);
    addLabel(this, "Label4", QStringLiteral("Ver 2.0"), {4080, 1200, 1095, 255}, designFont(system, 13.5), true);
    QLabel *edition = addLabel(this, "Label6", QStringLiteral("FOR32"), {3600, 1440, 495, 255},
                               designFont(mincho, 8.25), false, Qt::AlignLeft | Qt::AlignTop);
    setTextColour(edition, bgrColor(0x008080FF));
    addLabel(this, "Label3", QStringLiteral("企画・制作　ベルモ制作室"), {1080, 1800, 4215, 300},
             designFont(system, 13.5), true);
    addLabel(this, "Label5", QStringLiteral("Copyright (C) 2026 Velmo"), {1080, 2160, 4215, 300},
             designFont(system, 13.5), true);

    m_animation = new QLabel(this);
    m_animation->setObjectName(QStringLiteral("Image2"));
    m_animation->setGeometry(Twips::rect(3720, 960, 255, 255));

    // A splash belongs in the middle of the screen the player is looking at.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(TickIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SplashWindow::tick);
    m_timer.start();
}

QImage SplashWindow::animationImage() const
{
    return m_animation->pixmap().toImage();
}

void SplashWindow::tick()
{
    if (m_handedOver)
        return;
    ++m_splashTick;
    if (m_splashTick >= 3 && m_splashTick <= 14) {
        showFrame(m_splashTick);
    } else if (m_splashTick == 15) {
        showFrame(3);
    } else if (m_splashTick == 16) {
        showFrame(15);
    } else if (m_splashTick == HandOverTick) {
        m_handedOver = true;
        m_timer.stop();
        close();
        emit finished();
    }
}

void SplashWindow::showFrame(int frameNumber)
{
    // Frame n is the picture of the hidden Image n, kept from Image3 on.
    m_animation->setPixmap(QPixmap::fromImage(m_frames.at(frameNumber - 3)));
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    const QRect frame = Twips::rect(120, 120, 6015, 2535);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(bgrColor(0x00808080));
    painter.drawLine(Twips::point(6165, 210), Twips::point(6165, 2685));
    painter.drawLine(Twips::point(210, 2685), Twips::point(6150, 2685));
}
