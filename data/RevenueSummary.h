#pragma once
// Revenue by month as the server keeps it (table trzby_mesice and its triggers
// in schema.sql): what revenue over years reads instead of every document.

#include "Db.h"
#include "SqlScript.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace revenuesummary {

inline constexpr const char *Table = "trzby_mesice";

// Zone or card type of the documents that have no card (or whose card has
// none): the summary's key holds no NULL.
inline constexpr int None = -1;

// One trigger of the summary as schema.sql creates it.
using Trigger = sqlscript::Trigger;

// The summary's CREATE TABLE statement of schema.sql.
QString tableDefinition();
// Its triggers, in the order of schema.sql. Both are read from the schema
// carried inside the program, once.
const QList<Trigger> &triggers();

// The summary is there and the server keeps it: the table and every trigger.
bool installed(Db &db);

// Fills the summary afresh from the documents, in one transaction; a booking
// at the same moment waits for it and is counted once.
void fill(Db &db);

// The groups (without the empty ones) that differ between the summary and the
// documents, as text for a report; empty when it is exact.
QStringList differences(Db &db, int most = 10);

} // namespace revenuesummary
