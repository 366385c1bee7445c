#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Work that waits on the history (a read for the 練習の記録 window, a clear, an export) runs
// on a thread of its own while the game's thread goes on with its events: the reveal steps,
// the reader, the match's rhythm. Once it has taken a while a dialog says what it is doing,
// modal to `parent`'s window only, so the board and the field, windows of their own, play on.
namespace AwayTask {

struct Progress
{
    std::atomic<qint64> done = 0;  // how far, in the work's own units
    std::atomic<qint64> total = 0; // 0 while unknown: the dialog shows that it is busy
    std::atomic<bool> cancel = false;
};

// Runs `work` and returns once it has ended. With `cancellable`, the dialog can call it off:
// `work` sees Progress::cancel and stops as soon as it can. When the program ends meanwhile,
// cancel is set too and the work is waited for.
void run(QWidget *parent, const QString &title, const QString &label, bool cancellable,
         const std::function<void(Progress &)> &work);

} // namespace AwayTask
