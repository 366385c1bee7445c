/*
 * Builds the start-up title card from fixed twip measurements and runs its sparkle from a 10 ms
 * timer. The constructor lays out the labels, centres the window and starts Timer1. Each timeout
 * calls tick(), which counts m_splashTick and has showFrame() put a picture from m_frames on the
 * Image2 label. On the hand-over tick the timer stops, the window closes and finished() is
 * emitted. paintEvent() draws the border and its grey shadow.
 */
#include "splashwindow.h"

#include "artwork.h"
#include "platform/bgr.h"
#include "platform/designlabel.h"
#include "platform/fonts.h"
#include "platform/placement.h"
#include "platform/twips.h"

#include <QLabel>
#include <QPainter>

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_frames(Artwork::sparkleFrames())
{
    setObjectName(QStringLiteral("Form01"));
    // With this attribute close() only schedules the deletion, so the finished() emitted after
    // close() still comes from a live object.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(6330, 2865));
    setWidgetColours(this, bgrColor(0x00C0C0C0));

    auto *leaf = new QLabel(this);
    leaf->setObjectName(QStringLiteral("Image1"));
    leaf->setGeometry(Twips::rect(240, 240, 480, 480));
    leaf->setPixmap(QPixmap::fromImage(Artwork::mapleLeaf(32, Artwork::LeafGreen)));

    const QFont mincho = designFont(FontName::Mincho, 13.5);
    const QFont system = designFont(QStringLiteral("System"), 13.5);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    const QColor white(Qt::white);
    const QColor text(Qt::black);
    const LabelDesign labels[] = {
        {"Label1", QStringLiteral("百人一首かるたとりゲーム"), {1200, 360, 4095, 300}, mincho, white, bgrColor(0x00FF0000), centred},
        {"Label2", QStringLiteral("ベ　ル　モ　"), {1320, 1080, 2535, 375}, designFont(FontName::Mincho, 20.25), white, text, centred},
        {"Label4", QStringLiteral("Ver 2.0"), {4080, 1200, 1095, 255}, system, white, text, centred},
        {"Label6", QStringLiteral("FOR32"), {3600, 1440, 495, 255}, designFont(FontName::Mincho, 8.25), QColor(), bgrColor(0x008080FF)},
        {"Label3", QStringLiteral("企画・制作　ベルモ制作室"), {1080, 1800, 4215, 300}, system, white, text, centred},
        {"Label5", QStringLiteral("Copyright (C) 2026 Velmo"), {1080, 2160, 4215, 300}, system, white, text, centred},
    };
    for (const LabelDesign &label : labels)
        addDesignLabel(this, label);

    // Left without a pixmap until tick 3, so animationImage() answers a null image before then.
    m_animation = new QLabel(this);
    m_animation->setObjectName(QStringLiteral("Image2"));
    m_animation->setGeometry(Twips::rect(3720, 960, 255, 255));

    centreOnScreen(this);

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
    // Ticks 1 and 2 show nothing. Ticks 3 to 14 show frames 3 to 14, which are m_frames[0] to
    // [11]. Tick 15 goes back to frame 3, tick 16 shows frame 15 (m_frames[12]), and ticks 17 to
    // 24 keep it. At 10 ms a tick, the hand-over comes about 250 ms in.
    if (m_splashTick >= 3 && m_splashTick <= 14) {
        showFrame(m_splashTick);
    } else if (m_splashTick == 15) {
        showFrame(3);
    } else if (m_splashTick == 16) {
        showFrame(15);
    } else if (m_splashTick == HandOverTick) {
        // Set before anything else, so a later tick from the timer or from a caller can never
        // close the window or emit a second time.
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
    // Shrunk by a pixel at the right and bottom, because a one-pixel pen draws one pixel past the
    // rectangle's width and height.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(bgrColor(0x00808080));
    // A grey shadow along the right and bottom edges, offset from the black border.
    painter.drawLine(Twips::point(6165, 210), Twips::point(6165, 2685));
    painter.drawLine(Twips::point(210, 2685), Twips::point(6150, 2685));
}
