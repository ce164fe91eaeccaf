#pragma once
// Numbering counters: the cash documents' numbers (per day) and the card
// numbers (per zone) are handed out under a row lock on the series' counter,
// taken inside the action's own transaction and held until it commits or rolls
// back. The lock cannot end before the action does, and it cannot outlive it.
// On a cluster the counter's update is part of what the nodes certify, so two
// nodes handing out a number of one series at the same moment make one of the
// two actions fail with a conflict, and that action is run again.
//
// The numbers themselves still continue from the highest stored number, so
// rows that other programs insert are respected. Every action takes its
// counter before its transaction's first plain read of the numbered table, so
// that read sees every number handed out before; a number written meanwhile by
// a program that takes no counter fails on the unique key, and the action runs
// again with a fresh number. (A locking read of the highest number would lock
// the row before the range as well, and make bookings wait for a clerk
// switching the payment type of yesterday's last document.)
//
// One lock order for every writing action, so that two actions never wait for
// each other in a circle:
//   1. numbering counters: the card numbers of a zone before the documents,
//   2. the card (its row in cards); with it, through the card's triggers, its
//      holder's row in owners read for share and then the holder's rows of the
//      holder lists (drzitele_zony, drzitele_zmeny) and a new row of the card
//      changes (karty_zmeny). A holder saved on its own takes its owners row,
//      then the same list rows: the same order.
//   3. the document (its row in platby),
//   4. the revenue summary (its triggers, last, as part of 2 and 3).

#include "Db.h"

namespace numbering {

// The counter of the cash documents.
inline const QString Documents = QStringLiteral("doklady");
// The counter of the card numbers of a zone digit (1 to 5).
QString cardsOfZone(int digit);

// Takes the series' counter row with a write lock held until the transaction
// ends (made when missing); a second call in the same transaction sends
// nothing. Call it inside the action's transaction, before reading the highest
// stored number.
void lockCounter(Db &db, const QString &series);

} // namespace numbering
