#pragma once

#include <QImage>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QLabel;

// The start-up splash: a title card with a sparkle that grows and fades, then hands over
// to the main window on its 25th tick.
class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TickIntervalMs = 10;
    static constexpr int HandOverTick = 25;

    explicit SplashWindow(QWidget *parent = nullptr);

    int splashTick() const { return m_splashTick; }

    // The sparkle's current picture; null while it has not appeared yet.
    QImage animationImage() const;

public slots:
    // One tick of Timer1; the timer calls it, and tests may too.
    void tick();

signals:
    // Emitted once, on the hand-over tick, after the splash has closed.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(int frameNumber);

    QTimer m_timer;
    QLabel *m_animation = nullptr;  // Image2
    QVector<QImage> m_frames;       // Image3 .. Image15
    int m_splashTick = 0;
    bool m_handedOver = false;
};
