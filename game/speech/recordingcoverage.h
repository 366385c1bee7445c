#pragma once

#include "platform/reader.h"

#include <QList>
#include <QString>

// What a reader's recordings cover, in one line for the player: 「序歌と1〜6番は録音、ほかは
// 合成音声」. Empty when they cover every half verse. `present` lists the half verses that have a
// recording, as RecordingFolder::present() gives them.
QString recordingCoverage(const QList<HalfVerse> &present);
