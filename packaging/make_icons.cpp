// Writes the desktop icon, the game's own green maple leaf, in every size a desktop's icon
// theme looks for, so the icon is drawn by the same code as the leaves the player sees in
// the game and no picture file has to be kept in step with it.
//
//   make_icons <folder>     writes <folder>/<n>x<n>/apps/velmo.png
#include "shell/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Painting needs no screen: the tool runs during the build, where there may be none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = root.filePath(folder + QStringLiteral("/velmo.png"));
        if (!root.mkpath(folder) || !Artwork::mapleLeaf(size, Artwork::LeafGreen).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
