#pragma once

#include <QFont>
#include <QString>

// The fonts the windows were designed with, by the names the designs give them.
namespace FontName {
inline const QString Mincho = QStringLiteral("ＭＳ 明朝");
inline const QString PMincho = QStringLiteral("ＭＳ Ｐ明朝");
inline const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");
} // namespace FontName

// Lets the windows name the fonts they were designed with (ＭＳ 明朝, System, ...) and
// draws them with the IPA fonts that a Linux desktop has.
void installFontSubstitutions();

// A font of the design's point size as the design saw it, at 96 dots an inch, so text
// fits the twips geometry whatever the X server says its resolution is.
QFont designFont(const QString &family, double points, bool bold = false);
