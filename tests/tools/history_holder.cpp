// Another program holding the history, for the smoke test of a run that ends while it does:
//
//   history_holder PATH
//
// Takes the history's exclusive lock, as a second SQLite connection's BEGIN EXCLUSIVE does,
// says "held" on a line of standard output, and keeps the lock until standard input ends.
// Then it lets go and exits 0; 1 when the lock could not be taken.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1)
        return 64;
    int status = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(args.first());
        QSqlQuery query(db);
        if (!db.open() || !query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            std::cerr << qPrintable(db.isOpen() ? query.lastError().text() : db.lastError().text()) << std::endl;
            status = 1;
        } else {
            std::cout << "held" << std::endl;
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            query.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return status;
}
