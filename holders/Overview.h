#pragma once
// The holder overview's business steps: the zone selector, the statements of
// the three linked lists, the card row colours, the payment-type command, and
// the scratch tables that the editors are opened on.

#include "ListModel.h"
#include "core/Seams.h"
#include "data/Db.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace holders {

// --- Zone selector ------------------------------------------------------------------

// "všichni", "STARÉ MĚSTO", "NOVÉ MĚSTO", "MEROV KOMPLET", "Dravnice", "Radiriv Avurira".
const QStringList &zoneItems();
// The selector's tag: index plus 79 (79 for all holders, 80 to 84 for the zones).
inline int zoneTag(int index)
{
    return index + 79;
}
// The holders a zone's list may hold (bound value: the zone number): those with
// at least one card in that zone, valid or not (kept by the server in
// drzitele_zony).
QString zoneHoldersSql();
// The zone whose holders alone are listed: the selector's zone while the clerk
// lists only its holders (index 1 to 5 with the check box), else 0 (everyone).
int holderZone(int index, bool onlyZoneHolders);

// --- The three lists -------------------------------------------------------------------

// Holder grid: the shown columns, and the fields fetched for them (ID_owner first).
const QList<Column> &holderColumns();
QStringList holderFields();
// The holder list in its order (by name, then key), read a page at a time:
// every holder for zone 0, else the holders of zoneHoldersSql.
PagedList holderList(int zone);
// The shown columns of the holders whose keys stand in place of "%1".
QString holderPageSql();

// Card grid: columns and fields (ID, CAR_owner_id, CAR_cardStatus, CAR_parkStreet first).
const QList<Column> &cardColumns();
QStringList cardFields();
// The cards of one holder (bound value: ID_owner); only valid ones (status 1,
// validity ending today or later) when onlyValid.
QString cardListSql(bool onlyValid);

// Payment grid: columns and fields.
const QList<Column> &paymentColumns();
QStringList paymentFields();
// The documents of one card (bound values: CAR_owner_id, CAR_cardNumber), with
// the date of DATUM and the first 150 characters of POZNAMKA as pozn.
QString paymentListSql();

// --- Card row colours ------------------------------------------------------------------

struct CardPaint {
    enum Background { Normal, Silver, LightOrange, Orange };
    Background background = Normal;
    bool red = false;
};
// A card that has ended (status above 1) or whose validity moment has passed is
// silver (light orange when selected); valid cards are plain (orange when
// selected). The text is red when the status is below 4 and the moment has
// passed. A card without an end counts as passed.
CardPaint cardPaint(const QVariant &status, const QVariant &validTo, const QDateTime &now, bool selected);
// RGB of the backgrounds (Normal has none: the grid's own).
unsigned cardBackgroundRgb(CardPaint::Background background);

// --- Payment-type command ------------------------------------------------------------

struct PaymentCommand {
    QString caption = QStringLiteral("->");
    bool enabled = false;
};
// Only a payment ("P") of today can switch: "H -> K" for cash, "K -> H" otherwise.
// Without a payment (hasPayment false): "->", disabled.
PaymentCommand paymentCommand(bool hasPayment, const QString &pohyb, const QDate &datum, const QString &typPlatby,
                              const QDate &today);

// The question before a switch: "Změnit typ platby?" CR and the direction.
QString paymentTypeQuestion(const QString &currentType);

// --- Editors' scratch tables ---------------------------------------------------------

// A new holder: the clerk's holder table re-created empty with one row holding
// OWN_dateAdd = now, ID_owner = 0 and the new holder's note.
void prepareNewHolder(Db &db, const QString &cisloPC, const Clock &clock);
// A holder to correct: the clerk's holder table as a copy of the holder, its note
// extended by the stamp line of the opening.
void prepareEditHolder(Db &db, const QString &cisloPC, const Clock &clock, int idOwner);

// --- Receipt --------------------------------------------------------------------------

// Starts the print helper on the document's receipt ("/UCTE" and the number).
void startReceipt(Launcher &launcher, const QString &documentNumber, bool wait);

// The note of a holder or a card, read when a viewer opens.
QString holderNote(Db &db, int idOwner);
QString cardNote(Db &db, int cardId);

} // namespace holders
