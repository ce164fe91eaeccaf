/*
 * Sets up a new database for the programs on a server, using an administrator's connection from
 * openAdmin(). problems() checks a Plan first: the names must match strict patterns, and the
 * server must have no table in the database and no user by any planned name. run() trusts those
 * checks, because it puts the names into statement text. run() creates the database when it is
 * absent, then each account with its grant and a random password, and optionally the schema and
 * the supervisor. Everything it made is recorded in a Made, so that a failure can drop it again.
 */
#include "DbSetup.h"

#include "Passwords.h"
#include "ScratchTable.h"
#include "SqlScript.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace dbsetup {

namespace {

// Names that go into statements as text (the server binds no names): kept to
// characters that need no escaping, so that nothing typed can change a statement.
const QRegularExpression DatabaseName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
// Single quotes, backticks and spaces are never admitted, since accountName() and quotedDatabase()
// wrap names without escaping them. HostPattern admits %, the server's host wildcard.
const QRegularExpression UserName(QStringLiteral("^[A-Za-z0-9_.-]{1,80}$"));
const QRegularExpression HostPattern(QStringLiteral("^[A-Za-z0-9_.%:-]{1,255}$"));

// Backticks inside the name are not doubled. This holds only for a name that DatabaseName has
// accepted.
QString quotedDatabase(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// One name for two accounts, even for different hosts: the narrower host
// would take the other's logins from there.
bool sameName(const Account &a, const Account &b)
{
    // Hosts are deliberately ignored: 'app'@'%' and 'app'@'localhost' count as the same name.
    return a.user == b.user;
}

// What the set-up made so far, to be removed again after a failure.
struct Made {
    // Set only when run() created the database itself; undo() then drops the whole database.
    bool database = false;
    // Also set when the database is new, but undo() checks database first, so the DROP DATABASE
    // covers the tables.
    bool tables = false; // in a database that was there before, empty
    QList<Account> accounts;
};

// Each removal is tried on its own. A failing one adds "what (server text)" to left and the rest
// still run, so the caller can list everything that stayed behind.
void undo(Db &admin, const Plan &plan, const Made &made, QStringList &left)
{
    const auto attempt = [&](const QString &what, const std::function<void()> &step) {
        try {
            step();
        } catch (const DbError &e) {
            left << QStringLiteral("%1 (%2)").arg(what, e.serverText().isEmpty() ? e.text() : e.serverText());
        }
    };
    if (made.database) {
        attempt(QStringLiteral("databázi %1").arg(plan.database),
                [&] { admin.exec(QStringLiteral("DROP DATABASE %1").arg(quotedDatabase(plan.database))); });
    } else if (made.tables) {
        // The database was empty before: every table in it is one the set-up made
        // (the triggers go with their tables).
        attempt(QStringLiteral("tabulky v databázi %1").arg(plan.database), [&] {
            // Drops every table in the schema. This relies on the database having had no tables
            // before; problems() refuses a database that has any.
            const QVariantList tables =
                admin.column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"),
                             {plan.database});
            for (const QVariant &t : tables)
                admin.exec(QStringLiteral("DROP TABLE %1.`%2`").arg(quotedDatabase(plan.database), t.toString()));
        });
    }
    // Accounts are dropped in the order they were made, after the database or tables.
    for (const Account &a : made.accounts)
        attempt(QStringLiteral("uživatele %1").arg(accountName(a)),
                [&] { admin.exec(QStringLiteral("DROP USER %1").arg(accountName(a))); });
}

void makeAccount(Db &admin, const Plan &plan, const Account &a, const QString &password, const QString &privileges,
                 Made &made)
{
    // The password is put in quotes without escaping. randomPassword() produces only letters and
    // digits, so it cannot close the quote.
    admin.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2'").arg(accountName(a), password));
    // The account is recorded before the GRANT, so a GRANT that fails still gets the user dropped
    // by undo().
    made.accounts << a;
    admin.exec(QStringLiteral("GRANT %1 ON %2.* TO %3").arg(privileges, quotedDatabase(plan.database), accountName(a)));
}

// The schema as this build carries it, with the revenue summary's triggers
// defined as vexupgrade's account: a trigger runs with its definer's rights, and
// the account that later replaces the triggers is that one too.
QStringList schemaStatements(const Account &definer)
{
    // Only statements that begin exactly with "CREATE TRIGGER " are rewritten. For an upgrade
    // account u at host %, "CREATE TRIGGER t ..." becomes "CREATE DEFINER = 'u'@'%' TRIGGER t
    // ...".
    QStringList list = sqlscript::statements(sqlscript::schemaText());
    const QString trigger = QStringLiteral("CREATE TRIGGER ");
    for (QString &s : list)
        if (s.startsWith(trigger))
            s = QStringLiteral("CREATE DEFINER = %1 TRIGGER ").arg(accountName(definer)) + s.mid(trigger.size());
    return list;
}

} // namespace

