#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Puts a window in the middle of the screen's free area. Without it a desktop with no
// window manager stacks every new window in the top left corner, over the main strip.
inline void centreOnScreen(QWidget *window)
{
    // A window nobody has sized takes its size when first shown; centre it at that size.
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
        window->setAttribute(Qt::WA_Resized, false);
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}
