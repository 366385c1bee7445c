#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QMessageBox;
class QWidget;

// What the program tells the player while they play (a recording it cannot use, a history it
// cannot write): a small box that stays until it is closed, but never in the way. It opens
// beside the main window, clear of the board and the field, takes neither the keyboard nor the
// mouse from them, and keeps to a few short lines however long what it was given.
namespace Notice {

constexpr int MaxLines = 8;
constexpr int MaxLineLength = 120; // characters; a longer line loses its middle

// `text` cut to what a notice shows: long lines shortened in the middle (where a path's
// folders are), and lines past MaxLines counted instead of shown.
QString shortened(const QString &text);

// Shows `text` beside `anchor` (the main window). A notice of the same `objectName` still open
// is kept and gains the new lines, so a run of problems is one box, not a box each. `details`,
// the whole story where `text` is its one line, waits behind the box's 詳細 button.
QMessageBox *show(QWidget *anchor, const QString &text, const QString &objectName,
                  const QString &details = QString());

// Where a box of `size` opens: beside the anchor's frame on the screen, clear of every window
// in `avoid` where it can be, and where it cannot, over the least of them.
QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen, const QList<QRect> &avoid);

} // namespace Notice
