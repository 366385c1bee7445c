#pragma once

#include "training/history/historydata.h"

#include <QList>
#include <QString>

#include <functional>
#include <span>

class KimarijiTable;

// What the player chose under 出題範囲, and 友札で並べる; remembered in the settings store.
struct PracticeChoice
{
    enum class Kind { All, Lengths, Numbers, Weakest, Unasked };

    Kind kind = Kind::All;
    QList<int> lengths;    // 1..6, for Lengths
    QList<int> poems;      // poem indexes, for Numbers
    int weakestCount = 20; // 10, 20 or 30, for Weakest
    bool tomofuda = false;

    bool operator==(const PracticeChoice &other) const = default;
    // The game of all hundred poems on boards drawn at random: the one the top-ten table
    // compares. Anything else is practice.
    bool isPlainGame() const { return kind == Kind::All && !tomofuda; }
    // As the practice summary names it: 「一字決まり」「番号で指定（12首）」「苦手な札 20首・友札」…
    QString name() const;
    // The 出題範囲 item that shows this choice as the one in force.
    QString menuItem() const;

    // A missing or damaged record gives the default, the plain game.
    static PracticeChoice load();
    void save() const;
};

// A 出題範囲 item: its name in the main window's menu, and what choosing it makes of a choice
// already of its kind. An item with a pick asks the player first, and is given what was
// picked.
struct PracticeItem
{
    enum class Pick { Nothing, Lengths, Poems };

    QString name;
    Pick pick = Pick::Nothing;
    std::function<void(PracticeChoice &choice, const QList<int> &picked)> apply;
};

// A kind of practice set, as every other place knows it. Adding a kind is a row of
// practiceKinds() and its items in the main window's menu table.
struct PracticeKind
{
    PracticeChoice::Kind kind;
    const char *settingsName; // in the settings store
    // As the summary and the board name it, before 友札.
    QString (*name)(const PracticeChoice &choice);
    QList<PracticeItem> items;
    // Which of its items shows `choice` as the one in force.
    QString (*itemInForce)(const PracticeChoice &choice);
    // The poems it asks, known from the choice alone: empty asks all hundred. Null for a kind
    // whose poems come from the history at each game.
    QList<int> (*pool)(const PracticeChoice &choice, const KimarijiTable &kimariji);
    // The poems it asks by the history; null for a kind known from the choice alone.
    QList<int> (*poolFromHistory)(const PracticeChoice &choice, const HistorySummary &summary);
    // For a kind read from the history: its short name, and why the history gave it no poem.
    const char *shortName;
    const char *noPoemsReason;
    // A stored choice of this kind that asks nothing is no set (the plain game instead).
    bool (*asksNothing)(const PracticeChoice &choice);
};

std::span<const PracticeKind> practiceKinds();
const PracticeKind &practiceKind(PracticeChoice::Kind kind);
