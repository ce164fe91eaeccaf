#pragma once
// The test database: a fresh schema per test program on the fixture's server.

#include "data/Db.h"
#include "data/Session.h"

#include <QString>

namespace testdb {

// Port of the fixture's server (from VEXLOT_TESTDB_DIR/port).
int port();
// Settings that reach database `vexlot_t_<name>` on the fixture's server.
LogOn logOn(const QString &name);
// Drops and re-creates database `vexlot_t_<name>` with the schema (or another
// file of the source tree) and opens a connection named after it. Each test
// program uses a name of its own.
QSqlDatabase fresh(const QString &name, const QString &schemaFile = QStringLiteral("data/schema.sql"));
// Opens one more connection to an existing test database.
QSqlDatabase connect(const QString &name, const QString &connectionName);
// Runs a file of statements, each ended by ";" at the end of a line.
void runFile(Db &db, const QString &path);
// Empties the given tables.
void clear(Db &db, const QStringList &tables);
// A trigger `name` on `event` (e.g. "BEFORE INSERT ON cards") that reports a
// deadlock, as the server or a cluster does, while the session's @deadlocks is
// above 0, counting it down: the statement to create it (unprepared, through
// QSqlQuery on the handle, as the server wants triggers with IF).
QString deadlockTrigger(const QString &name, const QString &event);
// The server's root account over TCP (it has no password on the test server),
// for what the application's user may not do: accounts, grants, other databases.
LogOn rootLogOn();
// Path of a file of the source tree.
QString sourcePath(const QString &relative);

} // namespace testdb
