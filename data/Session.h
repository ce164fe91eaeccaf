#pragma once
// The settings file Vexlot.ini and the program's one database connection.

#include "Db.h"
#include "core/SettingsFiles.h"

#include <QString>

#include <functional>

class IniFile;

// The [LogON] section. A missing key gives its default; a key present with an
// empty value gives empty text.
struct LogOn {
    static constexpr const char *DefaultHost = "127.0.0.1";

    QString ip = QString::fromLatin1(DefaultHost);
    QString user = QStringLiteral("vexlot");
    QString password = QStringLiteral("kvelp-RX");
    QString port = QStringLiteral("3306"); // text, passed on as typed
    QString database = QStringLiteral("vexlot");

    static LogOn read(const IniFile &ini);
    static LogOn readFile(const QString &path);
};

// The running program's settings files (portable beside the program, or
// installed: the system's and the user's; SettingsFiles).
SettingsFiles programSettings();
// The file the running program reads the office's settings ([LogON]) from.
QString settingsPath();
// The path of a working file (name) that the programs in programDir write and
// read back, in SettingsFiles::workDir. Throws DbError with the Czech reason
// when the user's folder cannot be made.
QString workFile(const QString &programDir, const QString &name);

// Opens a connection named connectionName from the settings, with the read and
// write timeouts and the session settings of limits (Db::prepareSession). Throws
// DbError with the driver's text when the server cannot be reached; the
// connection then stays registered but closed. A Db made of the connection
// reopens it by itself after a loss. The password is handed to the driver
// directly: no file holds it.
QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName);
QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName, const DbLimits &limits);

// Work on a connection of its own, as a worker thread does: opens it with
// open (given the connection's name), runs work on it, and removes the
// connection afterwards whatever happened. Returns the clerk's text of a
// failure, empty when the work went through.
QString runOnOwnConnection(const QString &name, const std::function<QSqlDatabase(const QString &)> &open,
                           const std::function<void(Db &)> &work);

// Opens the program's one connection into db. A server that is down at the start
// may come up later: db then still gets the connection with its settings, so that
// the next action (the login) connects by itself. The failure is thrown as by
// openConnection.
void openProgramConnection(Db &db, const LogOn &logOn, const QString &connectionName);

// The remembered login name ([TFheslo] Edit1_Text), a key of the user's: the
// user's file's, else the office file's.
QString readLoginName(const SettingsFiles &settings);
// Writes the remembered login name into the user's file, creating the file if
// needed and keeping every other byte of it (IniFile). Throws DbError with a
// clear Czech message on failure, the old file then being whole.
void writeLoginName(const SettingsFiles &settings, const QString &name);
