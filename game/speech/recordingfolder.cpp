#include "recordingfolder.h"

#include <QDir>
#include <QDirIterator>

namespace {
const char *const kRecordingExtensions[] = {"ogg", "oga", "opus", "mp3", "wav", "flac"};
}

RecordingFolder::RecordingFolder(const QString &path)
    : m_path(path), m_audio(kHalfVerses), m_labels(kHalfVerses)
{
    const QDir dir(path);
    m_exists = !path.isEmpty() && dir.exists();
    if (!m_exists)
        return;

    QHash<QString, QString> byLowerName;
    // A pipe, a device, a link to nothing or a file the player may not read under a
    // recording's name is kept, so that the player is told what it is rather than that
    // the recording is missing; it is never opened here.
    QDirIterator it(path, QDir::Files | QDir::System | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // Only names shaped like ours are kept: "001_1." and an extension of at most four letters.
        if (name.size() > 10 || name.size() < 7 || name.at(3) != u'_' || name.at(5) != u'.')
            continue;
        byLowerName.insert(name.toLower(), it.filePath());
    }

    for (int poem = HalfVerse::Prelude; poem < 100; ++poem) {
        for (bool upper : {true, false}) {
            const QString base = baseName(poem, upper) + u'.';
            const int slot = slotOf(poem, upper);
            for (const char *extension : kRecordingExtensions) {
                const QString found = byLowerName.value(base + QLatin1String(extension));
                if (!found.isEmpty()) {
                    m_audio[slot] = found;
                    break;
                }
            }
            m_labels[slot] = byLowerName.value(base + QLatin1String("txt"));
        }
    }
}

QString RecordingFolder::baseName(int poem, bool upper)
{
    return QStringLiteral("%1_%2").arg(poem + 1, 3, 10, QLatin1Char('0')).arg(upper ? 1 : 2);
}

int RecordingFolder::slotOf(int poem, bool upper)
{
    if (poem < HalfVerse::Prelude || poem >= 100)
        return -1;
    return (poem + 1) * 2 + (upper ? 0 : 1);
}

QString RecordingFolder::audioFile(int poem, bool upper) const
{
    const int slot = slotOf(poem, upper);
    return slot < 0 ? QString() : m_audio.at(slot);
}

QString RecordingFolder::labelFile(int poem, bool upper) const
{
    const int slot = slotOf(poem, upper);
    return slot < 0 ? QString() : m_labels.at(slot);
}

QList<HalfVerse> RecordingFolder::present() const
{
    QList<HalfVerse> out;
    for (int poem = HalfVerse::Prelude; poem < 100; ++poem) {
        for (bool upper : {true, false}) {
            if (has(poem, upper))
                out.append(HalfVerse{poem, upper, {}});
        }
    }
    return out;
}

QList<HalfVerse> RecordingFolder::missing() const
{
    QList<HalfVerse> out;
    for (int poem = HalfVerse::Prelude; poem < 100; ++poem) {
        for (bool upper : {true, false}) {
            if (!has(poem, upper))
                out.append(HalfVerse{poem, upper, {}});
        }
    }
    return out;
}