QString appPrivileges()
{
    // Granted only on the planned database's tables (db.*). Unlike the upgrade account, this has
    // DROP but no ALTER, INDEX or TRIGGER.
    return QStringLiteral("SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, CREATE TEMPORARY TABLES");
}

QString upgradePrivileges()
{
    return QStringLiteral("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, TRIGGER, CREATE TEMPORARY TABLES");
}

QString backupPrivileges()
{
    // Read-only rights, plus SHOW VIEW, TRIGGER and EVENT, so that a dump can include views,
    // triggers and events.
    return QStringLiteral("SELECT, SHOW VIEW, TRIGGER, EVENT");
}

QString accountName(const Account &a)
{
    // With user "app" and host "%" this gives 'app'@'%'.
    return QStringLiteral("'%1'@'%2'").arg(a.user, a.host);
}

QSqlDatabase openAdmin(const Server &server, const QString &user, const QString &password,
                       const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    if (!db.isValid())
        throw DbError(QStringLiteral("Ovladač databáze MySQL (QMYSQL) není nainstalován."));
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setUserName(user);
    db.setPassword(password);
    // A default DbLimits, so the administrator's connection has the same timeouts as the programs'
    // connections.
    DbLimits limits;
    QString options = Db::connectOptions(limits);
    // With a socket given, the messages name the socket path instead of host:port.
    if (!server.socket.isEmpty())
        options += QStringLiteral(";UNIX_SOCKET=") + server.socket;
    db.setConnectOptions(options);
    const QString where =
        server.socket.isEmpty() ? QStringLiteral("%1:%2").arg(server.host).arg(server.port) : server.socket;
    if (!db.open()) {
        const DbError e = Db::clerkError(db.lastError());
        const QString serverText = e.serverText().isEmpty() ? e.text() : e.serverText();
        // 1045 and 1698 are the server's access-denied codes. Each message keeps the driver's text
        // and number for the log.
        if (e.nativeCode() == 1045 || e.nativeCode() == 1698)
            throw DbError(QStringLiteral("Server %1 odmítl přihlášení správce „%2“: jméno nebo heslo neplatí. Nic se "
                                         "nezměnilo. (chyba %3: %4)")
                              .arg(where, user)
                              .arg(e.nativeCode())
                              .arg(serverText),
                          e.nativeCode(), serverText);
        if (e.connectionLost())
            throw DbError(QStringLiteral("Nelze se spojit s databázovým serverem %1: server neběží, nebo k němu "
                                         "nevede síť. Nic se nezměnilo. (chyba %2: %3)")
                              .arg(where)
                              .arg(e.nativeCode())
                              .arg(serverText),
                          e.nativeCode(), serverText);
        throw DbError(QStringLiteral("Nelze se přihlásit k serveru %1: %2").arg(where, serverText), e.nativeCode(),
                      serverText);
    }
    // Gives this session the same SQL mode and lock wait as the programs' sessions, so that the
    // schema statements are read the same way.
    Db::prepareSession(db, limits);
    return db;
}

QString randomPassword()
{
    // 57 characters (l, I, O, 0 and 1 are left out). 24 draws from the system generator give about
    // 140 bits.
    static const QString letters = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString p;
    for (int i = 0; i < 24; ++i)
        p += letters.at(QRandomGenerator::system()->bounded(letters.size()));
    return p;
}

QString passwordProblem(const QString &password)
{
    // size() counts UTF-16 code units, not characters as typed.
    if (password.isEmpty() || password.size() > 255)
        return QStringLiteral("Heslo vedoucího musí mít 1 až 255 znaků.");
    return {};
}

