#include "platform/reader.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "speech/verselabels.h"
#include "speech/voicefiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

bool endsInO(const QStringList &phonemes)
{
    return !phonemes.isEmpty() && phonemes.last() == QLatin1String("o");
}

// Open JTalk's phonemes for one sound of a reading, which readings.txt writes in modern
// hiragana. Empty for a kana this table does not know, so that the verse fails by name.
QStringList phonemesOf(const QString &sound)
{
    static const QHash<QChar, QString> consonants = [] {
        QHash<QChar, QString> table;
        const auto row = [&table](const char *kana, const char *consonant) {
            for (const QChar c : u(kana))
                table.insert(c, QString::fromLatin1(consonant));
        };
        row("あいうえお", "");
        row("かきくけこ", "k");
        row("がぎぐげご", "g");
        row("さすせそ", "s");
        row("ざずぜぞづ", "z");
        row("たてと", "t");
        row("だでど", "d");
        row("なにぬねの", "n");
        row("はひへほ", "h");
        row("ばびぶべぼ", "b");
        row("ぱぴぷぺぽ", "p");
        row("まみむめも", "m");
        row("やゆよ", "y");
        row("らりるれろ", "r");
        row("わ", "w");
        row("しじぢ", "sh"); // じ and ぢ are fixed to j below
        row("ち", "ch");
        row("つ", "ts");
        row("ふ", "f");
        return table;
    }();
    static const QHash<QChar, QChar> vowels = [] {
        QHash<QChar, QChar> table;
        const QString columns[] = {u("あかがさざただなはばぱまやらわ"), u("いきぎしじぢちにひびぴみり"),
                                   u("うくぐすずつづぬふぶぷむゆる"), u("えけげせぜてでねへべぺめれ"),
                                   u("おこごそぞとどのほぼぽもよろを")};
        const QString vowel = QStringLiteral("aiueo");
        for (int i = 0; i < 5; ++i) {
            for (const QChar c : columns[i])
                table.insert(c, vowel.at(i));
        }
        return table;
    }();
    // The consonant a kana takes before a small ゃ, ゅ, ょ.
    static const QHash<QChar, QString> palatal = [] {
        QHash<QChar, QString> table;
        const QString kana = u("きぎにひびぴみりしじぢち");
        const char *consonant[] = {"ky", "gy", "ny", "hy", "by", "py", "my", "ry", "sh", "j", "j", "ch"};
        for (int i = 0; i < kana.size(); ++i)
            table.insert(kana.at(i), QString::fromLatin1(consonant[i]));
        return table;
    }();

    const QChar first = sound.at(0);
    if (sound == u("ん"))
        return {QStringLiteral("N")};
    if (sound == u("っ"))
        return {QStringLiteral("cl")};
    if (first == u("を").at(0))
        return {QStringLiteral("o")};
    if (sound.size() == 2) {
        static const QHash<QChar, QString> small{{u("ゃ").at(0), QStringLiteral("a")},
                                                {u("ゅ").at(0), QStringLiteral("u")},
                                                {u("ょ").at(0), QStringLiteral("o")}};
        if (!palatal.contains(first) || !small.contains(sound.at(1)))
            return {};
        return {palatal.value(first), small.value(sound.at(1))};
    }
    if (sound.size() != 1 || !consonants.contains(first) || !vowels.contains(first))
        return {};
    QString consonant = consonants.value(first);
    if (first == u("じ").at(0) || first == u("ぢ").at(0))
        consonant = QStringLiteral("j");
    QStringList phonemes;
    if (!consonant.isEmpty())
        phonemes << consonant;
    phonemes << QString(vowels.value(first));
    return phonemes;
}

