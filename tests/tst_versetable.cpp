/*
 * Checks a filled VerseTable against the rules its text must keep: a poet cell, and an upper and a
 * lower verse in both kanji and kana, for each of the hundred poems. One table is filled once in
 * initTestCase and shared by every slot through the at helper. Only aTableIsEmptyUntilFilled
 * builds a table of its own, which it leaves unfilled. The checks move from shape (lengths, phrase
 * gaps, trailing fill) to character classes (hiragana only, voicing marks) and then to the exact
 * content of the listed poems. The data and the messages number poems from 1, while the table is
 * indexed from 0, so each slot converts with poem - 1 or i + 1.
 */
#include "poems/versetable.h"

#include <QHash>
#include <QSet>
#include <QtTest>

#include <algorithm>

namespace {

const QChar kGap(0x3000); // separates phrases and fills short lower verses

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the trailing padding a short lower verse carries; fill(4) gives four gap characters, so
// an expected row is its verse plus enough gaps to reach the card length.
QString fill(int count)
{
    return QString(count, kGap);
}

// Strips only trailing gaps, so a gap inside the verse survives and the checks that use this still
// see it; an all-gap text comes back empty.
QString withoutFill(QString text)
{
    while (text.endsWith(kGap))
        text.chop(1);
    return text;
}

// Accepts the hiragana letters, small and voiced forms included, but not the gap, kanji, katakana
// or the combining marks U+3099 and U+309A; callers therefore remove gaps before asking.
bool isHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x3096;
}

// True for an empty string, since std::all_of holds on an empty range, so emptiness has to be
// checked separately where it matters.
bool isAllHiragana(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), isHiragana);
}

// Decomposing turns が into か + U+3099 and ぱ into は + U+309A, so this catches every
// voiced and semi-voiced kana without listing them.
bool hasVoicingMark(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    return decomposed.contains(QChar(0x3099)) || decomposed.contains(QChar(0x309A));
}

// Messages use the 1-based number, so index 0 prints as poem 1.
QString poemLabel(int index)
{
    return QStringLiteral("poem %1").arg(index + 1);
}

} // namespace

class TestVerseTable : public QObject
{
    Q_OBJECT

    VerseTable m_table;

    // Returns a reference into m_table, valid while the fixture lives; a caller that edits the
    // text copies it first, as the upper-kana check does before removing gaps.
    const QString &at(int column, int index) const { return m_table.at(column, index); }

private slots:
    // QtTest runs this once before the first test slot, so every other slot reads an already
    // filled table.
    void initTestCase() { m_table.fill(); }

    void aTableIsEmptyUntilFilled()
    {
        // A default-constructed table must report itself unfilled and answer an in-range cell with
        // an empty string rather than verse data.
        VerseTable fresh;
        QVERIFY(!fresh.isFilled());
        QVERIFY(fresh.at(VerseTable::Poet, 0).isEmpty());
        QVERIFY(m_table.isFilled());
    }

    void sourceTextHasNothingOutsideTheTable()
    {
        // Every index just outside either range, below zero or equal to the count, must give a
        // null pointer; the last poet cell shows that the upper bound is exclusive.
        QVERIFY(verseSourceText(-1, 0) == nullptr);
        QVERIFY(verseSourceText(VerseTable::ColumnCount, 0) == nullptr);
        QVERIFY(verseSourceText(0, -1) == nullptr);
        QVERIFY(verseSourceText(0, VerseTable::PoemCount) == nullptr);
        QVERIFY(verseSourceText(VerseTable::Poet, VerseTable::PoemCount - 1) != nullptr);
    }

    void everyLowerVerseFillsACardWithFillOnlyAtTheEnd()
    {
        // Both lower columns share one card length; the exact rows tested later fix it at 15,
        // since poem 1 has eleven kanji characters plus four gaps and fourteen kana plus one gap.
        for (int column : {VerseTable::ShimoKanji, VerseTable::ShimoKana}) {
            for (int i = 0; i < VerseTable::PoemCount; ++i) {
                const QString text = at(column, i);
                const QString label = poemLabel(i) + QStringLiteral(" column %1").arg(column);
                QVERIFY2(text.size() == VerseTable::ShimoLength, qPrintable(label));
                // Once the trailing fill is stripped, the verse must be non-empty and free of
                // gaps, so padding can sit only at the end and can never make up the whole card.
                QVERIFY2(!withoutFill(text).isEmpty(), qPrintable(label));
                QVERIFY2(!withoutFill(text).contains(kGap), qPrintable(label));
            }
        }
    }

