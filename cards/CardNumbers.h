#pragma once
// Allocating card numbers. A number is handed out under the zone's numbering
// counter (data/Numbering.h), locked inside the card issue's own transaction
// until the card is stored or the issue failed, so two workstations never
// receive the same number; the unique key on the card number stays the last
// guard.

#include "data/Db.h"

namespace cards {

// The next card number of the zone of a street: above the highest number of the
// zone's ranges, every card counted whatever its status (zone 84 and the zones
// above it share the digit 5 and its ranges). A street below the zones (under
// 80) is refused (DbError). It locks the zone's counter: call it
// inside the transaction that stores the card.
int nextCardNumber(Db &db, int street);

} // namespace cards
