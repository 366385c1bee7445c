#include "settingsfiles.h"

#include "platform/fileexists.h"
#include "platform/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace SettingsFiles {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::optional<qint16> parseInteger(QByteArrayView field)
{
    while (!field.isEmpty() && isBlank(field.front()))
        field = field.sliced(1);
    while (!field.isEmpty() && isBlank(field.back()))
        field.chop(1);
    if (field.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (field.front() == '-' || field.front() == '+') {
        negative = field.front() == '-';
        field = field.sliced(1);
    }
    if (field.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<qint16>::max() + 1) // stops long digit runs overflowing
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(value);
}

// Reads at most ReadLimit bytes of a regular file; nothing when it cannot be used.
std::optional<QByteArray> readHead(const QString &fileName)
{
    // Only a regular file: a FIFO or a device of that name would block or never end.
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(ReadLimit);
}

bool writeLine(const QString &fileName, const QByteArray &line)
{
    QSaveFile file(resolveFileNameCase(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return commitWhole(file, file.write(line) == line.size());
}

struct Target
{
    qint16 *value;
    qint16 fallback;
    bool (*playable)(int);
};

// Puts the file's values in force one by one; a value that is missing or that the game
// cannot play with gives that setting's default.
void loadFile(const QString &name, std::initializer_list<Target> targets, bool (*save)(const Settings &),
              const Settings &settings)
{
    const QString fileName = resolveFileNameCase(name);
    if (FileExists(fileName) == 0)
        save(settings);
    const std::optional<QByteArray> content = readHead(fileName);
    const auto values = readValues(content.value_or(QByteArray()), static_cast<int>(targets.size()));
    auto value = values.begin();
    for (const Target &target : targets) {
        const std::optional<qint16> read = *value++;
        *target.value = (read && target.playable(*read)) ? *read : target.fallback;
    }
}

} // namespace

std::vector<std::optional<qint16>> readValues(QByteArrayView content, int count)
{
    std::vector<std::optional<qint16>> values;
    values.reserve(count);
    content = content.first(std::min(content.size(), ReadLimit));
    // Text editors on some systems start a file they save with a byte-order mark.
    if (content.startsWith("\xef\xbb\xbf"))
        content = content.sliced(3);
    qsizetype at = 0;
    while (static_cast<int>(values.size()) < count && at < content.size()) {
        qsizetype end = at;
        while (end < content.size() && content[end] != ',' && content[end] != '\r' && content[end] != '\n')
            ++end;
        const QByteArrayView field = content.sliced(at, end - at);
        const bool endsAtComma = end < content.size() && content[end] == ',';
        // A blank line holds no field; an empty field before a comma is one that is missing.
        bool blankLine = !endsAtComma;
        for (const char c : field)
            blankLine = blankLine && isBlank(c);
        if (!blankLine)
            values.push_back(parseInteger(field));
        at = end;
        if (at < content.size()) {
            if (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n')
                ++at;
            ++at;
        }
    }
    values.resize(count);
    return values;
}

QByteArray formatLine(std::initializer_list<qint16> values)
{
    QByteArray line;
    for (const qint16 value : values) {
        if (!line.isEmpty())
            line += ',';
        line += QByteArray::number(value);
    }
    return line + "\r\n";
}

bool SaveGameSettings(const Settings &s)
{
    return writeLine(GameFileName, formatLine({s.questionCount, s.cardCount, s.faultLimit, s.revealSpeed}));
}

bool SaveDisplaySettings(const Settings &s)
{
    return writeLine(DisplayFileName, formatLine({s.kamiMode, s.shimoMode}));
}

void LoadSettings(Settings &s)
{
    loadFile(GameFileName,
             {{&s.questionCount, Settings::DefaultQuestionCount, &Settings::isPlayableQuestionCount},
              {&s.cardCount, Settings::DefaultCardCount, &Settings::isPlayableCardCount},
              {&s.faultLimit, Settings::DefaultFaultLimit, &Settings::isPlayableFaultLimit},
              {&s.revealSpeed, Settings::DefaultRevealSpeed, &Settings::isPlayableRevealSpeed}},
             &SaveGameSettings, s);
    loadFile(DisplayFileName,
             {{&s.kamiMode, Settings::DefaultKamiMode, &Settings::isPlayableScript},
              {&s.shimoMode, Settings::DefaultShimoMode, &Settings::isPlayableScript}},
             &SaveDisplaySettings, s);
}

} // namespace SettingsFiles
