#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A second connection of the test's own, standing for another program that holds the file.
class OtherProgram
{
public:
    explicit OtherProgram(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherProgram()
    {
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    bool exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(Name));
        return query.exec(statement);
    }

private:
    static inline const QString Name = QStringLiteral("other-program");
};

