/*
 * Turns a printout choice into the helper's switch, then starts the helper with the switch, the
 * card's ID and the clerk, without waiting.
 */
#include "tiskyFlow.h"

#include "core/KvoFx.h"

namespace cards {

QStringList printArguments(Printout printout, int cardId, const QString &cisloPC)
{
    // Any printout other than Contract gets "/TPK".
    const QString sw = printout == Printout::Contract ? QStringLiteral("/TSML") : QStringLiteral("/TPK");
    return {sw, QString::number(cardId), cisloPC};
}

void startPrintout(Launcher &launcher, Printout printout, int cardId, const QString &cisloPC)
{
    launcher.start(kvofx::programPath(QStringLiteral("vexprint")), printArguments(printout, cardId, cisloPC), false);
}

} // namespace cards
