#pragma once

// Small fixtures the test programs share.

#include "poems/versetable.h"
#include "poems/kimariji.h"
#include "unprivileged.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

// The poem table as the game fills it at start-up, built once per test program.
inline const VerseTable &filledVerses()
{
    static const VerseTable table = [] {
        VerseTable t;
        t.fill();
        return t;
    }();
    return table;
}

// Their 決まり字, worked out once per test program.
inline const KimarijiTable &filledKimariji()
{
    static const KimarijiTable table(filledVerses());
    return table;
}

// Lets the copies of a program started with --wait-for-go go together. Each has its line
// before any is waited on: a QProcess sends what is written only while something waits on
// it, and waiting for one copy to end serves that copy's pipes alone.
template <typename Copies>
bool releaseTogether(const Copies &copies)
{
    for (const auto &copy : copies)
        copy->write("go\n");
    for (const auto &copy : copies) {
        if (!copy->waitForBytesWritten(20000))
            return false;
    }
    return true;
}

// Saves what `widget` shows for a person to look at, in the screenshots folder beside the
// test program: `name`.png, or `name`@2x.png at twice the scale.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QString suffix = ratio > 1 ? QStringLiteral("@%1x.png").arg(ratio) : QStringLiteral(".png");
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(widget->grab().save(folder + u'/' + name + suffix));
}

inline QByteArray contentOf(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes a fixture byte for byte, never through the code under test.
inline void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Every file write beyond a few bytes fails, as on a full disk, while it lives.
class FullDisk
{
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = m_old;
        tiny.rlim_cur = 4;
        m_active = ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool isActive() const { return m_active; }

private:
    struct rlimit m_old {};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

// A new empty folder made the current one, so that a test never touches real files.
inline std::unique_ptr<QTemporaryDir> enterFreshFolder()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid() || !QDir::setCurrent(dir->path()))
        qFatal("no temporary folder to work in");
    return dir;
}

// Answers the next modal dialog of the given type once it is open; fails the test when
// none opens. Each look hands its state on to the next: a poll that owned itself would never
// be freed.
template <typename Dialog>
void whenModalOpens(std::function<void(Dialog *)> answer, int tries = 0)
{
    QTimer::singleShot(tries == 0 ? 0 : 10, [answer = std::move(answer), tries]() mutable {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            answer(dialog);
        } else if (tries + 1 < 500) {
            whenModalOpens<Dialog>(std::move(answer), tries + 1);
        } else {
            QFAIL("the dialog never opened");
        }
    });
}
