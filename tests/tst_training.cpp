#include "testsupport.h"
#include "poems/openings.h"
#include "training/kimariji.h"

#include <QMap>
#include <QtTest>

class TestTraining : public QObject
{
    Q_OBJECT

private slots:
    void kimarijiLengthsMatchThePublishedCounts()
    {
        const KimarijiTable &table = filledKimariji();
        QMap<int, int> poemsByLength;
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            ++poemsByLength[table.length(p)];
        const QMap<int, int> published{{1, 7}, {2, 42}, {3, 37}, {4, 6}, {5, 2}, {6, 6}};
        QCOMPARE(poemsByLength, published);
    }

    void kimarijiOfPoems_data()
    {
        QTest::addColumn<int>("poem"); // poem number, 1..100
        QTest::addColumn<QString>("kimariji");

        // The seven poems decided by their first sound.
        QTest::newRow("87 む") << 87 << QStringLiteral("む");
        QTest::newRow("18 す") << 18 << QStringLiteral("す");
        QTest::newRow("57 め") << 57 << QStringLiteral("め");
        QTest::newRow("22 ふ") << 22 << QStringLiteral("ふ");
        QTest::newRow("70 さ") << 70 << QStringLiteral("さ");
        QTest::newRow("81 ほ") << 81 << QStringLiteral("ほ");
        QTest::newRow("77 せ") << 77 << QStringLiteral("せ");
        // Openings heard alike though written apart, shown as they are written.
        QTest::newRow("26 をぐ, heard おぐ") << 26 << QStringLiteral("をぐ");
        QTest::newRow("5 おく") << 5 << QStringLiteral("おく");
        QTest::newRow("72 おと") << 72 << QStringLiteral("おと");
        QTest::newRow("82 おも") << 82 << QStringLiteral("おも");
        QTest::newRow("60 おほえ, heard おおえ") << 60 << QStringLiteral("おほえ");
        QTest::newRow("95 おほけ, heard おおけ") << 95 << QStringLiteral("おほけ");
        QTest::newRow("44 あふこ, heard おおこ") << 44 << QStringLiteral("あふこ");
        QTest::newRow("43 あひ") << 43 << QStringLiteral("あひ");
        // Decided past the space between the first two phrases, which is not a sound.
        QTest::newRow("15 きみがためは") << 15 << QStringLiteral("きみがためは");
        QTest::newRow("50 きみがためを") << 50 << QStringLiteral("きみがためを");
        QTest::newRow("31 あさぼらけあ") << 31 << QStringLiteral("あさぼらけあ");
        QTest::newRow("64 あさぼらけう") << 64 << QStringLiteral("あさぼらけう");
    }

    void kimarijiOfPoems()
    {
        QFETCH(int, poem);
        QFETCH(QString, kimariji);
        const KimarijiTable &table = filledKimariji();
        QCOMPARE(table.kimariji(poem - 1), kimariji);
    }

    void stripLengthHoldsTheKimarijiInEitherScript_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("kana");  // the marked opening of the kana verse
        QTest::addColumn<QString>("kanji"); // the marked opening of the mixed-script verse

        QTest::newRow("one kanji, one sound") << 22 << QStringLiteral("ふ") << QStringLiteral("吹");
        QTest::newRow("one kanji, three sounds") << 60 << QStringLiteral("おほえ") << QStringLiteral("大江山");
        // 春 may read は or はる as far as the spellings tell; either way 春す holds はるす.
        QTest::newRow("kanji then kana") << 2 << QStringLiteral("はるす") << QStringLiteral("春す");
        QTest::newRow("past the phrase space") << 15 << QStringLiteral("きみがため　は") << QStringLiteral("君がため　春");
        QTest::newRow("kana in both") << 44 << QStringLiteral("あふこ") << QStringLiteral("あふこ");
    }

    void stripLengthHoldsTheKimarijiInEitherScript()
    {
        QFETCH(int, poem);
        QFETCH(QString, kana);
        QFETCH(QString, kanji);
        const VerseTable &verses = filledVerses();
        const KimarijiTable table(verses);
        QCOMPARE(verses.at(VerseTable::KamiKana, poem - 1).left(table.stripLength(VerseTable::KamiKana, poem - 1)), kana);
        QCOMPARE(verses.at(VerseTable::KamiKanji, poem - 1).left(table.stripLength(VerseTable::KamiKanji, poem - 1)), kanji);
    }

    void decidingLengthOnABoard_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("poem"); // poem number
        QTest::addColumn<QList<int>>("board"); // poem numbers on the board
        QTest::addColumn<int>("length");

        QTest::newRow("alone on the board") << int(VerseTable::KamiKana) << 15 << QList<int>{15} << 1;
        QTest::newRow("no other poem of its sound") << int(VerseTable::KamiKana) << 15 << QList<int>{15, 87, 18} << 1;
        // The space between the phrases is a character of the reveal.
        QTest::newRow("きみがため, kana") << int(VerseTable::KamiKana) << 15 << QList<int>{50, 15, 87} << 7;
        QTest::newRow("君がため, kanji") << int(VerseTable::KamiKanji) << 50 << QList<int>{15, 50} << 6;
        QTest::newRow("one rival of two sounds") << int(VerseTable::KamiKana) << 31 << QList<int>{31, 43} << 2;
        // The board goes by what is shown: お and を look different at once.
        QTest::newRow("おく beside をぐ") << int(VerseTable::KamiKana) << 5 << QList<int>{5, 26} << 1;
    }

    void decidingLengthOnABoard()
    {
        QFETCH(int, column);
        QFETCH(int, poem);
        QFETCH(QList<int>, board);
        QFETCH(int, length);
        QList<int> boardIndexes;
        for (int number : board)
            boardIndexes << number - 1;
        QCOMPARE(decidingLength(filledVerses(), column, poem - 1, boardIndexes), length);
    }
};

QTEST_GUILESS_MAIN(TestTraining)
#include "tst_training.moc"
