#include "ListModel.h"

#include "core/Money.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace holders {

QString displayText(Column::Format format, const QVariant &value)
{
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
        const std::int64_t kc = units >= 0 ? (units + half) / Money::Scale : -((-units + half) / Money::Scale);
        QString digits = QString::number(kc < 0 ? -kc : kc);
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(' '));
        return kc < 0 ? QLatin1Char('-') + digits : digits;
    }
    }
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
    m_allSql = sql;
    m_allValues = values;
    m_rows = std::move(rows);
    m_keys.clear();
    m_pages.clear();
    endResetModel();
}

void ListModel::loadKeyed(const QString &keysSql, const QVariantList &values, const QString &pageSql,
                          const QString &onlyKeysSql, const QVariantList &onlyKeysValues)
{
    QSet<qlonglong> allowed;
    if (!onlyKeysSql.isEmpty()) {
        QSqlQuery only = m_db.exec(onlyKeysSql, onlyKeysValues);
        while (only.next())
            allowed.insert(only.value(0).toLongLong());
    }
    QVector<QVariant> keys;
    QSqlQuery q = m_db.exec(keysSql, values);
    if (q.size() > 0)
        keys.reserve(onlyKeysSql.isEmpty() ? q.size() : allowed.size());
    while (q.next()) {
        const QVariant key = q.value(0);
        if (onlyKeysSql.isEmpty() || allowed.contains(key.toLongLong()))
            keys << key;
    }
    beginResetModel();
    m_keyed = true;
    m_pageSql = pageSql;
    m_keys = std::move(keys);
    m_pages.clear();
    m_rows.clear();
    endResetModel();
}

void ListModel::clear()
{
    beginResetModel();
    m_keyed = false;
    m_rows.clear();
    m_keys.clear();
    m_pages.clear();
    endResetModel();
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_keyed ? int(m_keys.size()) : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int ListModel::fieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ListModel::fetchPage(int page) const
{
    const int first = page * PageSize;
    const int last = std::min<int>(first + PageSize, m_keys.size());
    QVariantList keys;
    QStringList marks;
    for (int i = first; i < last; ++i) {
        keys << m_keys[i];
        marks << QStringLiteral("?");
    }
    QHash<QString, QVariantList> byKey;
    QSqlQuery q = m_db.exec(m_pageSql.arg(marks.join(QLatin1Char(','))), keys);
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row << q.value(i);
        byKey.insert(row.first().toString(), row);
    }
    if (m_pages.size() >= MaxCachedPages)
        m_pages.clear();
    QVector<QVariantList> rows;
    rows.reserve(last - first);
    for (const QVariant &k : keys) {
        // A row deleted meanwhile by another workstation shows empty.
        QVariantList row = byKey.value(k.toString());
        if (row.isEmpty()) {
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
            const QString text = e.text();
            QMetaObject::invokeMethod(
                const_cast<ListModel *>(this), [this, text] { emit fetchFailed(text); }, Qt::QueuedConnection);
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
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.align);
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
    if (m_keyed && f == 0) {
        bool whole = false;
        const qlonglong number = value.toLongLong(&whole);
        for (int i = 0; i < m_keys.size(); ++i)
            if (whole ? m_keys[i].toLongLong() == number : m_keys[i].toString() == wanted)
                return i;
        return -1;
    }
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
        m_pages.remove(row / PageSize);
    } else {
        // The key is the first field: re-read the whole list and keep the row's place.
        loadAll(m_allSql, m_allValues);
        return;
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace holders
