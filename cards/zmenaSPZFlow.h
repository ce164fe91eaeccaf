#pragma once
// The 50 Kč fee for a licence-plate change or a copy of a parking card: a cash
// document, a line in the card's note saying whether the old card came back,
// and the receipt.

#include "data/AppContext.h"
#include "data/AuditNotes.h"
#include "data/Ledger.h"

#include <QString>

namespace cards {

// The refusal when the overview has no card selected.
QString noCardText();

// Takes the fee for the card: books the document and the note line together,
// then prints the receipt and waits for the print helper. typPlatby is "H" or
// "K". Refuses (DbError with noCardText()) when no card is given (0).
ledger::Booked payFee(AppContext &ctx, int ownerId, int cardNumber, audit::Fee fee, const QString &typPlatby,
                      bool cardReturned);

} // namespace cards
