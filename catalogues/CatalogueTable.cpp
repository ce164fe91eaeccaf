/*
 * Wraps QSqlTableModel in manual-submit mode, so edits collect in the model until storePending
 * writes the one pending row. A row is pending when any of its cells is dirty. m_appended and
 * m_appendedTouched track the appended row, so a new row nobody typed into is dropped instead of
 * stored. Storing runs the optional row check, puts in the stored values (inside a transaction
 * when they are set) and can give a new row its key, retrying on a duplicate. A refusal throws
 * DbError and leaves the typed values pending. open must run before editing, and close throws away
 * anything unsaved.
 */
#include "CatalogueTable.h"

#include "core/KvoFx.h"
#include "data/Db.h"

#include <QSqlError>
#include <QSqlRecord>

CatalogueTable::CatalogueTable(Db &db, const QString &table, QList<GridColumn> columns, QObject *parent)
    : QSqlTableModel(parent, db.handle())
    , m_db(db)
    , m_columns(std::move(columns))
{
    // With manual submit, edits stay in the model until submitAll, which lets a refused row stay
    // pending with its values.
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    setTable(table);
}

void CatalogueTable::open()
{
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    if (record().isEmpty()) {
        setTable(tableName()); // the table's columns, read again now that the connection is open
        // An empty record even after reading the table again means the table cannot be read, so
        // the driver's error is reported.
        if (record().isEmpty())
            throw DbError(Db::errorText(lastError()));
    }
    const int id = record().indexOf(QStringLiteral("ID"));
    if (id >= 0)
        setSort(id, Qt::AscendingOrder);
    for (const GridColumn &c : m_columns) {
        const int col = record().indexOf(c.name);
        if (col >= 0)
            setHeaderData(col, Qt::Horizontal, c.title);
    }
    m_appended = -1;
    if (!select())
        throw DbError(Db::errorText(lastError()));
    // Every row is fetched now, so rowCount, pendingRow and the position of an appended row cover
    // the whole table, not just the first batch.
    while (canFetchMore())
        fetchMore();
}

void CatalogueTable::close()
{
    // Unsaved changes are thrown away, not stored.
    revertAll();
    m_appended = -1;
    clear();
}

int CatalogueTable::appendRow()
{
    // If the pending row is refused, this throws and no row is appended.
    storePending();
    // The new row goes below the last: with 10 rows it becomes row 10.
    const int row = rowCount();
    if (!insertRow(row))
        throw DbError(Db::errorText(lastError()));
    m_appended = row;
    // The row stays untouched until the overridden setData changes one of its cells.
    m_appendedTouched = false;
    return row;
}

int CatalogueTable::pendingRow() const
{
    // An inserted row counts as dirty, so the appended row is pending from the start. The first
    // row from the top with any dirty cell is returned.
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            if (isDirty(index(r, c)))
                return r;
        }
    }
    return -1;
}

void CatalogueTable::storePending()
{
    const int row = pendingRow();
    if (row < 0)
        return;
    const bool isNew = row == m_appended;
    // A row that was appended but never typed into is dropped instead of being stored empty.
    if (isNew && !m_appendedTouched) {
        dropPending();
        return;
    }
    if (m_storedValues)
        m_db.transaction([&] { storeRow(row, isNew); });
    else
        storeRow(row, isNew);
    // This is reached only when storing did not throw, so a refused new row keeps its appended
    // mark.
    m_appended = -1;
}

