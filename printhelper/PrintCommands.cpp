#include "PrintCommands.h"

#include "core/IniFile.h"
#include "core/KvoFx.h"
#include "core/Money.h"
#include "core/SettingsFiles.h"
#include "data/Ledger.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <functional>

namespace vexprint {

namespace {

const QString Receipt = QStringLiteral("Uctenka");
const QString Card = QStringLiteral("PKarta");
const QString PrinterKey = QStringLiteral("Tiskarna");

QString templatePath(const PrintContext &c, const QString &file)
{
    return c.programDir + QStringLiteral("fr3/") + file;
}

// Loads a command's template ("účtenky", "smlouvy": what it is a template of).
// A missing file stops the print; in design mode the designer opens empty
// instead, so that the template can be written. A template of the earlier
// program is refused by name in every mode.
void loadTemplate(const PrintContext &c, report::Report &r, const QString &kind, const QString &file)
{
    const QString path = templatePath(c, file);
    const QString shown = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.exists()) {
        if (!c.design)
            throw DbError(QStringLiteral("Šablona %1 %2 neexistuje. Nic se netiskne.").arg(kind, shown));
        r.loadFromFile(path);
        return;
    }
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Šablonu %1 %2 nelze otevřít. Nic se netiskne.").arg(kind, shown));
    if (isEarlierProgramTemplate(f.readAll()))
        throw DbError(QStringLiteral("Šablona %1 je šablona původního programu (soubor XML) a tento program ji neumí "
                                     "použít. Je třeba ji předělat; postup popisuje README.md v oddílu „Šablony "
                                     "tisku“. Nic se netiskne.")
                          .arg(shown));
    f.close();
    r.loadFromFile(path);
}

// A column added to every row, its values made from the row.
void addColumn(report::Dataset &rows, const QString &name, const std::function<QVariant(int row)> &value)
{
    rows.columns << name;
    for (int i = 0; i < rows.rowCount(); ++i)
        rows.rows[i] << value(i);
}

IniFile printSettings(const PrintContext &c)
{
    IniFile ini(SettingsFiles::senderFile(c.programDir));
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

bool isEarlierProgramTemplate(const QByteArray &content)
{
    QString text;
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16)(content);
    else
        text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text = text.trimmed();
    // Every file the earlier program saved begins with the XML declaration.
    if (text.startsWith(QLatin1String("<?xml"), Qt::CaseInsensitive))
        return true;
    // Without it: a root element with a capitalised name (rich text uses
    // lower-case tags) and no "---" line that would end our page lines.
    static const QRegularExpression separator(QStringLiteral("^---[ \\t]*\\r?$"), QRegularExpression::MultilineOption);
    static const QRegularExpression root(QStringLiteral(R"(^(<!--.*?-->\s*)*<[A-Z][\w.:-]*[\s>/])"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return !separator.match(text).hasMatch() && root.match(text).hasMatch();
}

QString joinAddress(const QString &street, const QString &postcode, const QString &town)
{
    const auto join = [](const QStringList &parts, const QString &separator) {
        QStringList kept;
        for (const QString &p : parts) {
            if (!p.trimmed().isEmpty())
                kept << p.trimmed();
        }
        return kept.join(separator);
    };
    return join({street, join({postcode, town}, QStringLiteral(" "))}, QStringLiteral(", "));
}

void addReceiptColumns(report::Dataset &rows)
{
    const auto unsignedAmount = [&rows](const QString &column) {
        return [&rows, column](int row) -> QVariant {
            const std::optional<Money> m = Money::parse(kvofx::textOf(rows.value(row, column)));
            if (!m)
                return {};
            return (*m < Money() ? -*m : *m).toSqlText();
        };
    };
    addColumn(rows, QStringLiteral("CASTKA"), unsignedAmount(QStringLiteral("CENA")));
    addColumn(rows, QStringLiteral("CASTKA_ZAKLAD"), unsignedAmount(QStringLiteral("ZAKLAD")));
    addColumn(rows, QStringLiteral("CASTKA_DPH"), unsignedAmount(QStringLiteral("DPH")));
}

void addContractColumns(report::Dataset &rows)
{
    const auto address = [&rows](const char *street, const char *postcode, const char *town) {
        return [&rows, street, postcode, town](int row) -> QVariant {
            return joinAddress(kvofx::textOf(rows.value(row, QString::fromLatin1(street))),
                               kvofx::textOf(rows.value(row, QString::fromLatin1(postcode))),
                               kvofx::textOf(rows.value(row, QString::fromLatin1(town))));
        };
    };
    addColumn(rows, QStringLiteral("ADRESA"), address("OWN_streetCP", "OWN_PSC", "OWN_city"));
    addColumn(rows, QStringLiteral("ADRESA_DORUC"), address("OWN_streetOther", "OWN_PSCOther", "OWN_cityOther"));
}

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

    report::Dataset rows = rowsOf(c.db,
                                  QStringLiteral("select p.*,e.idkasa,e.idprovoz,e.pkp,e.bkp,e.fik from platby p"
                                                 " LEFT JOIN eet e ON e.uctenka_cislo=p.CISLODOKLA"
                                                 " where p.CISLODOKLA=?"),
                                  {kvofx::nonNull(documentNumber)});
    // "D" marks a refund, in either case as every reader takes it; a document
    // that is not found counts as a payment.
    const bool refund = ledger::isRefund(kvofx::textOf(rows.value(0, QStringLiteral("POHYB"))));
    const QString file = refund                     ? QStringLiteral("uct2.fr3")
                         : receiptPrinter.isEmpty() ? QStringLiteral("uct1.fr3")
                                                    : QStringLiteral("uct1u1.fr3");
    addReceiptColumns(rows);
    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    loadTemplate(c, r, refund ? QStringLiteral("výdajového dokladu") : QStringLiteral("účtenky"), file);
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

    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    loadTemplate(c, r, QStringLiteral("parkovací karty"), QStringLiteral("karta1.fr3"));

    // The QR image of this run lives in a directory of its own, so that two
    // cards printed at the same time never share it. A card is never printed
    // without it: a tool that cannot be started, fails, or leaves no readable
    // image stops the print.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vexprint-XXXXXX"));
    if (!work.isValid())
        throw DbError(QStringLiteral("Pro obrázek QR kódu nelze vytvořit dočasnou složku. Karta se netiskne."));
    const QString png = work.filePath(QStringLiteral("qrc.png"));
    const QString jpg = work.filePath(QStringLiteral("qrc.jpg"));
    const QString qrcode = toolPath(c.programDir, QStringLiteral("qrcode"));
    if (!c.launcher.start(qrcode,
                          {QStringLiteral("-o"), png, QStringLiteral("-s"), QStringLiteral("5"), QStringLiteral("-l"),
                           QStringLiteral("H"), cardQrText(rows)},
                          true)
        || QImage(png).isNull())
        throw DbError(QStringLiteral("QR kód karty se nepodařilo vytvořit: program %1 nelze spustit nebo skončil "
                                     "chybou. Karta bez QR kódu se netiskne.")
                          .arg(QDir::toNativeSeparators(qrcode)));
    const QString png2jpg = toolPath(c.programDir, QStringLiteral("png2jpg"));
    if (!c.launcher.start(png2jpg, {QStringLiteral("-i"), png, QStringLiteral("-o"), work.path()}, true)
        || QImage(jpg).isNull())
        throw DbError(QStringLiteral("Obrázek QR kódu karty se nepodařilo převést: program %1 nelze spustit nebo "
                                     "skončil chybou. Karta bez QR kódu se netiskne.")
                          .arg(QDir::toNativeSeparators(png2jpg)));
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
    report::Dataset rows =
        rowsOf(c.db,
               QStringLiteral(
                   "select c.*,u.JMENO,"
                   "o.OWN_name,o.OWN_identOrICO,o.OWN_DIC,o.OWN_streetCP,o.OWN_PSC,o.OWN_city,"
                   "o.OWN_streetOther,o.OWN_PSCOther,o.OWN_cityOther,o.OWN_ownersEmail,o.OWN_ownersPhone from cards c"
                   " LEFT JOIN `user` u ON (u.ZKRATKA=?)"
                   " LEFT JOIN owners o ON c.CAR_owner_id=o.ID_owner"
                   " where c.ID=?"),
               {kvofx::nonNull(clerk), id});
    const QString file = contractTemplate(kvofx::textOf(rows.value(0, QStringLiteral("CAR_serialNumber"))),
                                          rows.value(0, QStringLiteral("CAR_Basic_Period")));
    addContractColumns(rows);
    report::Report r;
    r.setDataset(QString::fromLatin1(DatasetName), rows);
    loadTemplate(c, r, QStringLiteral("smlouvy"), file);
    // Contracts go to the default printer, whatever eet.ini names.
    finish(c, r, QString());
}

} // namespace vexprint
