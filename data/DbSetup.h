#pragma once
// A new office database on an existing server, made by the server's
// administrator in one step: the database, the programs' user with only what
// the programs do, a user for vexupgrade with what changing the schema needs,
// optionally a user for the backups, the schema with its triggers and the
// first supervisor, whose password is kept as a hash (a new database keeps
// hashes from the start, Passwords.h). A database that already holds tables is refused (that is
// vexupgrade's work), and so is an account that already exists; what the step
// made before a failure is removed again, so it leaves everything or nothing.

#include "Db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace dbsetup {

// How the administrator reaches the server: a socket (when given) or host and port.
struct Server {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString socket;
};

// A database account: its name and the hosts it may connect from ("%" any,
// "10.0.0.%" a network, "localhost" the server's own socket).
struct Account {
    QString user;
    QString host = QStringLiteral("%");
};

struct Supervisor {
    QString login = QStringLiteral("vedouci");
    QString abbreviation = QStringLiteral("VD");
    QString name = QStringLiteral("Vedoucí");
    QString password;
};

struct Plan {
    QString database = QStringLiteral("vexlot");
    Account app{QStringLiteral("vexlot")};
    Account upgrade{QStringLiteral("vexlot_upgrade")};
    std::optional<Account> backup;
    // False: the database and the accounts alone, empty, to restore a backup into.
    bool schema = true;
    Supervisor supervisor;
};

// What each account may do in the database, the one list of it. The programs
// read and write the office's tables, make and drop the clerks' scratch tables
// (real tables named after the clerk) and use temporary tables; they change no
// table's shape. vexupgrade changes shapes, indexes and triggers and fills the
// revenue summary. A backup reads everything with the triggers.
QString appPrivileges();
QString upgradePrivileges();
QString backupPrivileges();

// The account as the server writes it, 'user'@'host'.
QString accountName(const Account &a);

// Opens the administrator's connection (no database chosen). Throws DbError
// with a Czech text for the administrator.
QSqlDatabase openAdmin(const Server &server, const QString &user, const QString &password,
                       const QString &connectionName);

// A password of 24 letters and digits from the system's random source.
QString randomPassword();

// What stops the set-up before it changes anything, as Czech sentences; empty
// when it can go ahead. Reads the server only. The supervisor's password is
// checked on its own, as it is asked for only when nothing else stands in the way.
QStringList problems(Db &admin, const Plan &plan);

// Why the supervisor's password cannot be stored; empty when it can.
QString passwordProblem(const QString &password);

struct Passwords {
    QString app;
    QString upgrade;
    QString backup; // empty without a backup account
};

// Makes everything of the plan. progress gets a Czech line as each step starts.
// On a failure it removes what it made (the database only when it made it)
// and throws DbError saying what failed and that nothing stayed.
Passwords run(Db &admin, const Plan &plan, const std::function<void(const QString &)> &progress = {});

} // namespace dbsetup
