/*
 * Gathers the kinds of timing behind a window's times and turns them into Japanese wording. add()
 * sets one flag per kind. note() reads the flags: empty when no kind is voiced, one sentence for a
 * single voiced kind, and otherwise one joined sentence with a phrase for each kind present, in
 * the order sound, voiced strip, strip.
 */
#include "platform/timedfromkinds.h"

#include <QStringList>

void TimedFromKinds::add(TimedFrom from)
{
    switch (from) {
    case TimedFrom::Sound:
        m_sound = true;
        return;
    case TimedFrom::VoicedStrip:
        m_voicedStrip = true;
        return;
    // Strip, and any value the cases do not name, leaves the switch and sets m_strip.
    case TimedFrom::Strip:
        break;
    }
    m_strip = true;
}

QString TimedFromKinds::note() const
{
    if (!voiced())
        return {};
    const QString lead = QStringLiteral("札が決まってからの時間は、");
    // Voiced but not mixed means exactly one voiced flag is set, so m_sound alone picks the
    // sentence.
    if (!mixed()) {
        return lead + (m_sound ? QStringLiteral("読み上げの音が出た時から計りました。")
                               : QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計りました。"));
    }
    QStringList parts;
    if (m_sound)
        parts << mark(TimedFrom::Sound) + QStringLiteral(" の付いたものは読み上げの音が出た時から");
    if (m_voicedStrip)
        parts << mark(TimedFrom::VoicedStrip)
                + QStringLiteral(" の付いたものは読み上げの音の時刻がわからないため文字が出た時から");
    if (m_strip)
        parts << QStringLiteral("印のないものは文字が出た時から");
    return lead + parts.join(QStringLiteral("、")) + QStringLiteral("計りました。");
}

QString TimedFromKinds::mark(TimedFrom from)
{
    switch (from) {
    case TimedFrom::Sound:
        return QStringLiteral("♪");
    case TimedFrom::VoicedStrip:
        return QStringLiteral("＊");
    case TimedFrom::Strip:
        // The strip gets no mark, so its times stand unmarked.
        break;
    }
    return {};
}

QString TimedFromKinds::tip(TimedFrom from)
{
    switch (from) {
    case TimedFrom::Sound:
        return QStringLiteral("読み上げの音が出た時から計りました。");
    case TimedFrom::VoicedStrip:
        return QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計りました。");
    case TimedFrom::Strip:
        break;
    }
    return {};
}
