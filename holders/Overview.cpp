/*
 * Builds the statements, columns and field lists that the holder overview's three grids are loaded
 * with, and the decisions behind the card row colours and the payment-type command. Field lists
 * come from the column lists through fieldsOf, so each grid's statement returns its leading keys
 * followed by the shown fields in column order. The remaining functions prepare a clerk's scratch
 * holder table for the editors, start the receipt printer and read notes, each through the Db or
 * Launcher passed in.
 */
#include "Overview.h"

#include "core/KvoFx.h"
#include "data/AuditNotes.h"
#include "data/Ledger.h"
#include "data/ScratchTable.h"

namespace holders {

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

// Keeps the leading fields first, then adds each column's field not yet present (compared
// case-insensitively), so no field is selected twice; holderFields yields ID_owner followed by the
// twelve holder columns' fields.
QStringList fieldsOf(const QStringList &leading, const QList<Column> &columns)
{
    QStringList out = leading;
    for (const Column &c : columns)
        if (!out.contains(c.field, Qt::CaseInsensitive))
            out << c.field;
    return out;
}

} // namespace

const QStringList &zoneItems()
{
    // The items' order is the selector's index: holderZone turns 1 to 5 into zone tags and treats
    // 0 as every holder.
    static const QStringList items{QStringLiteral("všichni"),    QStringLiteral("STARÉ MĚSTO"),
                                   QStringLiteral("NOVÉ MĚSTO"), QStringLiteral("MEROV KOMPLET"),
                                   QStringLiteral("Dravnice"),   QStringLiteral("Radiriv Avurira")};
    return items;
}

QString zoneHoldersSql()
{
    return QStringLiteral("select ID_owner from drzitele_zony where ZONA=? and KARET>0");
}

int holderZone(int index, bool onlyZoneHolders)
{
    // Index 3 with the check box gives zoneTag(3) = 82; index 0 gives 0 even with the box checked,
    // as does any index while it is unchecked.
    return onlyZoneHolders && index >= 1 && index <= 5 ? zoneTag(index) : 0;
}

const QList<Column> &holderColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("OWN_name"), QStringLiteral("jméno, příjmení, firma"), 250},
        {QStringLiteral("OWN_streetCP"), QStringLiteral("ulice"), 200},
        {QStringLiteral("OWN_PSC"), QStringLiteral("PSČ"), 50},
        {QStringLiteral("OWN_city"), QStringLiteral("město"), 100},
        {QStringLiteral("OWN_identOrICO"), QStringLiteral("id, IČO"), 80},
        {QStringLiteral("OWN_DIC"), QStringLiteral("DIČ"), 100},
        {QStringLiteral("OWN_ownersEmail"), QStringLiteral("email"), 150},
        {QStringLiteral("OWN_ownersPhone"), QStringLiteral("telefon"), 100},
        {QStringLiteral("OWN_streetOther"), QStringLiteral("ulice 2"), 200},
        {QStringLiteral("OWN_PSCOther"), QStringLiteral("PSČ 2"), 50},
        {QStringLiteral("OWN_cityOther"), QStringLiteral("město 2"), 150},
        {QStringLiteral("OWN_dateAdd"), QStringLiteral("datum založení"), 75, Right, Column::DateTime, Right},
    };
    return columns;
}

QStringList holderFields()
{
    return fieldsOf({QStringLiteral("ID_owner")}, holderColumns());
}

PagedList holderList(int zone)
{
    // The list's index (zone, name, key) gives a page in order; the shown
    // columns come from owners by key. The order of the join is fixed: for
    // the list of every holder the optimizer would rather sort all of owners.
    // (The index is not forced: a holder's own row is found by its key.)
    QStringList columns;
    // Every field is taken from owners through the o. prefix, while the name and key that order
    // and page the list come from drzitele_zony.
    for (const QString &f : holderFields())
        columns << QStringLiteral("o.") + f;
    PagedList l;
    l.columns = columns.join(QLatin1Char(','));
    l.from = QStringLiteral("drzitele_zony z STRAIGHT_JOIN owners o ON o.ID_owner = z.ID_owner");
    // The zone is bound to z.ZONA for zone 0 too, so the list of every holder is also read through
    // drzitele_zony.
    l.condition = QStringLiteral("z.ZONA = ? AND z.KARET > 0");
    l.values = {zone};
    l.orderName = QStringLiteral("z.OWN_name");
    l.orderKey = QStringLiteral("z.ID_owner");
    return l;
}

