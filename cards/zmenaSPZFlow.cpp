/*
 * Takes the fee for one card: refuses when the card or holder id is zero or below, books the fee
 * through the ledger, then starts the receipt.
 */
#include "zmenaSPZFlow.h"

namespace cards {

QString noCardText()
{
    return QStringLiteral("Není vybrána žádná karta. Poplatek lze zaplatit jen za kartu vybranou v seznamu karet "
                          "držitele.");
}

ledger::Booked payFee(AppContext &ctx, int ownerId, int cardNumber, audit::Fee fee, const QString &typPlatby,
                      bool cardReturned)
{
    if (cardNumber <= 0 || ownerId <= 0)
        throw DbError(noCardText());
    ledger::Ledger ledger(ctx.db, ctx.clock, ctx.launcher, ctx.cisloPC);
    const ledger::Booked booked = ledger.fee(ownerId, cardNumber, fee, typPlatby, cardReturned);
    // The receipt starts only after the booking has returned without throwing.
    ledger.startReceipt(booked);
    return booked;
}

} // namespace cards
