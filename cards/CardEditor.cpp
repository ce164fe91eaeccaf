/*
 * Prepares the clerk's card scratch table before an editor opens, either as one fresh row or as a
 * copy of an existing card, and implements the CardEditor steps over the single row it opens from
 * that table. Field changes form a chain: choosePeriod writes price and rate, recomputeTotals
 * derives count, total, base and VAT from them, and recomputeEnd derives the end from zone,
 * months, start and count. Plate and box changes of an existing card add audit lines to CAR_Note
 * in the row only. save runs writeBack inside an action that may rerun it, restarting each time
 * from the row as it was before the save.
 */
#include "CardEditor.h"

#include "CardRules.h"
#include "core/KvoFx.h"
#include "data/Actions.h"
#include "data/AuditNotes.h"
#include "data/ScratchTable.h"

#include <QSqlQuery>

namespace cards {

namespace {

// Column name shared by boxLeft, writeBack, save and cancellationHeader.
const QString Number = QStringLiteral("CAR_cardNumber");

// Start and end dates set here are stored as the start of their day.
QDateTime midnight(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

// The new row's validFrom is the current time including its time of day; only setValidFrom
// truncates it to midnight.
void prepareNewCard(Db &db, const QString &cisloPC, const Clock &clock, int ownerId, int zone)
{
    ScratchTable t(db, cisloPC, ScratchTable::Kind::Card);
    t.recreateEmpty();
    QSqlRecord row = t.open();
    row.setValue(QStringLiteral("ID"), 0);
    row.setValue(QStringLiteral("CAR_cardStatus"), 1);
    row.setValue(QStringLiteral("CAR_owner_id"), ownerId);
    row.setValue(QStringLiteral("CAR_validFrom"), clock.now());
    row.setValue(QStringLiteral("CAR_parkStreet"), zone);
    t.post(row);
}

void prepareCardEdit(Db &db, const QString &cisloPC, int cardId)
{
    ScratchTable t(db, cisloPC, ScratchTable::Kind::Card);
    t.recreateFromRow(cardId);
    // After recreating, an empty table means no row with this ID exists, so the edit is refused
    // instead of opening an editor on no row.
    if (db.scalar(QStringLiteral("select count(*) from ") + t.name()).toInt() == 0)
        throw DbError(QStringLiteral("Karta už v databázi není (mezitím ji uložil nebo změnil jiný uživatel). "
                                     "Obnovte seznam karet a otevřete ji znovu."));
}

QList<CardType> typesOfZone(Db &db, int zone)
{
    QList<CardType> types;
    // Selects the types whose issueCardForStreet equals the zone.
    QSqlQuery q = db.exec(QStringLiteral("select * from card_type where issueCardForStreet=?"), {zone});
    while (q.next())
        types.append({q.value(QStringLiteral("ID")).toInt(), q.value(QStringLiteral("cardType")).toString(),
                      kvofx::textOf(q.value(QStringLiteral("shortTypeName"))),
                      q.value(QStringLiteral("issueCardForStreet")).toInt(),
                      q.value(QStringLiteral("cardCount")).toInt()});
    return types;
}

QList<Period> periodsOfType(Db &db, int typeId)
{
    QList<Period> periods;
    QSqlQuery q =
        db.exec(QStringLiteral("select * from basic_period where IDCardType=? ORDER BY monthsCount DESC"), {typeId});
    while (q.next()) {
        // A null DAN falls back to StandardVatRate, so every Period carries a rate.
        const QVariant dan = q.value(QStringLiteral("DAN"));
        periods.append({q.value(QStringLiteral("ID")).toInt(), q.value(QStringLiteral("basicPeriod")).toString(),
                        q.value(QStringLiteral("monthsCount")).toInt(),
                        Money::fromVariant(q.value(QStringLiteral("cena"))),
                        dan.isNull() ? StandardVatRate : dan.toInt()});
    }
    return periods;
}

QString duplicateCardText(const QVariant &cardNumber)
{
    return QStringLiteral("Karta č. %1 už v evidenci je: mezitím ji uložil jiný uživatel nebo jiné pracoviště. "
                          "Karta nebyla uložena a nic se nezměnilo; zavřete okno a kartu založte znovu.")
        .arg(kvofx::textOf(cardNumber));
}

// The row is read before anything else, because the header, types, deposit and count all come from
// it. m_tag starts as the mode value, 0 or 1.
CardEditor::CardEditor(AppContext &ctx, Mode mode)
    : m_ctx(ctx)
    , m_mode(mode)
    , m_tag(mode)
{
    ScratchTable t(ctx.db, ctx.cisloPC, ScratchTable::Kind::Card);
    m_row = t.open();
    m_header = mode == New ? QStringLiteral("Vexlot - zadání nové parkovací karty")
                           : QStringLiteral("Vexlot - oprava parkovací karty");
    m_types = typesOfZone(ctx.db, value(QStringLiteral("CAR_parkStreet")).toInt());
    // The deposit is offered only when a new card is entered in zone 83.
    m_depositVisible = mode == New && value(QStringLiteral("CAR_parkStreet")).toInt() == 83;
    const QVariant pocet = value(QStringLiteral("POCETM"));
    // A null POCETM means 1, and any stored count is clamped to 1..10; for example, 15 becomes 10.
    m_count = pocet.isNull() ? 1 : qBound(1, pocet.toInt(), 10);
    if (mode == New) {
        // The list stands on its first type until the clerk chooses one.
        if (!m_types.isEmpty())
            loadPeriods(m_types.first().id);
    } else {
        // An existing card keeps its type's periods and its period's months, so recomputeEnd can
        // still derive the end; m_countEnabled stays false.
        loadPeriods(value(QStringLiteral("CAR_cardType")).toInt());
        if (const int i = periodIndex(); i >= 0)
            m_monthsCount = m_periods[i].monthsCount;
    }
}

QString CardEditor::text(const QString &column) const
{
    return kvofx::textOf(m_row.value(column));
}

void CardEditor::post()
{
    ScratchTable(m_ctx.db, m_ctx.cisloPC, ScratchTable::Kind::Card).post(m_row);
}

int CardEditor::typeIndex() const
{
    const QVariant type = value(QStringLiteral("CAR_cardType"));
    if (type.isNull())
        return -1;
    for (int i = 0; i < m_types.size(); ++i)
        if (m_types[i].id == type.toInt())
            return i;
    return -1;
}

int CardEditor::periodIndex() const
{
    const int period = value(QStringLiteral("CAR_Basic_Period")).toInt();
    // Period 0 means none is chosen, and the loop condition then exits at once with -1.
    for (int i = 0; period != 0 && i < m_periods.size(); ++i)
        if (m_periods[i].id == period)
            return i;
    return -1;
}

int CardEditor::paymentIndex() const
{
    // indexOf gives -1 when TYP_PLATBY is not one of H, K or P.
    return paymentTypeLetters().indexOf(text(QStringLiteral("TYP_PLATBY")));
}

bool CardEditor::valid() const
{
    const QVariant to = value(QStringLiteral("CAR_validTo"));
    // A card with a null end is never valid, so canEnd and canSave are false for it.
    return value(QStringLiteral("CAR_cardStatus")).toInt() == 1 && !to.isNull() && m_ctx.clock.now() < to.toDateTime();
}

bool CardEditor::canIssue() const
{
    return m_mode == New || m_copyOf.has_value();
}

bool CardEditor::canEnd() const
{
    return m_mode == Edit && !m_copyOf && valid();
}

bool CardEditor::canCopy() const
{
    // Cards with serial letter C can never be copied.
    return m_mode == Edit && !m_copyOf && text(QStringLiteral("CAR_serialNumber")) != QLatin1String("C");
}

bool CardEditor::canSave() const
{
    return m_mode == Edit && !m_copyOf && valid();
}

void CardEditor::loadPeriods(int typeId)
{
    m_periods = periodsOfType(m_ctx.db, typeId);
}

void CardEditor::chooseType(int index)
{
    if (index < 0 || index >= m_types.size())
        return;
    const CardType type = m_types[index];
    const QVariant owner = value(QStringLiteral("CAR_owner_id"));
    // For a counted type, an existing valid card of the holder only raises a warning; the type is
    // still applied below.
    if (type.cardCount > 0) {
        QSqlQuery q = m_ctx.db.exec(QStringLiteral("select CAR_cardNumber, CAR_validTo from cards where CAR_cardType=? "
                                                   "and CAR_owner_id=? and CAR_cardStatus=1 and CAR_validTo > Now()"),
                                    {type.id, owner});
        if (q.next())
            m_ctx.ui.error(QStringLiteral("POZOR. Držitel již tuto kartu vlastní.   ") + audit::CR
                           + QStringLiteral("číslo ") + kvofx::textOf(q.value(0)) + QStringLiteral(", platnost do ")
                           + kvofx::shortDate(q.value(1).toDate()));
    }
    const QVariant label =
        m_ctx.db.scalar(QStringLiteral("select STR_CardLabel from streets where ID=?"), {type.street});
    setValue(QStringLiteral("CAR_cardType"), type.id);
    setValue(QStringLiteral("CAR_streetName"), kvofx::textOf(label));
    // The period is cleared, and months and the count lock are reset, so recomputeEnd passes -1
    // until a new period is chosen. Totals are not recomputed here.
    setValue(QStringLiteral("CAR_Basic_Period"), 0);
    setValue(QStringLiteral("CAR_serialNumber"), type.letter);
    loadPeriods(type.id);
    m_monthsCount.reset();
    m_countEnabled = false;
}

void CardEditor::choosePeriod(int index)
{
    if (index < 0 || index >= m_periods.size())
        return;
    const Period &p = m_periods[index];
    setValue(QStringLiteral("CAR_Basic_Period"), p.id);
    setValue(QStringLiteral("CENAKS"), p.price.toSqlText());
    // The document is booked and split at the rate its price carries.
    setValue(QStringLiteral("DAN"), p.rate);
    m_monthsCount = p.monthsCount;
    m_count = 1;
    m_countEnabled = p.monthsCount != 12; // a yearly card is bought once
    recomputeTotals();
}

void CardEditor::setCount(int count)
{
    // Out-of-range counts are clamped, for example 0 to 1 and 12 to 10.
    m_count = qBound(1, count, 10);
    recomputeTotals();
}

void CardEditor::setDeposit(bool on)
{
    m_deposit = on;
    recomputeTotals();
}

void CardEditor::recomputeTotals()
{
    const QVariant dan = value(QStringLiteral("DAN"));
    const Totals t = totals(Money::fromVariant(value(QStringLiteral("CENAKS"))), m_count, m_deposit,
                            dan.isNull() ? StandardVatRate : dan.toInt());
    // POCETM receives the count returned by totals(), not m_count directly.
    setValue(QStringLiteral("POCETM"), t.count);
    setValue(QStringLiteral("CELKEM"), t.total.toSqlText());
    setValue(QStringLiteral("ZAKLAD"), t.split.base.toSqlText());
    setValue(QStringLiteral("DPH"), t.split.vat.toSqlText());
    recomputeEnd();
}

void CardEditor::recomputeEnd()
{
    const int zone = value(QStringLiteral("CAR_parkStreet")).toInt();
    // Without a chosen period only zone 84 fixes the end.
    const auto end =
        endDate(zone, m_monthsCount.value_or(-1), value(QStringLiteral("CAR_validFrom")).toDateTime().date(), m_count);
    // When endDate yields nothing, the current CAR_validTo is kept as the clerk left it.
    if (end)
        setValue(QStringLiteral("CAR_validTo"), midnight(*end));
}

void CardEditor::setValidFrom(const QDate &from)
{
    setValue(QStringLiteral("CAR_validFrom"), midnight(from));
    recomputeEnd();
}

void CardEditor::setValidTo(const QDate &to)
{
    // No date (the field emptied) leaves the card without an end.
    setValue(QStringLiteral("CAR_validTo"),
             to.isValid() ? QVariant(midnight(to)) : QVariant(QMetaType(QMetaType::QDateTime)));
}

void CardEditor::choosePayment(int index)
{
    if (index < 0 || index >= paymentTypeLetters().size())
        return;
    setValue(QStringLiteral("TYP_PLATBY"), paymentTypeLetters()[index]);
}

void CardEditor::plateLeft()
{
    // Only a saved card that is not a copy records changes. A null line from cardChange means
    // nothing is appended.
    if (m_mode != Edit || m_copyOf)
        return;
    const QString line =
        audit::cardChange(m_ctx.db, value(QStringLiteral("ID")), audit::CardField::Plate,
                          text(QStringLiteral("CAR_InfoTextSPZ")), audit::stamp(m_ctx.clock, m_ctx.cisloPC));
    if (!line.isNull())
        audit::appendToRow(m_row, QStringLiteral("CAR_Note"), line);
}

void CardEditor::boxLeft()
{
    const QString box = text(QStringLiteral("CAR_Area_ID"));
    if (!box.isEmpty()) {
        // A valid Dravnice box card on the same box, other than this card (and,
        // for a copy, the card it replaces).
        QString sql = QStringLiteral("select CAR_validTo from cards where CAR_serialNumber='T' and CAR_Area_ID=? "
                                     "and CAR_cardStatus=1 and CAR_validTo >= Now()");
        QVariantList values = {box};
        // The query excludes the row's own number when editing, and the replaced card's number
        // after a copy. For an edited copy both are excluded, so the query has two extra
        // placeholders.
        for (const QVariant &own :
             {m_mode == Edit ? value(Number) : QVariant(), m_copyOf ? QVariant(*m_copyOf) : QVariant()}) {
            if (own.isNull())
                continue;
            sql += QStringLiteral(" and CAR_cardNumber<>?");
            values << own;
        }
        QSqlQuery q = m_ctx.db.exec(sql + QStringLiteral(" LIMIT 1"), values);
        // An occupied box only raises a warning, and the change line below is still recorded.
        if (q.next())
            m_ctx.ui.error(QStringLiteral("POZOR. Tento box je obsazen.   ") + audit::CR
                           + QStringLiteral("platnost do ") + kvofx::shortDate(q.value(0).toDate()));
    }
    // The same rule as in plateLeft: the box change line is written only for a saved card that is
    // not a copy.
    if (m_mode != Edit || m_copyOf)
        return;
    const QString line = audit::cardChange(m_ctx.db, value(QStringLiteral("ID")), audit::CardField::Box, box,
                                           audit::stamp(m_ctx.clock, m_ctx.cisloPC));
    if (!line.isNull())
        audit::appendToRow(m_row, QStringLiteral("CAR_Note"), line);
}

void CardEditor::writeBack(const QString &remark)
{
    if (!remark.isEmpty())
        audit::appendToRow(m_row, QStringLiteral("CAR_Note"),
                           audit::cardRemark(remark, audit::stamp(m_ctx.clock, m_ctx.cisloPC)));
    // The row is posted before the write-back so the scratch table holds the final row. m_tag is
    // set before the write-back, which is why save and issue restore it on failure.
    post();
    m_tag = value(Number).toInt();
    try {
        ScratchTable(m_ctx.db, m_ctx.cisloPC, ScratchTable::Kind::Card).writeBackCard(m_copyOf);
    } catch (const DbError &e) {
        // Native code 1062 is treated as a card number that is already stored, and is rethrown
        // with a message worded for the clerk. Other errors pass through unchanged.
        if (e.nativeCode() == 1062)
            throw DbError(duplicateCardText(value(Number)), e.nativeCode());
        throw;
    }
}

void CardEditor::save(const QString &remark)
{
    // Row and tag are snapshotted so each run of the action starts from the same state and a
    // failure leaves the editor unchanged.
    const QSqlRecord before = m_row;
    const int tagBefore = m_tag;
    // One action: a deadlock with another workstation rolls the whole save back
    // and it is run again from the row as it was before; a lost answer is
    // settled by the action's key.
    actions::Action action(m_ctx.db, actions::Kind::CardSave, m_ctx.cisloPC);
    try {
        action.run([&] {
            m_row = before;
            m_tag = tagBefore;
            writeBack(remark);
            // The card and holder numbers are stored with the action, where its key can settle a
            // lost answer.
            action.numbers().card = value(Number);
            action.numbers().holder = value(QStringLiteral("CAR_owner_id"));
        });
    } catch (...) {
        // On any failure the row and tag are put back. m_closed is still false at this point, so
        // the editor stays open.
        m_row = before;
        m_tag = tagBefore;
        throw;
    }
    // The editor closes only after the action succeeded. A non-empty notice, such as the card
    // number after a lost answer, is shown to the clerk.
    m_closed = true;
    if (!action.notice().isEmpty())
        m_ctx.ui.information(action.notice());
}

QString CardEditor::cancellationHeader() const
{
    // Built from the row's current number and plate.
    return QStringLiteral("Vexlot - č.k. ") + text(Number) + QStringLiteral(", RZ ")
           + text(QStringLiteral("CAR_InfoTextSPZ"));
}

} // namespace cards
