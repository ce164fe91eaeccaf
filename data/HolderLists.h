#pragma once
// The holder lists the server keeps (table drzitele_zony and its triggers in
// schema.sql): every holder under zone 0, and under each zone the holders
// with at least one card of it, valid or not, each with its name, so that the
// overview reads a list in name order a page at a time. Every change of a row
// is written to drzitele_zmeny, which tells a workstation that keeps names in
// memory what to read again. Likewise karty_zmeny names every card added,
// removed or changed in what the card search looks in.

#include "Db.h"
#include "SqlScript.h"

#include <QList>
#include <QString>

namespace holderlists {

inline constexpr const char *Table = "drzitele_zony";
inline constexpr const char *Changes = "drzitele_zmeny";
inline constexpr const char *CardChanges = "karty_zmeny";
// The zone of the list of every holder.
inline constexpr int Everyone = 0;
// A change row of this zone stands for a change of every list (a refill).
inline constexpr int AllLists = -1;

using Trigger = sqlscript::Trigger;

// The CREATE TABLE statements of the two tables, as schema.sql has them.
QString tableDefinition();
QString changesDefinition();
// The triggers that keep the lists (on owners and cards) and those that write
// the changes (on drzitele_zony), in the order of schema.sql.
QList<Trigger> listTriggers();
QList<Trigger> changeTriggers();
// The table of card changes and its triggers on cards.
QString cardChangesDefinition();
QList<Trigger> cardChangeTriggers();

// Fills the lists afresh from owners and cards, in one transaction, and
// leaves one change row of AllLists in place of the changes before.
void fill(Db &db);

// Up to `most` rows that differ between the lists and owners with cards, as
// text; empty when the lists are exact.
QStringList differences(Db &db, int most = 10);

} // namespace holderlists