QString holderPageSql()
{
    // The select list follows holderFields, the model's field order; ListModel puts the keys'
    // placeholders in place of %1.
    return QStringLiteral("select ") + holderFields().join(QLatin1Char(','))
           + QStringLiteral(" from owners where ID_owner IN (%1)");
}

const QList<Column> &cardColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("CAR_cardNumber"), QStringLiteral("číslo karty"), 57, Centre, Column::Text, Centre},
        {QStringLiteral("CAR_validFrom"), QStringLiteral("platná Od"), 70, Right, Column::Date, Right},
        {QStringLiteral("CAR_validTo"), QStringLiteral("platná Do"), 70, Right, Column::Date, Right},
        {QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("SPZ / RZ"), 100},
        {QStringLiteral("CAR_streetName"), QStringLiteral("Lokalita"), 110},
        {QStringLiteral("CAR_Area_ID"), QStringLiteral("Box"), 30},
        {QStringLiteral("basicPeriod"), QStringLiteral("Typ karty - platnost"), 115},
        {QStringLiteral("CELKEM"), QStringLiteral("Cena"), 60, Right, Column::Money, Right},
        {QStringLiteral("TYP_PLATBY"), QStringLiteral("typ platby"), 60},
    };
    return columns;
}

QStringList cardFields()
{
    return fieldsOf({QStringLiteral("ID"), QStringLiteral("CAR_owner_id"), QStringLiteral("CAR_cardStatus"),
                     QStringLiteral("CAR_parkStreet")},
                    cardColumns());
}

QString cardListSql(bool onlyValid)
{
    QStringList cols;
    for (const QString &f : cardFields())
        cols << (f == QLatin1String("basicPeriod") ? QStringLiteral("b.basicPeriod") : QStringLiteral("c.") + f);
    QString sql = QStringLiteral("select ") + cols.join(QLatin1Char(','))
                  + QStringLiteral(" from cards c\nLEFT JOIN basic_period b ON (c.CAR_Basic_Period=b.ID)\n"
                                   "where c.CAR_owner_id=?");
    // The day as a range: a card ending today is still listed.
    if (onlyValid)
        sql += QStringLiteral(" and c.CAR_validTo>=CURDATE() and c.CAR_cardStatus=1");
    return sql + QStringLiteral(" order by c.ID");
}

const QList<Column> &paymentColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("CISLODOKLA"), QStringLiteral("číslo účtenky"), 80, Centre, Column::Text, Centre},
        {QStringLiteral("DATUM"), QStringLiteral("datum"), 65, Right, Column::Date, Right},
        {QStringLiteral("POHYB"), QStringLiteral("P/D"), 0, Centre, Column::Text, Centre},
        {QStringLiteral("CENA"), QStringLiteral("Částka"), 60, Right, Column::Whole, Right},
        {QStringLiteral("TYP_PLATBY"), QStringLiteral("H/K"), 0, Centre, Column::Text, Centre},
        {QStringLiteral("pozn"), QStringLiteral("pozn"), 150},
    };
    return columns;
}

QStringList paymentFields()
{
    return {QStringLiteral("POHYB"), QStringLiteral("TYP_PLATBY"), QStringLiteral("CISLODOKLA"),
            QStringLiteral("DATUM"), QStringLiteral("CENA"),       QStringLiteral("pozn")};
}

QString paymentListSql()
{
    // The select order matches paymentFields, which differs from the shown column order; DATUM is
    // returned as a date alone.
    return QStringLiteral("select `POHYB`,`TYP_PLATBY`,`CISLODOKLA`,date(`DATUM`) as `DATUM`,`CENA`,"
                          "left(`POZNAMKA`,150) as `pozn` from platby\n"
                          "where CAR_owner_id=? and CAR_cardNumber=? order by `CISLODOKLA`");
}