QStringList problems(Db &admin, const Plan &plan)
{
    QStringList out;
    // The first phase needs no server. Every fault found is collected, so the administrator sees
    // them all at once.
    if (!DatabaseName.match(plan.database).hasMatch())
        out << QStringLiteral("Název databáze „%1“ smí mít jen písmena bez diakritiky, číslice a „_“ (nejvýš 64 "
                              "znaků).")
                   .arg(plan.database);
    QList<Account> accounts{plan.app, plan.upgrade};
    if (plan.backup)
        accounts << *plan.backup;
    for (const Account &a : accounts) {
        if (!UserName.match(a.user).hasMatch())
            out << QStringLiteral("Jméno uživatele databáze „%1“ smí mít jen písmena bez diakritiky, číslice, „_“, "
                                  "„.“ a „-“.")
                       .arg(a.user);
        if (!HostPattern.match(a.host).hasMatch())
            out << QStringLiteral("Počítače uživatele „%1“ („%2“) nejsou vzor, jaký server zná (například %, "
                                  "10.0.0.%, localhost).")
                       .arg(a.user, a.host);
    }
    // Checks every pair. If all three accounts share one name, the same message appears three
    // times.
    for (int i = 0; i < accounts.size(); ++i)
        for (int j = i + 1; j < accounts.size(); ++j)
            if (sameName(accounts[i], accounts[j]))
                out << QStringLiteral("Uživatel „%1“ je zadán dvakrát; program, úpravy databáze a zálohy potřebují "
                                      "každý vlastního.")
                           .arg(accounts[i].user);
    if (plan.schema) {
        const Supervisor &s = plan.supervisor;
        // Emptiness is judged after trimming, but the 50-character limit counts the untrimmed
        // login.
        if (s.login.trimmed().isEmpty() || s.login.size() > 50)
            out << QStringLiteral("Přihlašovací jméno vedoucího musí mít 1 až 50 znaků.");
        if (s.name.size() > 100)
            out << QStringLiteral("Jméno vedoucího smí mít nejvýš 100 znaků.");
        if (const QString p = abbreviationProblem(s.abbreviation); !p.isEmpty())
            out << p;
        if (sqlscript::schemaText().isEmpty())
            out << QStringLiteral("Program nenese schéma databáze (schema.sql); je poškozený.");
    }
    // The server is not queried with names that failed the checks above.
    if (!out.isEmpty())
        return out; // the names go into the statements below
    const int tables =
        admin
            .scalar(QStringLiteral("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"),
                    {plan.database})
            .toInt();
    // Any table refuses the plan. An empty existing database is accepted and kept.
    if (tables > 0)
        out << QStringLiteral("Databáze %1 už obsahuje tabulky (%2). Nastavení zakládá jen novou databázi; "
                              "existující databázi převede na schéma programu příkaz vexupgrade.")
                   .arg(plan.database)
                   .arg(tables);
    // Any host counts: an account of the same name for a narrower host would
    // take the logins from there, with a password the programs do not know.
    for (const Account &a : accounts) {
        // Finds the name on every host, each listed as 'user'@'host'.
        const QVariantList hosts =
            admin.column(QStringLiteral("SELECT Host FROM mysql.user WHERE User = ? ORDER BY Host"), {a.user});
        QStringList names;
        for (const QVariant &h : hosts)
            names << accountName({a.user, h.toString()});
        if (!names.isEmpty())
            out << QStringLiteral("Uživatel „%1“ na serveru už je (%2). Zvolte jiné jméno, nebo ho nejprve "
                                  "odstraňte (DROP USER).")
                       .arg(a.user, names.join(QStringLiteral(", ")));
    }
    return out;
}