    void onlyTheListedLowerVersesNeedNoFilling()
    {
        // One-based numbers of the poems whose lower verse fills the card exactly; every poem not
        // listed must end in at least one gap. Poem 21 is in both sets, being 15 characters in
        // kanji and in kana.
        const QSet<int> fullKanji{21, 73};
        const QSet<int> fullKana{20, 21, 22, 23, 28, 38, 49, 73, 77, 79, 80, 99};
        for (int i = 0; i < VerseTable::PoemCount; ++i) {
            const int poem = i + 1;
            // With the length fixed, a last character that is not a gap means the verse has no
            // fill at all.
            const bool kanjiIsFull = !at(VerseTable::ShimoKanji, i).endsWith(kGap);
            const bool kanaIsFull = !at(VerseTable::ShimoKana, i).endsWith(kGap);
            QVERIFY2(kanjiIsFull == fullKanji.contains(poem), qPrintable(poemLabel(i)));
            QVERIFY2(kanaIsFull == fullKana.contains(poem), qPrintable(poemLabel(i)));
        }
    }

    void everyUpperVerseHasThreePhrasesWithinItsLength()
    {
        // Both bounds count the two gaps. Poem 1 in kanji is 4 + 6 + 5 characters plus 2 gaps, 17,
        // inside 14 to 20. Its kana is 5 + 7 + 6 plus 2, 20, inside 19 to KamiMaxLength.
        struct Bounds { int column; int shortest; int longest; };
        for (const Bounds b : {Bounds{VerseTable::KamiKanji, 14, 20},
                               Bounds{VerseTable::KamiKana, 19, VerseTable::KamiMaxLength}}) {
            for (int i = 0; i < VerseTable::PoemCount; ++i) {
                const QString text = at(b.column, i);
                const QString label = poemLabel(i) + QStringLiteral(" column %1").arg(b.column);
                QVERIFY2(text.size() >= b.shortest && text.size() <= b.longest, qPrintable(label));
                QVERIFY2(text.count(kGap) == 2, qPrintable(label));
                // An empty phrase would also catch a separator at either end.
                const QStringList phrases = text.split(kGap);
                QVERIFY2(std::none_of(phrases.cbegin(), phrases.cend(),
                                      [](const QString &p) { return p.isEmpty(); }),
                         qPrintable(label));
            }
        }
    }

    void theUpperVerseIsReadInHiraganaWithItsVoicing()
    {
        for (int i = 0; i < VerseTable::PoemCount; ++i) {
            QString kana = at(VerseTable::KamiKana, i);
            // The gaps go first because isAllHiragana would reject them.
            kana.remove(kGap);
            QVERIFY2(isAllHiragana(kana), qPrintable(poemLabel(i)));
        }
        // Index 1 is poem 2, whose はるすぎて holds ぎ, so the upper kana keeps voiced kana even though
        // the card kana must not.
        QVERIFY(hasVoicingMark(at(VerseTable::KamiKana, 1)));
    }

    void cardKanaIsPlainHiraganaOnly()
    {
        for (int i = 0; i < VerseTable::PoemCount; ++i) {
            // Fill is stripped first since gaps are not hiragana. Decomposing catches any voiced
            // kana, which is why poem 1's card reads わか where its kanji row has わが.
            const QString card = withoutFill(at(VerseTable::ShimoKana, i));
            QVERIFY2(isAllHiragana(card), qPrintable(poemLabel(i)));
            QVERIFY2(!hasVoicingMark(card), qPrintable(poemLabel(i)));
        }
    }

    void onlyPoems44And84HaveAnUpperVerseWithoutKanji()
    {
        for (int i = 0; i < VerseTable::PoemCount; ++i) {
            const int poem = i + 1;
            // Equality of the two upper columns stands for an upper verse written without kanji;
            // poem 44's row in the exact-match data shows the same string in both.
            const bool same = at(VerseTable::KamiKanji, i) == at(VerseTable::KamiKana, i);
            QVERIFY2(same == (poem == 44 || poem == 84), qPrintable(poemLabel(i)));
        }
    }

