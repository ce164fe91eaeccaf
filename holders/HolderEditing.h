#pragma once
// The holder editor's business steps: the one editing row of the clerk's holder
// table, the change lines written when a field is left while correcting a
// holder, the warning on an identity or company number that another holder
// already has, and the save that replaces the stored holder in one transaction.

#include "core/Seams.h"
#include "data/Db.h"
#include "data/ScratchTable.h"

#include <QSqlRecord>
#include <QString>

namespace holders {

class HolderEditing
{
public:
    enum Mode { New = 0, Edit = 1 };

    // Opens the clerk's holder table (prepared by the overview) and its row.
    HolderEditing(Db &db, Ui &ui, const QString &cisloPC, Mode mode);

    Mode mode() const { return m_mode; }
    // The editing row as it stands (not yet stored anywhere).
    const QSqlRecord &row() const { return m_row; }
    QString text(const QString &column) const;
    // Puts a typed value into the editing row.
    void setText(const QString &column, const QString &value);

    // A field was left with value in it: the value goes into the row and, while
    // correcting a holder, a changed value adds a change line to the row's note.
    void fieldLeft(const QString &column, const QString &value);

    // The identity / company number field was left. Another holder with the
    // same number (compared as text) raises "POZOR. Toto číslo existuje:" with
    // OK / Cancel; Cancel returns false (the clerk goes back into the field, no
    // change line). An empty number looks for nothing.
    bool icoLeft(const QString &value);

    // Stores the row and replaces the holder in owners by it (a new holder gets
    // its number from the server), as one action (data/Actions.h). Returns the
    // holder's number.
    int save();

    // The text of the duplicate warning for a found holder.
    static QString duplicateText(const QString &name, const QString &street, const QString &city);

    // The holder's note after the clerk edited it in the "poznámka" box: stored
    // is the note the box was filled from (lines separated by CR, or CR LF, or a
    // lone LF), shown the box's text afterwards (lines separated by LF). Every
    // line break that was already there keeps its stored form; a line break
    // the clerk typed is stored as CR LF, as the note box of the office keeps it.
    static QString noteFromBox(const QString &stored, const QString &shown);

private:
    Db &m_db;
    Ui &m_ui;
    QString m_cisloPC;
    ScratchTable m_table;
    Mode m_mode;
    QSqlRecord m_row;
};

} // namespace holders
