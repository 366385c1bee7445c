/*
 * Tests the poem pronunciation data and the code that lays readings over shown text. The first
 * group checks that every reading in the shipped table follows KanaRules from the verse as
 * written, with only needed exceptions, and that parsing reports a damaged table row by row. The
 * second group checks that soundIndexPerCharacter gives each character of every displayable text a
 * sound index into the reading, in order and phrase by phrase. The last group checks that
 * voicedAsRead puts back on card kana the voicing marks the reading calls for. Anonymous-namespace
 * helpers build card forms of a verse and the list of every shown text.
 */
#include "match/readingtimeline.h"
#include "platform/reader.h"
#include "poems/kanarules.h"
#include "poems/pronunciation.h"
#include "poems/pronunciationtable.h"
#include "poems/sounds.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>

namespace {

// Ideographic (full-width) space: it separates phrases in readings and written verses, and cards
// leave it out.
const QChar kPhraseSpace(0x3000);

// Source literals are UTF-8, so every Japanese string in the tests goes through this helper.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList words(const char *list)
{
    // Exception lists are written space-separated, so "はら ほす" becomes two items and stray spaces
    // add nothing.
    return u(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// As the cards print a verse: no voicing marks, no phrase spaces.
QString asOnTheCards(const QString &text)
{
    QString card;
    for (const QChar c : text) {
        // Phrase spaces are dropped outright, while every other character is kept with only its
        // voicing mark taken off.
        if (c != kPhraseSpace)
            card += KanaRules::withoutVoicing(c);
    }
    return card;
}

// What breaks the rules in a half verse's reading, or nothing: the reading must be what the
// rules make of the verse as written, and every exception must be in the verse and needed.
QString ruleBreak(const QString &asWritten, const QString &reading, const QStringList &exceptions)
{
    // The whole reading is compared first, so the per-exception checks below run only once the row
    // as given matches the rules.
    const QString byTheRules = KanaRules::modernReading(asWritten, exceptions);
    if (byTheRules != reading)
        return QStringLiteral("reads 「%1」 where the rules give 「%2」").arg(reading, byTheRules);
    // Each exception must pass two checks. The part before '=' (the whole item when it has no '=')
    // must occur in the written verse. Dropping just that one item must change the reading. For
    // example, "いほ=いお" on あきのたの… is needless because the rules already read いほ as いお.
    for (const QString &item : exceptions) {
        if (!asWritten.contains(item.section(QLatin1Char('='), 0, 0)))
            return QStringLiteral("names 「%1」, which the verse does not hold").arg(item);
        QStringList others = exceptions;
        others.removeOne(item);
        if (KanaRules::modernReading(asWritten, others) == reading)
            return QStringLiteral("names 「%1」, which the rules read so anyway").arg(item);
    }
    // An empty string means the half verse has no fault.
    return {};
}

// Cards that give up a kana so that a long lower verse still fits: poem 21's まちいでつる.
QString cardShortening(int poem, QString card)
{
    // Poem indexes are zero-based, so 20 is poem 21. The unvoiced て is matched because the caller
    // has already stripped voicing.
    if (poem == 20)
        card.replace(u("まちいてつる"), u("まちいつる"));
    return card;
}

// The lower verse as the table writes it, voicing marks kept, laid out as its card is.
QString asWrittenOnTheCard(int poem)
{
    // Unlike cardShortening, this keeps the voicing marks, so the voiced まちいでつる is what gets
    // shortened here.
    QString written = PronunciationTable::shipped().row(poem).lowerAsWritten;
    written.remove(kPhraseSpace);
    if (poem == 20)
        written.replace(u("まちいでつる"), u("まちいつる"));
    return written;
}

bool isVoiced(QChar kana)
{
    // Both sides are mapped to hiragana first, so katakana is judged the same way. A kana is
    // voiced exactly when stripping its mark changes it, so ぎ gives true and き gives false.
    return KanaRules::withoutVoicing(KanaRules::hiragana(kana)) != KanaRules::hiragana(kana);
}

QStringList phrasesOf(const QString &text)
{
    // Empty pieces from doubled, leading or trailing spaces are skipped, so only real phrases are
    // counted.
    return text.split(kPhraseSpace, Qt::SkipEmptyParts);
}

// One text the program can display, paired with the reading it is aligned against: poem is a
// zero-based index or HalfVerse::Prelude, and upper picks the half verse.
struct ShownText
{
    QString name;
    QString text;
    int poem;
    bool upper;
    bool kana; // historical or card kana: one sound per character at least
};

QList<ShownText> everyShownText()
{
    // Each poem contributes six texts. These are the upper kanji and kana, the lower kanji through
    // both at() and verse(), the lower kana card, and that card after voicedAsRead. The prelude
    // adds its upper and lower text for the kanji and kana columns.
    const VerseTable &verses = filledVerses();
    QList<ShownText> texts;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const QString n = QString::number(p + 1);
        texts << ShownText{n + QStringLiteral(" KamiKanji"), verses.at(VerseTable::KamiKanji, p), p, true, false}
              << ShownText{n + QStringLiteral(" KamiKana"), verses.at(VerseTable::KamiKana, p), p, true, true}
              << ShownText{n + QStringLiteral(" ShimoKanji"), verses.at(VerseTable::ShimoKanji, p), p, false, false}
              << ShownText{n + QStringLiteral(" ShimoKanji unfilled"), verses.verse(VerseTable::ShimoKanji, p), p,
                           false, false}
              << ShownText{n + QStringLiteral(" ShimoKana"), verses.at(VerseTable::ShimoKana, p), p, false, true}
              << ShownText{n + QStringLiteral(" ShimoKana as read"),
                           Pronunciation::voicedAsRead(verses.verse(VerseTable::ShimoKana, p), p, false), p, false,
                           true};
    }
    // The column number becomes part of the prelude texts' names, so failures from the two columns
    // can be told apart.
    for (const int column : {int(VerseTable::KamiKanji), int(VerseTable::KamiKana)}) {
        const bool kana = column == VerseTable::KamiKana;
        texts << ShownText{QStringLiteral("prelude upper %1").arg(column), ReadingTimeline::preludeUpper(column).text,
                           HalfVerse::Prelude, true, kana}
              << ShownText{QStringLiteral("prelude lower %1").arg(column), ReadingTimeline::preludeLower(column).text,
                           HalfVerse::Prelude, false, kana};
    }
    return texts;
}

} // namespace

class TestPronunciation : public QObject
{
    Q_OBJECT

private slots:
    void everyReadingFollowsTheRules()
    {
        const PronunciationTable &table = PronunciationTable::shipped();
        // The shipped table must parse with no problems before any row is judged; the parser's own
        // messages become the failure text.
        QVERIFY2(table.problems().isEmpty(), qPrintable(table.problems().join(QLatin1Char('\n'))));
        const VerseTable &verses = filledVerses();
        QStringList faults;
        // Starting at HalfVerse::Prelude puts the prelude through the same checks as the numbered
        // poems. Faults are gathered rather than failing at the first one, so a single run lists
        // every bad row.
        for (int poem = HalfVerse::Prelude; poem < VerseTable::PoemCount; ++poem) {
            const PronunciationTable::Row &row = table.row(poem);
            // The prelude is named 序歌 and poems by their one-based number, as in the table file.
            const QString name = poem == HalfVerse::Prelude ? QStringLiteral("序歌") : QString::number(poem + 1);
            const QString upperAsWritten = poem == HalfVerse::Prelude
                                               ? ReadingTimeline::preludeUpper(VerseTable::KamiKana).text
                                               : verses.at(VerseTable::KamiKana, poem);
            if (const QString fault = ruleBreak(upperAsWritten, row.upper, row.upperExceptions); !fault.isEmpty())
                faults << name + QStringLiteral(" upper ") + fault;
            // The lower reading is judged against the row's own written form, which is then itself
            // checked against the card below.
            if (const QString fault = ruleBreak(row.lowerAsWritten, row.lower, row.lowerExceptions); !fault.isEmpty())
                faults << name + QStringLiteral(" lower ") + fault;
            // The lower verse as written is the card's, voicing marks restored.
            const QString written = poem == HalfVerse::Prelude
                                        ? row.lowerAsWritten
                                        : cardShortening(poem, asOnTheCards(row.lowerAsWritten));
            // The card comes through verse(), the unfilled form, so it can be compared character
            // for character with the stripped written verse.
            const QString card = poem == HalfVerse::Prelude ? ReadingTimeline::preludeLower(VerseTable::KamiKana).text
                                                            : verses.verse(VerseTable::ShimoKana, poem);
            if (written != card)
                faults << name + QStringLiteral(" lower is written 「%1」 where the table has 「%2」").arg(written, card);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Each row turns historical kana spelling into a modern reading. An exception names a word
    // whose spelling is kept, or "word=reading" for one read otherwise.
    void theRules_data()
    {
        QTest::addColumn<QString>("historical");
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<QString>("reading");

        QTest::newRow("は行 inside a word") << u("あきのたの　かりほのいほの　とまをあらみ") << QStringList()
                                            << u("あきのたの　かりおのいおの　とまおあらみ");
        QTest::newRow("けふ, ゑ and へ") << u("けふここのへに　にほひぬるかな") << QStringList()
                                         << u("きょうここのえに　においぬるかな");
        // Listing ほす keeps its ほ while the rule for てふ still turns it into ちょう in the same phrase.
        QTest::newRow("てふ after a word that keeps its ほ")
            << u("ころもほすてふ　あまのかぐやま") << words("ほす") << u("ころもほすちょう　あまのかぐやま");
        QTest::newRow("あふ, and は行 opening a phrase") << u("なにしおはば　あふさかやまの　さねかづら") << QStringList()
                                                          << u("なにしおわば　おうさかやまの　さねかずら");
        QTest::newRow("む at a phrase's end and before と, not a verb's")
            << u("いまこむと　ひとりかもねむ　わかなつむ") << words("つむ") << u("いまこんと　ひとりかもねん　わかなつむ");
        QTest::newRow("a word read otherwise") << u("くもゐにまがふ　おきつしらなみ") << words("まがふ=まがう")
                                               << u("くもいにまがう　おきつしらなみ");
        // A single listing of ふけ covers both places where it occurs.
        QTest::newRow("the same word twice") << u("さよふけて　よぞふけにける") << words("ふけ")
                                             << u("さよふけて　よぞふけにける");
    }

    void theRules()
    {
        QFETCH(QString, historical);
        QFETCH(QStringList, exceptions);
        QFETCH(QString, reading);
        QCOMPARE(KanaRules::modernReading(historical, exceptions), reading);
    }

    // Each expected fault is only a fragment of ruleBreak's message, matched with contains.
    void aWrongRowIsCaught_data()
    {
        QTest::addColumn<QString>("asWritten");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<QString>("fault");

        QTest::newRow("left as written") << u("あきのたの　かりほのいほの　とまをあらみ")
                                         << u("あきのたの　かりほのいほの　とまをあらみ") << QStringList() << u("reads");
        QTest::newRow("a sound missing") << u("けふをかぎりの　いのちともがな") << u("きょうおかぎりの　いのちともが")
                                         << QStringList() << u("reads");
        QTest::newRow("voicing lost") << u("わがころもでは　つゆにぬれつつ") << u("わがころもてわ　つゆにぬれつつ")
                                      << QStringList() << u("reads");
        // The reading keeps はら, but without an exception the rules give あまのわら, so the "reads …
        // where the rules give …" message names it.
        QTest::newRow("a kept word not listed") << u("あまのはら　ふりさけみれば　かすがなる")
                                                << u("あまのはら　ふりさけみれば　かすがなる") << QStringList()
                                                << u("あまのわら");
        QTest::newRow("a listed word not there") << u("あまのはら　ふりさけみれば　かすがなる")
                                                 << u("あまのはら　ふりさけみれば　かすがなる") << words("はら ほす")
                                                 << u("「ほす」, which the verse does not hold");
        QTest::newRow("a needless exception") << u("あきのたの　かりほのいほの　とまをあらみ")
                                              << u("あきのたの　かりおのいおの　とまおあらみ") << words("いほ=いお")
                                              << u("「いほ=いお」, which the rules read so anyway");
    }

    void aWrongRowIsCaught()
    {
        QFETCH(QString, asWritten);
        QFETCH(QString, reading);
        QFETCH(QStringList, exceptions);
        QFETCH(QString, fault);
        const QString found = ruleBreak(asWritten, reading, exceptions);
        QVERIFY2(found.contains(fault), qPrintable(found));
    }

    // Each case swaps one line of the shipped readings resource for a replacement and expects a
    // fragment of the parser's problem list. An empty expected problem means the edited text must
    // parse cleanly.
    void aDamagedTableIsReported_data()
    {
        QTest::addColumn<QString>("row");         // the row of poem 37 (or one added) to replace
        QTest::addColumn<QString>("replacement"); // empty: the row is dropped
        QTest::addColumn<QString>("problem");

        // A complete row has five tab-separated fields: the poem number, three verse texts and the
        // exception list.
        const QString thirtySeven = u("37\tしらつゆに　かぜのふきしく　あきののわ\tつらぬきとめぬ　たまぞちりける\t"
                                      "つらぬきとめぬ　たまぞちりける\tふき");
        QTest::newRow("missing") << thirtySeven << QString() << u("poem 37 has no usable row");
        QTest::newRow("twice") << thirtySeven << thirtySeven + u("\n") + thirtySeven << u("poem 37 has a row already");
        QTest::newRow("too few fields") << thirtySeven << u("37\tしらつゆに　かぜのふきしく　あきののわ")
                                        << u("has 2 fields");
        QTest::newRow("no such poem") << thirtySeven << thirtySeven + u("\n101\tあ　い　う\tあ　い\tあ　い")
                                      << u("\"101\" is not a poem number");
        QTest::newRow("kanji in a reading")
            << thirtySeven << QString(thirtySeven).replace(u("しらつゆに"), u("白露に")) << u("something other than hiragana");
        QTest::newRow("a phrase missing") << thirtySeven << QString(thirtySeven).replace(u("　あきののわ"), QString())
                                          << u("the upper verse has 2 phrases, not 3");
        QTest::newRow("a bad exception") << thirtySeven << QString(thirtySeven).replace(u("\tふき"), u("\tふ=き=く"))
                                         << u("more than one =");
        // A trailing carriage return on a row must not count as a problem.
        QTest::newRow("carriage returns") << thirtySeven << thirtySeven + u("\r") << QString();
    }

    void aDamagedTableIsReported()
    {
        QFETCH(QString, row);
        QFETCH(QString, replacement);
        QFETCH(QString, problem);
        QFile shipped(QStringLiteral(":/poems/readings.txt"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(shipped.readAll());
        // Requiring the row to be present makes sure the replacement really happened; otherwise an
        // unchanged table could pass.
        QVERIFY(text.contains(row + u("\n")));
        // An empty replacement also removes the line's newline, so the row is gone rather than
        // left blank.
        text.replace(row + u("\n"), replacement.isEmpty() ? QString() : replacement + u("\n"));

        const PronunciationTable table = PronunciationTable::parse(text.toUtf8());
        if (problem.isEmpty()) {
            QVERIFY2(table.problems().isEmpty(), qPrintable(table.problems().join(QLatin1Char('\n'))));
            return;
        }
        const QString problems = table.problems().join(QLatin1Char('\n'));
        QVERIFY2(problems.contains(problem), qPrintable(problems));
        // The rows around it still read.
        QCOMPARE(table.row(35).upper, PronunciationTable::shipped().row(35).upper);
        QCOMPARE(table.row(37).lower, PronunciationTable::shipped().row(37).lower);
    }

    void readingsByPoem()
    {
        // Readings are looked up by zero-based poem and half: index 99 is the last poem, and 100
        // and -2 have no reading and give an empty string.
        QCOMPARE(Pronunciation::reading(HalfVerse::Prelude, true), u("なにわずに　さくやこのはな　ふゆごもり"));
        QCOMPARE(Pronunciation::reading(HalfVerse::Prelude, false), u("いまおはるべと　さくやこのはな"));
        QCOMPARE(Pronunciation::reading(0, true), u("あきのたの　かりおのいおの　とまおあらみ"));
        QCOMPARE(Pronunciation::reading(99, false), u("なおあまりある　むかしなりけり"));
        QCOMPARE(Pronunciation::reading(100, true), QString());
        QCOMPARE(Pronunciation::reading(-2, false), QString());
        // Nothing to read: every character waits at the end, and nothing is out of range.
        QCOMPARE(Pronunciation::soundIndexPerCharacter(u("秋の田の"), 100, true), (QList<int>{0, 0, 0, 0}));
        QCOMPARE(Pronunciation::soundIndexPerCharacter(QString(), 0, true), QList<int>());
    }

    void everyShownTextAligns()
    {
        QStringList faults;
        for (const ShownText &shown : everyShownText()) {
            const QString reading = Pronunciation::reading(shown.poem, shown.upper);
            const QStringList sounds = kanaSounds(reading);
            const QList<int> starts = Pronunciation::soundIndexPerCharacter(shown.text, shown.poem, shown.upper);
            const auto fault = [&](const QString &what) { faults << shown.name + QStringLiteral(": ") + what; };
            if (starts.size() != shown.text.size()) {
                fault(QStringLiteral("%1 indexes for %2 characters").arg(starts.size()).arg(shown.text.size()));
                continue;
            }
            // Where each of the reading's phrases begins, for texts phrased as the reading is.
            QList<int> phraseStarts;
            int count = 0;
            for (const QString &phrase : phrasesOf(reading)) {
                phraseStarts << count;
                count += kanaSounds(phrase).size();
            }
            // Texts phrased differently from the reading, such as cards with no spaces, skip the
            // phrase-start check.
            const bool phrased = phrasesOf(shown.text).size() == phraseStarts.size();
            int phrase = 0;
            int previous = -1;
            int previousCharacter = -1;
            for (int i = 0; i < shown.text.size(); ++i) {
                const bool space = shown.text.at(i) == kPhraseSpace;
                const int at = starts.at(i);
                // A phrase space may sit at the very end of the reading, but a character that is
                // shown must have a sound.
                if (at < previous || at > sounds.size() || (!space && at == sounds.size()))
                    fault(QStringLiteral("character %1 at sound %2 after %3").arg(i).arg(at).arg(previous));
                // Kana texts spell at least one sound per character, so two characters on one
                // sound means the alignment merged them.
                if (!space && shown.kana && at == previousCharacter)
                    fault(QStringLiteral("character %1 shares sound %2 with the one before").arg(i).arg(at));
                // phrase++ runs only when every earlier condition holds, so the counter moves once
                // per phrase start and only in phrased texts.
                if (!space && (i == 0 || shown.text.at(i - 1) == kPhraseSpace) && phrased
                    && at != phraseStarts.value(phrase++))
                    fault(QStringLiteral("character %1 begins its phrase at sound %2").arg(i).arg(at));
                // The check is skipped when a space is last or followed by another space, since
                // then there is no following character to share with.
                if (space && i + 1 < shown.text.size() && shown.text.at(i + 1) != kPhraseSpace
                    && at != starts.at(i + 1))
                    fault(QStringLiteral("the space at %1 is not shown with what follows").arg(i));
                previous = at;
                // previousCharacter ignores spaces, so a space between two characters does not
                // hide them sharing a sound.
                if (!space)
                    previousCharacter = at;
            }
            if (!starts.isEmpty() && starts.first() != 0)
                fault(QStringLiteral("begins at sound %1").arg(starts.first()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void handCheckedCharacters_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("poem");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("character"); // its first place in `shown`
        QTest::addColumn<int>("sound");
        QTest::addColumn<QString>("soundText");

        const QString akinota = u("秋の田の　かりほの庵の　苫をあらみ");
        QTest::newRow("a kanji of two sounds") << akinota << 0 << true << u("庵") << 9 << u("い");
        QTest::newRow("ほ read お") << akinota << 0 << true << u("ほ") << 7 << u("お");
        QTest::newRow("a phrase's first kanji") << akinota << 0 << true << u("苫") << 12 << u("と");
        QTest::newRow("を read お") << akinota << 0 << true << u("を") << 14 << u("お");
        QTest::newRow("a phrase space") << akinota << 0 << true << u("　") << 5 << u("か");
        const QString koromo = u("衣ほすてふ天の香具山");
        QTest::newRow("て of てふ") << koromo << 1 << false << u("て") << 5 << u("ちょ");
        QTest::newRow("ふ of てふ") << koromo << 1 << false << u("ふ") << 6 << u("う");
        QTest::newRow("a run of kanji") << koromo << 1 << false << u("山") << 12 << u("や");
        QTest::newRow("a kanji of three sounds") << u("花ぞ昔の香ににほひける") << 34 << false << u("の") << 6 << u("の");
        QTest::newRow("kanji of three and one") << u("わが衣手は露にぬれつつ") << 0 << false << u("手") << 5 << u("で");
        QTest::newRow("ひ of にほひ") << u("花ぞ昔の香ににほひける") << 34 << false << u("ひ") << 11 << u("い");
        QTest::newRow("け of けふ on a card") << u("けふをかきりのいのちともかな") << 53 << false << u("を") << 2 << u("お");
        QTest::newRow("a card's lost voicing") << u("けふをかきりのいのちともかな") << 53 << false << u("き") << 4 << u("ぎ");
        QTest::newRow("夕暮れ") << u("いづこも同じ秋の夕暮れ") << 69 << false << u("暮") << 12 << u("ぐ");
        QTest::newRow("九重") << u("けふ九重ににほひぬるかな") << 60 << false << u("重") << 5 << u("え");
        // The card drops で from まちいでつる, so る still lands on sound 13, after つ at 12.
        QTest::newRow("a card one kana short") << u("ありあけのつきをまちいつるかな") << 20 << false << u("る") << 13
                                               << u("る");
        QTest::newRow("a small kana shown") << u("きょうおかぎりの　いのちともがな") << 53 << false << u("ょ") << 1
                                            << u("う");
        QTest::newRow("a card's voicing restored") << u("あらはれわたるせぜのあじろぎ") << 63 << false << u("じ") << 11
                                                   << u("じ");
        QTest::newRow("ぢ restored, read じ") << u("よをうぢやまとひとはいふなり") << 7 << false << u("ぢ") << 3
                                             << u("じ");
        QTest::newRow("prelude kanji") << u("難波津に　咲くやこの花　冬ごもり") << HalfVerse::Prelude << true << u("津")
                                       << 3 << u("ず");
        QTest::newRow("prelude lower") << u("今を春べと　咲くやこの花") << HalfVerse::Prelude << false << u("春") << 3
                                       << u("は");
    }

    void handCheckedCharacters()
    {
        QFETCH(QString, shown);
        QFETCH(int, poem);
        QFETCH(bool, upper);
        QFETCH(QString, character);
        QFETCH(int, sound);
        QFETCH(QString, soundText);
        const QStringList sounds = kanaSounds(Pronunciation::reading(poem, upper));
        // The expected sound is checked against the reading first, so a failure shows whether the
        // row or the alignment is wrong.
        QCOMPARE(sounds.value(sound), soundText); // the row itself is right
        const QList<int> starts = Pronunciation::soundIndexPerCharacter(shown, poem, upper);
        // A character that is missing gives index -1, and value then returns -1, which fails the
        // comparison instead of reading out of range.
        QCOMPARE(starts.value(shown.indexOf(character), -1), sound);
    }

    void everyLowerVerseIsShownAsRead()
    {
        const VerseTable &verses = filledVerses();
        QStringList faults;
        for (int poem = 0; poem < VerseTable::PoemCount; ++poem) {
            const QString card = verses.verse(VerseTable::ShimoKana, poem);
            const QString shown = Pronunciation::voicedAsRead(card, poem, false);
            const auto fault = [&](const QString &what) {
                faults << QStringLiteral("%1 「%2」: %3").arg(poem + 1).arg(shown, what);
            };
            if (shown.size() != card.size()) {
                fault(QStringLiteral("%1 characters for the card's %2").arg(shown.size()).arg(card.size()));
                continue;
            }
            const QStringList sounds = kanaSounds(Pronunciation::reading(poem, false));
            const QList<int> starts = Pronunciation::soundIndexPerCharacter(shown, poem, false);
            for (int i = 0; i < shown.size(); ++i) {
                if (KanaRules::withoutVoicing(shown.at(i)) != card.at(i))
                    fault(QStringLiteral("character %1 is not the card's %2 or it voiced").arg(i).arg(card.at(i)));
                // An index at the end of the reading yields an empty sound, which counts as a
                // fault, so a shown character without a sound is caught here too.
                const QString sound = sounds.value(starts.at(i));
                if (sound.isEmpty() || isVoiced(shown.at(i)) != isVoiced(sound.at(0)))
                    fault(QStringLiteral("character %1 is voiced unlike its sound 「%2」").arg(i).arg(sound));
            }
            // The table writes every lower verse with its voicing marks: the same, where the card
            // keeps the kana.
            if (shown != asWrittenOnTheCard(poem))
                fault(QStringLiteral("the table writes 「%1」").arg(asWrittenOnTheCard(poem)));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The result is the card text with voicing added where the reading's sound is voiced. Kana
    // read differently from their spelling, such as ふ read う, keep their written form.
    void voicedAsRead_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("poem");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("shown");

        QTest::newRow("64 あじろぎ") << u("あらはれわたるせせのあしろき") << 63 << false
                                    << u("あらはれわたるせぜのあじろぎ");
        QTest::newRow("51 しらじな") << u("さしもしらしなもゆるおもひを") << 50 << false
                                    << u("さしもしらじなもゆるおもひを");
        QTest::newRow("ぢ, は and ふ as written") << u("よをうちやまとひとはいふなり") << 7 << false
                                                << u("よをうぢやまとひとはいふなり");
        QTest::newRow("まがふ keeps its ふ") << u("くもゐにまかふおきつしらなみ") << 75 << false
                                           << u("くもゐにまがふおきつしらなみ");
        QTest::newRow("the card one kana short") << u("ありあけのつきをまちいつるかな") << 20 << false
                                                 << u("ありあけのつきをまちいつるかな");
        // A phrase space used to fill a card to length is kept in place.
        QTest::newRow("filled to a card's length") << u("さしもしらしなもゆるおもひを　") << 50 << false
                                                   << u("さしもしらじなもゆるおもひを　");
        QTest::newRow("katakana") << u("サシモシラシナモユルオモヒヲ") << 50 << false << u("サシモシラジナモユルオモヒヲ");
        QTest::newRow("an upper verse already marked") << u("あしびきの　やまどりのをの　しだりをの") << 2 << true
                                                       << u("あしびきの　やまどりのをの　しだりをの");
        QTest::newRow("an upper verse as a card would write it")
            << u("あしひきの　やまとりのをの　したりをの") << 2 << true << u("あしびきの　やまどりのをの　しだりをの");
        // Kanji and poems without a reading come back unchanged, and an empty card stays empty.
        QTest::newRow("kanji") << u("知らじな") << 50 << false << u("知らじな");
        QTest::newRow("no reading") << u("しらしな") << 100 << false << u("しらしな");
        QTest::newRow("nothing") << QString() << 50 << false << QString();
    }

    void voicedAsRead()
    {
        QFETCH(QString, card);
        QFETCH(int, poem);
        QFETCH(bool, upper);
        QFETCH(QString, shown);
        QCOMPARE(Pronunciation::voicedAsRead(card, poem, upper), shown);
    }

    void anotherPoemsReadingOnlyAddsMarks()
    {
        // A verse set against the wrong reading may gain wrong marks, but never loses a kana or
        // changes one.
        const VerseTable &verses = filledVerses();
        for (int poem = 0; poem < VerseTable::PoemCount; ++poem) {
            const QString card = verses.at(VerseTable::ShimoKana, poem);
            // Each card is set against the next poem's reading, with the last poem wrapping round
            // to index 0. Only voicing marks may differ from the card, whatever that reading
            // holds.
            const QString shown = Pronunciation::voicedAsRead(card, (poem + 1) % VerseTable::PoemCount, false);
            QCOMPARE(shown.size(), card.size());
            for (int i = 0; i < card.size(); ++i)
                QCOMPARE(KanaRules::withoutVoicing(shown.at(i)), card.at(i));
        }
    }
};

// The tests need no GUI application. The moc include is required because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestPronunciation)
#include "tst_pronunciation.moc"
