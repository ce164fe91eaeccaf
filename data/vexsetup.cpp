// vexsetup: makes a new office database on an existing MariaDB or MySQL server
// in one step, as the server's administrator: the database, the programs' user,
// a user for vexupgrade, optionally a user for the backups, the schema with its
// triggers and the first supervisor. A database that already holds tables is
// left alone (vexupgrade brings an existing database to the schema).
//
//   vexsetup [--host HOST] [--port PORT] [--socket PATH] [--admin USER]
//            [--admin-password-file FILE] [--database NAME]
//            [--app-user NAME] [--app-host PATTERN] [--upgrade-user NAME] [--upgrade-host PATTERN]
//            [--backup-user NAME] [--backup-host PATTERN]
//            [--supervisor LOGIN] [--supervisor-abbreviation ZK] [--supervisor-name NAME]
//            [--supervisor-password-stdin] [--no-schema]
//            [--logon-ip HOST] [--ini FILE] [--upgrade-ini FILE] [--backup-cnf FILE]
//
// The administrator's password comes from --admin-password-file (its first
// line), else from VEXSETUP_ADMIN_PASSWORD, else it is asked on the terminal.
// The supervisor's password is asked on the terminal twice without echo (or
// read as one line from standard input with --supervisor-password-stdin); it is
// never printed and never written to a file. The passwords of the new accounts
// are made at random and printed once as the settings the programs read, or
// written into the files named by --ini, --upgrade-ini and --backup-cnf.
// Exit code:
//   0  everything made;
//   1  refused, nothing changed: the database holds tables, an account exists,
//      a wrong value;
//   2  an error: a wrong argument, no connection, a statement the server refused
//      (what was made before it is removed again).

#include "core/IniFile.h"
#include "data/DbSetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

bool stdinIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin));
#else
    return isatty(STDIN_FILENO);
#endif
}

