// vexupgrade: brings an office's existing database to the shape the programs
// expect, in place (keys, unique indexes, indexes, defaults, checks), after
// reporting what it will change. Rows that a new key would refuse are listed
// and nothing is changed until they are resolved; no row is ever deleted or
// rewritten. Running it again on an upgraded database changes nothing.
//
//   vexupgrade [--check] [--ini FILE]
//
// The connection comes from [LogON] of Vexlot.ini in the program directory
// (or FILE), read as vexlot reads it. --check reports and changes nothing.
// Exit code:
//   0  nothing to change, or (without --check) every change made;
//   1  rows to resolve, nothing changed; or, with --check, changes to make
//      (a revenue summary that differs from the documents among them);
//   2  an error: bad arguments, no connection, a statement the server refused
//      (the changes reported as done before it stay made).

#include "data/SchemaUpgrade.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool checkOnly = false;
    QString ini = settingsPath();
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--check")) {
            checkOnly = true;
        } else if (a == QLatin1String("--ini") && !args.isEmpty()) {
            ini = args.takeFirst();
        } else {
            err << "usage: vexupgrade [--check] [--ini FILE]\n";
            return 2;
        }
    }
    const LogOn logOn = LogOn::readFile(ini);
    int rc = 2;
    try {
        // Adding a key to a decade of documents is one long statement: far longer
        // than a workstation's read timeout allows, so the upgrade waits longer.
        DbLimits limits;
        limits.readTimeout = 4 * 3600;
        limits.writeTimeout = 4 * 3600;
        Db db(openConnection(logOn, QStringLiteral("vexupgrade"), limits), limits);
        out << "Server " << logOn.ip << ":" << logOn.port << "\n";
        rc = schemaupgrade::run(db, out, checkOnly);
    } catch (const DbError &e) {
        err << "vexupgrade: " << e.text() << "\n";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("vexupgrade"));
    return rc;
}
