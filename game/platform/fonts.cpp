/*
 * Registers substitutions so the family names the designs use draw with installed IPA faces, and
 * builds fonts whose pixel size follows the design's points.
 */
#include "fonts.h"

void installFontSubstitutions()
{
    static const struct
    {
        const char *designed;
        const char *installed;
    } substitutions[] = {
        {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"ＭＳ ゴシック", "IPAGothic"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"System", "IPAPGothic"}, // the Japanese system font is a plain gothic face
    };
    for (const auto &s : substitutions)
        QFont::insertSubstitution(QString::fromUtf8(s.designed), QString::fromUtf8(s.installed));
}

QFont designFont(const QString &family, double points, bool bold)
{
    QFont font(family);
    // Pixels rather than points: 12 points become qRound(16.0) = 16 pixels, and 10.5 points become
    // 14.
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    return font;
}