// One line from standard input, without its line end.
QString readLine()
{
    std::string line;
    std::getline(std::cin, line);
    QString text = QString::fromStdString(line);
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Asks on the terminal without showing what is typed.
QString askHidden(QTextStream &err, const QString &prompt)
{
    err << prompt << Qt::flush;
    QString text;
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
    wchar_t buffer[512];
    DWORD read = 0;
    if (ReadConsoleW(in, buffer, 511, &read, nullptr))
        text = QString::fromWCharArray(buffer, static_cast<int>(read));
    SetConsoleMode(in, mode);
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
#else
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    text = readLine();
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
#endif
    err << "\n" << Qt::flush;
    return text;
}

struct Arguments {
    dbsetup::Server server;
    QString admin = QStringLiteral("root");
    QString adminPasswordFile;
    dbsetup::Plan plan;
    bool supervisorFromStdin = false;
    QString logonIp;
    QString ini;
    QString upgradeIni;
    QString backupCnf;
};

const char *const Usage =
    "usage: vexsetup [--host HOST] [--port PORT] [--socket PATH] [--admin USER]\n"
    "                [--admin-password-file FILE] [--database NAME]\n"
    "                [--app-user NAME] [--app-host PATTERN] [--upgrade-user NAME] [--upgrade-host PATTERN]\n"
    "                [--backup-user NAME] [--backup-host PATTERN]\n"
    "                [--supervisor LOGIN] [--supervisor-abbreviation ZK] [--supervisor-name NAME]\n"
    "                [--supervisor-password-stdin] [--no-schema]\n"
    "                [--logon-ip HOST] [--ini FILE] [--upgrade-ini FILE] [--backup-cnf FILE]\n";

bool parse(QStringList args, Arguments &a)
{
    QString backupHost = QStringLiteral("localhost");
    QString backupUser;
    while (!args.isEmpty()) {
        const QString o = args.takeFirst();
        if (o == QLatin1String("--supervisor-password-stdin")) {
            a.supervisorFromStdin = true;
            continue;
        }
        if (o == QLatin1String("--no-schema")) {
            a.plan.schema = false;
            continue;
        }
        if (args.isEmpty())
            return false;
        const QString v = args.takeFirst();
        if (o == QLatin1String("--host"))
            a.server.host = v;
        else if (o == QLatin1String("--port")) {
            bool ok = false;
            a.server.port = v.toInt(&ok);
            if (!ok || a.server.port <= 0 || a.server.port > 65535)
                return false;
        } else if (o == QLatin1String("--socket"))
            a.server.socket = v;
        else if (o == QLatin1String("--admin"))
            a.admin = v;
        else if (o == QLatin1String("--admin-password-file"))
            a.adminPasswordFile = v;
        else if (o == QLatin1String("--database"))
            a.plan.database = v;
        else if (o == QLatin1String("--app-user"))
            a.plan.app.user = v;
        else if (o == QLatin1String("--app-host"))
            a.plan.app.host = v;
        else if (o == QLatin1String("--upgrade-user"))
            a.plan.upgrade.user = v;
        else if (o == QLatin1String("--upgrade-host"))
            a.plan.upgrade.host = v;
        else if (o == QLatin1String("--backup-user"))
            backupUser = v;
        else if (o == QLatin1String("--backup-host"))
            backupHost = v;
        else if (o == QLatin1String("--supervisor"))
            a.plan.supervisor.login = v;
        else if (o == QLatin1String("--supervisor-abbreviation"))
            a.plan.supervisor.abbreviation = v;
        else if (o == QLatin1String("--supervisor-name"))
            a.plan.supervisor.name = v;
        else if (o == QLatin1String("--logon-ip"))
            a.logonIp = v;
        else if (o == QLatin1String("--ini"))
            a.ini = v;
        else if (o == QLatin1String("--upgrade-ini"))
            a.upgradeIni = v;
        else if (o == QLatin1String("--backup-cnf"))
            a.backupCnf = v;
        else
            return false;
    }
    if (!backupUser.isEmpty())
        a.plan.backup = dbsetup::Account{backupUser, backupHost};
    if (a.logonIp.isEmpty())
        a.logonIp = a.server.host;
    return true;
}

// The administrator's password: from the file, the environment, or the terminal.
bool adminPassword(const Arguments &a, QTextStream &err, QString &password)
{
    if (!a.adminPasswordFile.isEmpty()) {
        QFile f(a.adminPasswordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "vexsetup: soubor s heslem správce " << a.adminPasswordFile << " nelze přečíst: " << f.errorString()
                << "\n";
            return false;
        }
        password = QString::fromUtf8(f.readLine());
        while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
            password.chop(1);
        return true;
    }
    if (qEnvironmentVariableIsSet("VEXSETUP_ADMIN_PASSWORD")) {
        password = qEnvironmentVariable("VEXSETUP_ADMIN_PASSWORD");
        return true;
    }
    if (!stdinIsTerminal()) {
        err << "vexsetup: heslo správce se zadává na terminálu; bez terminálu ho předejte v souboru "
               "(--admin-password-file) nebo v proměnné VEXSETUP_ADMIN_PASSWORD.\n";
        return false;
    }
    password = askHidden(err, QStringLiteral("Heslo správce serveru „%1“ (Enter, když žádné nemá): ").arg(a.admin));
    return true;
}

// The supervisor's password, asked twice on the terminal, or one line of standard input.
bool supervisorPassword(const Arguments &a, QTextStream &err, QString &password)
{
    if (a.supervisorFromStdin) {
        password = readLine();
        return true;
    }
    if (!stdinIsTerminal()) {
        err << "vexsetup: heslo vedoucího se zadává na terminálu (nebo jako řádek standardního vstupu s "
               "--supervisor-password-stdin).\n";
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        password = askHidden(err, QStringLiteral("Heslo vedoucího „%1“: ").arg(a.plan.supervisor.login));
        if (password.isEmpty()) {
            err << "Heslo nesmí být prázdné.\n";
            continue;
        }
        if (askHidden(err, QStringLiteral("Heslo vedoucího znovu: ")) == password)
            return true;
        err << "Hesla se neshodují.\n";
    }
    err << "vexsetup: heslo vedoucího se nepodařilo zadat dvakrát stejně; nic se nezměnilo.\n";
    return false;
}

// [LogON] of a settings file, as the programs and vexupgrade read it.
struct LogOnLines {
    QString ip, port, database, user, password;
};

// Writes [LogON] into an ini file (keeping the rest of it), or prints it.
bool giveLogOn(QTextStream &out, QTextStream &err, const QString &file, const QString &heading, const LogOnLines &l)
{
    const QList<std::pair<QString, QString>> keys = {{QStringLiteral("IP"), l.ip},
                                                     {QStringLiteral("SQLport"), l.port},
                                                     {QStringLiteral("Database"), l.database},
                                                     {QStringLiteral("User"), l.user},
                                                     {QStringLiteral("Password"), l.password}};
    if (file.isEmpty()) {
        out << "\n" << heading << "\n[LogON]\n";
        for (const auto &[key, value] : keys)
            out << key << "=" << value << "\n";
        return true;
    }
    IniFile ini(file);
    ini.load();
    for (const auto &[key, value] : keys)
        ini.setValue(QStringLiteral("LogON"), key, value);
    if (!ini.save()) {
        // The accounts exist now: their settings must reach the administrator anyway.
        err << "vexsetup: do souboru " << file << " nelze zapsat: " << ini.errorString() << "\n";
        giveLogOn(out, err, QString(), heading, l);
        return false;
    }
    out << "\n" << heading << "\n  zapsáno do " << file << " (oddíl [LogON])\n";
    return true;
}

// The client options file the backup script passes to mariadb-dump.
bool giveBackupOptions(QTextStream &out, QTextStream &err, const QString &file, const QString &text)
{
    const QString heading =
        QStringLiteral("Pro zálohy (scripts/backup.sh ... --defaults-extra-file=SOUBOR, soubor čitelný jen správcem):");
    if (file.isEmpty()) {
        out << "\n" << heading << "\n" << text;
        return true;
    }
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(text.toUtf8()) < 0 || !f.commit()) {
        err << "vexsetup: do souboru " << file << " nelze zapsat: " << f.errorString() << "\n";
        out << "\n" << heading << "\n" << text;
        return false;
    }
    out << "\n" << heading << "\n  zapsáno do " << file << "\n";
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Arguments a;
    if (!parse(QCoreApplication::arguments().mid(1), a)) {
        err << Usage;
        return 2;
    }
    QString password;
    if (!adminPassword(a, err, password))
        return 2;
    int rc = 2;
    const QString connection = QStringLiteral("vexsetup");
    try {
        Db admin(dbsetup::openAdmin(a.server, a.admin, password, connection));
        password.fill(QLatin1Char(' '));
        out << "Server "
            << (a.server.socket.isEmpty() ? a.server.host + QLatin1Char(':') + QString::number(a.server.port)
                                          : a.server.socket)
            << ", databáze " << a.plan.database << "\n"
            << Qt::flush;
        QStringList problems = dbsetup::problems(admin, a.plan);
        // The supervisor's password is asked only when nothing else stands in the way.
        const bool asked =
            !problems.isEmpty() || !a.plan.schema || supervisorPassword(a, err, a.plan.supervisor.password);
        if (asked && problems.isEmpty() && a.plan.schema)
            if (const QString p = dbsetup::passwordProblem(a.plan.supervisor.password); !p.isEmpty())
                problems << p;
        if (!asked) {
            rc = 2;
        } else if (!problems.isEmpty()) {
            out << "Nastavení nelze provést:\n";
            for (const QString &p : problems)
                out << "  " << p << "\n";
            out << "Nic nebylo změněno.\n";
            rc = 1;
        } else {
            const dbsetup::Passwords made = dbsetup::run(admin, a.plan, [&](const QString &s) {
                out << "  provádím: " << s << " ...\n" << Qt::flush;
            });
            a.plan.supervisor.password.fill(QLatin1Char(' '));
            out << "Hotovo.\n";
            if (a.plan.schema)
                out << "Vedoucí se přihlásí jménem „" << a.plan.supervisor.login << "“ a zadaným heslem; další "
                    << "uživatele založí v Nastavení → Uživatelé.\n";
            const QString port = QString::number(a.server.port);
            bool written =
                giveLogOn(out, err, a.ini,
                          QStringLiteral("Do Vexlot.ini v adresáři programů každého pracoviště (oddíl [LogON]):"),
                          {a.logonIp, port, a.plan.database, a.plan.app.user, made.app});
            written = giveLogOn(out, err, a.upgradeIni,
                                QStringLiteral("Pro vexupgrade (vlastní soubor, například upgrade.ini; spouští se "
                                               "vexupgrade --ini upgrade.ini):"),
                                {a.logonIp, port, a.plan.database, a.plan.upgrade.user, made.upgrade})
                      && written;
            if (a.plan.backup)
                written =
                    giveBackupOptions(
                        out, err, a.backupCnf,
                        QStringLiteral("[client]\nuser=%1\npassword=%2\n").arg(a.plan.backup->user, made.backup)
                            + (a.server.socket.isEmpty() ? QStringLiteral("host=%1\nport=%2\n").arg(a.server.host, port)
                                                         : QStringLiteral("socket=%1\n").arg(a.server.socket)))
                    && written;
            if (a.ini.isEmpty() || a.upgradeIni.isEmpty() || (a.plan.backup && a.backupCnf.isEmpty()))
                out << "\nHesla uživatelů databáze jsou vypsána jen teď; zapište je, jinde uložena nejsou.\n";
            rc = written ? 0 : 2;
        }
    } catch (const DbError &e) {
        err << "vexsetup: " << e.text() << "\n";
    }
    QSqlDatabase::removeDatabase(connection);
    return rc;
}
