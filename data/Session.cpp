/*
 * Reads the [LogON] settings, opens MySQL connections from them, runs work on a connection of its
 * own, and keeps the remembered login name in the user's settings file. openConnection registers
 * the named connection before any check can fail. openProgramConnection relies on that: on a
 * failure it takes the registered connection into the Db, so a later action can reconnect.
 * runOnOwnConnection always unregisters its connection afterwards, and reports a failure as text
 * rather than throwing it.
 */
#include "Session.h"

#include "core/IniFile.h"
#include "core/KvoFx.h"

#include <QDir>
#include <QSqlError>

namespace {
const QString LogOnSection = QStringLiteral("LogON");
const QString LoginSection = QStringLiteral("TFheslo");
const QString LoginKey = QStringLiteral("Edit1_Text");
} // namespace

LogOn LogOn::read(const IniFile &ini)
{
    LogOn l;
    // Each key falls back to the struct's own initial value, so a missing key keeps the default.
    l.ip = ini.value(LogOnSection, QStringLiteral("IP"), l.ip);
    l.user = ini.value(LogOnSection, QStringLiteral("User"), l.user);
    l.password = ini.value(LogOnSection, QStringLiteral("Password"), l.password);
    l.port = ini.value(LogOnSection, QStringLiteral("SQLport"), l.port);
    l.database = ini.value(LogOnSection, QStringLiteral("Database"), l.database);
    return l;
}

LogOn LogOn::readFile(const QString &path)
{
    IniFile ini(path);
    ini.load();
    return read(ini);
}

SettingsFiles programSettings()
{
    return SettingsFiles::mainFiles(kvofx::programDir());
}

QString settingsPath()
{
    return programSettings().office();
}

QString workFile(const QString &programDir, const QString &name)
{
    QString error;
    // On failure workDir returns empty text and puts the reason in error; otherwise name is
    // appended to the directory text as it is.
    const QString dir = SettingsFiles::workDir(programDir, &error);
    if (dir.isEmpty())
        throw DbError(error);
    return dir + name;
}

QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName)
{
    return openConnection(logOn, connectionName, DbLimits());
}

QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName, const DbLimits &limits)
{
    // The connection is registered under connectionName here, before the port and open checks, so
    // it stays registered when a later step throws.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    if (!db.isValid())
        throw DbError(QStringLiteral("Ovladač databáze MySQL (QMYSQL) není nainstalován."));
    db.setHostName(logOn.ip);
    db.setUserName(logOn.user);
    db.setPassword(logOn.password);
    db.setDatabaseName(logOn.database);
    // The port is passed on as typed; text that is no port number cannot connect.
    bool ok = false;
    // " 3306 " trims to port 3306; "abc", "0" or "70000" throw with code 2003 before setPort,
    // leaving the registered connection without a port.
    const int port = logOn.port.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw DbError(QStringLiteral("Nelze se spojit s databázovým serverem %1: port \"%2\" v nastavení programu "
                                     "(Vexlot.ini, oddíl [LogON]) není číslo portu. Zavolejte správce.")
                          .arg(logOn.ip, logOn.port),
                      2003);
    db.setPort(port);
    // Short timeouts, so that a server that is down or stops answering holds up
    // neither the start nor an action for long.
    db.setConnectOptions(Db::connectOptions(limits));
    if (!db.open())
        throw Db::clerkError(db.lastError());
    // Runs only on an opened connection; a failure in it also propagates to the caller.
    Db::prepareSession(db, limits);
    return db;
}

QString runOnOwnConnection(const QString &name, const std::function<QSqlDatabase(const QString &)> &open,
                           const std::function<void(Db &)> &work)
{
    QString error;
    {
        try {
            Db db(open(name));
            work(db);
        } catch (const DbError &e) {
            error = e.text();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

void openProgramConnection(Db &db, const LogOn &logOn, const QString &connectionName)
{
    try {
        db = Db(openConnection(logOn, connectionName));
    } catch (const DbError &) {
        // Settings that cannot reach any server (a port that is no number) keep
        // nothing to try again with.
        if (QSqlDatabase::contains(connectionName)) {
            // Fetched without opening it; a port above 0 means setPort was reached, so only an
            // open that failed hands the connection to db.
            QSqlDatabase registered = QSqlDatabase::database(connectionName, false);
            if (registered.port() > 0)
                db = Db(registered);
        }
        // The same exception goes on to the caller, whether or not db received the connection.
        throw;
    }
}

QString readLoginName(const SettingsFiles &settings)
{
    return settings.userValue(LoginSection, LoginKey);
}

void writeLoginName(const SettingsFiles &settings, const QString &name)
{
    QString error;
    if (!settings.setUserValue(LoginSection, LoginKey, name, &error))
        throw DbError(QStringLiteral("Jméno uživatele se nepodařilo uložit do souboru %1: %2")
                          .arg(QDir::toNativeSeparators(settings.user()), error));
}
