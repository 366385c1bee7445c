#pragma once

#include "match/matchsummary.h"

#include <QWidget>

class FieldTimeMap;
class QPushButton;
class QScrollArea;
class QTableWidget;
class VerseTable;

// 一人取り　結果: what the match just played came to — the cards taken, the お手つき of each kind,
// 送り, the time, the map of where the player was slow, and the poems slowest first. It only
// reports もう一度; whoever opened it starts the next match.
class MatchSummaryWindow : public QWidget
{
    Q_OBJECT

public:
    // The poem table's columns.
    enum Column { PoemColumn, VerseColumn, KimarijiColumn, PlaceColumn, TimeColumn, FaultColumn, ColumnCount };

    MatchSummaryWindow(const MatchSummary &summary, const VerseTable &verses, QWidget *parent = nullptr);

    // Sized to its content as far as the screen's free area allows, and put in its middle; done
    // by itself when first shown, unless done before.
    void placeOnScreen();

    FieldTimeMap *timeMap() const { return m_map; }
    QTableWidget *regionTable() const { return m_regions; }
    QTableWidget *poemTable() const { return m_poems; }
    QPushButton *againButton() const { return m_again; }
    QPushButton *closeButton() const { return m_close; }

    // The region table's cell of a region: its rows run as the map's, 敵陣 下段 at the top.
    static int regionRow(const FieldRegion &region);

signals:
    void againRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createFigures(const MatchSummary &summary);
    QTableWidget *createRegionTable(const MatchSummary &summary);
    QTableWidget *createPoemTable(const MatchSummary &summary, const VerseTable &verses);

    FieldTimeMap *m_map = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTableWidget *m_regions = nullptr;
    QTableWidget *m_poems = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_close = nullptr;
    bool m_placed = false;
};
