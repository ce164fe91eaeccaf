/*
 * Holds rows for a table view in one of three ways: all rows read at once (loadAll), only the keys
 * read with rows fetched a page at a time by key (loadKeyed, loadKeys, fetchPage, rowData), or
 * keyset paging ordered by a name column, then the key, read forward and backward around a window
 * of at most MaxCachedPages pages (loadPaged, readPage, fetchMore, fetchEarlier). m_keyed and
 * m_paged choose the way, and each loader and clear resets them together with the row, key and
 * page caches. data formats a field through displayText by its column's format. Database errors
 * met while the view asks for rows are not thrown: they are reported through a queued fetchFailed
 * signal. refreshRow reads one row again in whichever way the list was loaded.
 */
#include "ListModel.h"

#include "core/Money.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace holders {

QString displayText(Column::Format format, const QVariant &value)
{
    // A null or invalid value shows as an empty cell, whatever the format.
    if (value.isNull() || !value.isValid())
        return {};
    switch (format) {
    case Column::Text:
        return value.toString();
    case Column::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case Column::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case Column::Money:
        return Money::fromVariant(value).toNoteText();
    case Column::Whole: {
        // Whole Kč, halves away from zero, blanks between thousands.
        const std::int64_t units = Money::fromVariant(value).units();
        const std::int64_t half = Money::Scale / 2;
        // Integer division truncates toward zero, so rounding is done on the magnitude and the
        // sign is put back: 2.5 Kč gives 3, and -2.5 Kč gives -3.
        const std::int64_t kc = units >= 0 ? (units + half) / Money::Scale : -((-units + half) / Money::Scale);
        QString digits = QString::number(kc < 0 ? -kc : kc);
        // Blanks go in from the right, every three digits: "1234567" becomes "1234 567" at i=4,
        // then "1 234 567" at i=1. Stopping at i>0 keeps a blank off the front, and the sign is
        // added afterwards, giving "-1 234".
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(' '));
        return kc < 0 ? QLatin1Char('-') + digits : digits;
    }
    }
    // Reached only by a format value that none of the cases above name.
    return value.toString();
}

ListModel::ListModel(Db &db, QStringList fields, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_fields(std::move(fields))
    , m_columns(std::move(columns))
{}

void ListModel::loadAll(const QString &sql, const QVariantList &values)
{
    // All rows are read before the reset begins, so a query that throws leaves the model showing
    // what it had.
    QVector<QVariantList> rows;
    QSqlQuery q = m_db.exec(sql, values);
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row << q.value(i);
        rows << row;
    }
    beginResetModel();
    m_keyed = false;
    m_paged = false;
    // Kept so that refreshRow can read the whole list again.
    m_allSql = sql;
    m_allValues = values;
    m_rows = std::move(rows);
    m_names.clear();
    m_keys.clear();
    m_pages.clear();
    endResetModel();
}

void ListModel::loadKeyed(const QString &keysSql, const QVariantList &values, const QString &pageSql,
                          const QString &onlyKeysSql, const QVariantList &onlyKeysValues)
{
    // With onlyKeysSql given, only keys that its statement also returns are kept; the keys
    // statement still decides the order.
    QSet<qlonglong> allowed;
    if (!onlyKeysSql.isEmpty()) {
        QSqlQuery only = m_db.exec(onlyKeysSql, onlyKeysValues);
        while (only.next())
            allowed.insert(only.value(0).toLongLong());
    }
    QVector<qint64> keys;
    QSqlQuery q = m_db.exec(keysSql, values);
    // size() is not positive when the driver cannot tell the count, and then nothing is reserved.
    // With a filter, the allowed count bounds the result.
    if (q.size() > 0)
        keys.reserve(onlyKeysSql.isEmpty() ? q.size() : allowed.size());
    while (q.next()) {
        const qint64 key = q.value(0).toLongLong();
        if (onlyKeysSql.isEmpty() || allowed.contains(key))
            keys << key;
    }
    loadKeys(std::move(keys), pageSql);
}

// Only keys are held here. rowData reads rows a page at a time through pageSql, whose %1 receives
// one "?" per key of the page.
void ListModel::loadKeys(QVector<qint64> keys, const QString &pageSql)
{
    beginResetModel();
    m_keyed = true;
    m_paged = false;
    m_pageSql = pageSql;
    m_keys = std::move(keys);
    m_pages.clear();
    m_rows.clear();
    m_names.clear();
    endResetModel();
}

