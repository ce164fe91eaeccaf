// vexupgrade: brings an office's existing database to the shape the programs
// expect, in place (keys, unique indexes, indexes, defaults, checks), after
// reporting what it will change. Rows that a new key would refuse are listed
// and nothing is changed until they are resolved; no row is ever deleted or
// rewritten. Running it again on an upgraded database changes nothing.
//
//   vexupgrade [--check] [--ini FILE]
//   vexupgrade --hash-passwords [--ini FILE]
//
// The connection comes from [LogON] of Vexlot.ini, read as vexlot reads it
// (core/SettingsFiles.h), or of FILE. --check reports and changes nothing.
// --hash-passwords is the administrator's step, once the last workstation with
// the office's earlier program is gone: every clerk's password stored as typed
// becomes its hash, in one transaction, and from then on every workstation
// checks and stores hashes (data/Passwords.h); it says how many it hashed.
// Exit code:
//   0  nothing to change, or (without --check) every change made; with
//      --hash-passwords, the passwords hashed (or none left to hash);
//   1  rows to resolve, nothing changed; or, with --check, changes to make
//      (a revenue summary that differs from the documents among them); or,
//      with --hash-passwords, a database the upgrade has not reached yet;
//   2  an error: bad arguments, no connection, a statement the server refused
//      (the changes reported as done before it stay made).

#include "data/Passwords.h"
#include "data/SchemaUpgrade.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
int hashClerksPasswords(Db &db, QTextStream &out)
{
    if (const QString blocked = passwords::hashingBlocked(db); !blocked.isEmpty()) {
        out << blocked << "\n";
        return 1;
    }
    out << "Šifruji hesla uživatelů ...\n";
    out.flush();
    const int hashed = passwords::hashAll(db);
    out << "Zašifrováno hesel: " << hashed << ". Přihlášení na všech pracovištích nyní ověřují zašifrovaná "
        << "hesla a Uživatelé ukládají nová hesla zašifrovaná.\n";
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool checkOnly = false;
    bool hashPasswords = false;
    bool wrong = false;
    QString ini = settingsPath();
    while (!args.isEmpty() && !wrong) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--check"))
            checkOnly = true;
        else if (a == QLatin1String("--hash-passwords"))
            hashPasswords = true;
        else if (a == QLatin1String("--ini") && !args.isEmpty())
            ini = args.takeFirst();
        else
            wrong = true;
    }
    if (wrong || (checkOnly && hashPasswords)) {
        err << "usage: vexupgrade [--check] [--ini FILE]\n"
               "       vexupgrade --hash-passwords [--ini FILE]\n";
        return 2;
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
        rc = hashPasswords ? hashClerksPasswords(db, out) : schemaupgrade::run(db, out, checkOnly);
    } catch (const DbError &e) {
        err << "vexupgrade: " << e.text() << "\n";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("vexupgrade"));
    return rc;
}
