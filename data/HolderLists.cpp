/*
 * Cuts the holder lists' table, their change table, the card change table and the matching
 * triggers out of the schema script, and rebuilds or checks the lists' rows. The script is parsed
 * once into a cached Definitions that each getter reads from. fill() rewrites the lists and the
 * change log together, and differences() compares the stored rows with definitionSql() run live.
 */
#include "HolderLists.h"

#include "SqlScript.h"

#include <QSqlQuery>

namespace holderlists {

namespace {

struct Definitions {
    QString table;
    QString changes;
    QList<Trigger> lists;
    QList<Trigger> changeWriters;
    QString cardChanges;
    QList<Trigger> cardChangeWriters;
};

const Definitions &definitions()
{
    // A function-local static: the schema text is parsed on the first call only, and the result is
    // shared after that.
    static const Definitions d = [] {
        Definitions found;
        for (const QString &s : sqlscript::statements(sqlscript::schemaText())) {
            // The trailing space in the prefix keeps a table whose name only begins with the
            // wanted name from matching.
            if (s.startsWith(QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(Table))))
                found.table = s;
            else if (s.startsWith(QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(Changes))))
                found.changes = s;
            else if (s.startsWith(QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(CardChanges))))
                found.cardChanges = s;
        }
        // drzitele_ triggers on drzitele_zony itself write the changes, and those on other tables
        // keep the lists; karty_zmeny_ triggers go to the card changes.
        for (const Trigger &t : sqlscript::triggers(sqlscript::schemaText()))
            if (t.name.startsWith(QLatin1String("drzitele_")))
                (t.table == QLatin1String(Table) ? found.changeWriters : found.lists).append(t);
            else if (t.name.startsWith(QLatin1String(CardChanges) + QLatin1Char('_')))
                found.cardChangeWriters.append(t);
        return found;
    }();
    return d;
}

// The lists as owners and cards define them, in the table's column order.
QString definitionSql()
{
    // An owner with three cards of street 5 gives (0, id, name, 1) and (5, id, name, 3); a card
    // with street 0 adds no row.
    return QStringLiteral("SELECT 0 AS ZONA, ID_owner, OWN_name, 1 AS KARET FROM owners "
                          "UNION ALL "
                          "SELECT c.CAR_parkStreet, o.ID_owner, o.OWN_name, count(*) FROM cards c "
                          "JOIN owners o ON o.ID_owner = c.CAR_owner_id WHERE c.CAR_parkStreet > 0 "
                          "GROUP BY c.CAR_parkStreet, o.ID_owner");
}

} // namespace

QString tableDefinition()
{
    return definitions().table;
}

QString changesDefinition()
{
    return definitions().changes;
}

QList<Trigger> listTriggers()
{
    return definitions().lists;
}

QList<Trigger> changeTriggers()
{
    return definitions().changeWriters;
}

QString cardChangesDefinition()
{
    return definitions().cardChanges;
}

QList<Trigger> cardChangeTriggers()
{
    return definitions().cardChangeWriters;
}

void fill(Db &db)
{
    // DELETE, not TRUNCATE: it waits for a holder or card saved at the same
    // moment, and the INSERT ... SELECT then reads it.
    db.transaction([&] {
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(Table)));
        db.exec(QStringLiteral("INSERT INTO %1 (ZONA, ID_owner, OWN_name, KARET) ").arg(QLatin1String(Table))
                + definitionSql());
        // One AllLists row with owner 0 replaces the deleted changes, so workstations reread every
        // list instead of replaying single rows.
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(Changes)));
        db.exec(QStringLiteral("INSERT INTO %1 (ZONA, ID_owner) VALUES (?, 0)").arg(QLatin1String(Changes)),
                {AllLists});
    });
}

QStringList differences(Db &db, int most)
{
    // Rows with no card left (KARET 0) list nobody and compare as absent.
    QStringList out;
    // The first half finds live rows that are missing from the table or differ in count or
    // byte-wise name; the second finds stored rows with cards that the live query lacks. The LIMIT
    // caps the whole union.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT f.ZONA, f.ID_owner, f.KARET, s.KARET, BINARY f.OWN_name <=> BINARY s.OWN_name "
                       "FROM (%1) f LEFT JOIN %2 s ON s.ZONA = f.ZONA AND s.ID_owner = f.ID_owner "
                       "WHERE s.ID_owner IS NULL OR s.KARET <> f.KARET OR NOT BINARY f.OWN_name <=> BINARY s.OWN_name "
                       "UNION ALL "
                       "SELECT s.ZONA, s.ID_owner, NULL, s.KARET, 1 FROM %2 s LEFT JOIN (%1) f "
                       "ON f.ZONA = s.ZONA AND f.ID_owner = s.ID_owner WHERE f.ID_owner IS NULL AND s.KARET <> 0 "
                       "LIMIT %3")
            .arg(definitionSql(), QLatin1String(Table))
            .arg(most));
    // Column 4 is 1 when the names match; stored-only rows get a constant 1, so they never show
    // the name note.
    while (q.next())
        out << QStringLiteral("zóna %1, držitel %2: karet %3, v seznamu %4%5")
                   .arg(q.value(0).toString(), q.value(1).toString(),
                        q.value(2).isNull() ? QStringLiteral("0") : q.value(2).toString(),
                        q.value(3).isNull() ? QStringLiteral("není") : q.value(3).toString(),
                        q.value(4).toInt() == 1 ? QString() : QStringLiteral(", jiné jméno"));
    return out;
}

} // namespace holderlists