void CatalogueTable::storeRow(int row, bool isNew)
{
    const QSqlRecord rec = record(row);
    QStringList changed;
    for (int c = 0; c < rec.count(); ++c) {
        // For a new row the changed columns are the generated fields, which are the ones setData
        // gave a value; for an existing row they are the dirty cells.
        if (isNew ? rec.isGenerated(c) : isDirty(index(row, c)))
            changed << rec.fieldName(c);
    }
    // The check throws to refuse the row, so nothing below runs for a refused row.
    if (m_check)
        m_check(m_db, rec, isNew, changed);
    // The values to store go into the cells; a refused row gets back what was typed.
    QList<std::pair<int, QVariant>> typed;
    const auto restoreTyped = [&] {
        for (const auto &[column, value] : typed)
            QSqlTableModel::setData(index(row, column), value);
    };
    if (m_storedValues) {
        const QVariantMap values = m_storedValues(m_db, rec, isNew, changed);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int column = rec.indexOf(it.key());
            if (column < 0)
                continue;
            // The typed value is saved before it is overwritten, so restoreTyped can put it back.
            typed.append({column, rec.value(column)});
            // The base setData is called directly, so the substituted values do not mark the
            // appended row as touched.
            QSqlTableModel::setData(index(row, column), it.value());
        }
    }
    try {
        storeChecked(row, isNew);
    } catch (...) {
        restoreTyped();
        throw;
    }
}

void CatalogueTable::storeChecked(int row, bool isNew)
{
    const int keyColumn = record().indexOf(QStringLiteral("ID"));
    // Without m_newKey or an ID column, the server assigns the key.
    if (isNew && m_newKey && keyColumn >= 0) {
        // Only native code 1062 gets a fresh key, for up to three attempts; any other error, or a
        // third 1062, is thrown.
        for (int attempt = 1;; ++attempt) {
            // Each attempt asks m_newKey again, so the second attempt stores a new key rather than
            // the refused one.
            QSqlTableModel::setData(index(row, keyColumn), m_newKey(m_db));
            try {
                submitOrThrow();
                break;
            } catch (const DbError &e) {
                if (e.nativeCode() != 1062 || attempt == 3)
                    throw;
            }
        }
    } else {
        submitOrThrow();
    }
}

void CatalogueTable::dropPending()
{
    // revertAll reverts every row, which removes an appended row completely.
    revertAll();
    m_appended = -1;
}

void CatalogueTable::deleteRow(int row)
{
    if (row == m_appended) {
        dropPending();
        return;
    }
    // A different pending row is stored first; if it is refused, this throws and the row is not
    // deleted. This row's own unsaved changes are reverted before it is deleted.
    if (pendingRow() != row)
        storePending();
    else
        revertAll();
    // removeRow only marks the row; the submit sends the delete, and on failure revertAll brings
    // the row back.
    if (!removeRow(row))
        throw DbError(Db::errorText(lastError()));
    try {
        submitOrThrow();
    } catch (...) {
        revertAll();
        throw;
    }
}

void CatalogueTable::submitOrThrow()
{
    if (submitAll()) {
        // On success submitAll selects the table again, so the rows are fetched in full again, as
        // in open.
        while (canFetchMore())
            fetchMore();
        return;
    }
    const QSqlError e = lastError();
    // The native code travels with the error so that storeChecked can recognise code 1062.
    throw DbError(Db::errorText(e), e.nativeErrorCode().toInt());
}

QVariant CatalogueTable::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        const QString name = record().fieldName(index.column());
        for (const GridColumn &c : m_columns) {
            // Column names are matched without regard to case.
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return int(c.alignment);
        }
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // Date-times as the office writes them, whatever the workstation's locale;
        // the tooltip shows a value too long for its column whole.
        const QVariant v = QSqlTableModel::data(index, Qt::DisplayRole);
        // A null date-time is passed through unchanged.
        if (v.typeId() == QMetaType::QDateTime && !v.isNull())
            return kvofx::stampDateTime(v.toDateTime());
        return v;
    }
    return QSqlTableModel::data(index, role);
}

QVariant CatalogueTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        const QString name = record().fieldName(section);
        for (const GridColumn &c : m_columns) {
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return int(c.titleAlignment);
        }
    }
    return QSqlTableModel::headerData(section, orientation, role);
}

bool CatalogueTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const bool ok = QSqlTableModel::setData(index, value, role);
    // Only a successful edit of the appended row marks it as touched.
    if (ok && index.row() == m_appended)
        m_appendedTouched = true;
    return ok;
}
