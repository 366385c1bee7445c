#include "platform/notice.h"


#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

constexpr char FullTextProperty[] = "noticeFullText";
// Everything a notice keeps of what it was told: enough for MaxLines lines, and never the
// megabytes a damaged setting can hold.
constexpr qsizetype KeptText = Notice::MaxLines * Notice::MaxLineLength * 4;

QString shortenedLine(const QString &line)
{
    if (line.size() <= Notice::MaxLineLength)
        return line;
    const qsizetype keep = (Notice::MaxLineLength - 1) / 2;
    return line.left(keep) + QStringLiteral("…") + line.right(keep);
}

class NoticeBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        place();
    }

private:
    void place()
    {
        QWidget *anchor = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen *screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QList<QRect> avoid;
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            // The main window too: a box beside it must not cover its menus.
            if (widget != this && widget->isVisible() && !widget->isMinimized())
                avoid << widget->frameGeometry();
        }
        const QRect anchorFrame = anchor ? anchor->frameGeometry() : QRect(screen->availableGeometry().topLeft(), QSize());
        move(Notice::placement(anchorFrame, frameGeometry().size(), screen->availableGeometry(), avoid));
    }
};

} // namespace

namespace Notice {

QString shortened(const QString &text)
{
    const QStringList lines = text.left(KeptText).split(QLatin1Char('\n'));
    QStringList shown;
    for (qsizetype k = 0; k < lines.size() && k < MaxLines; ++k)
        shown << shortenedLine(lines.at(k));
    if (lines.size() > MaxLines) {
        shown.removeLast();
        shown << QStringLiteral("ほか%1件").arg(lines.size() - MaxLines + 1);
    }
    return shown.join(QLatin1Char('\n'));
}

QMessageBox *show(QWidget *anchor, const QString &text, const QString &objectName, const QString &details)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *open = qobject_cast<QMessageBox *>(widget);
        if (open && open->objectName() == objectName && open->isVisible()) {
            const QString told = open->property(FullTextProperty).toString() + QLatin1Char('\n') + text;
            open->setProperty(FullTextProperty, told.right(KeptText));
            open->setText(shortened(told.right(KeptText)));
            if (!details.isEmpty()) {
                const QString before = open->detailedText();
                open->setDetailedText((before.isEmpty() ? details : before + QStringLiteral("\n\n") + details).right(KeptText));
            }
            return open;
        }
    }
    auto *box = new NoticeBox(QMessageBox::Warning, QStringLiteral("Velmo"), shortened(text), QMessageBox::Ok, anchor);
    box->setObjectName(objectName);
    box->setProperty(FullTextProperty, text.left(KeptText));
    if (!details.isEmpty())
        box->setDetailedText(details.left(KeptText));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown, not focused: the keys a player presses still reach the board or the field.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->show();
    return box;
}

QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen, const QList<QRect> &avoid)
{
    const int gap = 8;
    // On the screen, whatever else: a box half off it has its button off it.
    const auto onScreen = [&](QPoint at) {
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
        return at;
    };
    const auto overlap = [&](QPoint at) {
        qint64 area = 0;
        for (const QRect &window : avoid) {
            const QRect common = QRect(at, size).intersected(window);
            area += qint64(common.width()) * common.height();
        }
        return area;
    };
    // Beside the main window, where the board and the field, which open below it, never come;
    // then below it at its right end and at its left, then the screen's corners.
    QList<QPoint> candidates{
        {anchor.right() + 1 + gap, anchor.top()},
        {anchor.left() - size.width() - gap, anchor.top()},
        {anchor.right() - size.width() + 1, anchor.bottom() + 1 + gap},
        {anchor.left(), anchor.bottom() + 1 + gap},
        {screen.right() - size.width() + 1 - gap, screen.bottom() - size.height() + 1 - gap},
        {screen.left() + gap, screen.bottom() - size.height() + 1 - gap},
        {screen.right() - size.width() + 1 - gap, screen.top() + gap},
        {screen.left() + gap, screen.top() + gap},
    };
    // Then anywhere free, nearest the first: the windows may leave room only between them.
    const QPoint preferred = onScreen(candidates.first());
    QList<QPoint> anywhere;
    for (int y = screen.top(); y + size.height() <= screen.bottom() + 1; y += gap)
        for (int x = screen.left(); x + size.width() <= screen.right() + 1; x += gap)
            anywhere << QPoint(x, y);
    std::stable_sort(anywhere.begin(), anywhere.end(), [&](const QPoint &a, const QPoint &b) {
        return (a - preferred).manhattanLength() < (b - preferred).manhattanLength();
    });
    candidates << anywhere;

    QPoint best = preferred;
    qint64 bestOverlap = std::numeric_limits<qint64>::max();
    for (const QPoint &candidate : std::as_const(candidates)) {
        const QPoint at = onScreen(candidate);
        const qint64 area = overlap(at);
        if (area < bestOverlap) {
            best = at;
            bestOverlap = area;
        }
        if (area == 0)
            break;
    }
    return best;
}

} // namespace Notice
