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

// Each command throws DbError or report::ReportError with the text to show:
// also for a template that is missing or in the earlier program's format, and
// for a QR image that could not be made (a card never prints without it).
void printReceipt(PrintContext &c, const QString &documentNumber);
void printCard(PrintContext &c, const QString &cardId);
void printContract(PrintContext &c, const QString &cardId, const QString &clerk);

// The contract template's file name for the card's holder letter and period.
QString contractTemplate(const QString &letter, const QVariant &period);

// The text of the card's QR code: card number, "|", plate text.
QString cardQrText(const report::Dataset &card);

// True for the content of a template saved by the office's earlier program:
// an XML document, where ours are page lines, "---" and rich text.
bool isEarlierProgramTemplate(const QByteArray &content);

// Street, postcode and town as one line, the empty parts left out with their
// separators: "Husova 12, 390 01 Merov", "390 01 Merov", "Husova 12, Merov".
QString joinAddress(const QString &street, const QString &postcode, const QString &town);

// Columns the commands add to the query's rows for the templates:
// the receipt's CASTKA, CASTKA_ZAKLAD and CASTKA_DPH (CENA, ZAKLAD and DPH
// without their sign, so a refund reads "vráceno 91,67 Kč"), the contract's
// ADRESA and ADRESA_DORUC (the holder's two addresses joined by joinAddress).
void addReceiptColumns(report::Dataset &rows);
void addContractColumns(report::Dataset &rows);

// A program beside vexprint when it is there, else the bare name (found on the
// system's program path).
QString toolPath(const QString &programDir, const QString &name);

} // namespace vexprint
