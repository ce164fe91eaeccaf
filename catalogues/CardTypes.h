#pragma once
// The card types and their validity periods with prices: what a supervisor
// keeps and what the card editor issues cards from. Reading and writing the
// rows, the holder choice of a type and the split of a period's price.

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QVariant>

class Db;

namespace catalogues {

// One entry of the holder choice: the position is stored in basic_card_type,
// the letter in shortTypeName.
struct HolderChoice {
    int position;
    QString text;
    QString letter;
};
// "Rezident" R 1, "Abonent" A 2, "Předplatitel" P 3, "Dravnice" T 4,
// "Radiriv Avurira" C 5, in this order.
const QList<HolderChoice> &holderChoices();
// The position (1 to 5) of a holder letter, 0 for any other text.
int holderPosition(const QString &letter);

// A zone a card type can be issued for: a streets row above 79.
struct Zone {
    int id;
    QString name;
};
QList<Zone> zones(Db &db);

struct CardType {
    QVariant id; // null for a type not yet stored
    QString cardType;
    QString shortTypeName;
    QVariant basicCardType;
    QVariant issueCardForStreet;
    QString cardCount; // as typed: a whole number, empty for NULL
};
// Every card type, ordered by name.
QList<CardType> cardTypes(Db &db);
// Stores a new type and returns its ID. The name, the holder (letter and
// number) and the zone are required: they cannot be changed later.
int insertCardType(Db &db, const CardType &type);
// Stores the name and cardCount of an existing type; holder and zone stay as
// they are, so no issued card ends up under another holder or zone.
void updateCardType(Db &db, const CardType &type);

// A validity period as its edit panel holds it: the numbers as typed.
struct Period {
    QVariant id; // null for a period not yet stored
    QVariant idCardType;
    QString basicPeriod;
    QString monthsCount;
    QString cena;
    QString dan;
    QString zaklad;
    QString dph;
};
// The periods of one card type, in stored order.
QList<Period> periods(Db &db, int cardTypeId);
// A new period of a type: VAT rate 21, everything else empty.
Period newPeriod(int cardTypeId);
// Stores a new or changed period and returns its ID. An empty "počet
// měsíců" or "%D", a negative rate, or a text that is not a number of the
// column's kind is refused with a message; another empty text stores NULL.
// Amounts keep at most two decimals.
int savePeriod(Db &db, const Period &period);

// Split of a price including VAT at a given rate, as splitVat() of Money.h:
// base = price * 100 / (rate + 100) rounded to the haléř (halves away from
// zero), VAT = price - base exactly.
struct PriceSplit {
    Money zaklad;
    Money dph;
};
PriceSplit splitPrice(Money cena, int rate);
// The same from the panel's texts: an empty price counts as 0; a price that is
// not an amount or a rate that is not a whole number 0 or above throws DbError
// with a message, and nothing is computed.
PriceSplit splitPrice(const QString &cenaText, const QString &rateText);

// The amount text shown in the panel and the grid: two decimals, decimal comma.
QString amountText(const QVariant &value);
// A whole number as shown: empty for NULL.
QString numberText(const QVariant &value);

} // namespace catalogues
