#pragma once
#include <QString>
#include <QStringList>

// The print helper's command line: a switch and its arguments.
struct PrintCommand {
    enum Kind { None, Receipt, Card, Contract, FiscalSettings };
    Kind kind = None;
    QString record;  // document number (/UCTE) or card ID (/TPK, /TSML)
    QString cisloPC; // the clerk's abbreviation (/TSML)
};

PrintCommand parsePrintCommand(const QStringList &arguments);

// The port of [LogON] SQLport as the print helper reads it: a whole number,
// 3306 when the text is none.
int printPort(const QString &text);

int runVexprint(int argc, char **argv);
