#include "commandline.h"

#include "poems/versetable.h"
#include "startup.h"
#include "training/history/historyexport.h"
#include "training/history/historystore.h"
#include "poems/kimariji.h"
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
        repeated, exported, failed;
};

Words wordsFor(bool japanese)
{
    if (japanese) {
        return {QStringLiteral("使い方: velmo [オプション]"),
                QStringLiteral("百人一首のかるたとりゲームです。オプションを付けずに起動すると、ゲームの画面が開きます。"),
                QStringLiteral("オプション:"),
                QStringLiteral("この説明を表示して終了します。"),
                QStringLiteral("版の情報を表示して終了します。"),
                QStringLiteral("練習の記録の全記録（一問一行）を CSV ファイルに書き出して終了します。"),
                QStringLiteral("札ごとの練習の記録（百首すべて、決まり字つき）を CSV ファイルに書き出して終了します。"),
                QStringLiteral("ファイル"),
                QStringLiteral("練習の記録: %1"),
                QStringLiteral("velmo: 知らないオプションです: %1"),
                QStringLiteral("velmo: %1 には書き出すファイルの名前が必要です。"),
                QStringLiteral("velmo: %1 は一度だけ指定できます。"),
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
            QStringLiteral("velmo: unknown option: %1"),
            QStringLiteral("velmo: %1 needs the name of the file to write."),
            QStringLiteral("velmo: %1 can be given only once."),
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

// Qt's own options, as QCoreApplication, QGuiApplication, QApplication and the X11 platform
// take them: these start the game and are none of the command line's business. Qt takes each
// with one dash or two.
struct QtOption
{
    const char *name;
    bool valueAfter;  // the next word is its value
    bool valueJoined; // its value may follow an '=' in the same word
};

constexpr QtOption QtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"reverse", false, false},
    {"session", true, true},
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"testability", false, false},
    {"qmljsdebugger", false, true},
    {"dialogs", false, true},
    {"fontengine", false, true},
    {"darkmode", false, true},
    // X11's
    {"display", true, false},
    {"geometry", true, false},
    {"font", true, false},
    {"fn", true, false},
    {"background", true, false},
    {"bg", true, false},
    {"foreground", true, false},
    {"fg", true, false},
    {"button", true, false},
    {"btn", true, false},
    {"name", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"visual", true, false},
    {"ncols", true, false},
    {"cmap", true, false},
    {"im", true, false},
    {"inputstyle", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"sync", false, false},
};

// How many words from `at` are one of Qt's options with its value; 0 when that word is not
// one. A value is taken as Qt takes it, whatever it looks like: `-style --help` asks for a
// style called --help.
qsizetype qtWords(const QStringList &arguments, qsizetype at)
{
    QStringView word(arguments.at(at));
    if (word.startsWith(u"--"))
        word = word.mid(2);
    else if (word.startsWith(u'-'))
        word = word.mid(1);
    else
        return 0;
    for (const QtOption &option : QtOptions) {
        const QString name = QLatin1String(option.name);
        if (word == name)
            return option.valueAfter && at + 1 < arguments.size() ? 2 : 1;
        if (option.valueJoined && word.startsWith(name + u'='))
            return 1;
    }
    return 0;
}

// The program's name and the arguments that are not Qt's.
QStringList ownArguments(const QStringList &arguments)
{
    QStringList own{arguments.value(0)};
    for (qsizetype k = 1; k < arguments.size();) {
        const qsizetype taken = qtWords(arguments, k);
        if (taken == 0)
            own << arguments.at(k++);
        else
            k += taken;
    }
    return own;
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

namespace CommandLine {

bool wanted(int argc, char *argv[])
{
    return ownArguments(argumentsOf(argc, argv)).size() > 1;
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
    // A word the command line does not know must not pass unnoticed, nor start the game in
    // its place: the user sees what was wrong and how it is written.
    const auto refuse = [&](const QString &word) {
        print(stderr, words.unknown.arg(word) + QStringLiteral("\n\n") + helpText(words));
        return 2;
    };
    const QStringList arguments = ownArguments(app.arguments());
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(unknown.first());
        // The one other way to fail: the last word, an export, names no file.
        print(stderr, words.missingValue.arg(arguments.constLast()));
        return 2;
    }
    for (const QCommandLineOption &option : {exportHistory, exportPoems}) {
        const QString name = QStringLiteral("--") + option.names().constFirst();
        const QStringList files = parser.values(option);
        // Two files for one export: writing either alone would leave the user believing
        // both were written.
        if (files.size() > 1) {
            print(stderr, words.repeated.arg(name));
            return 2;
        }
        // The parser takes whatever word follows an export as its file, another option too: a
        // file of that name is never what the user meant (./-name writes one if it is).
        if (parser.isSet(option) && (files.constFirst().isEmpty() || files.constFirst().startsWith(QLatin1Char('-')))) {
            print(stderr, words.missingValue.arg(name));
            return 2;
        }
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(parser.positionalArguments().first());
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
        report(HistoryExport::writeAnswers(store, historyPath, kimariji, path, &error), path, error);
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