// The words of a reading that begin with a う right after an お sound, where that う is a
// sound of its own (宇治 is u-ji) and must not run into a long お as a word's own long vowel
// does. The verses hold no other such word.
QStringList wordsBeginningWithU(int poem, bool upper)
{
    static const QHash<int, QStringList> words{
        {3 * 2, {u("うら")}},           // 田子の浦
        {7 * 2 + 1, {u("うじ")}},       // 世を宇治山
        {51 * 2 + 1, {u("うらめしき")}}, // なほ恨めしき
        {93 * 2 + 1, {u("うつ")}},      // 衣打つ
        {96 * 2, {u("うら")}},          // 松帆の浦
        {98 * 2, {u("うらめし")}},      // 人も恨めし
    };
    return words.value(poem * 2 + (upper ? 0 : 1));
}

} // namespace

class TestVerseLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labelsSpellTheReading_data();
    void labelsSpellTheReading();
    void phonemeOfALabel_data();
    void phonemeOfALabel();
    void noLabelsOutsideThePoems();
    void voiceFiles();
    void missingVoiceFile_data();
    void missingVoiceFile();
};

void TestVerseLabels::initTestCase()
{
    // ctest points the game at the build's voices; a run by hand finds them as well.
    if (qEnvironmentVariableIsEmpty("VELMO_VOICE_DIR"))
        qputenv("VELMO_VOICE_DIR", QFile::encodeName(QStringLiteral(VELMO_BUILD_VOICE_DIR)));
}

void TestVerseLabels::labelsSpellTheReading_data()
{
    QTest::addColumn<int>("poem");
    QTest::addColumn<bool>("upper");
    for (int poem = HalfVerse::Prelude; poem < 100; ++poem) {
        for (const bool upper : {true, false}) {
            const QString name = poem == HalfVerse::Prelude ? QStringLiteral("序歌")
                                                            : QStringLiteral("poem %1").arg(poem + 1);
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, upper ? u("上の句") : u("下の句")))) << poem << upper;
        }
    }
}

// The labels must say the verse as the readings table reads it: Open JTalk's dictionary knows
// words, and reads one its own way now and then (a は taken for the particle, たつた as たった).
void TestVerseLabels::labelsSpellTheReading()
{
    QFETCH(int, poem);
    QFETCH(bool, upper);
    const QString reading = Pronunciation::reading(poem, upper);
    QVERIFY(!reading.isEmpty());
    const QStringList labels = VerseLabels::of(poem, upper);
    QVERIFY2(!labels.isEmpty(), "no labels were made for this verse");
    QCOMPARE(VerseLabels::phoneme(labels.first()), QStringLiteral("sil"));
    QCOMPARE(VerseLabels::phoneme(labels.last()), QStringLiteral("sil"));

    QStringList heard;
    int pauses = 0;
    for (const QString &label : labels) {
        const QString p = VerseLabels::phoneme(label);
        QVERIFY2(!p.isEmpty(), qPrintable(QStringLiteral("not a full-context label: ") + label));
        if (p == QLatin1String("pau"))
            ++pauses;
        else if (p != QLatin1String("sil"))
            heard << p;
    }
    // A pause between each two phrases, and nowhere else.
    QCOMPARE(pauses, int(reading.count(QChar(0x3000))));

    const QStringList sounds = kanaSounds(reading);
    // Where a word that begins with う starts, as an index into the sounds.
    QList<int> wordInitialU;
    for (const QString &word : wordsBeginningWithU(poem, upper)) {
        const QString joined = sounds.join(QString());
        const qsizetype at = joined.indexOf(word);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("the reading has no 「%1」").arg(word)));
        wordInitialU << int(kanaSounds(joined.left(at)).size());
    }

    // Compared sound by sound, so that a failure says where the verse is misread.
    int at = 0;
    QStringList before;
    for (int i = 0; i < sounds.size(); ++i) {
        const QStringList want = phonemesOf(sounds.at(i));
        QVERIFY2(!want.isEmpty(), qPrintable(QStringLiteral("no phonemes known for 「%1」").arg(sounds.at(i))));
        for (const QString &p : want) {
            const QString got = at < heard.size() ? heard.at(at) : QString();
            // A devoiced vowel (Open JTalk writes it in capitals: す in ふるさと, し in ひと) is
            // still that vowel's sound, whispered: the verse is read the same, and whether the
            // reader voices it is the voice's business, not the reading's.
            bool same = got == p || (p.size() == 1 && QStringLiteral("aiueo").contains(p) && got == p.toUpper());
            // The long vowel of a word (今日, 逢ふ, 誘ふ) is written as two vowel sounds; Open
            // JTalk spells its う as o, a lengthened お, where its dictionary knows the word.
            // That is the same sound as the table's う, except where the う begins a word.
            if (!same && sounds.at(i) == u("う") && endsInO(before) && !wordInitialU.contains(i))
                same = got == QLatin1String("o");
            QVERIFY2(same, qPrintable(QStringLiteral("the sound 「%1」 (%2 of the reading 「%3」) is read %4 where the "
                                                     "table gives %5; Open JTalk reads %6")
                                          .arg(sounds.at(i))
                                          .arg(i + 1)
                                          .arg(reading, got.isEmpty() ? u("nothing") : got, p, heard.join(QLatin1Char(' ')))));
            before << p;
            ++at;
        }
    }
    QVERIFY2(at == heard.size(), qPrintable(QStringLiteral("Open JTalk reads more than the table: %1").arg(heard.join(QLatin1Char(' ')))));
}

