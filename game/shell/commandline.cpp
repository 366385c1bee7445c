#include "commandline.h"

#include "poems/versetable.h"
#include "startup.h"
#include "training/historyexport.h"
#include "training/historystore.h"
#include "training/kimariji.h"
#include "training/training.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace {

// The words of the command line, in the user's language where it is Japanese and in English
// elsewhere: unlike the game's windows, a terminal is shared with the user's other programs.
struct Words
{
    QString usage, about, options, help, version, exportHistory, exportPoems, file, seeAlso, unknown, missingValue,
        exported, failed;
};

Words wordsFor(bool japanese)
{
    if (japanese) {
        return {QStringLiteral("使い方: velmo [オプション]"),
                QStringLiteral("百人一首のかるたとりゲームです。オプションを付けずに起動すると、ゲームの画面が開きます。"),
                QStringLiteral("オプション:"),
                QStringLiteral("この説明を表示して終了します。"),
                QStringLiteral("版の情報を表示して終了します。"),
                QStringLiteral("成績の全記録（一問一行）を CSV ファイルに書き出して終了します。"),
                QStringLiteral("札ごとの成績（百首すべて、決まり字つき）を CSV ファイルに書き出して終了します。"),
                QStringLiteral("ファイル"),
                QStringLiteral("成績の記録: %1"),
                QStringLiteral("velmo: 知らないオプションです: %1\n使い方は velmo --help で表示されます。"),
                QStringLiteral("velmo: %1 には書き出すファイルの名前が必要です。"),
                QStringLiteral("書き出しました: %1"),
                QStringLiteral("velmo: %1")};
    }
    return {QStringLiteral("Usage: velmo [options]"),
            QStringLiteral("Karuta with the Hundred Poets anthology (百人一首). Without options, the game's window opens."),
            QStringLiteral("Options:"),
            QStringLiteral("Show this help and exit."),
            QStringLiteral("Show the version and exit."),
            QStringLiteral("Write every recorded answer, one a line, to a CSV file and exit."),
            QStringLiteral("Write the record of all hundred poems, with their kimariji, to a CSV file and exit."),
            QStringLiteral("file"),
            QStringLiteral("The record is kept in %1"),
            QStringLiteral("velmo: unknown option: %1\nTry velmo --help."),
            QStringLiteral("velmo: %1 needs the name of the file to write."),
            QStringLiteral("Written: %1"),
            QStringLiteral("velmo: the export failed (in the game's words below).\n%1")};
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Columns on a terminal: kana, kanji and full-width forms take two.
qsizetype displayWidth(const QString &text)
{
    qsizetype width = 0;
    for (QChar c : text)
        width += c.unicode() >= 0x2e80 ? 2 : 1;
    return width;
}

QString helpText(const Words &words)
{
    const QString file = QStringLiteral("<%1>").arg(words.file);
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("-h, --help"), words.help},
        {QStringLiteral("-v, --version"), words.version},
        {QStringLiteral("--export-history ") + file, words.exportHistory},
        {QStringLiteral("--export-poems ") + file, words.exportPoems},
    };
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, displayWidth(row.first));
    QString text = words.usage + QStringLiteral("\n\n") + words.about + QStringLiteral("\n\n") + words.options;
    for (const auto &row : rows)
        text += QStringLiteral("\n  ") + row.first + QString(width + 2 - displayWidth(row.first), u' ') + row.second;
    return text + QStringLiteral("\n\n") + words.seeAlso.arg(QDir::toNativeSeparators(HistoryStore::defaultPath()));
}

} // namespace

namespace CommandLine {

bool wanted(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--") || arg == "-h" || arg == "-v" || arg == "-?")
            return true;
    }
    return false;
}

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Program::setApplicationNames();
    const Words words = wordsFor(QLocale::system().language() == QLocale::Japanese);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help")}, words.help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, words.version);
    const QCommandLineOption exportHistory(QStringLiteral("export-history"), words.exportHistory, words.file);
    const QCommandLineOption exportPoems(QStringLiteral("export-poems"), words.exportPoems, words.file);
    parser.addOptions({help, version, exportHistory, exportPoems});
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            print(stderr, words.unknown.arg(unknown.first()));
        } else {
            // The one other way to fail: the last word, an export, names no file.
            print(stderr, words.missingValue.arg(app.arguments().constLast()));
        }
        return 2;
    }
    // The parser takes whatever word follows an export as its file, another option too: a
    // file of that name is never what the user meant (./-name writes one if it is).
    for (const QCommandLineOption &option : {exportHistory, exportPoems}) {
        if (parser.isSet(option) && parser.value(option).startsWith(QLatin1Char('-'))) {
            print(stderr, words.missingValue.arg(QStringLiteral("--") + option.names().constFirst()));
            return 2;
        }
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, words.unknown.arg(parser.positionalArguments().first()));
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, helpText(words));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("velmo %1").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);
    int status = 0;
    const auto report = [&](bool written, const QString &path, const QString &error) {
        if (written) {
            print(stdout, words.exported.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
        } else {
            print(stderr, words.failed.arg(error));
            status = 1;
        }
    };
    const QString historyPath = HistoryStore::defaultPath();
    if (parser.isSet(exportHistory)) {
        const QString path = parser.value(exportHistory);
        HistoryStore store(HistoryStore::pathForReading(historyPath));
        QString error;
        report(HistoryExport::writeAnswers(store, kimariji, path, &error), path, error);
    }
    if (parser.isSet(exportPoems)) {
        const QString path = parser.value(exportPoems);
        QString error;
        const HistorySummary summary = Training::readSummary(historyPath, &error);
        report(error.isEmpty() && HistoryExport::writePoems(summary, historyPath, verses, kimariji, path, &error),
               path, error);
    }
    return status;
}

} // namespace CommandLine
