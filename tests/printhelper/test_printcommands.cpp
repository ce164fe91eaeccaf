// The three print commands against the test database, with the real QR tools;
// what they print is read back from the PDF.
#include "printhelper/PrintCommands.h"

#include "Doubles.h"
#include "PdfTools.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vexprint;

namespace {

// Where the reports went: each one written as a PDF.
class RecordingOutput : public report::ReportOutput
{
public:
    // One record per report handed to the output. It holds the mode, the printer, the template
    // file name, and the PDF path, which stays empty for design.
    struct Out {
        QString how; // preview, print or design
        QString printer;
        QString templateFile;
        QString pdf;
    };
    // dir must outlive the recorded PDFs. run keeps the directory after it returns for that
    // reason.
    explicit RecordingOutput(QString dir)
        : m_dir(std::move(dir))
    {}
    QList<Out> outs;

    // Preview and print are both recorded as a PDF, so a test can read back what would have been
    // shown or printed.
    void preview(const report::PreparedReport &r, const QString &printer) override { keep("preview", r, printer); }
    void print(const report::PreparedReport &r, const QString &printer) override { keep("print", r, printer); }
    // Design makes no prepared report, so only the template file name is kept and no PDF is
    // written.
    void design(report::Report &r) override { outs << Out{"design", {}, QFileInfo(r.path()).fileName(), {}}; }

private:
    // The file name comes from the number of outputs so far: the first becomes out0.pdf, the
    // second out1.pdf. A command that produces two reports therefore gets two files.
    void keep(const char *how, const report::PreparedReport &r, const QString &printer)
    {
        const QString pdf = m_dir + QStringLiteral("/out%1.pdf").arg(outs.size());
        r.writePdf(pdf);
        outs << Out{QString::fromLatin1(how), printer, QFileInfo(r.templatePath()).fileName(), pdf};
    }
    QString m_dir;
};

// initTestCase builds this database once. Every test function then runs its commands against it
// through m_db.
const QString Database = QStringLiteral("printcommands");

// The beginning of a template as the office's earlier program saved it.
const QByteArray EarlierTemplate = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                   "<Report Version=\"5.3\" ReportOptions.Name=\"uctenka\">\r\n"
                                   "  <Page Name=\"Page1\"><Memo Text=\"[Zahlavi1]\"/></Page>\r\n"
                                   "</Report>\r\n";

} // namespace

