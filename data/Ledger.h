#pragma once
// Cash documents: one platby row for every sum taken in or paid out, numbered
// "1" + yymmdd + a three-digit day sequence. Here are the numbering, the booking,
// the document texts, reading a document back and the receipt start; the VAT
// split is splitVat() of Money.h at the document's own rate (DAN).

#include "AuditNotes.h"
#include "Db.h"
#include "core/Money.h"
#include "core/Seams.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace ledger {

// The number of the next document: "1" + the server's current date as yymmdd +
// the day's sequence, one above the highest number of that date, "001" for the
// day's first. Refuses (DbError) when the day already holds its 999th document.
// It locks the documents' counter (Numbering.h): call it inside the transaction
// that stores the document.
QString nextDocumentNumber(Db &db);
// The same; the workstation's clock plays no part (kept for existing callers).
QString nextDocumentNumber(Db &db, const Clock &clock);

// Locks the stored card of that number (none for 0) until the transaction
// ends: the card comes second in the one lock order of Numbering.h, after the
// numbering counters and before its documents.
void lockCard(Db &db, int cardNumber);

// The payment type after a switch: "H" becomes "K", anything else "H".
QString switchedPaymentType(const QString &current);

// The movement of a stored document as every reader takes it: "D" is a refund
// in whichever case an older program wrote it (as the server compares it, in
// the revenue summary too), "P" a payment likewise. The schema now refuses a
// lower-case movement; vexupgrade lists the old ones to be put right.
inline bool isRefund(const QString &pohyb)
{
    return pohyb.trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
}
inline bool isPayment(const QString &pohyb)
{
    return pohyb.trimmed().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
}

// What a booking writes into platby.
struct Booking {
    QString pohyb = QStringLiteral("P"); // "P" payment taken, "D" refund paid out
    int ownerId = 0;                     // CAR_owner_id
    int cardNumber = 0;                  // CAR_cardNumber
    QString typPlatby;                   // "H" or "K"; empty for a refund (the column keeps its default)
    Money amount;                        // CENA including VAT; negative for a refund
    std::optional<VatSplit> split;       // ZAKLAD and DPH as given, else splitVat(amount, dan)
    int dan = StandardVatRate;           // DAN, the rate written with the document
    QString text;                        // POZNAMKA, lines separated by CR
    QString clerk;                       // ZKRATKA of the clerk who books it; empty: NULL
    QString workstation;                 // PRACOVISTE, the computer name; empty: NULL
    bool cardIsNew = false;              // the card is issued in the same action: not stored yet
};

// A platby row as read back.
struct Document {
    QString number;
    QString pohyb;
    QDateTime datum;
    QVariant ownerId;
    QVariant cardNumber;
    QString typPlatby;
    Money cena;
    Money zaklad;
    Money dph;
    QVariant dan;
    QString text;
};

// Books one document: numbers it and inserts it with DATUM = the server's Now().
// alsoInTransaction (when given) runs after the insert, in the same transaction,
// with the new number: a statement that must not outlive a failed booking.
// Returns the document number. Inside an open transaction the booking is part
// of it (the caller's action decides); otherwise it is an action of its own
// (Actions.h): run again on a deadlock, and after a lost answer the action's key
// tells whether the document is stored: stored, *notice (when given) says so for
// the clerk; not stored or not known, a DbError tells the clerk plainly which.
QString book(Db &db, const Clock &clock, const Booking &booking,
             const std::function<void(const QString &number)> &alsoInTransaction = {}, QString *notice = nullptr);

// The document with that number; DbError when there is none.
Document readDocument(Db &db, const QString &number);

// --- Document texts (POZNAMKA) ----------------------------------------------------

// Card issue, by the card's serial letter: "C" a deposit, "T" a box fee (with the
// parking fee and the card deposit spelled out when the deposit is included), any
// other letter a card fee with its validity.
QString cardIssueText(const QString &serialLetter, int cardNumber, const QString &box, const QDate &validFrom,
                      const QDate &validTo, bool depositIncluded, int count, Money periodPrice);
// Fee window: the fee, CR, "parkovací karta  " and the card number.
QString feeText(audit::Fee fee, int cardNumber);
// Refund, by the card's serial letter; the period is the card's validity, from
// CAR_validFrom as its field shows it (the date, with the time when the card
// started at another time than midnight) to CAR_validTo as a date (the end
// chosen at cancellation goes into the card's note, not here).
QString refundText(const QString &serialLetter, int cardNumber, const QString &box, const QString &validFrom,
                   const QDate &validTo);

// --- The operations that book or change documents ----------------------------------

enum class Operation { CardIssue, Fee, Refund, PaymentTypeChange };

struct Booked {
    Operation operation;
    QString number;
    QDateTime datum; // the document's DATUM where it was read back (card issue, refund)
    // Empty, or a message for the clerk: the connection was lost while the
    // document was stored, and looking it up after reconnecting found it stored.
    QString notice = {};
};

class Ledger
{
public:
    Ledger(Db &db, const Clock &clock, Launcher &launcher, QString cisloPC);
    // The clock is kept by reference: a temporary one would not outlive the ledger.
    Ledger(Db &, const Clock &&, Launcher &, QString) = delete;

    // Card issue paid in cash or by payment card, from the card's editing row:
    // books CELKEM with the row's ZAKLAD, DPH, DAN and TYP_PLATBY, reads the
    // document back, appends the payment line to the row's CAR_Note and sets
    // CAR_contractNumber and CAR_date_contract. The caller posts the row, then
    // starts the receipt.
    Booked cardIssue(QSqlRecord &cardRow, bool depositIncluded);

    // The 50 Kč fee for the card: books it and appends the fee line to the card's
    // note in cards (a direct append), both or neither; a card that does not
    // exist books nothing.
    Booked fee(int ownerId, int cardNumber, audit::Fee fee, const QString &typPlatby, bool cardReturned);

    // Refund of a cancelled card, from the card's editing row: books minus the
    // amount with the row's DAN, split at booking at that rate, and reads it back. The note
    // lines (with the end chosen at cancellation) and the card's columns are the
    // cancellation's business.
    Booked refund(const QSqlRecord &cardRow, Money refundAmount);

    // Switches the document's payment type ("H" becomes "K", anything else "H"),
    // the card's TYP_PLATBY with it, and appends the change line to the card's
    // note; all or nothing, and nothing when the document or the card is missing.
    Booked changePaymentType(const QString &currentType, const QString &documentNumber, int cardNumber);

    // Starts the print helper with "/UCTE" and the document number; waits for it
    // to end except after a card issue.
    void startReceipt(const Booked &booked);

private:
    // A booking signed with the clerk and this workstation's computer name.
    Booking signedBooking() const;

    Db &m_db;
    const Clock &m_clock;
    Launcher &m_launcher;
    QString m_cisloPC;
};

} // namespace ledger
