#pragma once
// A clerk's scratch table: the one-row copy of a holder or a card that an editor
// works on, named "tmp" + the clerk's abbreviation + "own", "card" or "card2".
// Editors never change owners or cards in place; the write-back replaces the
// stored row by the scratch row, in one transaction.

#include "Db.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>

// --- Clerks' abbreviations as parts of table names ---------------------------------
// An abbreviation names the clerk's scratch tables, "tmp" + abbreviation + "own",
// "card" or "card2", quoted with backticks. It is usable when it holds only
// letters (with diacritics), digits, "_" and "$", and when the longest of those
// names still fits the server's 64 characters and, stored as a file name, the
// file system's 255 bytes. Blank, backtick, dot, blanks and control characters
// are refused.

// The clear message saying why the abbreviation cannot name a table; empty
// when it can.
QString abbreviationProblem(const QString &cisloPC);
inline bool isUsableAbbreviation(const QString &cisloPC)
{
    return abbreviationProblem(cisloPC).isEmpty();
}
// The longest usable abbreviation, in characters (for letters A-Z, digits and "_").
int maxAbbreviationLength();

// A table or column name of the program: letters (with diacritics), digits, "_"
// and "$", 1 to 64 characters, bare or inside one pair of backticks.
bool isPlainName(const QString &name);

class ScratchTable
{
public:
    enum class Kind {
        Own,   // a copy of an owners row
        Card,  // a copy of a cards row: the card editor's editing row
        Card2, // a copy of the clerk's card table: the old card of a copy or renewal
    };

    // Checks the abbreviation before it becomes part of the name; a DbError with
    // the clear message of abbreviationProblem() when it cannot name a table.
    ScratchTable(Db &db, const QString &cisloPC, Kind kind);

    Kind kind() const { return m_kind; }
    // The backtick-quoted table name, ready for a statement.
    const QString &name() const { return m_name; }

    // Re-creating drops and creates the table (DDL: it commits an open
    // transaction, so never call it inside one). The new table has the source's
    // columns and defaults but no keys.
    // An empty table of the source's columns (Own, Card).
    void recreateEmpty();
    // A copy of one stored row: the holder by ID_owner (Own), the card by ID (Card).
    // A second copy of the row ("own0", "card0") keeps it as it was opened, for
    // the write-back.
    void recreateFromRow(const QVariant &key);
    // A copy of the clerk's card table (Card2).
    void recreateFromCardTable();

    // The editing row: the table's row, or an empty row of its columns (every
    // value NULL) when the table holds none.
    QSqlRecord open();
    // Stores the editing row in the table: inserts it when the table is empty
    // (columns left NULL take the table's defaults: key 0, DAN 21, ...), otherwise
    // overwrites the table's row. Then re-reads it, so row holds what is stored.
    void post(QSqlRecord &row);

    // Changes by other workstations since the row was opened: lines that they
    // appended to the stored row's note (a fee's "doklad N", say) are kept, placed
    // after the lines the editor opened with and before the editor's own; any
    // other change of the stored row (or its removal) refuses the write-back with
    // a DbError that says whose change it was and what to do. Nothing is written
    // then. A write-back that the server rolls back in a deadlock with another
    // workstation (both sides of a card's revenue share: the card and the month's
    // group) is run again as a whole.

    // Holder (Own): deletes the holder with the scratch row's ID_owner (nothing
    // for a new holder, whose row carries 0) and inserts the scratch row.
    // Returns the holder's number: kept on an edit, new from the server for 0.
    int writeBackHolder();

    // Card (Card): deletes the stored card that the scratch row was copied from
    // (by its number and ID, so that no other card can be deleted) and inserts the
    // scratch row with ID 0, which gets a new ID. For a copy or renewal,
    // replacedCardNumber is the old card's number: the old card is replaced in the
    // same way by the row of the clerk's card2 table first. Returns the new ID of
    // the card. All of it in one transaction: a rejected insert changes nothing.
    int writeBackCard(const std::optional<int> &replacedCardNumber = std::nullopt);

private:
    void requireKind(Kind kind, const char *what) const;
    void recreate(const QString &select, const QVariantList &values = {});
    QString snapshotName() const;
    // Compares the stored row of key (owners by ID_owner, cards by number) with
    // the copy made when the row with key and id was opened and merges appended note lines into the
    // editing table; refuses any other change. Returns the stored row's ID, or
    // nothing when no copy of that row was kept.
    std::optional<QVariant> reconcile(const QString &editing, const QVariant &key, const QVariant &id);

    Db &m_db;
    QString m_cisloPC;
    Kind m_kind;
    QString m_name;
};
