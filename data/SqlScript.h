#pragma once
// SQL files of the database: the statements of a script, and the schema the
// programs were built with (data/schema.sql, carried inside the programs).

#include <QString>
#include <QStringList>

namespace sqlscript {

// The statements of a script. A statement ends with a semicolon at the end of a
// line (it is left out of the text given back); lines that start with "--"
// are comments and are left out too.
QStringList statements(const QString &text);

// data/schema.sql as this build carries it.
QString schemaText();

} // namespace sqlscript
