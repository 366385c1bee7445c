#pragma once

#include "match/fieldtimes.h"
#include "training/history/historydata.h"

#include <QString>
#include <QWidget>

class FieldTimeMap;
class QLabel;
class QScrollArea;

// 一人取り: every match kept in the history on one field, each slot and each of the twelve
// regions coloured by the average time from the deciding moment of the cards taken there, under
// the matches' totals; a note while no match was ever played. The map is built only when the
// page is first looked at, so that the window opens fast; until then the page keeps the record.
// The field and the figures scroll when the screen is too small for them; a notice that they
// are not fresh stays above, in sight.
class MatchPage : public QWidget
{
    Q_OBJECT

public:
    explicit MatchPage(QWidget *parent = nullptr);

    void setRecord(const MatchRecord &record);
    // A fresh read failed: the figures shown are the last ones read, and the page says so. With
    // none read before, it says only that, never that no match was played.
    void setUnreadable();
    void ensureBuilt();

    // The record as the time map shows it: each place's and region's average over its takes.
    static FieldTimes fieldTimes(const MatchRecord &record);
    // The totals' two lines, as the page writes them.
    static QString headlineText(const MatchRecord &record);
    static QString totalsText(const MatchRecord &record);

private:
    void updatePage();

    MatchRecord m_record;
    bool m_given = false;      // a record was read at least once
    bool m_unreadable = false; // the latest read failed
    QLabel *m_notice = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_content = nullptr; // the figures and the map
    QLabel *m_headline = nullptr;
    QLabel *m_totals = nullptr;
    FieldTimeMap *m_map = nullptr;
};