    void eachMarkBelongsToItsOwnPoems()
    {
        // Any poem not in this map defaults to the gap when looked up below, which counts it as
        // unmarked.
        QHash<int, QChar> expected;
        for (int poem : {2, 9, 19, 38, 53, 54, 56, 57, 58, 59, 60, 61, 62, 65, 67, 72, 80, 88,
                         89, 90, 92})
            expected.insert(poem, QChar(0x25CF)); // ● women poets, drawn in red
        for (int poem : {8, 10, 12, 21, 47, 66, 69, 70, 82, 85, 86, 87, 95, 96})
            expected.insert(poem, QChar(0x25CB)); // ○ clerics, drawn in purple
        expected.insert(76, QChar(0x25A1)); // □ cleric with the longest name
        expected.insert(91, QChar(0x25B3)); // △ the other long name

        int plain = 0;
        for (int i = 0; i < VerseTable::PoemCount; ++i) {
            // Only the first character of each poet cell is read, so every cell must be non-empty;
            // that character is the mark or a gap.
            const QChar mark = at(VerseTable::Poet, i).at(0);
            QCOMPARE(mark, expected.value(i + 1, kGap));
            // The bool adds 1 for each unmarked poet.
            plain += mark == kGap;
        }
        // 21 poems with ●, 14 with ○ and one each with □ and △ make 37 marked, which leaves 63 of
        // 100 plain; moving a poem between sets without changing the total still fails the
        // per-poem compare above.
        QCOMPARE(plain, 63);
    }

    void poetsAndFirstPhrasesAreStoredAsListed_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("poet");

