#include "zruseniFlow.h"

#include "core/KvoFx.h"
#include "data/Actions.h"
#include "data/AuditNotes.h"
#include "data/ScratchTable.h"

#include <QRegularExpression>
#include <cstdlib>

namespace cards {

namespace {

constexpr qint64 MsPerDay = 86400000;
// 30.4375 days: a month of the remaining-months count.
constexpr qint64 MsPerMonth = 2629800000;
constexpr qint64 MsPerWeek = 7 * MsPerDay;

// The distance between the validity end and the end date (taken at midnight),
// counted as calendar time: a change of daylight saving time plays no part.
qint64 distanceMs(const QDateTime &validTo, const QDate &endDate)
{
    if (!validTo.isValid() || !endDate.isValid())
        return 0;
    const qint64 ms = endDate.daysTo(validTo.date()) * MsPerDay + validTo.time().msecsSinceStartOfDay();
    return ms < 0 ? -ms : ms;
}

// units / divisor in whole crowns, halves away from zero, exactly.
Money roundToCrowns(qint64 units, qint64 divisor)
{
    const qint64 d = divisor * Money::Scale;
    const qint64 a = units < 0 ? -units : units;
    const qint64 kc = (2 * a + d) / (2 * d);
    return Money::fromKc(units < 0 ? -kc : kc);
}

QVariant field(const QSqlRecord &row, const char *name)
{
    const int i = row.indexOf(QLatin1String(name));
    if (i < 0)
        throw DbError(QStringLiteral("Řádek karty nemá pole %1.").arg(QLatin1String(name)));
    return row.value(i);
}

void setField(QSqlRecord &row, const char *name, const QVariant &value)
{
    field(row, name);
    row.setValue(QLatin1String(name), value);
}

QString remaining(int left, const QString &of)
{
    return QStringLiteral("zbývá ") + QString::number(left) + QStringLiteral(" / ") + of;
}

} // namespace

QString amountText(Money amount)
{
    const std::int64_t units = amount.units() < 0 ? -amount.units() : amount.units();
    // Two decimals, halves away from zero.
    const std::int64_t cents = (units + 50) / 100;
    QString whole = QString::number(cents / 100);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QChar(0x00A0));
    return (amount.units() < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',')
           + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

std::optional<Money> parseAmount(const QString &text)
{
    // At most two decimals: a refund is booked in hellers.
    static const QRegularExpression decimals(QStringLiteral("[.,]\\d{3,}\\s*$"));
    if (decimals.match(text).hasMatch())
        return std::nullopt;
    return Money::parse(text);
}

CardToEnd cardToEnd(Db &db, const QSqlRecord &cardRow)
{
    CardToEnd c;
    c.serial = kvofx::textOf(field(cardRow, "CAR_serialNumber"));
    c.validTo = field(cardRow, "CAR_validTo").toDateTime();
    c.periodPrice = Money::fromVariant(field(cardRow, "CENAKS"));
    c.count = field(cardRow, "POCETM").toInt();
    const QVariant months = db.scalar(QStringLiteral("select monthsCount from basic_period where id=?"),
                                      {field(cardRow, "CAR_Basic_Period")});
    if (months.isValid() && !months.isNull() && months.toInt() >= 0)
        c.months = months.toInt();
    return c;
}

int remainingMonths(const QDateTime &validTo, const QDate &endDate)
{
    return static_cast<int>(distanceMs(validTo, endDate) / MsPerMonth);
}

int remainingWeeks(const QDateTime &validTo, const QDate &endDate)
{
    return static_cast<int>(distanceMs(validTo, endDate) / MsPerWeek);
}

QString initialLabel()
{
    return QStringLiteral("ukončit k");
}

std::optional<Proposal> propose(const CardToEnd &card, const QDate &endDate)
{
    if (card.serial == QLatin1String("C"))
        return std::nullopt;
    // A half-typed date would count from the zero date: nothing is proposed until the date is whole.
    if (!endDate.isValid())
        return Proposal{Money(), initialLabel()};
    const qint64 price = card.periodPrice.units();
    if (!card.months)
        return Proposal{Money(), remaining(remainingMonths(card.validTo, endDate), QStringLiteral("?"))};
    if (*card.months == 0) {
        // A period of weeks: the remaining whole weeks at the week's price.
        const int weeks = remainingWeeks(card.validTo, endDate);
        return Proposal{roundToCrowns(price * weeks, 1),
                        remaining(weeks, QString::number(card.count)) + QStringLiteral(" týd.")};
    }
    const int months = remainingMonths(card.validTo, endDate);
    if (*card.months == 1)
        return Proposal{roundToCrowns(price * months, 1), remaining(months, QString::number(card.count))};
    return Proposal{roundToCrowns(price * months, *card.months), remaining(months, QString::number(*card.months))};
}

Money amountAfterReturnToggle(const CardToEnd &card, const QDate &endDate, bool returned, Money current)
{
    if (card.serial == QLatin1String("C"))
        return returned ? CardDeposit : Money();
    if (card.serial == QLatin1String("T")) {
        const Money proposal = propose(card, endDate)->amount;
        return returned ? proposal + CardDeposit : proposal;
    }
    return current;
}

QString confirmationText(const QString &amountShown, bool returned)
{
    return QStringLiteral("Zrušit parkovací kartu?      \nvrátit Kč: ") + amountShown + QLatin1Char('\n')
           + (returned ? QStringLiteral("karta BYLA vácena") : QStringLiteral("karta NEbyla vácena"));
}

void saveEditingRow(AppContext &ctx, QSqlRecord &row)
{
    ScratchTable card(ctx.db, ctx.cisloPC, ScratchTable::Kind::Card);
    card.post(row);
    card.writeBackCard();
    row = card.open();
}

ledger::Booked bookCancellation(AppContext &ctx, QSqlRecord &cardRow, const Cancellation &c, const SaveCard &save)
{
    if (!c.endDate.isValid())
        throw DbError(QStringLiteral("Datum ukončení karty není platné, karta nebyla ukončena."));
    if (c.amount <= Money())
        throw DbError(QStringLiteral("Částka k vrácení musí být větší než nula, karta nebyla ukončena."));

    ledger::Ledger ledger(ctx.db, ctx.clock, ctx.launcher, ctx.cisloPC);
    ledger::Booked booked{};
    // The editor's save may write into cardRow itself: on failure it is put back.
    const QSqlRecord original = cardRow;
    QSqlRecord row;
    // One action: a deadlock runs the whole of it again, from the row as it was;
    // a lost answer is settled by the action's key.
    actions::Action action(ctx.db, actions::Kind::Cancellation, ctx.cisloPC);
    try {
        action.run([&] {
            row = original;
            booked = ledger.refund(row, c.amount);
            const QDateTime now = ctx.clock.now();
            const QString stamp = audit::stamp(now, ctx.cisloPC);
            const QString note = QStringLiteral("CAR_Note");
            audit::appendToRow(row, note, audit::cancellation(c.endDate, stamp));
            audit::appendToRow(row, note, audit::cancellationRefund(booked.datum, -c.amount, booked.number));
            audit::appendToRow(row, note, audit::cancelledCardReturned(c.cardReturned, stamp));
            setField(row, "CAR_cardStatus", c.cardReturned ? 4 : 3);
            setField(row, "CAR_contract_D_Number", booked.number);
            setField(row, "CAR_date_D_contract", now);
            if (save)
                save(row);
            else
                saveEditingRow(ctx, row);
            action.numbers().document = booked.number;
            action.numbers().card = field(row, "CAR_cardNumber");
            action.numbers().holder = field(row, "CAR_owner_id");
        });
    } catch (...) {
        cardRow = original;
        throw;
    }
    cardRow = row;
    if (!action.notice().isEmpty())
        ctx.ui.information(action.notice());
    // The receipt only once the refund and the card's end are both stored.
    ledger.startReceipt(booked);
    return booked;
}

} // namespace cards
