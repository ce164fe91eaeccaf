#pragma once
// Reprinting a card's contract or parking card: the print helper is started
// with the card's ID and the logged-in clerk, and runs on its own.

#include "core/Seams.h"

#include <QString>
#include <QStringList>

namespace cards {

enum class Printout {
    Contract,   // "/TSML"
    ParkingCard // "/TPK"
};

// The print helper's arguments: the switch, the card's ID and the clerk's abbreviation.
QStringList printArguments(Printout printout, int cardId, const QString &cisloPC);

// Starts the print helper for the card without waiting for it; a helper that
// cannot be started prints nothing and is not reported.
void startPrintout(Launcher &launcher, Printout printout, int cardId, const QString &cisloPC);

} // namespace cards
