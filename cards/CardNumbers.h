#pragma once
// Allocating card numbers. A number is handed out under a server lock that the
// workstation holds until its card is stored (or the issue failed), so two
// workstations never receive the same number; the unique key on the card number
// stays the last guard.

#include "data/Db.h"

namespace cards {

// The named lock under which card numbers are allocated, one per database; the
// server releases it as well when the connection ends.
class CardNumberLock
{
public:
    explicit CardNumberLock(Db &db);
    ~CardNumberLock();
    CardNumberLock(const CardNumberLock &) = delete;
    CardNumberLock &operator=(const CardNumberLock &) = delete;

private:
    Db &m_db;
};

// The next card number of the zone of a street: above the highest number of the
// zone's ranges, every card counted whatever its status. A street outside the
// zones 80 to 84 is refused (DbError). Call it under a CardNumberLock.
int nextCardNumber(Db &db, int street);

} // namespace cards
