#pragma once
// Ending a card before its validity ends, with a refund in cash: the remaining
// months and the proposed refund, the deposit of a returned card, and the
// booking, in which the refund document, the card's note lines, its status and
// the card editor's write-back are stored together or not at all.

#include "core/Money.h"
#include "data/AppContext.h"
#include "data/Ledger.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace cards {

// The card deposit, paid back with a "C" or "T" card that comes back.
inline constexpr Money CardDeposit = Money::fromKc(242);

// An amount as the office's money fields show it: thousands grouped by a
// non-breaking blank, a decimal comma and two decimals ("1 200,00", "-41,32").
QString amountText(Money amount);
// The clerk's amount: the shown form or a plain number, at most two decimals.
// Nothing for empty or malformed text.
std::optional<Money> parseAmount(const QString &text);

// What the proposal needs of the card.
struct CardToEnd {
    QString serial;            // CAR_serialNumber: "C", "T" or another letter
    QDateTime validTo;         // CAR_validTo
    Money periodPrice;         // CENAKS: the price of one period
    int count = 0;             // POCETM: periods bought
    std::optional<int> months; // monthsCount of the card's period; nothing when the period is unknown
};

// The card's values from the editing row, with monthsCount of its period.
CardToEnd cardToEnd(Db &db, const QSqlRecord &cardRow);

// Whole months of 30.4375 days between the validity end and the end date,
// whichever comes first; whole weeks for a period counted in weeks.
int remainingMonths(const QDateTime &validTo, const QDate &endDate);
int remainingWeeks(const QDateTime &validTo, const QDate &endDate);

struct Proposal {
    Money amount;  // in whole crowns
    QString label; // "zbývá 5 / 12"
};
// The refund proposed for the end date: the remaining periods times the price,
// for a yearly (or longer) period its share, rounded to whole crowns. A period
// counted in weeks proposes the remaining whole weeks times the week price. No
// valid end date proposes 0. Nothing for a "C" card, paid with the deposit
// alone: its amount is left as it is.
std::optional<Proposal> propose(const CardToEnd &card, const QDate &endDate);

// The label before any recomputation.
QString initialLabel();

// The amount after "byla vrácena" was toggled: a "C" card gets the deposit or
// 0, a "T" card the proposal plus the deposit when ticked; any other card keeps
// current.
Money amountAfterReturnToggle(const CardToEnd &card, const QDate &endDate, bool returned, Money current);

// The Yes/No question before booking; amountShown is the amount as the field shows it.
QString confirmationText(const QString &amountShown, bool returned);

// The card editor's save of the editing row ("Uložit a zapsat" without closing
// the window): it posts the row to the clerk's card table and writes it into
// cards. It runs inside the cancellation's transaction.
using SaveCard = std::function<void(QSqlRecord &row)>;
// The save when the editor gives none: the row is posted to tmp<cisloPC>card
// and written into cards.
void saveEditingRow(AppContext &ctx, QSqlRecord &row);

struct Cancellation {
    QDate endDate;
    Money amount; // the refund paid out, above 0
    bool cardReturned = false;
};

// Books the cancellation of the card in cardRow (the card editor's editing
// row): the refund document ("D", minus the amount), the three note lines,
// status 4 (returned) or 3, CAR_contract_D_Number and CAR_date_D_contract, and
// save. All of it in one transaction: when any step fails, neither the document
// nor the card's change is stored and cardRow is left as it was. Once stored,
// cardRow holds the saved row and the refund receipt is printed (the print
// helper is waited for).
ledger::Booked bookCancellation(AppContext &ctx, QSqlRecord &cardRow, const Cancellation &c, const SaveCard &save = {});

} // namespace cards
