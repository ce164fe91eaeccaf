#pragma once
// Revenue by month as the server keeps it (table trzby_mesice and its triggers
// in schema.sql): what revenue over years reads instead of every document.

#include "Db.h"

#include <QString>
#include <QStringList>

namespace revenuesummary {

inline constexpr const char *Table = "trzby_mesice";

// Zone or card type of the documents that have no card (or whose card has
// none): the summary's key holds no NULL.
inline constexpr int None = -1;

// The summary's statements of schema.sql: the table first, then its triggers.
QStringList definitions();
// The trigger names of definitions(), in their order.
QStringList triggerNames();

// The summary is there and the server keeps it: the table and every trigger.
bool installed(Db &db);

// The groups of the summary computed afresh from the documents and cards: the
// statement that fills the table, and that its contents are checked against.
QString groupsSql();

// Fills the summary afresh from the documents, in one transaction; a booking
// at the same moment waits for it and is counted once.
void fill(Db &db);

// The groups (without the empty ones) that differ between the summary and the
// documents, as text for a report; empty when it is exact.
QStringList differences(Db &db, int most = 10);

} // namespace revenuesummary
