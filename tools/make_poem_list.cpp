// Writes the poem list the game shows in its list window: every poem's number, upper and
// lower verse and poet, in Shift-JIS with CR LF line ends.
//
//   velmo_poem_list <file>      (the shipped list is game/resources/data/ichirun.txt)

#include "platform/shiftjis.h"
#include "poems/versetable.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// The name without the board's mark in front and without the "■" that marks the imperial
// house on the board: a list for reading shows the name alone.
QString poetName(const VerseTable &verses, int index)
{
    QString name = verses.at(VerseTable::Poet, index).mid(1);
    if (name.endsWith(u'■'))
        name.chop(1);
    return name;
}

// The list window shows about 24 full-width characters a line; every line stays within it,
// so no line wraps.
constexpr int LineWidth = 22;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmo_poem_list <file>\n");
        return 2;
    }

    VerseTable verses;
    verses.fill();
    const QChar wide(0x3000);
    QStringList lines{QStringLiteral("百人一首一覧"), QString()};
    for (int index = 0; index < VerseTable::PoemCount; ++index) {
        if (index > 0)
            lines << QString();
        const QString name = poetName(verses, index);
        lines << QStringLiteral("%1").arg(index + 1, 3) + wide + verses.at(VerseTable::KamiKanji, index);
        lines << QString(3, wide) + verses.at(VerseTable::ShimoKanji, index).trimmed().remove(wide);
        lines << QString(std::max<int>(3, LineWidth - int(name.size())), wide) + name;
    }

    bool ok = true;
    const QByteArray bytes = ShiftJis::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), &ok);
    if (!ok) {
        std::fprintf(stderr, "velmo_poem_list: a character of the table has no Shift-JIS code\n");
        return 1;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "velmo_poem_list: cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
