#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

// One CSV file on its way to the disk, as a spreadsheet opens it: UTF-8 without a byte-order
// mark and CRLF line ends. Rows go through the stream's buffer, and the file takes the place
// of one of its name only at commit(): until then, and for good if it fails or is cancelled,
// a file of that name stays as it was. A place that holds anything but a regular file (a
// folder, a pipe, a device, a socket) is never taken.
class CsvFile
{
public:
    explicit CsvFile(const QString &path);

    // Starts the file beside its place; on failure reason() says why.
    bool open();
    void writeRow(const QStringList &fields);
    // False once a row could not be written; commit() then says why.
    bool isWriting() const;
    // Puts the file in its place; on failure reason() says why, and no file is left.
    bool commit();
    // Drops what was written: nothing takes the place.
    void cancel();

    // The player's words for why open() or commit() failed.
    const QString &reason() const { return m_reason; }

    // `text` as one CSV field: quoted, with its quotes doubled, only when it holds a comma, a
    // quote, a CR or an LF.
    static QString field(const QString &text);

private:
    QString m_path;
    QSaveFile m_file;
    QTextStream m_stream;
    QString m_reason;
};