CardPaint cardPaint(const QVariant &status, const QVariant &validTo, const QDateTime &now, bool selected)
{
    const int s = status.toInt();
    // Traced: status 1 ending yesterday is passed and ended, so Silver (LightOrange when selected)
    // with red text; status 4 in that case is Silver without red; status 2 ending later is Silver,
    // not red; status 1 ending later is Normal.
    const bool passed = validTo.isNull() || now > validTo.toDateTime();
    const bool ended = s > 1 || passed;
    CardPaint p;
    if (selected)
        p.background = ended ? CardPaint::LightOrange : CardPaint::Orange;
    else
        p.background = ended ? CardPaint::Silver : CardPaint::Normal;
    p.red = s < 4 && passed;
    return p;
}

unsigned cardBackgroundRgb(CardPaint::Background background)
{
    switch (background) {
    case CardPaint::Silver:
        return 0xC0C0C0u;
    case CardPaint::LightOrange:
        return 0xFFC891u;
    case CardPaint::Orange:
        return 0xFF9224u;
    case CardPaint::Normal:
        break;
    }
    // Normal, like any value outside the enum, falls out of the switch to white.
    return 0xFFFFFFu;
}

PaymentCommand paymentCommand(bool hasPayment, const QString &pohyb, const QDate &datum, const QString &typPlatby,
                              const QDate &today)
{
    PaymentCommand c;
    if (!hasPayment || !ledger::isPayment(pohyb))
        return c;
    const QString fmt = QStringLiteral("yyMMdd");
    // Comparing both dates as yyMMdd text tests the same calendar day; an invalid date gives empty
    // text and so never matches a valid today.
    if (datum.toString(fmt) != today.toString(fmt))
        return c;
    // Only exactly H counts as cash: any other type, empty included, gets K -> H.
    c.caption = typPlatby == QLatin1String("H") ? QStringLiteral("H -> K") : QStringLiteral("K -> H");
    c.enabled = true;
    return c;
}

QString paymentTypeQuestion(const QString &currentType)
{
    // As in paymentCommand, only H reads as cash; any other type gets the opposite direction.
    return QStringLiteral("Změnit typ platby?") + audit::CR
           + (currentType == QLatin1String("H") ? QStringLiteral("z platba Hotově na Kartou")
                                                : QStringLiteral("z platba Kartou na Hotově"));
}

void prepareNewHolder(Db &db, const QString &cisloPC, const Clock &clock)
{
    // The scratch table belongs to the workstation cisloPC; it is re-created empty before it is
    // opened, and the one row filled below is posted into it.
    ScratchTable t(db, cisloPC, ScratchTable::Kind::Own);
    t.recreateEmpty();
    QSqlRecord row = t.open();
    const QDateTime now = clock.now();
    row.setValue(QStringLiteral("OWN_dateAdd"), now);
    row.setValue(QStringLiteral("ID_owner"), 0);
    row.setValue(QStringLiteral("OWN_note_owner"), audit::newHolder(audit::stamp(now, cisloPC)));
    t.post(row);
}

void prepareEditHolder(Db &db, const QString &cisloPC, const Clock &clock, int idOwner)
{
    ScratchTable t(db, cisloPC, ScratchTable::Kind::Own);
    t.recreateFromRow(idOwner);
    QSqlRecord row = t.open();
    // An empty copy means the holder's row no longer exists; throwing here leaves the note
    // unextended and posts nothing.
    if (db.scalar(QStringLiteral("select count(*) from ") + t.name()).toInt() == 0)
        throw DbError(QStringLiteral("Držitel číslo %1 už v databázi není (smazal ho jiný uživatel?).").arg(idOwner));
    audit::appendToRow(row, QStringLiteral("OWN_note_owner"), audit::holderEditOpened(audit::stamp(clock, cisloPC)));
    t.post(row);
}

void startReceipt(Launcher &launcher, const QString &documentNumber, bool wait)
{
    launcher.start(kvofx::programPath(QStringLiteral("vexprint")), {QStringLiteral("/UCTE"), documentNumber}, wait);
}

QString holderNote(Db &db, int idOwner)
{
    // Both notes are read by key with one bound value and turned into text by kvofx::textOf.
    return kvofx::textOf(db.scalar(QStringLiteral("select OWN_note_owner from owners where ID_owner=?"), {idOwner}));
}

QString cardNote(Db &db, int cardId)
{
    return kvofx::textOf(db.scalar(QStringLiteral("select CAR_Note from cards where ID=?"), {cardId}));
}

} // namespace holders
