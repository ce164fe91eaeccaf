/*
 * Gives tests their own database on the server started for the run, whose port is read from a file
 * in the folder named by VEXLOT_TESTDB_DIR. logOn and rootLogOn build connection settings from
 * that port. fresh drops and recreates the database named vexlot_t_ plus the test's name and loads
 * a schema script into it. runFile, clear and deadlockTrigger then prepare data and faults inside
 * it.
 */
#include "TestDb.h"

#include "data/SqlScript.h"

#include <QFile>
#include <QSqlError>
#include <stdexcept>

namespace testdb {

QString sourcePath(const QString &relative)
{
    return QStringLiteral(VEXLOT_SOURCE_DIR "/") + relative;
}

int port()
{
    const QString dir = qEnvironmentVariable("VEXLOT_TESTDB_DIR");
    QFile f(dir + QStringLiteral("/port"));
    // Throws when the variable is unset or the port file is missing, so a run outside ctest stops
    // here with a hint.
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error("VEXLOT_TESTDB_DIR does not name a running test server; run the tests with ctest");
    // A file that holds no number gives port 0.
    return QString::fromLatin1(f.readAll()).trimmed().toInt();
}

LogOn logOn(const QString &name)
{
    LogOn l;
    l.ip = QStringLiteral("127.0.0.1");
    l.port = QString::number(port());
    l.database = QStringLiteral("vexlot_t_") + name;
    return l;
}

LogOn rootLogOn()
{
    LogOn l;
    l.ip = QStringLiteral("127.0.0.1");
    l.port = QString::number(port());
    l.user = QStringLiteral("root");
    // root with an empty password and no database chosen.
    l.password.clear();
    l.database.clear();
    return l;
}

QSqlDatabase connect(const QString &name, const QString &connectionName)
{
    return openConnection(logOn(name), connectionName);
}

void runFile(Db &db, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read ") + path);
    // sqlscript::statements splits the file's text into statements, and each is sent on its own
    // through db.exec.
    for (const QString &statement : sqlscript::statements(QString::fromUtf8(f.readAll())))
        db.exec(statement);
}

QSqlDatabase fresh(const QString &name, const QString &schemaFile)
{
    const QString dbName = QStringLiteral("vexlot_t_") + name;
    {
        // Same settings without a database, because the test's database may not exist yet; the
        // block ends the Db and closes the handle so that removeDatabase below finds the
        // connection unused.
        LogOn admin = logOn(name);
        admin.database.clear();
        Db db(openConnection(admin, QStringLiteral("testdb-admin")));
        db.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(dbName));
        // utf8mb4 with Czech collation, so sorting and comparison in tests follow that collation.
        db.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(dbName));
        db.handle().close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testdb-admin"));
    QSqlDatabase handle = connect(name, dbName);
    Db db(handle);
    runFile(db, sourcePath(schemaFile));
    return handle;
}

QString deadlockTrigger(const QString &name, const QString &event)
{
    // Raises error 1213 with SQLSTATE 40001 while @deadlocks is above zero, counting it down by
    // one each time: with @deadlocks = 2 the first two statements that fire it fail and the third
    // passes, and an unset @deadlocks (NULL) never fails.
    return QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW "
                          "IF @deadlocks > 0 THEN SET @deadlocks = @deadlocks - 1; "
                          "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, "
                          "MESSAGE_TEXT = 'Deadlock found when trying to get lock; try restarting transaction'; END IF")
        .arg(name, event);
}

void clear(Db &db, const QStringList &tables)
{
    // Tables are emptied in the order given, which matters when one references another.
    for (const QString &t : tables)
        db.exec(QStringLiteral("DELETE FROM `%1`").arg(t));
}

} // namespace testdb
