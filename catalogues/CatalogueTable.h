#pragma once
// A catalogue table edited in a grid, row by row: the clerk changes cells,
// appends a row below the last one or deletes one; a changed or new row is
// stored when the grid moves to another row. A row the server (or the row
// check) refuses stays pending, with its values, until it is stored or dropped.

#include <QList>
#include <QSqlTableModel>
#include <QString>
#include <QVariantMap>
#include <functional>

class Db;

struct GridColumn {
    QString name;  // the table's column
    QString title; // the grid's title
    int width;     // pixels
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class CatalogueTable : public QSqlTableModel
{
    Q_OBJECT
public:
    // Checks a row before it is stored; throws DbError with the reason to refuse it.
    // changed tells which columns the clerk has set (every set column of a new row).
    using RowCheck = std::function<void(Db &db, const QSqlRecord &row, bool isNew, const QStringList &changed)>;

    // table may name its schema ("vexlot.user"); the grid shows the given
    // columns, the others (the key among them) stay hidden.
    CatalogueTable(Db &db, const QString &table, QList<GridColumn> columns, QObject *parent = nullptr);

    void setRowCheck(RowCheck check) { m_check = std::move(check); }
    // Values a row is stored with instead of those the clerk typed (a password's
    // hash, say), by column name. With it set, the row is checked, given these
    // values and stored in one transaction; when the row is refused, its cells
    // hold what was typed again. Throws DbError to refuse the row.
    using StoredValues =
        std::function<QVariantMap(Db &db, const QSqlRecord &row, bool isNew, const QStringList &changed)>;
    void setStoredValues(StoredValues values) { m_storedValues = std::move(values); }
    // Gives a new row its key (column ID) just before it is stored, instead of
    // the server's next number; throws DbError to refuse the row. A key that
    // another workstation took meanwhile is replaced by a fresh one.
    using NewKey = std::function<QVariant(Db &db)>;
    void setNewKey(NewKey key) { m_newKey = std::move(key); }
    const QList<GridColumn> &gridColumns() const { return m_columns; }

    // Reads every row, ordered by ID. Throws DbError.
    void open();
    void close();

    // Appends an empty row below the last one and returns its number; a row
    // appended and left untouched is dropped instead of stored.
    int appendRow();
    // The row waiting to be stored, or -1.
    int pendingRow() const;
    // True for a row appended and not stored yet.
    bool isAppended(int row) const { return row >= 0 && row == m_appended; }
    // Stores the pending row (nothing when none). Throws DbError with the row
    // check's reason or the server's own text; the row then stays pending.
    void storePending();
    // Drops the pending row's changes (an appended row disappears).
    void dropPending();
    // Deletes a row from the table at once (a pending other row is stored
    // first). Throws DbError with the server's text; the row then stays.
    void deleteRow(int row);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void storeRow(int row, bool isNew);
    void storeChecked(int row, bool isNew);
    void submitOrThrow();

    Db &m_db;
    QList<GridColumn> m_columns;
    RowCheck m_check;
    StoredValues m_storedValues;
    NewKey m_newKey;
    int m_appended = -1;
    bool m_appendedTouched = false;
};
