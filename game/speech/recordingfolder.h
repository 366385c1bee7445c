#pragma once

#include "platform/reader.h"

#include <QHash>
#include <QList>
#include <QString>

// A reader's folder of recordings, one file per half verse: 000_1, 000_2 for the 序歌, then
// 001_1 (上の句), 001_2 (下の句) … 100_2, as Ogg, Opus, MP3, WAV or FLAC in any letter case,
// each with an optional label file of the same name ending in .txt. The folder is listed once;
// nothing in it is opened, so a folder of thousands of other files costs one listing. Whatever
// bears a recording's name but a folder is taken, pipes and devices too: the reading of it
// refuses it with its reason.
class RecordingFolder
{
public:
    static constexpr int kHalfVerses = 202; // the 序歌 and the hundred poems, two halves each

    explicit RecordingFolder(const QString &path);

    QString path() const { return m_path; }
    bool exists() const { return m_exists; }

    // "001_1" for the upper verse of the first poem, "000_2" for the 序歌's lower verse.
    static QString baseName(int poem, bool upper);

    // The half verse's recording, its name as the folder spells it; empty when there is none.
    // Where one half verse has several, the first of ogg, oga, opus, mp3, wav, flac is taken.
    QString audioFile(int poem, bool upper) const;
    QString labelFile(int poem, bool upper) const;
    bool has(int poem, bool upper) const { return !audioFile(poem, upper).isEmpty(); }

    // The 序歌 first, then the poems in order, upper before lower; texts left empty.
    QList<HalfVerse> present() const;
    QList<HalfVerse> missing() const;

private:
    static int slotOf(int poem, bool upper);

    QString m_path;
    bool m_exists = false;
    QList<QString> m_audio; // per slot, a full path or empty
    QList<QString> m_labels;
};
