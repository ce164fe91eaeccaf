#pragma once
// Audit notes of holders (OWN_note_owner) and cards (CAR_Note): the stamp that
// signs a line, the phrases the office writes, the change-line rule and the two
// ways of appending. A note is a run of lines separated by a carriage return;
// text is only ever appended, and a NULL note counts as empty.

#include "Db.h"
#include "core/Money.h"
#include "core/Seams.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace audit {

// The line separator of notes and document texts.
inline const QString CR = QStringLiteral("\r");

// "[03.04.2018 10:12:05, JN]": the moment of the write and the clerk's abbreviation.
QString stamp(const QDateTime &at, const QString &cisloPC);
// The stamp of this moment on the workstation's clock.
QString stamp(const Clock &clock, const QString &cisloPC);

// The two fees of the fee window; both cost 50 Kč.
enum class Fee { PlateChange, CardCopy };
// "poplatek za změnu RZ" or "poplatek za kopii PK".
QString feeName(Fee fee);

// --- Phrases. Each returns exactly the text appended to the note. ---------------
// `stamp` is the text from stamp() above; dates are dates alone, date-times are
// written like the stamp's moment; amounts in the Czech form without trailing zeros.

// The whole note of a new holder: STAMP, CR, "založení držitele".
QString newHolder(const QString &stamp);
// The holder editor was opened on an existing holder: CR STAMP.
QString holderEditOpened(const QString &stamp);
// CR "změna " label ": " old " -> " new (no stamp of its own).
QString holderFieldChanged(const QString &label, const QString &oldValue, const QString &newValue);

// The whole note of a new card: "založení   " STAMP.
QString cardCreated(const QString &stamp);
// CR " období "" name "" " count "x " from " - " to.
QString cardPeriod(const QString &periodName, int count, const QDate &from, const QDate &to);
// CR " placeno Převodem ".
QString cardPaidByTransfer();
// CR " zaplaceno Hotově " (type "H") or " zaplaceno Kartou " (anything else), the
// document's date-time, two blanks, the card's total, " Kč, doklad " and the number.
QString cardPaid(const QString &typPlatby, const QDateTime &documentTime, Money total, const QString &documentNumber);
// CR CR "změna RZ: " old " -> " new "  " STAMP.
QString plateChanged(const QString &oldValue, const QString &newValue, const QString &stamp);
// CR CR "změna Box: " old " -> " new "  " STAMP.
QString boxChanged(const QString &oldValue, const QString &newValue, const QString &stamp);
// CR CR STAMP CR, then every line of the remark ended by CR LF.
QString cardRemark(const QString &remark, const QString &stamp);
// CR "změna Typu platby: " old " -> " new " , doklad " number "  " STAMP.
QString paymentTypeChanged(const QString &oldType, const QString &newType, const QString &documentNumber,
                           const QString &stamp);
// Old card of a renewal: CR "zrušení karty (prodloužení)  " STAMP.
QString renewalCancelled(const QString &stamp);
// Old card of a copy: CR "kopie karty " STAMP.
QString cardCopied(const QString &stamp);
// After a renewal or copy: CR " karta byla vrácena " STAMP or CR " karta NEbyla vrácena " STAMP.
QString copiedCardReturned(bool returned, const QString &stamp);
// CR CR "zrušení karty, od " date "  " STAMP.
QString cancellation(const QDate &endDate, const QString &stamp);
// CR " vráceno hotově " date-time "  " amount (negative) " Kč, doklad " number.
QString cancellationRefund(const QDateTime &documentTime, Money amount, const QString &documentNumber);
// After a cancellation: CR "karta byla vrácena " STAMP or CR "karta NEbyla vrácena " STAMP.
QString cancelledCardReturned(bool returned, const QString &stamp);
// CR (CR CR for a copy fee), the fee, " zaplaceno Hotově " / " zaplaceno Kartou ",
// the date-time, "  50 Kč, doklad " number, CR, "karta byla vrácena " or
// "karta NEbyla vrácena ", STAMP.
QString feePaid(Fee fee, const QString &typPlatby, const QDateTime &at, const QString &documentNumber,
                bool cardReturned, const QString &stamp);

// --- Holder field labels --------------------------------------------------------

// The recorded holder columns and their labels, in the editor's order.
const QList<std::pair<QString, QString>> &holderFieldLabels();
// The label of a holder column (names compared without case); empty when the
// column's changes are not recorded.
QString holderFieldLabel(const QString &column);

// --- Change-line rule -------------------------------------------------------------
// The stored value is read from the database by the record's key and compared with
// the editing row's value exactly (case and diacritics count). A null result means
// the two are equal and nothing is appended.

// For a holder column that has a label.
QString holderChange(Db &db, const QVariant &idOwner, const QString &column, const QString &bufferValue);

enum class CardField { Plate, Box }; // CAR_InfoTextSPZ, CAR_Area_ID
QString cardChange(Db &db, const QVariant &cardId, CardField field, const QString &bufferValue, const QString &stamp);

// --- Appending --------------------------------------------------------------------

// Buffer append: the editing row's note field becomes its text (NULL as empty)
// followed by text. Nothing reaches the database until the row is posted.
void appendToRow(QSqlRecord &row, const QString &noteField, const QString &text);

// Direct append: the server appends text to CAR_Note of the card as it stands at
// that moment, with the text as a bound value. A card that is not there is an
// error (DbError), never a silent success. `table` is "cards" or a clerk's
// scratch card table (from scratchTableName). alsoSet lists further columns that
// the same statement sets ("TYP_PLATBY" with its value, say).
void appendCardNote(Db &db, const QString &table, const QVariant &cardNumber, const QString &text,
                    const QList<std::pair<QString, QVariant>> &alsoSet = {});

// The card number as the stored key (CAR_cardNumber); none when the value, as
// text, is not exactly the text of a whole number ("1e4", "10007.4", "010007").
std::optional<qlonglong> cardKey(const QVariant &cardNumber);

} // namespace audit
