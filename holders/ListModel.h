#pragma once
// A read-only grid model over one statement. Two ways to fill it:
// - loadAll: every row of a small list (a holder's cards, a card's documents);
// - loadKeyed: a long list (every holder of the office). Only the keys are read
//   in list order; the shown columns are fetched a page at a time for the rows
//   the grid actually paints, so 200 000 holders cost 200 000 integers plus the
//   pages on screen.
// Values are displayed by the column's format; database errors while painting
// are reported through fetchFailed, never thrown into the event loop.

#include "data/Db.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace holders {

struct Column {
    enum Format {
        Text,
        Date,     // dd.MM.yyyy
        DateTime, // dd.MM.yyyy HH:mm:ss
        Money,    // decimal comma, no trailing zeros
        Whole,    // "### ##0": whole Kč with a blank between thousands
    };
    QString field;
    QString title;
    int width = 64; // 0: the grid's default
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    Format format = Text;
    Qt::Alignment titleAlign = Qt::AlignLeft | Qt::AlignVCenter;
};

// The text of a value in a grid cell.
QString displayText(Column::Format format, const QVariant &value);

class ListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageSize = 128;
    static constexpr int MaxCachedPages = 64;

    // fields: every column the statements return, in their order; columns: the
    // shown ones (each names one of fields).
    ListModel(Db &db, QStringList fields, QList<Column> columns, QObject *parent = nullptr);

    const QList<Column> &columns() const { return m_columns; }
    const QStringList &fields() const { return m_fields; }

    // Every row of the statement (its columns in the order of fields).
    void loadAll(const QString &sql, const QVariantList &values = {});
    // keysSql returns one column, the key (the first of fields), in list order.
    // pageSql returns the fields for the keys put in place of "%1" ("?,?,...").
    // onlyKeysSql, when given, returns the keys that may be listed: the list keeps
    // its order and drops every other key. (Reading the two lists and keeping the
    // common keys is several times quicker than the server's semi-join.)
    void loadKeyed(const QString &keysSql, const QVariantList &values, const QString &pageSql,
                   const QString &onlyKeysSql = {}, const QVariantList &onlyKeysValues = {});
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A stored value of a row, by field name (case-insensitive); invalid when out of range.
    QVariant value(int row, const QString &field) const;
    // The first row whose field equals value (compared as text); -1 when none.
    int findRow(const QString &field, const QVariant &value) const;
    // Re-reads one row from the database (after a change of that row).
    void refreshRow(int row);

signals:
    // A page could not be read while the grid painted it.
    void fetchFailed(const QString &text) const;

private:
    int fieldIndex(const QString &field) const;
    const QVariantList *rowData(int row) const;
    void fetchPage(int page) const;

    Db &m_db;
    QStringList m_fields;
    QList<Column> m_columns;
    bool m_keyed = false;
    QString m_pageSql;
    QString m_allSql;
    QVariantList m_allValues;
    QVector<QVariant> m_keys;                          // keyed: the list order
    mutable QHash<int, QVector<QVariantList>> m_pages; // keyed: fetched pages
    QVector<QVariantList> m_rows;                      // loadAll: every row
};

} // namespace holders