void TestVerseLabels::phonemeOfALabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("phoneme");
    QTest::newRow("a vowel") << u("sil^k-a+k=i/A:0+1+5/B:xx-xx_xx/C:18_xx+xx") << u("a");
    QTest::newRow("two letters") << u("o^o-ky+o=o/A:-2+1+3/B:20-1_0/C:02_xx+xx") << u("ky");
    QTest::newRow("devoiced") << u("s^ts-U+k=i/A:0+2+3/B:xx-xx_xx") << u("U");
    QTest::newRow("a pause") << u("n^o-pau+k=a/A:xx+xx+xx/B:14-xx_xx") << u("pau");
    QTest::newRow("the first silence") << u("xx^xx-sil+a=k/A:xx+xx+xx/B:xx-xx_xx") << u("sil");
    QTest::newRow("not a label") << u("verse 17 upper") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestVerseLabels::phonemeOfALabel()
{
    QFETCH(QString, label);
    QFETCH(QString, phoneme);
    QCOMPARE(VerseLabels::phoneme(label), phoneme);
}

void TestVerseLabels::noLabelsOutsideThePoems()
{
    for (const int poem : {-2, 100, 101, -100}) {
        QVERIFY(VerseLabels::of(poem, true).isEmpty());
        QVERIFY(VerseLabels::of(poem, false).isEmpty());
    }
}

// The build's voices, where the tests' environment points, as the game finds them.
void TestVerseLabels::voiceFiles()
{
    for (const VoiceKind kind : {VoiceKind::Female, VoiceKind::Male}) {
        QString error = QStringLiteral("stale");
        const QString path = VoiceFiles::path(kind, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY(error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > 100000);
    }
    QVERIFY(VoiceFiles::path(VoiceKind::Female) != VoiceFiles::path(VoiceKind::Male));
}

void TestVerseLabels::missingVoiceFile_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("missing") << false;
    QTest::newRow("a folder in its place") << true;
}

void TestVerseLabels::missingVoiceFile()
{
    QFETCH(bool, folderInItsPlace);
    QTemporaryDir voices;
    QVERIFY(voices.isValid());
    if (folderInItsPlace)
        QVERIFY(QDir(voices.path()).mkpath(QStringLiteral("mei/mei_normal.htsvoice")));
    const QByteArray kept = qgetenv("VELMO_VOICE_DIR");
    qputenv("VELMO_VOICE_DIR", QFile::encodeName(voices.path()));
    QString error;
    const QString path = VoiceFiles::path(VoiceKind::Female, &error);
    qputenv("VELMO_VOICE_DIR", kept);
    QVERIFY(path.isEmpty());
    QVERIFY2(error.startsWith(u("読み上げの声のファイルが見つかりません：")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("mei_normal.htsvoice")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestVerseLabels)
#include "tst_verselabels.moc"