// The WHERE fragment for rows after or before (name, key) in the order of name, then key. Example:
// after, not inclusive, name "Novák", key 7 gives "(n > ? OR (n = ? AND k > ?))" with the values
// Novák, Novák, 7. Going backward from a non-null name takes in every NULL name, since those all
// come earlier.
QString keysetCondition(const QString &orderName, const QString &orderKey, bool after, bool inclusive,
                        const QVariant &name, const QVariant &key, QVariantList &values)
{
    // NULL names come first in the order, and compare with nothing: they get
    // conditions of their own.
    const QString keyOp = after ? (inclusive ? QStringLiteral(">=") : QStringLiteral(">"))
                                : (inclusive ? QStringLiteral("<=") : QStringLiteral("<"));
    if (name.isNull()) {
        values << key;
        return after ? QStringLiteral("((%1 IS NULL AND %2 %3 ?) OR %1 IS NOT NULL)").arg(orderName, orderKey, keyOp)
                     : QStringLiteral("(%1 IS NULL AND %2 %3 ?)").arg(orderName, orderKey, keyOp);
    }
    values << name << name << key;
    return after ? QStringLiteral("(%1 > ? OR (%1 = ? AND %2 %3 ?))").arg(orderName, orderKey, keyOp)
                 : QStringLiteral("(%1 IS NULL OR %1 < ? OR (%1 = ? AND %2 %3 ?))").arg(orderName, orderKey, keyOp);
}

QVector<QVariantList> ListModel::readPage(bool after, bool inclusive, const QVariant &name, const QVariant &key,
                                          int limit) const
{
    // Copied, so the keyset values are added to this statement only and m_list stays as it was.
    QVariantList values = m_list.values;
    QString condition = m_list.condition;
    // Without a key, the page starts at the beginning of the list.
    if (key.isValid())
        condition = QStringLiteral("(%1) AND ").arg(condition)
                    + keysetCondition(m_list.orderName, m_list.orderKey, after, inclusive, name, key, values);
    // A backward read runs in descending order so that the limit keeps the rows nearest the
    // boundary; the reverse below puts them back in list order.
    const QString direction = after ? QStringLiteral("") : QStringLiteral(" DESC");
    const QString sql = QStringLiteral("select %1, %2 from %3 where %4 order by %2%5, %6%5 limit %7")
                            .arg(m_list.columns, m_list.orderName, m_list.from, condition, direction, m_list.orderKey)
                            .arg(limit);
    QVector<QVariantList> rows;
    QSqlQuery q = m_db.exec(sql, values);
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size() + 1);
        // The loop runs one column past the fields: the order name selected after them. Callers
        // take it off each row into m_names.
        for (int i = 0; i <= m_fields.size(); ++i)
            row << q.value(i);
        rows << row;
    }
    if (!after)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Returns the name of the key's row when that row still meets the list's condition. A row whose
// name is NULL gives a null QVariant that still has_value.
std::optional<QVariant> ListModel::nameOf(const PagedList &list, const QVariant &key) const
{
    if (!key.isValid() || key.isNull())
        return std::nullopt;
    QVariantList values = list.values;
    values << key;
    QSqlQuery q = m_db.exec(QStringLiteral("select %1 from %2 where (%3) and %4 = ?")
                                .arg(list.orderName, list.from, list.condition, list.orderKey),
                            values);
    if (!q.next())
        return std::nullopt;
    return q.value(0);
}

void ListModel::loadPaged(const PagedList &list, const QVariant &aroundKey)
{
    m_list = list;
    QVector<QVariantList> before, from;
    const std::optional<QVariant> name = nameOf(list, aroundKey);
    const bool found = name.has_value();
    if (found) {
        // Half a page strictly before the row and a full page starting with the row itself, so
        // that the wanted row lands inside the window and not at its top.
        before = readPage(false, false, *name, aroundKey, PageSize / 2);
        from = readPage(true, true, *name, aroundKey, PageSize);
    } else {
        from = readPage(true, false, QVariant(), QVariant(), PageSize);
    }
    beginResetModel();
    m_keyed = false;
    m_paged = true;
    m_keys.clear();
    m_pages.clear();
    m_rows.clear();
    m_names.clear();
    // When no row was given, the window starts at the beginning of the list and nothing lies
    // before it.
    m_moreBefore = found && before.size() == PageSize / 2;
    m_moreAfter = from.size() == PageSize;
    // Rows before come first, then the rest; each row's trailing order name moves into m_names.
    for (QVector<QVariantList> *part : {&before, &from})
        for (QVariantList &row : *part) {
            m_names << row.takeLast();
            m_rows << row;
        }
    endResetModel();
}

