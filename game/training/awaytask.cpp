#include "training/awaytask.h"

#include "platform/placement.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace AwayTask {

void run(QWidget *parent, const QString &title, const QString &label, bool cancellable,
         const std::function<void(Progress &)> &work)
{
    Progress progress;
    std::unique_ptr<QThread> worker(QThread::create([&] { work(progress); }));
    worker->setObjectName(QStringLiteral("history task"));

    // A quick task shows nothing: the dialog waits this long before it comes up.
    QProgressDialog dialog(label, cancellable ? QStringLiteral("キャンセル") : QString(), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("HistoryTaskProgress"));
    dialog.setWindowTitle(title);
    if (!cancellable)
        dialog.setCancelButton(nullptr);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    centreOnScreen(&dialog);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] { progress.cancel = true; });

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // In thousands, so that any count fits the dialog's int.
        const qint64 of = progress.total;
        if (of > 0) {
            dialog.setMaximum(int((of + 999) / 1000));
            dialog.setValue(int(std::min<qint64>(progress.done, of) / 1000));
        } else {
            dialog.setValue(0); // lets the dialog come up after its delay
        }
    });
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start(QThread::LowPriority);
    tick.start();
    loop.exec();
    // The loop also ends when the program does: the work is called off, never waited out.
    if (!worker->isFinished())
        progress.cancel = true;
    worker->wait();
    tick.stop();
    dialog.close();
}

} // namespace AwayTask
