#pragma once

#include "poems/versetable.h"

#include <QString>

class QSettings;

// What the player chose in the match's start dialog; kept in the settings store under the
// group "Match".
struct MatchChoice
{
    // The settings store's group of everything a match keeps: the choice and the 定位置.
    static inline const QString SettingsGroup = QStringLiteral("Match");
    static constexpr int MaxMemorizeSeconds = 15 * 60;
    static constexpr int MinSpeedPercent = 50;
    static constexpr int MaxSpeedPercent = 200;

    int memorizeSeconds = MaxMemorizeSeconds; // 暗記時間, 0..15 minutes; 0 skips 暗記
    int speedPercent = 100;                    // 読む速さ ×0.5 .. ×2, as 50..200
    int kamiColumn = VerseTable::KamiKana;     // 上の句の表記: KamiKana or KamiKanji
    bool sendCards = true;                     // 送り札
    bool showKimarijiChanges = false;          // 決まり字の変化を表示

    // The column the strip shows the lower verses in, matching the upper verses' script.
    int shimoColumn() const;

    bool operator==(const MatchChoice &other) const = default;

    struct Loaded;
    // A missing value is its default; a damaged one is its default too, and says so once, so
    // the dialog can tell the player their choices were reset.
    static Loaded load(QSettings &settings);
    void save(QSettings &settings) const;
};

struct MatchChoice::Loaded
{
    MatchChoice choice;
    bool damaged = false;
};
