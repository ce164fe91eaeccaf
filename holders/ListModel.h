#pragma once
// A read-only grid model over one statement. Three ways to fill it:
// - loadAll: every row of a small list (a holder's cards, a card's documents);
// - loadKeyed / loadKeys: a list whose keys are known in list order (a
//   search's result); the shown columns are fetched a page at a time for the
//   rows the grid actually paints, so a million rows cost a million integers
//   plus the pages on screen;
// - loadPaged: a long list in its order (every holder of the office) read a
//   page at a time from an index: from its start, or around one row; the next
//   or the previous page is read when the grid reaches an end of what is read,
//   so opening it costs one page whatever the length of the list.
// Values are displayed by the column's format; database errors while painting
// are reported through fetchFailed, never thrown into the event loop.

#include "data/Db.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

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

// A list read a page at a time in the order of (orderName, orderKey); rows
// of equal names go by the key, a NULL name comes first.
struct PagedList {
    QString columns;   // the fields, in their order, as select expressions
    QString from;      // tables and joins
    QString condition; // what the list holds (bound values below)
    QVariantList values;
    QString orderName; // the name the list is ordered by
    QString orderKey;  // the key (an integer) that orders equal names
};

// The condition for the rows after (or before) the row of the given name and
// key, the row itself included when inclusive; bound values appended to values.
QString keysetCondition(const QString &orderName, const QString &orderKey, bool after, bool inclusive,
                        const QVariant &name, const QVariant &key, QVariantList &values);

class ListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageSize = 128;
    static constexpr int MaxCachedPages = 64; // keyed: pages of shown columns; paged: pages of rows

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
    // The keys given, in their order; pageSql as for loadKeyed.
    void loadKeys(QVector<qint64> keys, const QString &pageSql);
    // The list's first page, or the pages around the row of aroundKey when the
    // list holds it.
    void loadPaged(const PagedList &list, const QVariant &aroundKey = {});
    void clear();

    // Paged: whether rows before the first row read, or after the last, may
    // be there, and reading the next page of them.
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;
    bool canFetchEarlier() const;
    // Reads the page before the first row; returns the number of rows put in front.
    int fetchEarlier();
    // The row of a key; a paged list not holding it in its pages read reads the
    // pages around it (a reset). -1 when the list does not hold the key.
    int locate(const QVariant &key);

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
    // Paged: rows read long ago were dropped from the front (the list keeps
    // MaxCachedPages pages); a grid stays on the same rows by moving up as many.
    void rowsDroppedInFront(int count);

private:
    int fieldIndex(const QString &field) const;
    const QVariantList *rowData(int row) const;
    void fetchPage(int page) const;
    // Paged: up to PageSize rows after (or before) the row of name and key, in
    // list order; with a null key, from the list's start.
    QVector<QVariantList> readPage(bool after, bool inclusive, const QVariant &name, const QVariant &key,
                                   int limit) const;
    void reportFailure(const QString &text) const;
    // The orderName of the list's row of key; none when the list does not hold it.
    std::optional<QVariant> nameOf(const PagedList &list, const QVariant &key) const;

    Db &m_db;
    QStringList m_fields;
    QList<Column> m_columns;
    bool m_keyed = false;
    bool m_paged = false;
    PagedList m_list;
    bool m_moreBefore = false;
    bool m_moreAfter = false;
    QString m_pageSql;
    QString m_allSql;
    QVariantList m_allValues;
    QVector<qint64> m_keys;                            // keyed: the list order
    mutable QHash<int, QVector<QVariantList>> m_pages; // keyed: fetched pages
    QVector<QVariantList> m_rows;                      // loadAll: every row; paged: the rows read
    QVector<QVariant> m_names;                         // paged: each row's orderName
};

} // namespace holders
