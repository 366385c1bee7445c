#include "highscorefile.h"

#include "platform/savefile.h"

#include "platform/fileexists.h"
#include "platform/shiftjis.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtEndian>

#include <bit>
#include <cmath>

namespace HighScoreFile {

namespace {

constexpr qsizetype TimeOffset = NameLength;
constexpr qsizetype FaultOffset = TimeOffset + 4;
constexpr qsizetype DateOffset = FaultOffset + 2;
static_assert(DateOffset + DateLength == RecordSize);

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A name or date from another program may hold anything; a NUL or a line break in a cell
// would cut or stretch it.
QChar shownChar(QChar c)
{
    return (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(QChar::ReplacementCharacter) : c;
}

float timeAt(const char *record)
{
    return std::bit_cast<float>(qFromLittleEndian<quint32>(record + TimeOffset));
}

qint16 faultsAt(const char *record)
{
    return qFromLittleEndian<qint16>(record + FaultOffset);
}

// The sort moves whole records as they are, so an entry another program wrote comes back
// byte for byte, whatever its name bytes hold.
struct RawRecord
{
    QByteArray bytes;
    float averageTime;
    qint16 faultCount;
};

} // namespace

void sortTable(QByteArray &table)
{
    const qsizetype n = std::min(table.size() / RecordSize, MaxRecords);
    QList<RawRecord> records;
    records.reserve(n);
    for (qsizetype k = 0; k < n; ++k) {
        const char *at = table.constData() + k * RecordSize;
        records.append({QByteArray(at, RecordSize), timeAt(at), faultsAt(at)});
    }
    sortRecords(records);
    for (qsizetype k = 0; k < n; ++k)
        table.replace(k * RecordSize, RecordSize, records[k].bytes);
}

namespace {

enum class TableState { Missing, Read, Unusable };

TableState readTable(QFile &file, QByteArray &head)
{
    const QFileInfo info(file.fileName());
    if (!info.exists() && !info.isSymLink())
        return TableState::Missing;
    // A FIFO or device of that name would block or never end, and a folder cannot be replaced.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return TableState::Unusable;
    head = file.read(TableSize);
    return head.size() == std::min<qint64>(file.size(), TableSize) ? TableState::Read : TableState::Unusable;
}

// A new file renamed over the old: a crash or a full disk leaves the old table whole.
bool writeTable(const QString &fileName, const QByteArray &table, QFile *tailSource)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    bool ok = out.write(table) == table.size();
    if (ok && tailSource && tailSource->size() > TableSize && tailSource->seek(TableSize)) {
        char chunk[64 * 1024];
        qint64 got = 0;
        while (ok && (got = tailSource->read(chunk, sizeof chunk)) > 0)
            ok = out.write(chunk, got) == got;
        ok = ok && got == 0;
    }
    return commitWhole(out, ok);
}

} // namespace

QString messageFor(RegisterOutcome outcome)
{
    switch (outcome) {
    case RegisterOutcome::Entered:
        return {};
    case RegisterOutcome::AlreadyRegistered:
        return QStringLiteral("登録のチャンスは一度です。再登録はできません。");
    case RegisterOutcome::NearlyQualified:
        return QStringLiteral("非常に惜しいです。もう少しで登録できます。");
    case RegisterOutcome::TooPoor:
        return QStringLiteral("残念ながら、成績が悪くて登録できません！");
    case RegisterOutcome::CannotWrite:
        return QStringLiteral("記録ファイルに書き込めません。記録は保存されませんでした。");
    }
    return {};
}

QString fitName(QStringView name)
{
    QString fitted;
    qsizetype characters = 0;
    for (qsizetype at = 0; at < name.size() && characters < NameLength; ++characters) {
        const qsizetype length = (name[at].isHighSurrogate() && at + 1 < name.size()) ? 2 : 1;
        fitted += name.sliced(at, length);
        at += length;
    }
    fitted += QString(NameLength - characters, QLatin1Char(' '));
    return fitted;
}

QByteArray encodeRecord(const HighScoreRecord &record)
{
    QByteArray bytes = ShiftJis::encode(fitName(record.name));
    // A double-byte character that would not fit whole is left out.
    qsizetype kept = 0;
    while (kept < bytes.size()) {
        const qsizetype length = isLeadByte(static_cast<unsigned char>(bytes[kept])) ? 2 : 1;
        if (kept + length > NameLength)
            break;
        kept += length;
    }
    bytes.truncate(kept);
    bytes.append(NameLength - kept, ' ');

    char numbers[6];
    qToLittleEndian(std::bit_cast<quint32>(record.averageTime), numbers);
    qToLittleEndian(record.faultCount, numbers + 4);
    bytes.append(numbers, sizeof numbers);

    for (qsizetype i = 0; i < DateLength; ++i) {
        const char16_t c = i < record.date.size() ? record.date[i].unicode() : u' ';
        bytes += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return bytes;
}

HighScoreRecord decodeRecord(QByteArrayView bytes)
{
    HighScoreRecord record;
    if (bytes.size() < RecordSize) {
        record.name = fitName({});
        record.date = QString(DateLength, QLatin1Char(' '));
        return record;
    }
    QString name = ShiftJis::decode(bytes.first(NameLength));
    for (QChar &c : name)
        c = shownChar(c);
    record.name = fitName(name);
    record.averageTime = timeAt(bytes.data());
    record.faultCount = faultsAt(bytes.data());
    record.date.reserve(DateLength);
    for (const char c : bytes.sliced(DateOffset, DateLength)) {
        const auto b = static_cast<unsigned char>(c);
        record.date += b < 0x80 ? shownChar(QLatin1Char(c)) : QChar(QChar::ReplacementCharacter);
    }
    return record;
}

QList<HighScoreRecord> readRecords(QByteArrayView content)
{
    const qsizetype n = std::min(content.size() / RecordSize, MaxRecords);
    QList<HighScoreRecord> records;
    records.reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        records.append(decodeRecord(content.sliced(k * RecordSize, RecordSize)));
    return records;
}

QString dateText(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    if (!local.isValid())
        return QStringLiteral("-0000.00:00");
    // The platform's date text always has four year digits.
    const int year = std::clamp(local.date().year(), 0, 9999);
    const QTime time = local.time();
    return QStringLiteral("-%1.%2:%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString formatTime(float seconds)
{
    if (std::isnan(seconds))
        return QStringLiteral("—");
    // Exact: a single-precision value times 100 fits a double's mantissa, so the rounding
    // sees the stored value and not a decimal guess at it.
    const double cents = std::round(static_cast<double>(seconds) * 100.0);
    constexpr double Limit = 9999999.0;
    if (cents > Limit)
        return QStringLiteral(">99999.99");
    if (cents < -Limit)
        return QStringLiteral("<-99999.99");
    const auto whole = static_cast<qint64>(cents);
    const qint64 magnitude = whole < 0 ? -whole : whole;
    return QStringLiteral("%1%2.%3")
        .arg(whole < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

RegisterOutcome rankIntoTable(QByteArray &table, const HighScoreRecord &recordBuffer, bool resultRegistered)
{
    table.truncate(TableSize);
    const qsizetype n = table.size() / RecordSize;
    RegisterOutcome outcome;
    if (resultRegistered) {
        outcome = RegisterOutcome::AlreadyRegistered;
    } else if (n < MaxRecords) {
        // Written as record n + 1, over a trailing fragment if there is one.
        table.truncate(n * RecordSize);
        table += encodeRecord(recordBuffer);
        outcome = RegisterOutcome::Entered;
    } else {
        // Another program may have left the table out of order; the result has to beat the
        // worst entry, not whichever one happens to stand tenth.
        sortTable(table);
        const char *tenth = table.constData() + (MaxRecords - 1) * RecordSize;
        const qint16 tenthFaults = faultsAt(tenth);
        const float tenthTime = timeAt(tenth);
        if (recordBuffer.faultCount < tenthFaults
            || (recordBuffer.faultCount == tenthFaults && timeRanksBefore(recordBuffer.averageTime, tenthTime))) {
            table.replace((MaxRecords - 1) * RecordSize, RecordSize, encodeRecord(recordBuffer));
            outcome = RegisterOutcome::Entered;
        } else {
            outcome = recordBuffer.faultCount == tenthFaults ? RegisterOutcome::NearlyQualified
                                                             : RegisterOutcome::TooPoor;
        }
    }
    // The passes run whatever happened above, so a table put out of order elsewhere is mended.
    sortTable(table);
    return outcome;
}

RegisterOutcome RegisterRecord(const QString &entryName, float averageTime, qint16 faultCount,
                               bool resultRegistered, const QDateTime &now)
{
    const HighScoreRecord recordBuffer{fitName(entryName), averageTime, faultCount, dateText(now)};

    // Without the lock nothing is written: another copy may be between its read and its
    // write, and a folder where the lock cannot be made cannot take the new table either.
    QLockFile lock(LockFileName);
    const bool locked = lock.tryLock(LockWaitMs);

    QFile source(resolveFileNameCase(FileName));
    QByteArray original;
    const TableState state = readTable(source, original);
    if (state == TableState::Unusable) {
        // A table that cannot be read is never replaced: it may hold entries worth keeping.
        return resultRegistered ? RegisterOutcome::AlreadyRegistered : RegisterOutcome::CannotWrite;
    }

    QByteArray table = original;
    const RegisterOutcome outcome = rankIntoTable(table, recordBuffer, resultRegistered);
    if (state == TableState::Read && table == original)
        return outcome;
    const bool saved = locked && writeTable(source.fileName(), table, state == TableState::Read ? &source : nullptr);
    // Only a lost entry is worth a message; a table left unsorted or not created loses nothing.
    if (!saved && outcome == RegisterOutcome::Entered)
        return RegisterOutcome::CannotWrite;
    return outcome;
}

std::optional<QList<HighScoreRecord>> ShowRecords()
{
    QFile file(resolveFileNameCase(FileName));
    QByteArray head;
    switch (readTable(file, head)) {
    case TableState::Missing: {
        // NewOnly: if another copy has written its table since the look above, it stays.
        QFile created(file.fileName());
        created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        return QList<HighScoreRecord>();
    }
    case TableState::Unusable:
        return std::nullopt;
    case TableState::Read:
        break;
    }
    return readRecords(head);
}

bool resetRecords()
{
    // A reset goes ahead even when the lock cannot be had: the player asked for an empty table.
    QLockFile lock(LockFileName);
    lock.tryLock(LockWaitMs);

    // A folder copied from a case-blind file system can hold the name in more than one case;
    // each would show up as the table once the other is gone.
    for (int round = 0; round < 8; ++round) {
        const QString fileName = resolveFileNameCase(FileName);
        if (FileExists(fileName) != -1)
            return true;
        if (!QFile::remove(fileName))
            return false;
    }
    return FileExists(resolveFileNameCase(FileName)) != -1;
}

} // namespace HighScoreFile
