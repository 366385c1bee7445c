#include "poems/sounds.h"

bool isJoiningSmallKana(QChar c)
{
    // っ/ッ (U+3063/U+30C3) is absent on purpose: a geminate is a beat of its own.
    static const QString small = QStringLiteral("ぁぃぅぇぉゃゅょゎゕゖァィゥェォャュョヮヵヶ");
    return small.contains(c);
}

QStringList kanaSounds(const QString &kana)
{
    QStringList sounds;
    for (const QChar c : kana) {
        if (c.isSpace())
            continue;
        if (isJoiningSmallKana(c) && !sounds.isEmpty())
            sounds.last().append(c);
        else
            sounds << QString(c);
    }
    return sounds;
}
