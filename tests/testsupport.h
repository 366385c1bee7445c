#pragma once

// Small fixtures the test programs share.

#include "poems/versetable.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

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
