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
    // How far a label may run past the end of its recording: an editor rounds its times, and a
    // recording decoded at another rate can come out a few samples short.
    static constexpr qint64 kPastEndToleranceMs = 50;

    struct Label
    {
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString text;
    };

    // Reads no more of the file than the limit allows, and nothing but a regular file.
    static LabelFile read(const QString &fileName);
    static LabelFile parse(const QByteArray &content);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the file was refused, for the player.
    QString error() const { return m_error; }

    const QList<Label> &labels() const { return m_labels; }
    QList<qint64> startsMs() const;
    QStringList texts() const;

    // Why the labels cannot be those of a recording `lengthMs` long; empty when they fit in it.
    QString refusalPast(qint64 lengthMs) const;

    // When each of `sounds` (kanaSounds() of the reading) begins, from label starts given one a
    // sound or one a kana: a sound of two kana begins with its first. The refusal, for the
    // player, when the labels are as many as neither; empty when `soundMs` was filled.
    static QString soundStarts(const QList<qint64> &starts, const QStringList &sounds, QList<qint64> *soundMs);

private:
    static LabelFile refused(const QString &error);

    QList<Label> m_labels;
    QString m_error;
};
