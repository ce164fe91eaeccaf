#pragma once
// The three print commands of vexprint: the receipt of a cash document, a
// parking card with its QR code, and a contract. Each reads one query, loads
// its template from the program directory's fr3 folder, chooses the printer and
// ends in the common way: the designer, a preview, or straight to the printer.

#include "core/Seams.h"
#include "data/Db.h"
#include "report/Report.h"

#include <QString>

namespace vexprint {

// The query's rows reach the templates under this dataset name.
inline constexpr const char *DatasetName = "frxDBDataset1";

struct PrintContext {
    Db &db;
    Ui &ui;
    Launcher &launcher;
    report::ReportOutput &output;
    QString programDir;  // with a trailing separator: Vexlot.ini, eet.ini, fr3/ and the tools lie here
    bool design = false; // "/ES": each command opens its template in the designer
    bool direct = false; // print without a preview
};

// Each command throws DbError or report::ReportError with the text to show.
void printReceipt(PrintContext &c, const QString &documentNumber);
void printCard(PrintContext &c, const QString &cardId);
void printContract(PrintContext &c, const QString &cardId, const QString &clerk);

// The contract template's file name for the card's holder letter and period.
QString contractTemplate(const QString &letter, const QVariant &period);

// The text of the card's QR code: card number, "|", plate text.
QString cardQrText(const report::Dataset &card);

// A program beside vexprint when it is there, else the bare name (found on the
// system's program path).
QString toolPath(const QString &programDir, const QString &name);

} // namespace vexprint
