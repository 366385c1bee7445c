#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A label file as a sound editor exports it: one label a line, "start TAB end TAB text", times in
// seconds with a decimal point. For a recording it says when each sound or character begins.
class LabelFile
{
public:
    static constexpr qint64 kMaxBytes = 64 * 1024;

    struct Label
    {
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString text;
    };

    // Reads no more of the file than the limit allows.
    static LabelFile read(const QString &fileName);
    static LabelFile parse(const QByteArray &content);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the file was refused, for the player.
    QString error() const { return m_error; }

    const QList<Label> &labels() const { return m_labels; }
    QList<qint64> startsMs() const;
    QStringList texts() const;

private:
    static LabelFile refused(const QString &error);

    QList<Label> m_labels;
    QString m_error;
};
