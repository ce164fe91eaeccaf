#include "RevenueSummary.h"

#include "SqlScript.h"

#include <QSqlQuery>

namespace revenuesummary {

namespace {

struct Definitions {
    QString table;
    QList<Trigger> triggers;
};

const Definitions &definitions()
{
    static const Definitions d = [] {
        Definitions found;
        for (const QString &s : sqlscript::statements(sqlscript::schemaText()))
            if (s.startsWith(QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(Table))))
                found.table = s;
        for (const Trigger &t : sqlscript::triggers(sqlscript::schemaText()))
            if (t.body.contains(QLatin1String(Table)))
                found.triggers.append(t);
        return found;
    }();
    return d;
}

// The index of cards that holds a card's zone and type beside its number, when
// the database has one. Reading the documents' cards through it keeps the
// lookups in a small index instead of the whole cards table: with the server's
// memory smaller than the tables, the unique key on the number alone makes
// every document read a row of cards from disk (minutes at two million
// documents instead of seconds).
QString cardKindIndex(Db &db)
{
    return db
        .scalar(QStringLiteral(
            "SELECT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = 'cards' GROUP BY INDEX_NAME "
            "HAVING LOWER(GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX)) "
            "LIKE 'car_cardnumber,car_parkstreet,car_cardtype%' ORDER BY COUNT(*), INDEX_NAME LIMIT 1"))
        .toString();
}

// The groups of the summary computed afresh from the documents and cards: what
// fills the table, and what its contents are checked against.
QString groupsSql(Db &db)
{
    const QString index = cardKindIndex(db);
    const QString hint = index.isEmpty()
                             ? QString()
                             : QStringLiteral(" FORCE INDEX (`%1`)").arg(QString(index).replace(
                                   QLatin1Char('`'), QStringLiteral("``")));
    // The same shares as the triggers give each document, in the table's
    // column order.
    return QStringLiteral(
        "SELECT YEAR(p.DATUM) * 100 + MONTH(p.DATUM) AS MESIC, COALESCE(c.CAR_parkStreet, -1) AS ZONA, "
        "COALESCE(c.CAR_cardType, -1) AS TYP_KARTY, COALESCE(p.TYP_PLATBY, 'H') AS TYP_PLATBY, "
        "p.ZKRATKA IS NULL AS BEZ_REFERENTA, COALESCE(p.ZKRATKA, '') AS ZKRATKA, count(*) AS DOKLADU, "
        "sum(IF(p.POHYB = 'D', 0, COALESCE(p.CENA, 0))) AS PLATBY, "
        "sum(IF(p.POHYB = 'D', COALESCE(p.CENA, 0), 0)) AS VRACENI "
        "FROM platby p LEFT JOIN cards c%1 ON c.CAR_cardNumber = p.CAR_cardNumber "
        "WHERE p.DATUM IS NOT NULL GROUP BY 1, 2, 3, 4, 5, 6").arg(hint);
}

} // namespace

QString tableDefinition()
{
    return definitions().table;
}

const QList<Trigger> &triggers()
{
    return definitions().triggers;
}

bool installed(Db &db)
{
    if (triggers().isEmpty())
        return false;
    QVariantList values{QLatin1String(Table)};
    QStringList tables;
    for (const Trigger &t : triggers()) {
        values << t.name;
        if (!tables.contains(t.table))
            tables << t.table;
    }
    values += QVariantList(tables.cbegin(), tables.cend());
    const QVariant found = db.scalar(
        QStringLiteral("select (select count(*) from information_schema.TABLES where TABLE_SCHEMA = DATABASE() "
                       "and TABLE_NAME = ?) + (select count(distinct TRIGGER_NAME) from information_schema.TRIGGERS "
                       "where TRIGGER_SCHEMA = DATABASE() and TRIGGER_NAME in (%1) and EVENT_OBJECT_TABLE in (%2))")
            .arg(QStringList(triggers().size(), QStringLiteral("?")).join(QLatin1Char(',')),
                 QStringList(tables.size(), QStringLiteral("?")).join(QLatin1Char(','))),
        values);
    return found.toInt() == 1 + triggers().size();
}

void fill(Db &db)
{
    // DELETE, not TRUNCATE: it waits for bookings that have added to a group and
    // are not committed yet, and the INSERT ... SELECT then reads them.
    db.transaction([&] {
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(Table)));
        db.exec(QStringLiteral("INSERT INTO %1 ").arg(QLatin1String(Table)) + groupsSql(db));
    });
}

QStringList differences(Db &db, int most)
{
    // Keys compare on the server, by the clerk column's collation, as the
    // summary's key does.
    const QString table = QLatin1String(Table);
    db.exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS trzby_kontrola"));
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE trzby_kontrola LIKE %1").arg(table));
    db.exec(QStringLiteral("INSERT INTO trzby_kontrola ") + groupsSql(db));
    const QString same = QStringLiteral("s.MESIC = f.MESIC AND s.ZONA = f.ZONA AND s.TYP_KARTY = f.TYP_KARTY "
                                        "AND s.TYP_PLATBY = f.TYP_PLATBY AND s.BEZ_REFERENTA = f.BEZ_REFERENTA "
                                        "AND s.ZKRATKA = f.ZKRATKA");
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT f.MESIC, f.ZONA, f.TYP_KARTY, f.TYP_PLATBY, f.BEZ_REFERENTA, f.ZKRATKA, "
                       "s.DOKLADU, s.PLATBY, s.VRACENI, f.DOKLADU, f.PLATBY, f.VRACENI "
                       "FROM trzby_kontrola f LEFT JOIN %1 s ON %2 "
                       "WHERE s.MESIC IS NULL OR s.DOKLADU <> f.DOKLADU OR s.PLATBY <> f.PLATBY "
                       "OR s.VRACENI <> f.VRACENI "
                       "UNION ALL "
                       "SELECT s.MESIC, s.ZONA, s.TYP_KARTY, s.TYP_PLATBY, s.BEZ_REFERENTA, s.ZKRATKA, "
                       "s.DOKLADU, s.PLATBY, s.VRACENI, NULL, NULL, NULL "
                       "FROM %1 s LEFT JOIN trzby_kontrola f ON %2 "
                       "WHERE f.MESIC IS NULL AND (s.DOKLADU <> 0 OR s.PLATBY <> 0 OR s.VRACENI <> 0) "
                       "ORDER BY 1, 2, 3, 4, 5, 6")
            .arg(table, same));
    const auto sums = [&](int i) {
        if (q.isNull(i))
            return QStringLiteral("nic");
        return QStringLiteral("%1 dokladů, platby %2, vrácení %3")
            .arg(q.value(i).toString(), q.value(i + 1).toString(), q.value(i + 2).toString());
    };
    QStringList out;
    int count = 0;
    while (q.next()) {
        if (++count > most)
            continue;
        out << QStringLiteral("měsíc %1, zóna %2, typ karty %3, platba %4, referent %5: v souhrnu %6, v dokladech %7")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toInt() ? QStringLiteral("nezaznamenán") : q.value(5).toString(), sums(6),
                        sums(9));
    }
    if (count > most)
        out << QStringLiteral("… a dalších %1 skupin").arg(count - most);
    db.exec(QStringLiteral("DROP TEMPORARY TABLE trzby_kontrola"));
    return out;
}

} // namespace revenuesummary
