#include "speech/voicefiles.h"

#include "speech/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VELMO_VOICES_FROM_PROGRAM
#error "VELMO_VOICES_FROM_PROGRAM: where the installed voices are, seen from the program's folder"
#endif

namespace VoiceFiles {

QString folder()
{
    const QString chosen = qEnvironmentVariable("VELMO_VOICE_DIR");
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    // Absolute when the one who configured the build fixed the folders outside the prefix.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VELMO_VOICES_FROM_PROGRAM)));
}

QString path(VoiceKind kind, QString *error)
{
    const QString name = kind == VoiceKind::Female ? QStringLiteral("mei/mei_normal.htsvoice")
                                                   : QStringLiteral("nitech_jp_atr503_m001/nitech_jp_atr503_m001.htsvoice");
    const QString file = QDir(folder()).filePath(name);
    // A folder or a pipe in the file's place would be handed to the synthesis library, which
    // can only fail on it, or wait for it.
    if (RegularFile::kindOf(file) == RegularFile::Kind::Regular && QFileInfo(file).isReadable()) {
        if (error)
            error->clear();
        return file;
    }
    if (error)
        *error = QStringLiteral("読み上げの声のファイルが見つかりません：%1").arg(QDir::toNativeSeparators(file));
    return {};
}

} // namespace VoiceFiles
