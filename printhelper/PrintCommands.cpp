#include "PrintCommands.h"

#include "core/IniFile.h"
#include "core/KvoFx.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vexprint {

namespace {

const QString Receipt = QStringLiteral("Uctenka");
const QString Card = QStringLiteral("PKarta");
const QString PrinterKey = QStringLiteral("Tiskarna");

QString templatePath(const PrintContext &c, const QString &file)
{
    return c.programDir + QStringLiteral("fr3/") + file;
}

IniFile printSettings(const PrintContext &c)
{
    IniFile ini(c.programDir + QStringLiteral("eet.ini"));
    ini.load();
    return ini;
}

// A card record identifier from the command line or the window: a whole number
// or nothing is printed.
qlonglong cardIdOf(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral(R"(^\s*\d{1,18}\s*$)"));
    if (!digits.match(text).hasMatch())
        throw DbError(QStringLiteral("Číslo záznamu karty \"%1\" není číslo. Nic se netiskne.").arg(text));
    return text.trimmed().toLongLong();
}

report::Dataset rowsOf(Db &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db.exec(sql, values);
    return report::Dataset::fromQuery(q);
}

// The common ending: the designer in design mode, else the prepared report in a
// preview or straight on the printer (empty name: the default printer).
void finish(PrintContext &c, report::Report &r, const QString &printer)
{
    if (c.design) {
        c.output.design(r);
        return;
    }
    const report::PreparedReport doc = r.prepare();
    if (doc.isEmpty())
        return;
    if (c.direct)
        c.output.print(doc, printer);
    else
        c.output.preview(doc, printer);
}

} // namespace

QString toolPath(const QString &programDir, const QString &name)
{
#ifdef Q_OS_WIN
    const QString file = name + QStringLiteral(".exe");
#else
    const QString file = name;
#endif
    const QString beside = programDir + file;
    return QFile::exists(beside) ? beside : file;
}

void printReceipt(PrintContext &c, const QString &documentNumber)
{
    const IniFile ini = printSettings(c);
    const QString receiptPrinter = ini.value(Receipt, PrinterKey);

    const report::Dataset rows = rowsOf(c.db,
                                        QStringLiteral("select p.*,e.idkasa,e.idprovoz,e.pkp,e.bkp,e.fik from platby p"
                                                       " LEFT JOIN eet e ON e.uctenka_cislo=p.CISLODOKLA"
                                                       " where p.CISLODOKLA=?"),
                                        {kvofx::nonNull(documentNumber)});
    // "D" exactly marks a refund; a document that is not found counts as a payment.
    const bool refund = kvofx::textOf(rows.value(0, QStringLiteral("POHYB"))) == QLatin1String("D");
    const QString file = refund                     ? QStringLiteral("uct2.fr3")
                         : receiptPrinter.isEmpty() ? QStringLiteral("uct1.fr3")
                                                    : QStringLiteral("uct1u1.fr3");
    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    r.loadFromFile(templatePath(c, file));
    // Header and footer lines as the file has them, handed over as text literals.
    const QStringList lines{QStringLiteral("Zahlavi1"), QStringLiteral("Zahlavi2"), QStringLiteral("Zahlavi3"),
                            QStringLiteral("Zapati1"),  QStringLiteral("Zapati2"),  QStringLiteral("Zapati3")};
    const QStringList defaults{QStringLiteral("Z1"), QStringLiteral("Z2"), QStringLiteral("Z3"),
                               QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};
    for (int i = 0; i < lines.size(); ++i)
        r.setVariable(lines[i], report::Report::literal(ini.value(Receipt, lines[i], defaults[i])));
    // A refund always goes to the default printer (the office printer).
    finish(c, r, refund ? QString() : receiptPrinter);
}

QString cardQrText(const report::Dataset &card)
{
    return kvofx::textOf(card.value(0, QStringLiteral("CAR_cardNumber"))) + QLatin1Char('|')
           + kvofx::textOf(card.value(0, QStringLiteral("CAR_InfoTextSPZ")));
}

void printCard(PrintContext &c, const QString &cardId)
{
    const QString cardPrinter = printSettings(c).value(Card, PrinterKey);
    const qlonglong id = cardIdOf(cardId);
    const report::Dataset rows = rowsOf(c.db,
                                        QStringLiteral("select c.*,s.STR_CardLabel from cards c"
                                                       " LEFT JOIN streets s ON c.CAR_parkStreet=s.ID"
                                                       " where c.ID=?"),
                                        {id});

    // The QR image of this run lives in a directory of its own, so that two
    // cards printed at the same time never share it.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vexprint-XXXXXX"));
    if (!work.isValid())
        throw DbError(QStringLiteral("Pro obrázek QR kódu nelze vytvořit dočasnou složku: %1").arg(work.errorString()));
    const QString png = work.filePath(QStringLiteral("qrc.png"));
    const QString jpg = work.filePath(QStringLiteral("qrc.jpg"));
    c.launcher.start(toolPath(c.programDir, QStringLiteral("qrcode")),
                     {QStringLiteral("-o"), png, QStringLiteral("-s"), QStringLiteral("5"), QStringLiteral("-l"),
                      QStringLiteral("H"), cardQrText(rows)},
                     true);
    c.launcher.start(toolPath(c.programDir, QStringLiteral("png2jpg")),
                     {QStringLiteral("-i"), png, QStringLiteral("-o"), work.path()}, true);

    const QString path = templatePath(c, QStringLiteral("karta1.fr3"));
    if (!QFile::exists(path))
        throw DbError(QStringLiteral("Šablona parkovací karty %1 neexistuje.").arg(QDir::toNativeSeparators(path)));
    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    r.loadFromFile(path);
    r.setVariable(QStringLiteral("QrKod"), report::Report::literal(jpg));
    finish(c, r, cardPrinter);
}

QString contractTemplate(const QString &letter, const QVariant &period)
{
    if (letter == QLatin1String("T"))
        return QStringLiteral("sml_T.fr3");
    if (letter == QLatin1String("C")) {
        bool ok = false;
        const int p = period.toInt(&ok);
        return ok && !period.isNull() && p == 90 ? QStringLiteral("sml_PC_A.fr3") : QStringLiteral("sml_PC_B.fr3");
    }
    if (letter == QLatin1String("R"))
        return QStringLiteral("sml_R.fr3");
    return QStringLiteral("sml_A.fr3");
}

void printContract(PrintContext &c, const QString &cardId, const QString &clerk)
{
    const qlonglong id = cardIdOf(cardId);
    const report::Dataset rows =
        rowsOf(c.db,
               QStringLiteral(
                   "select c.*,u.JMENO,"
                   "o.OWN_name,o.OWN_identOrICO,o.OWN_DIC,o.OWN_streetCP,o.OWN_PSC,o.OWN_city,"
                   "o.OWN_streetOther,o.OWN_PSCOther,o.OWN_cityOther,o.OWN_ownersEmail,o.OWN_ownersPhone from cards c"
                   " LEFT JOIN `user` u ON (u.ZKRATKA=?)"
                   " LEFT JOIN owners o ON c.CAR_owner_id=o.ID_owner"
                   " where c.ID=?"),
               {kvofx::nonNull(clerk), id});
    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    r.loadFromFile(templatePath(c, contractTemplate(kvofx::textOf(rows.value(0, QStringLiteral("CAR_serialNumber"))),
                                                    rows.value(0, QStringLiteral("CAR_Basic_Period")))));
    // Contracts go to the default printer, whatever eet.ini names.
    finish(c, r, QString());
}

} // namespace vexprint
