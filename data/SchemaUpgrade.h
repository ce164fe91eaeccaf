#pragma once
// Bringing an office's existing database to the shape of schema.sql in place:
// the keys, unique indexes, indexes, defaults and checks the programs rely on,
// and the columns the programs have added (the clerk and workstation of a
// document), which start empty. Only the structure changes: no row is deleted
// or rewritten, no column retyped. Rows that a new key or check would refuse (two documents with one
// number, two cards with one number, ...) are listed instead, and nothing is
// changed until the office has resolved them. A database already in shape
// needs no change, so running the upgrade twice changes nothing the second time.

#include "Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace schemaupgrade {

// One change: a statement of its own (DDL commits by itself), or steps of
// their own where one statement is not enough.
struct Change {
    QString text; // what it does, for the report
    QString sql;
    std::function<void(Db &)> steps = {}; // when set, made instead of sql
};

// Rows that stand in the way of one change, or (in Plan::notices) rows to
// look at that do not.
struct Conflict {
    QString text;            // what the rows break
    QStringList rows;        // one line per row
    QStringList advice = {}; // how to put them right, statements included; may be empty
};

struct Plan {
    QList<Change> changes;
    QList<Conflict> conflicts;
    QList<Conflict> notices; // reported, but no change waits for them
};

// Told what the planning or the upgrade is about to do, before a statement
// that may take long.
using Progress = std::function<void(const QString &)>;

// Reads the database's structure and rows; changes nothing.
Plan plan(Db &db, const Progress &progress = {});

// Makes the plan's changes one at a time, telling each as it starts (started)
// and after it is done (done). Refuses (DbError) while the plan holds conflicts.
void apply(Db &db, const Plan &plan, const std::function<void(const Change &)> &done = {},
           const std::function<void(const Change &)> &started = {});

// The whole command: reports the plan, then lists the conflicts and stops, or
// (unless checkOnly) makes the changes. Returns the exit code: 0 nothing to
// change, or every change made; 1 rows to resolve (nothing changed), or with
// checkOnly changes to make (a summary that differs from the documents among
// them); 2 a database error.
int run(Db &db, QTextStream &out, bool checkOnly);

} // namespace schemaupgrade
