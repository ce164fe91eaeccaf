#include "Search.h"

#include "CardIndex.h"
#include "Overview.h"

#include "data/Db.h"

namespace holders {

namespace {

// A holder column of the search: its row text as the grid shows it (a
// date-time column as its day and time) and the order of the list, by the
// column's own values (a date-time by time, not by its text).
struct HolderColumn {
    QString text;
    QString order;
};

HolderColumn holderColumn(const QString &sloup)
{
    for (const Column &c : holderColumns()) {
        if (c.field.compare(sloup, Qt::CaseInsensitive) != 0)
            continue;
        if (c.format == Column::DateTime)
            return {QStringLiteral("DATE_FORMAT(%1, '%d.%m.%Y %H:%i:%s')").arg(c.field), c.field};
        return {c.field, c.field};
    }
    throw DbError(QStringLiteral("Ve sloupci \"%1\" nelze hledat.").arg(sloup));
}

const QString CardText =
    QStringLiteral("concat(a.%1,\"   \",a.CAR_InfoTextSPZ,\"   \",a.CAR_streetName,\"   \",o.OWN_name)");

// The phrase condition on a text expression: upper case on both sides, compared
// byte for byte (so "c" never matches "č"), found anywhere.
QString phraseCondition(const QString &textExpr)
{
    return QStringLiteral("INSTR(UPPER(%1) COLLATE utf8mb4_bin, ?) > 0").arg(textExpr);
}

} // namespace

SearchQuery searchQuery(SearchMode mode, const QString &sloup, int zone, bool jenPlatne, const QString &phrase)
{
    SearchQuery s;
    const bool filtered = !phrase.isEmpty();
    const QString upper = phrase.toUpper();
    if (mode == SearchMode::Holder) {
        const HolderColumn column = holderColumn(sloup);
        QString condition;
        if (filtered) {
            condition = QStringLiteral("where ") + phraseCondition(column.text);
            s.values << upper;
        }
        if (zone != 0) {
            s.onlyKeysSql = zoneHoldersSql();
            s.onlyKeysValues << zone;
        }
        s.keysSql = QStringLiteral("select ID_owner from owners ") + condition + QStringLiteral(" order by ")
                    + column.order + QStringLiteral(", ID_owner");
        s.pageSql = QStringLiteral("select ID_owner, ") + column.text
                    + QStringLiteral(" as nazev from owners where ID_owner IN (%1)");
        s.fields = {QStringLiteral("ID_owner"), QStringLiteral("nazev")};
        // The names are in memory in the list's order: no holder is read but
        // the rows on screen.
        s.fromNames = column.order.compare(QLatin1String("OWN_name"), Qt::CaseInsensitive) == 0;
        s.zone = zone;
        return s;
    }
    const bool box = mode == SearchMode::Box;
    const QString valueColumn = box ? QStringLiteral("CAR_Area_ID") : QStringLiteral("CAR_cardNumber");
    const QString text = CardText.arg(valueColumn);
    const QString from = QStringLiteral(" from cards a\nLEFT JOIN owners o ON a.CAR_owner_id=o.ID_owner");
    QStringList conditions;
    if (box) {
        conditions << QStringLiteral("a.CAR_Area_ID<>\"\"");
        if (jenPlatne)
            conditions << QStringLiteral("a.CAR_cardStatus=1 and a.CAR_validTo >= Now()");
    }
    if (filtered) {
        conditions << phraseCondition(text);
        s.values << upper;
    }
    const QString condition =
        conditions.isEmpty() ? QString() : QStringLiteral("\nwhere ") + conditions.join(QStringLiteral(" and "));
    // Without a phrase the holder's name is not needed to list the cards.
    const QString keysFrom = filtered ? from : QStringLiteral(" from cards a");
    s.keysSql = QStringLiteral("select a.ID") + keysFrom + condition + QStringLiteral("\norder by a.") + valueColumn
                + QStringLiteral(", a.ID");
    s.pageSql = QStringLiteral("select a.ID, a.") + valueColumn + QStringLiteral(", ") + text
                + QStringLiteral(" as nazev, a.CAR_owner_id") + from + QStringLiteral("\nwhere a.ID IN (%1)");
    s.fields = {QStringLiteral("ID"), valueColumn, QStringLiteral("nazev"), QStringLiteral("CAR_owner_id")};
    s.fromCards = CardIndex::answers(phrase);
    return s;
}

} // namespace holders