bool ListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_paged && m_moreAfter;
}

void ListModel::reportFailure(const QString &text) const
{
    // Not thrown into the event loop: the window shows the text once the
    // event that asked for the rows is over.
    QMetaObject::invokeMethod(
        const_cast<ListModel *>(this), [this, text] { emit fetchFailed(text); }, Qt::QueuedConnection);
}

void ListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<QVariantList> rows;
    try {
        // Reading continues after the last row's name and key, the key being the first field.
        rows = m_rows.isEmpty() ? readPage(true, false, QVariant(), QVariant(), PageSize)
                                : readPage(true, false, m_names.last(), m_rows.last().first(), PageSize);
    } catch (const DbError &e) {
        // Further fetching stops, so that the view does not repeat the failing query at each
        // scroll.
        m_moreAfter = false;
        reportFailure(e.text());
        return;
    }
    m_moreAfter = rows.size() == PageSize;
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    for (QVariantList &row : rows) {
        m_names << row.takeLast();
        m_rows << row;
    }
    endInsertRows();
    // A clerk scrolling through a city keeps the rows of MaxCachedPages pages:
    // those at the other end go, and are read again when the clerk returns.
    const int over = int(m_rows.size()) - MaxCachedPages * PageSize;
    // Rows beyond MaxCachedPages pages are dropped from the front. The view is told how many went
    // through rowsDroppedInFront, and m_moreBefore lets fetchEarlier read them again.
    if (over > 0) {
        beginRemoveRows({}, 0, over - 1);
        m_rows.remove(0, over);
        m_names.remove(0, over);
        m_moreBefore = true;
        endRemoveRows();
        emit rowsDroppedInFront(over);
    }
}

bool ListModel::canFetchEarlier() const
{
    return m_paged && m_moreBefore && !m_rows.isEmpty();
}

int ListModel::fetchEarlier()
{
    if (!canFetchEarlier())
        return 0;
    QVector<QVariantList> rows;
    try {
        // One page ending just before the first row held. readPage returns it already in list
        // order.
        rows = readPage(false, false, m_names.first(), m_rows.first().first(), PageSize);
    } catch (const DbError &e) {
        m_moreBefore = false;
        reportFailure(e.text());
        return 0;
    }
    m_moreBefore = rows.size() == PageSize;
    if (rows.isEmpty())
        return 0;
    beginInsertRows({}, 0, int(rows.size() - 1));
    QVector<QVariant> names;
    QVector<QVariantList> front;
    for (QVariantList &row : rows) {
        names << row.takeLast();
        front << row;
    }
    // The new rows go in front, with their names in the same order, so m_names stays aligned with
    // m_rows.
    m_names = names + m_names;
    m_rows = front + m_rows;
    endInsertRows();
    const int over = int(m_rows.size()) - MaxCachedPages * PageSize;
    // The window is trimmed at the back this time, and m_moreAfter makes fetchMore read those rows
    // again.
    if (over > 0) {
        beginRemoveRows({}, int(m_rows.size()) - over, int(m_rows.size()) - 1);
        m_rows.resize(m_rows.size() - over);
        m_names.resize(m_names.size() - over);
        m_moreAfter = true;
        endRemoveRows();
    }
    // The count of rows added in front, with which the caller can shift its scroll position.
    return int(rows.size());
}

int ListModel::locate(const QVariant &key)
{
    // The first field is taken as the key. A paged list reloads around a key that is not held yet,
    // but only when the key still lies in the list.
    const int row = findRow(m_fields.value(0), key);
    if (row >= 0 || !m_paged || !nameOf(m_list, key))
        return row;
    loadPaged(m_list, key);
    return findRow(m_fields.value(0), key);
}