// Calls the print commands printReceipt, printCard and printContract in-process through run. A
// recording output turns each report into a PDF, and the PDF text, QR codes and page count are
// checked. Templates and tools in the program directory are swapped out per test and always put
// back.
class TestPrintCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // the program directory of these tests
    // Created in initTestCase and shared by all tests. The commands only read from it, so tests do
    // not disturb each other's rows.
    std::unique_ptr<Db> m_db;

    // Truncates on every write, so each row's settings fully replace the last. Empty content
    // leaves an empty eet.ini, so every setting takes its default.
    void writeEetIni(const QByteArray &content)
    {
        QFile f(m_dir.filePath(QStringLiteral("eet.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Runs one command as the window does; the messages shown and the reports made.
    struct Run {
        // Messages the command would show, in order. A thrown DbError or ReportError is added here
        // as well.
        QStringList errors;
        QList<RecordingOutput::Out> outs;
    };
    // Each call gets a new FakeUi, process launcher and output directory. The program directory is
    // passed with a trailing slash. By default direct print is on and design off, so reports go to
    // print.
    Run run(const std::function<void(PrintContext &)> &command, bool design = false, bool direct = true)
    {
        FakeUi ui;
        ProcessLauncher launcher;
        QTemporaryDir outDir;
        RecordingOutput output(outDir.path());
        // Keeping the directory is needed because the recorded PDFs are read after run returns.
        // Without it, the QTemporaryDir destructor would delete them.
        outDir.setAutoRemove(false);
        PrintContext c{*m_db, ui, launcher, output, m_dir.path() + QLatin1Char('/'), design, direct};
        // Errors from the database or the report engine are shown as messages, as the window does.
        // Tests can then treat refused prints and thrown errors alike through Run::errors.
        try {
            command(c);
        } catch (const DbError &e) {
            ui.error(e.text());
        } catch (const report::ReportError &e) {
            ui.error(e.text());
        }
        return Run{ui.errors(), output.outs};
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<Db>(testdb::fresh(Database));
        // The program directory: templates and the two tools, and a Vexlot.ini,
        // so that its eet.ini is the one read (a portable folder).
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("fr3"))));
        {
            QFile settings(m_dir.filePath(QStringLiteral("Vexlot.ini")));
            QVERIFY(settings.open(QIODevice::WriteOnly));
        }
        const QDir fr3(testdb::sourcePath(QStringLiteral("fr3")));
        for (const QString &f : fr3.entryList({QStringLiteral("*.fr3")}))
            QVERIFY(QFile::copy(fr3.filePath(f), m_dir.filePath(QStringLiteral("fr3/") + f)));
        for (const char *tool : {"qrcode", "png2jpg"})
            QVERIFY(QFile::link(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + QString::fromLatin1(tool),
                                m_dir.filePath(QString::fromLatin1(tool))));

        Db &db = *m_db;
        // Street 80 supplies the card label "Zóna A - Staré Město" that card 11 prints.
        db.exec(
            "INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (80, 'STARÉ MĚSTO', 'Zóna A - Staré Město')");
        // Holder 1's name contains Ø and Ω, which are outside cp1250. contractTemplate expects
        // them intact in the PDF.
        db.exec("INSERT INTO owners (ID_owner, OWN_name, OWN_identOrICO, OWN_streetCP, OWN_PSC, OWN_city) VALUES "
                "(1, 'Ørsted Ωmega Nováková', '755101/1234', 'Husova 12', '39001', 'Merov')");
        // Holders with parts of their addresses missing.
        db.exec("INSERT INTO owners (ID_owner, OWN_name, OWN_streetCP, OWN_PSC, OWN_city, OWN_streetOther,"
                " OWN_PSCOther, OWN_cityOther) VALUES"
                " (2, 'Bez Ulice', '', '390 01', 'Merov', NULL, NULL, NULL),"
                " (3, 'Jen Ulice', 'Husova 12', NULL, '  ', '', '', ''),"
                " (4, 'Bez Adresy', NULL, NULL, NULL, NULL, NULL, NULL),"
                " (5, 'Bez PSČ', 'Husova 12', '', 'Merov', NULL, '390 02', 'Dravnice'),"
                " (6, 'Jen Obec', NULL, NULL, 'Merov', 'Na Výsluní 3', NULL, 'Dravnice')");
        // Card 27 belongs to holder 1 and has a plate ending in Ž, to check text outside ASCII in
        // the QR code.
        db.exec("INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_serialNumber, CAR_Basic_Period,"
                " CAR_InfoTextSPZ) VALUES (22, 10022, 2, 'A', 2, 'X'), (23, 10023, 3, 'A', 2, 'X'),"
                " (24, 10024, 4, 'A', 2, 'X'), (25, 10025, 5, 'A', 2, 'X'), (26, 10026, 6, 'A', 2, 'X'),"
                " (27, 10027, 1, 'R', 1, '1AB 2345 Ž')");
        // Clerks 2 and 3 share the abbreviation PR, which contractRows expects to give two
        // contract pages.
        db.exec("INSERT INTO `user` (ID, USER, ZKRATKA, JMENO) VALUES (1, 'jana', 'VD', 'Jana Vedoucí'),"
                " (2, 'petr', 'PR', 'Petr První'), (3, 'pavel', 'PR', 'Pavel Druhý')");
        // Cards: ID, letter, period, plate.
        db.exec("INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_serialNumber, CAR_parkStreet, CAR_streetName,"
                " CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, CAR_validTo, CELKEM, ZAKLAD, DPH)"
                " VALUES (11, 10001, 1, 'R', 80, 'Zóna A - Staré Město', 1, '3C4 1234', '', '2026-02-02', '2027-02-01',"
                " 1200, 991.74, 208.26),"
                " (12, 10002, 1, 'A', 80, 'Zóna A', 2, '', '', '2026-02-02', '2027-02-01', 100, 82.64, 17.36),"
                " (13, 40001, 1, 'T', 83, 'Dravnice', 3, 'AB', '12', '2026-02-02', '2027-02-01', 100, 82.64, 17.36),"
                " (14, 50001, 1, 'C', 84, 'Radiriv', 90, 'C1', '', '2026-02-02', '2027-02-01', 100, 82.64, 17.36),"
                " (15, 50002, 1, 'C', 84, 'Radiriv', 91, 'C2', '', '2026-02-02', '2027-02-01', 100, 82.64, 17.36),"
                " (16, 30001, 1, 'P', 82, 'Merov', 4, NULL, '', '2026-02-02', '2027-02-01', 100, 82.64, 17.36)");
        // 'P' rows are payments, with H for cash and K for card. The 'D' row is a refund stored
        // with negative amounts, which the receipt must show without a sign.
        db.exec("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES"
                " ('1180611006', 'P', '2018-06-11 09:05:07', 'H', 1200, 991.74, 208.26, 21, 'úhrada karty 10001'),"
                " ('1180611007', 'P', '2018-06-11 10:00:00', 'K', 50, 41.32, 8.68, 21, 'změna RZ'),"
                " ('1180612001', 'D', '2018-06-12 08:00:00', NULL, -91.67, -75.76, -15.91, 21, 'vráceno za kartu')");
        // A lower-case movement of old data, which the schema's check now refuses.
        db.exec("SET SESSION check_constraint_checks = 0");
        db.exec("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES"
                " ('1180612002', 'd', '2018-06-12 09:00:00', 'H', 10, 8.26, 1.74, 21, 'malé d')");
        db.exec("SET SESSION check_constraint_checks = 1");
        // Only receipt 1180611006 has fiscal results. The other documents print empty fiscal
        // fields.
        db.exec("INSERT INTO eet (uctenka_cislo, idkasa, idprovoz, fik, bkp, pkp) VALUES"
                " ('1180611006', 'K01', '11', 'b3a09b52-7c87-4014-a496-4c7a53cf9125-ff', '01234567-89abcdef', 'PKPX')");
    }

    // Template and printer follow the document's kind and the receipt printer;
    // a document without fiscal results prints empty fiscal fields.
    void receiptChoice_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QByteArray>("eetIni");
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        // Sets both a receipt printer and a card printer, to show which commands use which.
        const QByteArray withPrinter("[Uctenka]\r\nTiskarna=Pokladna EPSON\r\n[PKarta]\r\nTiskarna=Karty\r\n");
        // Without a receipt printer, the payment uses uct1.fr3 and an empty printer name, meaning
        // the default printer.
        QTest::newRow("payment, no receipt printer")
            << "1180611006" << QByteArray("[PKarta]\nTiskarna=Karty\n") << "uct1.fr3"
            << "" << QStringList{"1180611006",
                                 "1 200,00 Kč",
                                 "991,74",
                                 "208,26",
                                 "DPH 21 %",
                                 "hotově",
                                 "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff",
                                 "01234567-89abcdef",
                                 "K01"}
            << QStringList{};
        // With a receipt printer set, the payment switches to uct1u1.fr3 and goes to that printer.
        QTest::newRow("payment, receipt printer set")
            << "1180611007" << withPrinter << "uct1u1.fr3"
            << "Pokladna EPSON" << QStringList{"1180611007", "50,00 Kč", "platební kartou", "změna RZ"}
            << QStringList{};
        // A refund uses uct2.fr3 on the default printer even when a receipt printer is set.
        // notShown "-" checks that no minus sign appears anywhere in the text.
        QTest::newRow("refund ignores the receipt printer")
            << "1180612001" << withPrinter << "uct2.fr3"
            << "" << QStringList{"VÝDAJOVÝ", "Celkem vráceno 91,67 Kč", "75,76 Kč", "15,91 Kč", "vráceno za kartu"}
            << QStringList{"-"};
        QTest::newRow("lower-case d of old data is a refund, as every reader takes it")
            << "1180612002" << withPrinter << "uct2.fr3"
            << "" << QStringList{"1180612002", "VÝDAJOVÝ"} << QStringList{};
        // An unknown document still prints a receipt with the default header "Z1", since this
        // row's eet.ini is empty.
        QTest::newRow("document not found: an empty receipt")
            << "1999999999" << QByteArray() << "uct1.fr3"
            << "" << QStringList{"PŘÍJMOVÝ POKLADNÍ DOKLAD", "Z1"} << QStringList{};
    }
    void receiptChoice()
    {
        QFETCH(QString, document);
        QFETCH(QByteArray, eetIni);
        QFETCH(QString, templateFile);
        QFETCH(QString, printer);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        writeEetIni(eetIni);
        const Run r = run([&](PrintContext &c) { printReceipt(c, document); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, templateFile);
        QCOMPARE(r.outs[0].printer, printer);
        // The text as read, the columns' gaps as single blanks.
        const QString text = pdftools::text(r.outs[0].pdf).simplified();
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        // No missing value may show up as the text "null", in any case.
        QVERIFY(!text.contains(QStringLiteral("null"), Qt::CaseInsensitive));
        // The refund's figures are amounts paid out: no sign anywhere on it.
        for (const QString &s : notShown)
            QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
    }

    // The amounts a receipt shows: the stored ones without their sign.
    void receiptColumns_data()
    {
        // addReceiptColumns appends the three shown columns after the stored three, giving six.
        QTest::addColumn<QVariantList>("stored"); // CENA, ZAKLAD, DPH
        QTest::addColumn<QVariantList>("shown");  // CASTKA, CASTKA_ZAKLAD, CASTKA_DPH
        // The shown values drop the sign and trailing zeros: "-1234.50" becomes 1234.5 and
        // "1200.00" becomes 1200.
        QTest::newRow("refund") << QVariantList{"-1234.50", "-1020.25", "-214.25"}
                                << QVariantList{"1234.5", "1020.25", "214.25"};
        QTest::newRow("payment") << QVariantList{"1200.00", "991.74", "208.26"}
                                 << QVariantList{"1200", "991.74", "208.26"};
        // Zero stays 0. Both a NULL and an empty stored value give a NULL shown value.
        QTest::newRow("zero and null") << QVariantList{"0.00", QVariant(), ""}
                                       << QVariantList{"0", QVariant(), QVariant()};
    }
    void receiptColumns()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QVariantList, shown);
        report::Dataset rows;
        rows.columns = QStringList{"CENA", "ZAKLAD", "DPH"};
        rows.rows << stored;
        addReceiptColumns(rows);
        QCOMPARE(rows.columns.size(), 6);
        QCOMPARE(rows.value(0, QStringLiteral("CASTKA")), shown[0]);
        QCOMPARE(rows.value(0, QStringLiteral("CASTKA_ZAKLAD")), shown[1]);
        QCOMPARE(rows.value(0, QStringLiteral("CASTKA_DPH")), shown[2]);
    }

    // A missing key prints its default (Z1–Z3 for the header, P1–P3 for the footer). A key present
    // with an empty value prints an empty line instead.
    void receiptHeaderLines_data()
    {
        QTest::addColumn<QByteArray>("eetIni");
        QTest::addColumn<QStringList>("lines"); // Zahlavi1..3, Zapati1..3 as printed
        QTest::newRow("keys missing") << QByteArray("[Uctenka]\n") << QStringList{"Z1", "Z2", "Z3", "P1", "P2", "P3"};
        // Values are printed exactly as written, including apostrophes, the two-quote value "''"
        // and "a;b=c".
        QTest::newRow("apostrophe, comma and Czech letters kept exactly")
            << QByteArray("[Uctenka]\nZahlavi1=Správa parkování Merov, s.r.o.\nZahlavi2=O'Brien's 'kancelář'\n"
                          "Zahlavi3=IČO 123\nZapati1=Děkujeme\nZapati2=''\nZapati3=a;b=c")
            << QStringList{
                   "Správa parkování Merov, s.r.o.", "O'Brien's 'kancelář'", "IČO 123", "Děkujeme", "''", "a;b=c"};
        QTest::newRow("present but empty prints an empty line")
            << QByteArray("[Uctenka]\nZahlavi1=\nZahlavi2=Druhý\nZapati1=\n")
            << QStringList{"", "Druhý", "Z3", "", "P2", "P3"};
    }
    void receiptHeaderLines()
    {
        QFETCH(QByteArray, eetIni);
        QFETCH(QStringList, lines);
        writeEetIni(eetIni);
        // Document 1180611007 is a payment without fiscal results, so only the header and footer
        // lines vary between rows.
        const Run r = run([](PrintContext &c) { printReceipt(c, QStringLiteral("1180611007")); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        const QString text = pdftools::text(r.outs[0].pdf);
        // Empty expected lines are skipped, since an empty string is contained in any text.
        for (const QString &s : lines) {
            if (!s.isEmpty())
                QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        }
        // A default not listed for the row must be absent. For example, in the last row Z1 and P1
        // are replaced by empty lines and must not print.
        for (const char *def : {"Z1", "Z2", "Z3", "P1", "P2", "P3"}) {
            if (!lines.contains(QString::fromLatin1(def)))
                QVERIFY2(!text.contains(QString::fromLatin1(def)), def);
        }
    }

    // The QR code carries card number, "|" and plate; it is read back from the
    // printed card. The card printer of [PKarta] is used, never the receipt printer.
    void cardQrCode_data()
    {
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("qr");
        QTest::addColumn<QStringList>("shown");
        // Each card's QR code is its card number, "|" and the plate text as stored, blanks
        // included.
        QTest::newRow("plate with a blank")
            << "11"
            << "10001|3C4 1234" << QStringList{"10001", "Zóna A - Staré Město", "3C4 1234", "02.02.2026 – 01.02.2027"};
        QTest::newRow("plate with a letter outside ASCII") << "27"
                                                           << "10027|1AB 2345 Ž" << QStringList{"10027", "1AB 2345 Ž"};
        QTest::newRow("no plate text") << "12"
                                       << "10002|" << QStringList{"10002"};
        // Both an empty plate and a NULL plate give "number|". The blanks around " 16 " are
        // accepted as an identifier.
        QTest::newRow("plate NULL") << " 16 "
                                    << "30001|" << QStringList{"30001"};
        // A card ID with no card still prints the card template, with the QR code "|" and no card
        // text.
        QTest::newRow("no such card") << "999"
                                      << "|" << QStringList{};
    }
    void cardQrCode()
    {
        QFETCH(QString, cardId);
        QFETCH(QString, qr);
        QFETCH(QStringList, shown);
        // Both printers are set, so the assertion below shows that the card uses the one from
        // [PKarta].
        writeEetIni("[Uctenka]\nTiskarna=Pokladna\n[PKarta]\nTiskarna=Tiskárna karet\n");
        const Run r = run([&](PrintContext &c) { printCard(c, cardId); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, QStringLiteral("karta1.fr3"));
        QCOMPARE(r.outs[0].printer, QStringLiteral("Tiskárna karet"));
        QCOMPARE(pdftools::pageSize(r.outs[0].pdf), QStringLiteral("243 x 153"));
        // The PDF must carry exactly one QR code.
        QCOMPARE(pdftools::qrCodes(r.outs[0].pdf), QStringList{qr});
        const QString text = pdftools::text(r.outs[0].pdf);
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
    }

    // An identifier that is not a number prints nothing, in the card and the
    // contract command alike; it never reaches the statement as SQL.
    void identifierMustBeANumber_data()
    {
        QTest::addColumn<bool>("contract");
        QTest::addColumn<QString>("cardId");
        // Both commands refuse the identifier with the same card-record message and produce no
        // output.
        QTest::newRow("card: SQL text") << false << "11 or 1=1";
        QTest::newRow("card: empty") << false << "";
        QTest::newRow("contract: SQL text") << true << "0 union select 1";
        QTest::newRow("contract: letters") << true << "abc";
    }
    void identifierMustBeANumber()
    {
        QFETCH(bool, contract);
        QFETCH(QString, cardId);
        // An empty eet.ini removes printer settings from the picture. The refusal must come before
        // any print.
        writeEetIni({});
        const Run r = run([&](PrintContext &c) {
            if (contract)
                printContract(c, cardId, QStringLiteral("VD"));
            else
                printCard(c, cardId);
        });
        QCOMPARE(r.errors,
                 QStringList{QStringLiteral("Číslo záznamu karty \"%1\" není číslo. Nic se netiskne.").arg(cardId)});
        QVERIFY(r.outs.isEmpty());
    }

    // A template that is missing or was saved by the earlier program stops the
    // print with a message naming the file, in every command; a card's QR
    // tools are not even started then.
    void templateRefused_data()
    {
        QTest::addColumn<QString>("command"); // receipt, refund, card, contract
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fixture"); // missing, earlier
        QTest::addColumn<QString>("message"); // %1: the template's path
        // The kind of document is filled in now, and %2 is turned back into %1. For example, the
        // receipt row becomes "Šablona účtenky %1 neexistuje. Nic se netiskne.", and the path is
        // filled in later.
        const QString missing = QStringLiteral("Šablona %1 %2 neexistuje. Nic se netiskne.");
        // This message names no kind of document, so the same text serves for all three commands;
        // only the path differs.
        const QString earlier = QStringLiteral(
            "Šablona %1 je šablona původního programu (soubor XML) a tento program ji neumí použít. Je třeba ji "
            "předělat; postup popisuje README.md v oddílu „Šablony tisku“. Nic se netiskne.");
        QTest::newRow("receipt missing") << "receipt"
                                         << "uct1.fr3"
                                         << "missing" << missing.arg(QStringLiteral("účtenky"), QStringLiteral("%1"));
        // A refund looks for its own template, uct2.fr3, so removing uct1.fr3 would not stop it.
        QTest::newRow("refund missing") << "refund"
                                        << "uct2.fr3"
                                        << "missing"
                                        << missing.arg(QStringLiteral("výdajového dokladu"), QStringLiteral("%1"));
        QTest::newRow("card missing") << "card"
                                      << "karta1.fr3"
                                      << "missing"
                                      << missing.arg(QStringLiteral("parkovací karty"), QStringLiteral("%1"));
        QTest::newRow("contract missing") << "contract"
                                          << "sml_A.fr3"
                                          << "missing" << missing.arg(QStringLiteral("smlouvy"), QStringLiteral("%1"));
        QTest::newRow("receipt of the earlier program") << "receipt"
                                                        << "uct1.fr3"
                                                        << "earlier" << earlier;
        QTest::newRow("card of the earlier program") << "card"
                                                     << "karta1.fr3"
                                                     << "earlier" << earlier;
        QTest::newRow("contract of the earlier program") << "contract"
                                                         << "sml_A.fr3"
                                                         << "earlier" << earlier;
    }
    void templateRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        writeEetIni({});
        const QString path = m_dir.filePath(QStringLiteral("fr3/") + file);
        // The template is set aside as .off. For "earlier", a file in the earlier program's format
        // takes its place.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".off")));
        if (fixture == QLatin1String("earlier")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(EarlierTemplate);
        }
        const Run r = run([&](PrintContext &c) {
            if (command == QLatin1String("receipt"))
                printReceipt(c, QStringLiteral("1180611006"));
            else if (command == QLatin1String("refund"))
                printReceipt(c, QStringLiteral("1180612001"));
            else if (command == QLatin1String("card"))
                printCard(c, QStringLiteral("11"));
            else
                printContract(c, QStringLiteral("12"), QStringLiteral("VD"));
        });
        // The template is restored before any comparison. A failing QCOMPARE returns from the
        // function, and later tests would otherwise find the template missing or replaced.
        QFile::remove(path);
        QVERIFY(QFile::rename(path + QStringLiteral(".off"), path));
        // The message names the template's full path with native separators.
        QCOMPARE(r.errors, QStringList{message.arg(QDir::toNativeSeparators(path))});
        QVERIFY(r.outs.isEmpty());
    }

    // In design mode a missing template opens the designer empty, to be written.
    void designWritesAMissingTemplate()
    {
        // sml_A.fr3 is the template for card 12. It is restored straight after the run, before the
        // comparisons, for the same reason as in templateRefused.
        const QString path = m_dir.filePath(QStringLiteral("fr3/sml_A.fr3"));
        QVERIFY(QFile::rename(path, path + QStringLiteral(".off")));
        // The second argument turns on design mode, so the command opens the designer instead of
        // printing.
        const Run r = run([](PrintContext &c) { printContract(c, QStringLiteral("12"), QStringLiteral("VD")); }, true);
        QVERIFY(QFile::rename(path + QStringLiteral(".off"), path));
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].how, QStringLiteral("design"));
    }

    // Which file content is a template of the earlier program; every shipped
    // template is ours.
    void earlierProgramFormat_data()
    {
        // A template counts as the earlier program's when it is XML: a declaration, possibly after
        // a UTF-8 byte-order mark, blanks, or a UTF-16 byte-order mark, or a capitalised <Report>
        // root after a comment.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("saved by the earlier program") << EarlierTemplate << true;
        QTest::newRow("with a byte-order mark and blank lines") << "\xEF\xBB\xBF\r\n  " + EarlierTemplate << true;
        // The length 12 is given because the UTF-16 bytes contain NUL characters. Without it, the
        // QByteArray would end at the first NUL.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0", 12) << true;
        QTest::newRow("no declaration, capitalised root")
            << QByteArray("<!-- x -->\n<Report Version=\"5\">\n</Report>") << true;
        // Our format is not XML: page lines before "---", rich text, or a "#" comment line, even
        // one that contains "<?xml".
        QTest::newRow("ours: page lines and rich text") << QByteArray("page: A4\n---\n<Report>[x]</Report>") << false;
        QTest::newRow("ours: rich text alone") << QByteArray("<table><tr><td>[x]</td></tr></table>") << false;
        QTest::newRow("ours: comment first") << QByteArray("# <?xml\npage: A5\n---\n<p>x</p>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Every shipped template becomes its own row, named after the file, and must not be taken
        // for the earlier format.
        const QDir fr3(testdb::sourcePath(QStringLiteral("fr3")));
        for (const QString &f : fr3.entryList({QStringLiteral("*.fr3")})) {
            QFile file(fr3.filePath(f));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(f)) << file.readAll() << false;
        }
    }
    void earlierProgramFormat()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, earlier);
        QCOMPARE(isEarlierProgramTemplate(content), earlier);
    }

    // A QR tool that cannot be started, fails, or leaves no image stops the
    // card: it is never printed with an empty QR square.
    void qrToolFailure_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("script"); // the tool's stand-in; empty: not executable
        QTest::addColumn<QString>("message");   // %1: the tool's path
        const QString qr = QStringLiteral("QR kód karty se nepodařilo vytvořit: program %1 nelze spustit nebo skončil "
                                          "chybou. Karta bez QR kódu se netiskne.");
        const QString jpg = QStringLiteral("Obrázek QR kódu karty se nepodařilo převést: program %1 nelze spustit "
                                           "nebo skončil chybou. Karta bez QR kódu se netiskne.");
        // "$2" is the PNG qrcode writes; png2jpg gets the PNG as "$2", its folder as "$4".
        const QByteArray realQr = "\"" VEXLOT_PROGRAM_DIR "/qrcode\" \"$@\"";
        QTest::newRow("qrcode fails") << "qrcode" << QByteArray("#!/bin/sh\nexit 1\n") << qr;
        QTest::newRow("qrcode fails after writing its image")
            << "qrcode" << QByteArray("#!/bin/sh\n" + realQr + "\nexit 3\n") << qr;
        QTest::newRow("qrcode says yes, writes nothing") << "qrcode" << QByteArray("#!/bin/sh\nexit 0\n") << qr;
        // Writing "x" gives a file at the image path that is not an image, and the card is refused
        // just the same.
        QTest::newRow("qrcode writes no image") << "qrcode" << QByteArray("#!/bin/sh\necho x > \"$2\"\n") << qr;
        // An empty script column writes the text "not a program" without the execute bit, so the
        // tool cannot be started at all.
        QTest::newRow("qrcode cannot be started") << "qrcode" << QByteArray() << qr;
        QTest::newRow("png2jpg fails") << "png2jpg" << QByteArray("#!/bin/sh\nexit 1\n") << jpg;
        // The script kills itself, so png2jpg ends by a signal rather than with an exit code. This
        // also counts as failure.
        QTest::newRow("png2jpg killed") << "png2jpg" << QByteArray("#!/bin/sh\nkill -9 $$\n") << jpg;
        QTest::newRow("png2jpg says yes, writes nothing") << "png2jpg" << QByteArray("#!/bin/sh\nexit 0\n") << jpg;
    }
    void qrToolFailure()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        writeEetIni({});
        const QString path = m_dir.filePath(tool);
        // The tool's link is removed so that a plain file can take its name. Lines below put the
        // link back before any comparison.
        QVERIFY(QFile::remove(path));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script.isEmpty() ? QByteArray("not a program") : script);
            f.close();
            if (!script.isEmpty())
                QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
        const Run r = run([](PrintContext &c) { printCard(c, QStringLiteral("11")); });
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + tool, path));
        QCOMPARE(r.errors, QStringList{message.arg(QDir::toNativeSeparators(path))});
        QVERIFY(r.outs.isEmpty());
    }

    // The holder's address on the contract: the parts there are, joined
    // without the separators of the missing ones.
    void joinAddress_data()
    {
        // Street, postcode and town are trimmed. Empty or blank-only parts are dropped along with
        // their separators; the comma follows the street only when something comes after it.
        QTest::addColumn<QStringList>("parts"); // street, postcode, town
        QTest::addColumn<QString>("joined");
        QTest::newRow("all") << QStringList{"Husova 12", "390 01", "Merov"} << "Husova 12, 390 01 Merov";
        QTest::newRow("no street") << QStringList{"", "390 01", "Merov"} << "390 01 Merov";
        // Without a postcode the comma still follows the street, and then the town: "Husova 12,
        // Merov".
        QTest::newRow("no postcode") << QStringList{"Husova 12", "", "Merov"} << "Husova 12, Merov";
        QTest::newRow("street only") << QStringList{"Husova 12", " ", ""} << "Husova 12";
        QTest::newRow("postcode only") << QStringList{"", "390 01", ""} << "390 01";
        QTest::newRow("blanks around") << QStringList{" Husova 12 ", " 390 01", "Merov  "} << "Husova 12, 390 01 Merov";
        QTest::newRow("nothing") << QStringList{"", "", ""} << "";
    }
    void joinAddress()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, joined);
        QCOMPARE(vexprint::joinAddress(parts[0], parts[1], parts[2]), joined);
    }

    // The printed contract of holders with parts of their address missing:
    // never a stray comma, the delivery address only when there is one.
    void contractAddress_data()
    {
        // Cards 22 to 26 belong to holders 2 to 6 from initTestCase, whose address parts are
        // partly empty, blank or NULL.
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("address");  // as printed after "adresa"
        QTest::addColumn<QString>("delivery"); // after "doručovací adresa"; empty: no such line
        QTest::newRow("no street") << "22"
                                   << "390 01 Merov"
                                   << "";
        QTest::newRow("street only") << "23"
                                     << "Husova 12"
                                     << "";
        QTest::newRow("no address at all") << "24"
                                           << ""
                                           << "";
        // Holder 5 has an empty postcode, so the address is "Husova 12, Merov". The delivery
        // street is NULL, so the delivery line starts at the postcode.
        QTest::newRow("no postcode; delivery address without a street") << "25"
                                                                        << "Husova 12, Merov"
                                                                        << "390 02 Dravnice";
        QTest::newRow("town only; delivery address without a postcode") << "26"
                                                                        << "Merov"
                                                                        << "Na Výsluní 3, Dravnice";
    }
    void contractAddress()
    {
        QFETCH(QString, cardId);
        QFETCH(QString, address);
        QFETCH(QString, delivery);
        const Run r = run([&](PrintContext &c) { printContract(c, cardId, QStringLiteral("VD")); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        const QStringList lines = pdftools::text(r.outs[0].pdf).split(QLatin1Char('\n'));
        // The label must be followed by a blank or end the line, so a line of "adresa" alone
        // returns "". A "doručovací adresa" line is not taken for "adresa", because the trimmed
        // line must start with the label.
        const auto lineOf = [&lines](const QString &label) {
            for (const QString &l : lines) {
                if (l.trimmed().startsWith(label + QLatin1Char(' ')) || l.trimmed() == label)
                    return l.trimmed().mid(label.size()).trimmed();
            }
            return QStringLiteral("(no line)");
        };
        QCOMPARE(lineOf(QStringLiteral("adresa")), address);
        QCOMPARE(lineOf(QStringLiteral("doručovací adresa")),
                 delivery.isEmpty() ? QStringLiteral("(no line)") : delivery);
    }

    // The template follows the holder letter and, for "C", the period; a
    // contract always goes to the default printer.
    void contractTemplate_data()
    {
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("templateFile");
        // The holder letter picks the template, with A and P sharing sml_A.fr3. For C, periods 90
        // and 91 pick sml_PC_A.fr3 and sml_PC_B.fr3.
        QTest::newRow("R") << "11"
                           << "sml_R.fr3";
        QTest::newRow("A") << "12"
                           << "sml_A.fr3";
        QTest::newRow("P") << "16"
                           << "sml_A.fr3";
        QTest::newRow("T") << "13"
                           << "sml_T.fr3";
        QTest::newRow("C, period 90") << "14"
                                      << "sml_PC_A.fr3";
        QTest::newRow("C, period 91") << "15"
                                      << "sml_PC_B.fr3";
    }
    void contractTemplate()
    {
        QFETCH(QString, cardId);
        QFETCH(QString, templateFile);
        // Both printers are set, yet a contract must use neither; the empty printer name is the
        // default printer.
        writeEetIni("[Uctenka]\nTiskarna=Pokladna\n[PKarta]\nTiskarna=Karty\n");
        const Run r = run([&](PrintContext &c) { printContract(c, cardId, QStringLiteral("VD")); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, templateFile);
        QCOMPARE(r.outs[0].printer, QString());
        const QString text = pdftools::text(r.outs[0].pdf);
        // Text outside cp1250 arrives intact; the clerk's name is there.
        for (const char *s : {"Ørsted Ωmega Nováková", "755101/1234", "Husova 12, 39001 Merov", "Jana Vedoucí"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), qPrintable(text));
    }

    // Two clerks sharing an abbreviation give two rows: one contract each.
    // An unknown abbreviation leaves the clerk's name empty; no card, no contract.
    void contractRows_data()
    {
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        // PR matches two clerks, so the contract query yields two rows and the PDF has one page
        // for each clerk.
        QTest::newRow("shared abbreviation")
            << "11"
            << "PR" << 2 << QStringList{"Petr První", "Pavel Druhý"} << QStringList{"Jana"};
        QTest::newRow("unknown clerk") << "11"
                                       << "XX" << 1 << QStringList{"10001"} << QStringList{"Jana", "Petr", "Pavel"};
        // The apostrophe in "V'D" matches no clerk and causes no error; one page with an empty
        // clerk name is printed.
        QTest::newRow("apostrophe in the abbreviation") << "11"
                                                        << "V'D" << 1 << QStringList{"10001"} << QStringList{"Jana"};
        // A card ID with no card gives the general sml_A.fr3 contract, one empty page without the
        // card number or clerk.
        QTest::newRow("no such card: the general contract, empty")
            << "999"
            << "VD" << 1 << QStringList{} << QStringList{"10001", "Jana"};
    }
    void contractRows()
    {
        QFETCH(QString, cardId);
        QFETCH(QString, clerk);
        QFETCH(int, pages);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        const Run r = run([&](PrintContext &c) { printContract(c, cardId, clerk); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, cardId == "999" ? QStringLiteral("sml_A.fr3") : QStringLiteral("sml_R.fr3"));
        QCOMPARE(pdftools::pageCount(r.outs[0].pdf), pages);
        const QString text = pdftools::text(r.outs[0].pdf);
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        for (const QString &s : notShown)
            QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
    }

    // Design mode opens the chosen template and prints nothing; without the
    // direct-print flag the report goes to the preview.
    void designAndPreview()
    {
        writeEetIni("[Uctenka]\nTiskarna=Pokladna\n");
        // Design mode for refund 1180612001 opens uct2.fr3, the refund template, and prints
        // nothing.
        Run r = run([](PrintContext &c) { printReceipt(c, QStringLiteral("1180612001")); }, true);
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].how, QStringLiteral("design"));
        QCOMPARE(r.outs[0].templateFile, QStringLiteral("uct2.fr3"));
        // Design off and direct print off send the card's report to preview instead of the
        // printer.
        r = run([](PrintContext &c) { printCard(c, QStringLiteral("11")); }, false, false);
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].how, QStringLiteral("preview"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot, each data-driven slot
// once per row.
QTEST_MAIN(TestPrintCommands)
#include "test_printcommands.moc"