Passwords run(Db &admin, const Plan &plan, const std::function<void(const QString &)> &progress)
{
    QString current; // the step under way, for the message of a failure
    const auto step = [&](const QString &text) {
        current = text;
        if (progress)
            progress(text);
    };
    // Checked before anything is created, so a bad password leaves the server untouched.
    if (plan.schema)
        if (const QString p = passwordProblem(plan.supervisor.password); !p.isEmpty())
            throw DbError(p);
    // The backup password stays empty when the plan has no backup account.
    Passwords passwords{randomPassword(), randomPassword(), plan.backup ? randomPassword() : QString()};
    Made made;
    try {
        const bool exists = admin
                                .scalar(QStringLiteral("SELECT count(*) FROM information_schema.SCHEMATA WHERE "
                                                       "SCHEMA_NAME = ?"),
                                        {plan.database})
                                .toInt()
                            > 0;
        // A database that already exists is reused and never dropped on failure; only tables made
        // in it are removed.
        if (!exists) {
            step(QStringLiteral("vytvářím databázi %1").arg(plan.database));
            admin.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci")
                           .arg(quotedDatabase(plan.database)));
            made.database = true;
        }
        step(QStringLiteral("vytvářím uživatele programů %1").arg(accountName(plan.app)));
        makeAccount(admin, plan, plan.app, passwords.app, appPrivileges(), made);
        step(QStringLiteral("vytvářím uživatele pro vexupgrade %1").arg(accountName(plan.upgrade)));
        makeAccount(admin, plan, plan.upgrade, passwords.upgrade, upgradePrivileges(), made);
        if (plan.backup) {
            step(QStringLiteral("vytvářím uživatele pro zálohy %1").arg(accountName(*plan.backup)));
            makeAccount(admin, plan, *plan.backup, passwords.backup, backupPrivileges(), made);
        }
        if (plan.schema) {
            // Kept as a session setting, so that the unqualified schema statements still hit the
            // right database after a quiet reconnect.
            admin.keepSessionSetting(QStringLiteral("USE %1").arg(quotedDatabase(plan.database)));
            step(QStringLiteral("zakládám tabulky a triggery"));
            // Set before the first schema statement, so a schema that fails halfway is removed
            // too.
            made.tables = true;
            // Each statement runs on its own, outside any transaction.
            for (const QString &statement : schemaStatements(plan.upgrade))
                admin.exec(statement);
            const Supervisor &s = plan.supervisor;
            step(QStringLiteral("zakládám vedoucího „%1“").arg(s.login));
            // Both rows commit together or not at all, so the schema never keeps one without the
            // other.
            admin.transaction([&] {
                // A new database has no workstation of an earlier program that
                // compares passwords as typed: it keeps hashes from the start,
                // and the supervisor's password is stored as its hash alone.
                admin.exec(QStringLiteral("INSERT INTO nastaveni (KLIC, HODNOTA) VALUES (?, ?) "
                                          "ON DUPLICATE KEY UPDATE HODNOTA = VALUES(HODNOTA)"),
                           {QString::fromLatin1(passwords::SettingKey), QString::fromLatin1(passwords::HashedValue)});
                // The supervisor's password is stored only in the form that
                // passwords::storedForm() returns.
                admin.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, JMENO, SUPERVISOR, DATUM) "
                                          "VALUES (?, ?, ?, ?, 1, NOW())"),
                           {s.login, passwords::storedForm(admin, s.password), s.abbreviation, s.name});
            });
        }
    } catch (const DbError &e) {
        // Undo runs before the message is built, so the message can say whether everything was
        // removed.
        QStringList left;
        undo(admin, plan, made, left);
        // The administrator reads what the server said, not the clerk's wording of it.
        QString reason =
            e.serverText().isEmpty() || e.nativeCode() == 0
                ? e.text()
                : QStringLiteral("server příkaz odmítl (chyba %1: %2)").arg(e.nativeCode()).arg(e.serverText());
        // Prefixed with the step under way, for example "vytvářím databázi x: …". It stays
        // unprefixed when the failure came before the first step, such as the check for whether
        // the database exists.
        if (!current.isEmpty())
            reason = QStringLiteral("%1: %2").arg(current, reason);
        if (left.isEmpty())
            throw DbError(QStringLiteral("Nastavení se nepodařilo: %1\nVše, co nastavení vytvořilo, bylo zase "
                                         "odstraněno; server je, jak byl.")
                              .arg(reason),
                          e.nativeCode(), e.serverText());
        // Lists what undo() could not remove, so it can be dropped by hand before a second run
        // meets it in problems().
        throw DbError(QStringLiteral("Nastavení se nepodařilo: %1\nNepodařilo se odstranit, co vytvořilo: %2. "
                                     "Odstraňte to ručně, než ho spustíte znovu.")
                          .arg(reason, left.join(QStringLiteral(", "))),
                      e.nativeCode(), e.serverText());
    }
    // The caller receives the generated passwords only here, after a full success.
    return passwords;
}

} // namespace dbsetup
