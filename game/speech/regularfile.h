#pragma once

#include <QByteArray>
#include <QString>

// A file the player pointed the game at, read only when it is a plain file. A named pipe waits
// for a writer that never comes, a device never ends, and either would hold the thread that
// opened it, and the program's exit with it: what is not a regular file is refused by its kind
// before it is opened, and the file is opened without waiting so that one swapped in after the
// look is refused too.
class RegularFile
{
public:
    enum class Kind {
        Regular,
        Missing,
        BrokenLink, // a symbolic link to nothing, or to itself
        Folder,
        Pipe,
        Socket,
        Device,
        Special, // anything else the system may have
        Unreadable,
        Unopenable,
    };

    // What is at `fileName`, links followed; nothing is opened.
    static Kind kindOf(const QString &fileName);

    // Reads the file when it is a regular one, at most `maxBytes` of it: a longer file is read
    // no further and said to be too big.
    static RegularFile read(const QString &fileName, qint64 maxBytes);

    Kind kind() const { return m_kind; }
    bool isRead() const { return m_kind == Kind::Regular; }
    bool isTooBig() const { return m_tooBig; }
    const QByteArray &bytes() const { return m_bytes; }

    // Why the file cannot be read, for the player; `noun` names what it should have been
    // (「音声ファイル」). Empty for a regular file.
    static QString reason(Kind kind, const QString &noun);

private:
    Kind m_kind = Kind::Missing;
    bool m_tooBig = false;
    QByteArray m_bytes;
};
