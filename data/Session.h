#pragma once
// The settings file Vexlot.ini and the program's one database connection.

#include "Db.h"

#include <QString>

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

// The settings file of the program directory.
QString settingsPath();

// Opens a connection named connectionName from the settings, with the read and
// write timeouts and the session settings of limits (Db::prepareSession). Throws
// DbError with the driver's text when the server cannot be reached; the
// connection then stays registered but closed. A Db made of the connection
// reopens it by itself after a loss. The password is handed to the driver
// directly: no file holds it.
QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName);
QSqlDatabase openConnection(const LogOn &logOn, const QString &connectionName, const DbLimits &limits);

// The remembered login name ([TFheslo] Edit1_Text).
QString readLoginName(const QString &iniPath);
// Writes the remembered login name, creating the file if needed and keeping
// every other byte of it (IniFile). Throws DbError with a clear Czech message on
// failure, the old file then being whole.
void writeLoginName(const QString &iniPath, const QString &name);
