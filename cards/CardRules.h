#pragma once
// The card editor's computations: the totals with the optional card deposit and
// their VAT split, the end of validity, and the card numbers of a zone.

#include "core/Money.h"

#include <QDate>
#include <QList>
#include <optional>
#include <utility>

namespace cards {

// The card deposit that may be added to a card of zone 83.
inline constexpr int DepositKc = 242;

// The zone whose cards run until 31.12.2099 whatever the period.
inline constexpr int OpenEndedZone = 84;

struct Totals {
    int count = 1;
    Money total;    // CELKEM
    VatSplit split; // ZAKLAD, DPH
};
// count × the period's price, plus the deposit when ticked, split at the
// period's VAT rate (the rate the document is booked with).
Totals totals(Money periodPrice, int count, bool deposit, int vatRate);

// The end of validity of a card starting on `from`: 31.12.2099 in zone 84;
// otherwise by the period's monthsCount: 12 one year less a day (a start on
// 29 February ends on 28 February), 1 count × 30 days, 0 count × 7 days less a
// day. Any other monthsCount leaves the end to the clerk (nothing).
std::optional<QDate> endDate(int zone, int monthsCount, const QDate &from, int count);

// Card numbers: the zone digit (zones 80 to 83 give 1 to 4, zone 84 and every
// zone above it 5) and a running number, d0001 to d9999; after d9999 the zone
// goes on with d00000 to d99999, then seven digits, and so on, so that the
// leading digit always names the zone. 0 for a street (a row below 80), which
// gets no card numbers.
int zoneDigit(int street);
// The first streets row that is a zone; the rows below it are streets.
inline constexpr int FirstZone = 80;
// The number ranges of a zone digit, longest numbers first (9 digits down to 5).
QList<std::pair<qint64, qint64>> numberRanges(int digit);
// The number after the zone's highest one (nothing yet: d0001).
qint64 nextNumberAfter(int digit, std::optional<qint64> highest);

} // namespace cards