void ListModel::clear()
{
    beginResetModel();
    m_keyed = false;
    m_paged = false;
    m_rows.clear();
    m_names.clear();
    m_keys.clear();
    m_pages.clear();
    endResetModel();
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A keyed list counts all of its keys, whether or not their pages have been read.
    return m_keyed ? int(m_keys.size()) : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int ListModel::fieldIndex(const QString &field) const
{
    // Field names match without regard to case, and the first match wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ListModel::fetchPage(int page) const
{
    // Page p covers keys p*PageSize up to the next page or the end of the keys, so the last page
    // can be shorter.
    const int first = page * PageSize;
    const int last = std::min<int>(first + PageSize, m_keys.size());
    QVariantList keys;
    QStringList marks;
    for (int i = first; i < last; ++i) {
        keys << QVariant(m_keys[i]);
        marks << QStringLiteral("?");
    }
    QHash<QString, QVariantList> byKey;
    // Rows are matched back by the key's text, which keeps the order of m_keys whatever order the
    // server returns.
    QSqlQuery q = m_db.exec(m_pageSql.arg(marks.join(QLatin1Char(','))), keys);
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row << q.value(i);
        byKey.insert(row.first().toString(), row);
    }
    // Once the cache is full, every page is dropped, not just one.
    if (m_pages.size() >= MaxCachedPages)
        m_pages.clear();
    QVector<QVariantList> rows;
    rows.reserve(last - first);
    for (const QVariant &k : keys) {
        // A row deleted meanwhile by another workstation shows empty.
        QVariantList row = byKey.value(k.toString());
        if (row.isEmpty()) {
            // A row of nulls except its key.
            row = QVariantList(m_fields.size());
            row[0] = k;
        }
        rows << row;
    }
    m_pages.insert(page, rows);
}

const QVariantList *ListModel::rowData(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (!m_keyed)
        return &m_rows[row];
    const int page = row / PageSize;
    auto it = m_pages.constFind(page);
    if (it == m_pages.constEnd()) {
        try {
            fetchPage(page);
        } catch (const DbError &e) {
            // Painting must not throw; the window shows the text once the paint is over.
            reportFailure(e.text());
            // An empty page is stored so that the failing query is not run again at every paint;
            // refreshRow removes it.
            m_pages.insert(page, QVector<QVariantList>(PageSize, QVariantList(m_fields.size())));
        }
        it = m_pages.constFind(page);
    }
    return &(*it)[row - page * PageSize];
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const Column &c = m_columns[index.column()];
    // Alignment is answered without reading the row.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.align);
    // The tooltip carries the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QVariantList *row = rowData(index.row());
    if (!row)
        return {};
    const int f = fieldIndex(c.field);
    return f < 0 ? QVariant() : QVariant(displayText(c.format, row->at(f)));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[section].titleAlign);
    return {};
}

QVariant ListModel::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    const QVariantList *r = rowData(row);
    if (f < 0 || !r)
        return {};
    return r->at(f);
}

int ListModel::findRow(const QString &field, const QVariant &value) const
{
    const int f = fieldIndex(field);
    if (f < 0 || value.isNull())
        return -1;
    const QString wanted = value.toString();
    // The key field of a keyed list is searched among the keys without reading any page. A value
    // that is not a whole number finds nothing.
    if (m_keyed && f == 0) {
        bool whole = false;
        const qlonglong number = value.toLongLong(&whole);
        for (int i = 0; i < m_keys.size(); ++i)
            if (whole && m_keys[i] == number)
                return i;
        return -1;
    }
    // Any other field is compared as text row by row; in a keyed list this reads each page in turn
    // through rowData.
    for (int i = 0; i < rowCount(); ++i)
        if (this->value(i, field).toString() == wanted)
            return i;
    return -1;
}

void ListModel::refreshRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (m_keyed) {
        // Only the row's page is dropped, and it is read again at the next paint.
        m_pages.remove(row / PageSize);
    } else if (m_paged) {
        // The row keeps its place; its shown columns are read again.
        QVariantList values = m_list.values;
        values << m_rows[row].first();
        QSqlQuery q =
            m_db.exec(QStringLiteral("select %1, %2 from %3 where (%4) and %5 = ?")
                          .arg(m_list.columns, m_list.orderName, m_list.from, m_list.condition, m_list.orderKey),
                      values);
        // When the row no longer meets the list's condition, it keeps its old values.
        if (q.next()) {
            for (int i = 0; i < m_fields.size(); ++i)
                m_rows[row][i] = q.value(i);
            m_names[row] = q.value(m_fields.size());
        }
    } else {
        // The key is the first field: re-read the whole list and keep the row's place.
        loadAll(m_allSql, m_allValues);
        // The reset has already told the views, so no dataChanged follows.
        return;
    }
    // Every column of the row is repainted.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace holders
