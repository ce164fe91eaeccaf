#pragma once
// SQL files of the database: the statements of a script, and the schema the
// programs were built with (data/schema.sql, carried inside the programs).

#include <QList>
#include <QString>
#include <QStringList>

namespace sqlscript {

// The statements of a script. A statement ends with a semicolon at the end of a
// line (it is left out of the text given back); lines that start with "--"
// are comments and are left out too.
QStringList statements(const QString &text);

// data/schema.sql as this build carries it.
QString schemaText();

// A CREATE TRIGGER statement of a script, in its parts.
struct Trigger {
    QString name;
    QString timing; // BEFORE or AFTER
    QString event;  // INSERT, UPDATE or DELETE
    QString table;
    QString body;   // what follows FOR EACH ROW
    QString sql;    // the whole CREATE TRIGGER statement
};
// The CREATE TRIGGER statements of a script, in its order.
QList<Trigger> triggers(const QString &text);

} // namespace sqlscript
