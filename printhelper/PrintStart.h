#pragma once
// The start of vexprint, the print helper: its command line, its settings and
// the program's frame around the window TForm1.

#include "data/Session.h"

#include <QString>
#include <QStringList>

namespace vexprint {

// What the command line asks for. Argument 1 selects the mode and is compared
// exactly (upper case): "/UCTE" a receipt, "/TPK" a parking card, "/TSML" a
// contract, "/ES" the template designer; anything else, or nothing, opens the
// window for prints by hand. A non-empty argument 5 prints without a preview.
struct Invocation {
    enum Mode { Manual, Design, Receipt, Card, Contract };
    Mode mode = Manual;
    QString record; // argument 2: document number or card record identifier
    QString clerk;  // argument 3: the clerk's abbreviation for a contract
    bool direct = false;

    bool dispatch() const { return mode == Receipt || mode == Card || mode == Contract; }
};

// arguments[0] is the program itself, as in QCoreApplication::arguments().
Invocation parseCommandLine(const QStringList &arguments);

// [LogON] SQLport as the print helper reads it: a whole number, 3306 when the
// text is none.
int printPort(const QString &text);

// The [LogON] settings of the file, with the port read as the helper reads it.
LogOn printLogOn(const QString &iniPath);

// The environment variable that sends every printout, preview or not, into one
// PDF file and shows messages on standard error instead of in boxes: unattended
// use, without a person at the screen.
inline constexpr const char *PdfOutputVariable = "VEXPRINT_PDF";

int runVexprint(int argc, char **argv);

} // namespace vexprint
