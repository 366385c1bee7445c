#pragma once

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <functional>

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

// A window that holds a scrolled page, sized to show the page whole where the screen's free area
// allows (less room for the window manager's frame), then centred there. `page` is the page's
// wanted size; the window is first laid out at its own hint so the viewport's size is known.
// `bound` turns the size wanted and the free room into the size taken.
inline void fitScrolledPageOnScreen(QWidget *window, const QAbstractScrollArea *scroll, QSize page,
                                    const std::function<QSize(QSize wanted, QSize free)> &bound)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->adjustSize();
        return;
    }
    window->resize(window->sizeHint());
    if (window->layout())
        window->layout()->activate();
    const QSize shown = scroll->viewport()->size();
    const QSize wanted = window->size()
                         + QSize(std::max(0, page.width() - shown.width()), std::max(0, page.height() - shown.height()));
    const QSize free = screen->availableGeometry().size() - QSize(16, 40);
    window->resize(bound(wanted, free));
    window->move(screen->availableGeometry().center() - window->rect().center());
}
