#include "ScratchTable.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

namespace {

QString suffixOf(ScratchTable::Kind kind)
{
    switch (kind) {
    case ScratchTable::Kind::Own:
        return QStringLiteral("own");
    case ScratchTable::Kind::Card:
        return QStringLiteral("card");
    case ScratchTable::Kind::Card2:
        return QStringLiteral("card2");
    }
    return {};
}

QString quoted(const QString &column)
{
    QString c = column;
    c.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + c + QLatin1Char('`');
}

} // namespace

ScratchTable::ScratchTable(Db &db, const QString &cisloPC, Kind kind)
    : m_db(db)
    , m_cisloPC(cisloPC)
    , m_kind(kind)
    , m_name(scratchTableName(cisloPC, suffixOf(kind)))
{}

void ScratchTable::requireKind(Kind kind, const char *what) const
{
    if (m_kind != kind)
        throw DbError(QStringLiteral("Pomocná tabulka %1 neumí: %2").arg(m_name, QString::fromLatin1(what)));
}

void ScratchTable::recreate(const QString &select, const QVariantList &values)
{
    // Two statements, one at a time: a failing CREATE must not go unnoticed.
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + m_name);
    m_db.exec(QStringLiteral("CREATE TABLE ") + m_name + QStringLiteral(" \n") + select, values);
}

void ScratchTable::recreateEmpty()
{
    if (m_kind == Kind::Own)
        recreate(QStringLiteral(" select * from owners LIMIT 0,0"));
    else {
        requireKind(Kind::Card, "recreateEmpty");
        recreate(QStringLiteral(" select * from cards LIMIT 0,0"));
    }
}

void ScratchTable::recreateFromRow(const QVariant &key)
{
    if (m_kind == Kind::Own)
        recreate(QStringLiteral(" select * from owners where ID_owner=?"), {key});
    else {
        requireKind(Kind::Card, "recreateFromRow");
        recreate(QStringLiteral("select * from cards where ID=?"), {key});
    }
}

void ScratchTable::recreateFromCardTable()
{
    requireKind(Kind::Card2, "recreateFromCardTable");
    recreate(QStringLiteral("select * from ") + scratchTableName(m_cisloPC, QStringLiteral("card")));
}

QSqlRecord ScratchTable::open()
{
    QSqlQuery q = m_db.exec(QStringLiteral("select * from ") + m_name + QStringLiteral(" LIMIT 1"));
    if (q.next())
        return q.record();
    QSqlRecord empty = q.record();
    for (int i = 0; i < empty.count(); ++i)
        empty.setNull(i);
    return empty;
}

void ScratchTable::post(QSqlRecord &row)
{
    const bool empty = m_db.scalar(QStringLiteral("select count(*) from ") + m_name).toLongLong() == 0;
    QStringList columns;
    QVariantList values;
    if (empty) {
        for (int i = 0; i < row.count(); ++i) {
            if (row.isNull(i))
                continue;
            columns << quoted(row.fieldName(i));
            values << row.value(i);
        }
        m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_name, columns.join(QLatin1Char(',')),
                           QStringList(values.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                  values);
    } else {
        // The table holds the one editing row.
        for (int i = 0; i < row.count(); ++i) {
            columns << quoted(row.fieldName(i)) + QStringLiteral("=?");
            values << row.value(i);
        }
        m_db.exec(QStringLiteral("UPDATE %1 SET %2").arg(m_name, columns.join(QLatin1Char(','))), values);
    }
    row = open();
}

int ScratchTable::writeBackHolder()
{
    requireKind(Kind::Own, "writeBackHolder");
    int id = 0;
    m_db.transaction([&] {
        const QVariant key = m_db.scalar(QStringLiteral("select ID_owner from ") + m_name + QStringLiteral(" LIMIT 1"));
        if (!key.isValid())
            throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádného držitele.").arg(m_name));
        id = key.toInt();
        if (id != 0)
            m_db.exec(QStringLiteral("DELETE from owners where ID_owner=?"), {id});
        QSqlQuery q = m_db.exec(QStringLiteral("INSERT into owners \nselect * from ") + m_name);
        if (id == 0)
            id = q.lastInsertId().toInt();
    });
    return id;
}

int ScratchTable::writeBackCard(const std::optional<int> &replacedCardNumber)
{
    requireKind(Kind::Card, "writeBackCard");
    const QString card2 = scratchTableName(m_cisloPC, QStringLiteral("card2"));
    int newId = 0;
    m_db.transaction([&] {
        // The stored card is found by its number and by the ID the scratch row was
        // copied with: a new card carries ID 0 and deletes nothing, so a number that
        // another clerk took meanwhile fails on the unique card number instead of
        // deleting that clerk's card.
        auto deleteStored = [&](const QString &table, const std::optional<QVariant> &number) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("select ID, CAR_cardNumber from ") + table + QStringLiteral(" LIMIT 1"));
            if (!q.next())
                throw DbError(QStringLiteral("Pomocná tabulka %1 neobsahuje žádnou kartu.").arg(table));
            const QVariant id = q.value(0);
            m_db.exec(QStringLiteral("DELETE from cards where CAR_cardNumber=? and ID=?"),
                      {number ? *number : q.value(1), id});
        };
        auto insertWithNewId = [&](const QString &table) {
            m_db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET `ID`=0"));
            return m_db.exec(QStringLiteral("INSERT into cards select * from ") + table).lastInsertId().toInt();
        };
        deleteStored(m_name, std::nullopt);
        if (replacedCardNumber) {
            deleteStored(card2, QVariant(*replacedCardNumber));
            insertWithNewId(card2);
        }
        newId = insertWithNewId(m_name);
    });
    return newId;
}
