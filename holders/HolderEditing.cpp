#include "HolderEditing.h"

#include "core/KvoFx.h"
#include "data/Actions.h"
#include "data/AuditNotes.h"

#include <QSqlQuery>

namespace holders {

HolderEditing::HolderEditing(Db &db, Ui &ui, const QString &cisloPC, Mode mode)
    : m_db(db)
    , m_ui(ui)
    , m_cisloPC(cisloPC)
    , m_table(db, cisloPC, ScratchTable::Kind::Own)
    , m_mode(mode)
    , m_row(m_table.open())
{}

QString HolderEditing::text(const QString &column) const
{
    return kvofx::textOf(m_row.value(column));
}

void HolderEditing::setText(const QString &column, const QString &value)
{
    if (m_row.indexOf(column) < 0)
        throw DbError(QStringLiteral("Editovaný řádek nemá pole %1.").arg(column));
    // An untouched empty field stays as it was stored (NULL stays NULL).
    if (value.isEmpty() && m_row.isNull(column))
        return;
    m_row.setValue(column, value);
}

void HolderEditing::fieldLeft(const QString &column, const QString &value)
{
    setText(column, value);
    if (m_mode != Edit)
        return;
    const QString line = audit::holderChange(m_db, m_row.value(QStringLiteral("ID_owner")), column, value);
    if (!line.isNull())
        audit::appendToRow(m_row, QStringLiteral("OWN_note_owner"), line);
}

QString HolderEditing::duplicateText(const QString &name, const QString &street, const QString &city)
{
    return QStringLiteral("POZOR. Toto číslo existuje:") + audit::CR + name + audit::CR + street + audit::CR + city;
}

bool HolderEditing::icoLeft(const QString &value)
{
    setText(QStringLiteral("OWN_identOrICO"), value);
    if (!value.trimmed().isEmpty()) {
        // The typed number is data: it is compared with the stored text as a bound value.
        QSqlQuery q = m_db.exec(QStringLiteral("select OWN_name, OWN_streetCP, OWN_city from owners "
                                               "where OWN_identOrICO=? and ID_owner<>? order by ID_owner LIMIT 1"),
                                {value, m_row.value(QStringLiteral("ID_owner")).toInt()});
        if (q.next()) {
            const QString text =
                duplicateText(kvofx::textOf(q.value(0)), kvofx::textOf(q.value(1)), kvofx::textOf(q.value(2)));
            if (!m_ui.warning(text, true))
                return false;
        }
    }
    fieldLeft(QStringLiteral("OWN_identOrICO"), value);
    return true;
}

int HolderEditing::save()
{
    // The editing row into the clerk's table and the holder written back, as one
    // action: run again from the row as typed when the server asks for it, and
    // settled by its key when the answer is lost.
    const QSqlRecord typed = m_row;
    int id = 0;
    actions::Action action(m_db, actions::Kind::HolderSave, m_cisloPC);
    try {
        action.run([&] {
            m_row = typed;
            m_table.post(m_row);
            id = m_table.writeBackHolder();
            action.numbers().holder = id;
        });
    } catch (...) {
        m_row = typed;
        throw;
    }
    if (!action.notice().isEmpty()) {
        id = action.numbers().holder.toInt();
        m_ui.information(action.notice());
    }
    return id;
}

} // namespace holders