    // Each poet cell starts with its mark or a gap, and a short name can hold a gap inside it as
    // well, so the cell is compared exactly rather than trimmed.
    QTest::addRow("poem 1") << 1 << u("秋の田の") << u("　天智天皇■");
    QTest::addRow("poem 2") << 2 << u("春すぎて") << u("●持統天皇■");
    QTest::addRow("poem 3") << 3 << u("あしびきの") << u("　柿本人麻呂");
    QTest::addRow("poem 4") << 4 << u("田子の浦に") << u("　山部赤人");
    QTest::addRow("poem 5") << 5 << u("奥山に") << u("　猿丸大夫");
    QTest::addRow("poem 6") << 6 << u("かささぎの") << u("　大伴家持");
    QTest::addRow("poem 7") << 7 << u("天の原") << u("　安倍仲麿");
    QTest::addRow("poem 8") << 8 << u("わが庵は") << u("○喜撰法師");
    QTest::addRow("poem 9") << 9 << u("花の色は") << u("●小野小町");
    QTest::addRow("poem 10") << 10 << u("これやこの") << u("○蝉　丸");
    QTest::addRow("poem 11") << 11 << u("わたの原") << u("　参議篁");
    QTest::addRow("poem 12") << 12 << u("天つ風") << u("○僧正遍昭");
    QTest::addRow("poem 13") << 13 << u("つくばねの") << u("　陽成院■");
    QTest::addRow("poem 14") << 14 << u("みちのくの") << u("　河原左大臣");
    QTest::addRow("poem 15") << 15 << u("君がため") << u("　光孝天皇■");
    QTest::addRow("poem 16") << 16 << u("立ちわかれ") << u("　中納言行平");
    QTest::addRow("poem 17") << 17 << u("ちはやぶる") << u("　在原業平朝臣");
    QTest::addRow("poem 18") << 18 << u("すみの江の") << u("　藤原敏行朝臣");
    QTest::addRow("poem 19") << 19 << u("難波潟") << u("●伊　勢");
    QTest::addRow("poem 20") << 20 << u("わびぬれば") << u("　元良親王■");
    QTest::addRow("poem 21") << 21 << u("いまこむと") << u("○素性法師");
    QTest::addRow("poem 22") << 22 << u("吹くからに") << u("　文屋康秀");
    QTest::addRow("poem 23") << 23 << u("月みれば") << u("　大江千里");
    QTest::addRow("poem 24") << 24 << u("このたびは") << u("　菅　家");
    QTest::addRow("poem 25") << 25 << u("名にしおはば") << u("　三条右大臣");
    QTest::addRow("poem 26") << 26 << u("小倉山") << u("　貞信公");
    QTest::addRow("poem 27") << 27 << u("みかの原") << u("　中納言兼輔");
    QTest::addRow("poem 28") << 28 << u("山里は") << u("　源宗于朝臣");
    QTest::addRow("poem 29") << 29 << u("心あてに") << u("　凡河内躬恒");
    QTest::addRow("poem 30") << 30 << u("ありあけの") << u("　壬生忠岑");
    QTest::addRow("poem 31") << 31 << u("朝ぼらけ") << u("　坂上是則");
    QTest::addRow("poem 32") << 32 << u("山川に") << u("　春道列樹");
    QTest::addRow("poem 33") << 33 << u("ひさかたの") << u("　紀友則");
    QTest::addRow("poem 34") << 34 << u("誰をかも") << u("　藤原興風");
    QTest::addRow("poem 35") << 35 << u("人はいさ") << u("　紀貫之");
    QTest::addRow("poem 36") << 36 << u("夏の夜は") << u("　清原深養父");
    QTest::addRow("poem 37") << 37 << u("白露に") << u("　文屋朝康");
    QTest::addRow("poem 38") << 38 << u("忘らるる") << u("●右　近");
    QTest::addRow("poem 39") << 39 << u("浅茅生の") << u("　参議等");
    QTest::addRow("poem 40") << 40 << u("しのぶれど") << u("　平兼盛");
    QTest::addRow("poem 41") << 41 << u("恋すてふ") << u("　壬生忠見");
    QTest::addRow("poem 42") << 42 << u("ちぎりきな") << u("　清原元輔");
    QTest::addRow("poem 43") << 43 << u("あひみての") << u("　権中納言敦忠");
    QTest::addRow("poem 44") << 44 << u("あふことの") << u("　中納言朝忠");
    QTest::addRow("poem 45") << 45 << u("あはれとも") << u("　謙徳公");
    QTest::addRow("poem 46") << 46 << u("由良のとを") << u("　曽禰好忠");
    QTest::addRow("poem 47") << 47 << u("八重むぐら") << u("○恵慶法師");
    QTest::addRow("poem 48") << 48 << u("風をいたみ") << u("　源重之");
    QTest::addRow("poem 49") << 49 << u("みかきもり") << u("　大中臣能宣");
    QTest::addRow("poem 50") << 50 << u("君がため") << u("　藤原義孝");
    QTest::addRow("poem 51") << 51 << u("かくとだに") << u("　藤原実方朝臣");
    QTest::addRow("poem 52") << 52 << u("あけぬれば") << u("　藤原道信朝臣");
    QTest::addRow("poem 53") << 53 << u("なげきつつ") << u("●右大将道綱母");
    QTest::addRow("poem 54") << 54 << u("忘れじの") << u("●儀同三司母");
    QTest::addRow("poem 55") << 55 << u("滝の音は") << u("　大納言公任");
    QTest::addRow("poem 56") << 56 << u("あらざらむ") << u("●和泉式部");
    QTest::addRow("poem 57") << 57 << u("めぐりあひて") << u("●紫式部");
    QTest::addRow("poem 58") << 58 << u("ありま山") << u("●大弐三位");
    QTest::addRow("poem 59") << 59 << u("やすらはで") << u("●赤染衛門");
    QTest::addRow("poem 60") << 60 << u("大江山") << u("●小式部内侍");
    QTest::addRow("poem 61") << 61 << u("いにしへの") << u("●伊勢大輔");
    QTest::addRow("poem 62") << 62 << u("夜をこめて") << u("●清少納言");
    QTest::addRow("poem 63") << 63 << u("いまはただ") << u("　左京大夫道雅");
    QTest::addRow("poem 64") << 64 << u("朝ぼらけ") << u("　権中納言定頼");
    QTest::addRow("poem 65") << 65 << u("うらみわび") << u("●相模");
    QTest::addRow("poem 66") << 66 << u("もろともに") << u("○前大僧正行尊");
    QTest::addRow("poem 67") << 67 << u("春の夜の") << u("●周防内侍");
    QTest::addRow("poem 68") << 68 << u("心にも") << u("　三条院■");
    QTest::addRow("poem 69") << 69 << u("あらしふく") << u("○能因法師");
    QTest::addRow("poem 70") << 70 << u("さびしさに") << u("○良暹法師");
    QTest::addRow("poem 71") << 71 << u("夕されば") << u("　大納言経信");
    QTest::addRow("poem 72") << 72 << u("音にきく") << u("●祐子内親王家紀伊");
    QTest::addRow("poem 73") << 73 << u("高砂の") << u("　前中納言匡房");
    QTest::addRow("poem 74") << 74 << u("憂かりける") << u("　源俊頼朝臣");
    QTest::addRow("poem 75") << 75 << u("ちぎりおき") << u("　藤原基俊");
    QTest::addRow("poem 76") << 76 << u("わたの原") << u("□法性寺入道前関白太政大臣");
    QTest::addRow("poem 77") << 77 << u("瀬をはやみ") << u("　崇徳院■");
    QTest::addRow("poem 78") << 78 << u("淡路島") << u("　源兼昌");
    QTest::addRow("poem 79") << 79 << u("秋風に") << u("　左京大夫顕輔");
    QTest::addRow("poem 80") << 80 << u("長からむ") << u("●待賢門院堀川");
    QTest::addRow("poem 81") << 81 << u("ほととぎす") << u("　後徳大寺左大臣");
    QTest::addRow("poem 82") << 82 << u("思ひわび") << u("○道因法師");
    QTest::addRow("poem 83") << 83 << u("世の中よ") << u("　皇太后宮大夫俊成");
    QTest::addRow("poem 84") << 84 << u("ながらへば") << u("　藤原清輔朝臣");
    QTest::addRow("poem 85") << 85 << u("夜もすがら") << u("○俊恵法師");
    QTest::addRow("poem 86") << 86 << u("なげけとて") << u("○西行法師");
    QTest::addRow("poem 87") << 87 << u("村雨の") << u("○寂蓮法師");
    QTest::addRow("poem 88") << 88 << u("難波江の") << u("●皇嘉門院別当");
    QTest::addRow("poem 89") << 89 << u("玉のをよ") << u("●式子内親王■");
    QTest::addRow("poem 90") << 90 << u("見せばやな") << u("●殷富門院大輔");
    QTest::addRow("poem 91") << 91 << u("きりぎりす") << u("△後京極摂政前太政大臣");
    QTest::addRow("poem 92") << 92 << u("わが袖は") << u("●二条院讃岐");
    QTest::addRow("poem 93") << 93 << u("世の中は") << u("　鎌倉右大臣");
    QTest::addRow("poem 94") << 94 << u("み吉野の") << u("　参議雅経");
    QTest::addRow("poem 95") << 95 << u("おほけなく") << u("○前大僧正慈円");
    QTest::addRow("poem 96") << 96 << u("花さそふ") << u("○入道前太政大臣");
    QTest::addRow("poem 97") << 97 << u("こぬ人を") << u("　権中納言定家");
    QTest::addRow("poem 98") << 98 << u("風そよぐ") << u("　従二位家隆");
    QTest::addRow("poem 99") << 99 << u("人もをし") << u("　後鳥羽院■");
    QTest::addRow("poem 100") << 100 << u("ももしきや") << u("　順徳院■");
    }

    void poetsAndFirstPhrasesAreStoredAsListed()
    {
        QFETCH(int, poem);
        QFETCH(QString, begins);
        QFETCH(QString, poet);
        const int index = poem - 1;

        QCOMPARE(at(VerseTable::Poet, index), poet);
        // The bounds count the leading mark or gap: poem 65's cell has three characters and poem
        // 76's has thirteen, the ends of the allowed range.
        QVERIFY(poet.size() >= 3 && poet.size() <= 13);
        // A section from 0 to 0 is the text before the first gap, and startsWith lets the listed
        // opening be a prefix of that phrase.
        const QString firstPhrase = at(VerseTable::KamiKanji, index).section(kGap, 0, 0);
        QVERIFY2(firstPhrase.startsWith(begins), qPrintable(firstPhrase));
    }

    void tellingRowsMatchInFull_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("kamiKanji");
        QTest::addColumn<QString>("shimoKanji");
        QTest::addColumn<QString>("kamiKana");
        QTest::addColumn<QString>("shimoKana");
        QTest::addColumn<QString>("poet");

        // Poem 21's card drops the で of いでつる: its reading is one kana too long.
    QTest::addRow("poem 1") << 1
        << u("秋の田の　かりほの庵の　苫をあらみ")
        << u("わが衣手は露にぬれつつ") + fill(4)
        << u("あきのたの　かりほのいほの　とまをあらみ")
        << u("わかころもてはつゆにぬれつつ") + fill(1)
        << u("　天智天皇■");
    // Kanji lower verses are shorter than their kana, so they carry more fill: poem 2 has ten
    // kanji characters and five gaps, and fourteen kana and one gap, 15 each.
    QTest::addRow("poem 2") << 2
        << u("春すぎて　夏来にけらし　白妙の")
        << u("衣ほすてふ天の香具山") + fill(5)
        << u("はるすぎて　なつきにけらし　しろたへの")
        << u("ころもほすてふあまのかくやま") + fill(1)
        << u("●持統天皇■");
    QTest::addRow("poem 10") << 10
        << u("これやこの　行くも帰るも　わかれては")
        << u("知るも知らぬもあふさかの関") + fill(2)
        << u("これやこの　ゆくもかえるも　わかれては")
        << u("しるもしらぬもあふさかのせき") + fill(1)
        << u("○蝉　丸");
    // Poem 21 has no fill in either lower column, which matches its place in both sets of
    // onlyTheListedLowerVersesNeedNoFilling.
    QTest::addRow("poem 21") << 21
        << u("いまこむと　いひしばかりに　長月の")
        << u("ありあけの月を待ちいでつるかな")
        << u("いまこむと　いひしばかりに　ながつきの")
        << u("ありあけのつきをまちいつるかな")
        << u("○素性法師");
    // Poem 44's two upper columns are identical, as the kanji-free check requires, while its card
    // kana writes ざ of the kanji verse as plain さ.
    QTest::addRow("poem 44") << 44
        << u("あふことの　たえてしなくは　なかなかに")
        << u("人をも身をも恨みざらまし") + fill(3)
        << u("あふことの　たえてしなくは　なかなかに")
        << u("ひとをもみをもうらみさらまし") + fill(1)
        << u("　中納言朝忠");
    QTest::addRow("poem 76") << 76
        << u("わたの原　こぎいでてみれば　久方の")
        << u("雲ゐにまがふ沖つ白波") + fill(5)
        << u("わたのはら　こぎいでてみれば　ひさかたの")
        << u("くもゐにまかふおきつしらなみ") + fill(1)
        << u("□法性寺入道前関白太政大臣");
    QTest::addRow("poem 91") << 91
        << u("きりぎりす　鳴くや霜夜の　さむしろに")
        << u("衣かたしきひとりかも寝む") + fill(3)
        << u("きりぎりす　なくやしもよの　さむしろに")
        << u("ころもかたしきひとりかもねむ") + fill(1)
        << u("△後京極摂政前太政大臣");
    QTest::addRow("poem 100") << 100
        << u("ももしきや　ふるき軒ばの　しのぶにも")
        << u("なほあまりある昔なりけり") + fill(3)
        << u("ももしきや　ふるきのきばの　しのぶにも")
        << u("なほあまりあるむかしなりけり") + fill(1)
        << u("　順徳院■");
    }

    // All five columns of each listed poem are compared exactly, fill and marks included, so a
    // change to any of these cells fails here even where the shape checks still pass.
    void tellingRowsMatchInFull()
    {
        QFETCH(int, poem);
        QFETCH(QString, kamiKanji);
        QFETCH(QString, shimoKanji);
        QFETCH(QString, kamiKana);
        QFETCH(QString, shimoKana);
        QFETCH(QString, poet);
        const int index = poem - 1;

        QCOMPARE(at(VerseTable::KamiKanji, index), kamiKanji);
        QCOMPARE(at(VerseTable::ShimoKanji, index), shimoKanji);
        QCOMPARE(at(VerseTable::KamiKana, index), kamiKana);
        QCOMPARE(at(VerseTable::ShimoKana, index), shimoKana);
        QCOMPARE(at(VerseTable::Poet, index), poet);
    }
};

// QTEST_APPLESS_MAIN creates no application object; the table needs none. It runs initTestCase
// first and then the slots in declaration order.
QTEST_APPLESS_MAIN(TestVerseTable)
#include "tst_versetable.moc"
