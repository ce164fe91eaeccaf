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
    struct Out {
        QString how; // preview, print or design
        QString printer;
        QString templateFile;
        QString pdf;
    };
    explicit RecordingOutput(QString dir)
        : m_dir(std::move(dir))
    {}
    QList<Out> outs;

    void preview(const report::PreparedReport &r, const QString &printer) override { keep("preview", r, printer); }
    void print(const report::PreparedReport &r, const QString &printer) override { keep("print", r, printer); }
    void design(report::Report &r) override { outs << Out{"design", {}, QFileInfo(r.path()).fileName(), {}}; }

private:
    void keep(const char *how, const report::PreparedReport &r, const QString &printer)
    {
        const QString pdf = m_dir + QStringLiteral("/out%1.pdf").arg(outs.size());
        r.writePdf(pdf);
        outs << Out{QString::fromLatin1(how), printer, QFileInfo(r.templatePath()).fileName(), pdf};
    }
    QString m_dir;
};

const QString Database = QStringLiteral("printcommands");

} // namespace

class TestPrintCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // the program directory of these tests
    std::unique_ptr<Db> m_db;

    void writeEetIni(const QByteArray &content)
    {
        QFile f(m_dir.filePath(QStringLiteral("eet.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Runs one command as the window does; the messages shown and the reports made.
    struct Run {
        QStringList errors;
        QList<RecordingOutput::Out> outs;
    };
    Run run(const std::function<void(PrintContext &)> &command, bool design = false, bool direct = true)
    {
        FakeUi ui;
        ProcessLauncher launcher;
        QTemporaryDir outDir;
        RecordingOutput output(outDir.path());
        outDir.setAutoRemove(false);
        PrintContext c{*m_db, ui, launcher, output, m_dir.path() + QLatin1Char('/'), design, direct};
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
        // The program directory: templates and the two tools.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("fr3"))));
        const QDir fr3(testdb::sourcePath(QStringLiteral("fr3")));
        for (const QString &f : fr3.entryList({QStringLiteral("*.fr3")}))
            QVERIFY(QFile::copy(fr3.filePath(f), m_dir.filePath(QStringLiteral("fr3/") + f)));
        for (const char *tool : {"qrcode", "png2jpg"})
            QVERIFY(QFile::link(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + QString::fromLatin1(tool),
                                m_dir.filePath(QString::fromLatin1(tool))));

        Db &db = *m_db;
        db.exec(
            "INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (80, 'STARÉ MĚSTO', 'Zóna A - Staré Město')");
        db.exec("INSERT INTO owners (ID_owner, OWN_name, OWN_identOrICO, OWN_streetCP, OWN_PSC, OWN_city) VALUES "
                "(1, 'Ørsted Ωmega Nováková', '755101/1234', 'Husova 12', '39001', 'Merov')");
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
        db.exec("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES"
                " ('1180611006', 'P', '2018-06-11 09:05:07', 'H', 1200, 991.74, 208.26, 21, 'úhrada karty 10001'),"
                " ('1180611007', 'P', '2018-06-11 10:00:00', 'K', 50, 41.32, 8.68, 21, 'změna RZ'),"
                " ('1180612001', 'D', '2018-06-12 08:00:00', NULL, -91.67, -75.76, -15.91, 21, 'vráceno za kartu'),"
                " ('1180612002', 'd', '2018-06-12 09:00:00', 'H', 10, 8.26, 1.74, 21, 'malé d')");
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
        const QByteArray withPrinter("[Uctenka]\r\nTiskarna=Pokladna EPSON\r\n[PKarta]\r\nTiskarna=Karty\r\n");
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
                                 "K01"};
        QTest::newRow("payment, receipt printer set")
            << "1180611007" << withPrinter << "uct1u1.fr3"
            << "Pokladna EPSON" << QStringList{"1180611007", "50,00 Kč", "platební kartou", "změna RZ"};
        QTest::newRow("refund ignores the receipt printer")
            << "1180612001" << withPrinter << "uct2.fr3"
            << "" << QStringList{"VÝDAJOVÝ", "-91,67 Kč", "vráceno za kartu"};
        QTest::newRow("lower-case d is no refund") << "1180612002" << withPrinter << "uct1u1.fr3"
                                                   << "Pokladna EPSON" << QStringList{"1180612002"};
        QTest::newRow("document not found: an empty receipt") << "1999999999" << QByteArray() << "uct1.fr3"
                                                              << "" << QStringList{"PŘÍJMOVÝ POKLADNÍ DOKLAD", "Z1"};
    }
    void receiptChoice()
    {
        QFETCH(QString, document);
        QFETCH(QByteArray, eetIni);
        QFETCH(QString, templateFile);
        QFETCH(QString, printer);
        QFETCH(QStringList, shown);
        writeEetIni(eetIni);
        const Run r = run([&](PrintContext &c) { printReceipt(c, document); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, templateFile);
        QCOMPARE(r.outs[0].printer, printer);
        const QString text = pdftools::text(r.outs[0].pdf);
        for (const QString &s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        QVERIFY(!text.contains(QStringLiteral("null"), Qt::CaseInsensitive));
    }

    void receiptHeaderLines_data()
    {
        QTest::addColumn<QByteArray>("eetIni");
        QTest::addColumn<QStringList>("lines"); // Zahlavi1..3, Zapati1..3 as printed
        QTest::newRow("keys missing") << QByteArray("[Uctenka]\n") << QStringList{"Z1", "Z2", "Z3", "P1", "P2", "P3"};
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
        const Run r = run([](PrintContext &c) { printReceipt(c, QStringLiteral("1180611007")); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        const QString text = pdftools::text(r.outs[0].pdf);
        for (const QString &s : lines) {
            if (!s.isEmpty())
                QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        }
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
        QTest::newRow("plate with a blank")
            << "11"
            << "10001|3C4 1234" << QStringList{"10001", "Zóna A - Staré Město", "3C4 1234", "02.02.2026 – 01.02.2027"};
        QTest::newRow("no plate text") << "12"
                                       << "10002|" << QStringList{"10002"};
        QTest::newRow("plate NULL") << " 16 "
                                    << "30001|" << QStringList{"30001"};
        QTest::newRow("no such card") << "999"
                                      << "|" << QStringList{};
    }
    void cardQrCode()
    {
        QFETCH(QString, cardId);
        QFETCH(QString, qr);
        QFETCH(QStringList, shown);
        writeEetIni("[Uctenka]\nTiskarna=Pokladna\n[PKarta]\nTiskarna=Tiskárna karet\n");
        const Run r = run([&](PrintContext &c) { printCard(c, cardId); });
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].templateFile, QStringLiteral("karta1.fr3"));
        QCOMPARE(r.outs[0].printer, QStringLiteral("Tiskárna karet"));
        QCOMPARE(pdftools::pageSize(r.outs[0].pdf), QStringLiteral("243 x 153"));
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
        QTest::newRow("card: SQL text") << false << "11 or 1=1";
        QTest::newRow("card: empty") << false << "";
        QTest::newRow("contract: SQL text") << true << "0 union select 1";
        QTest::newRow("contract: letters") << true << "abc";
    }
    void identifierMustBeANumber()
    {
        QFETCH(bool, contract);
        QFETCH(QString, cardId);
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

    void missingCardTemplateIsReported()
    {
        writeEetIni({});
        const QString path = m_dir.filePath(QStringLiteral("fr3/karta1.fr3"));
        QVERIFY(QFile::rename(path, path + QStringLiteral(".off")));
        const Run r = run([](PrintContext &c) { printCard(c, QStringLiteral("11")); });
        QVERIFY(QFile::rename(path + QStringLiteral(".off"), path));
        QCOMPARE(r.errors.size(), 1);
        QVERIFY2(r.errors[0].startsWith(QStringLiteral("Šablona parkovací karty"))
                     && r.errors[0].endsWith("neexistuje."),
                 qPrintable(r.errors[0]));
        QVERIFY(r.outs.isEmpty());
    }

    // The template follows the holder letter and, for "C", the period; a
    // contract always goes to the default printer.
    void contractTemplate_data()
    {
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("templateFile");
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
        QTest::newRow("shared abbreviation")
            << "11"
            << "PR" << 2 << QStringList{"Petr První", "Pavel Druhý"} << QStringList{"Jana"};
        QTest::newRow("unknown clerk") << "11"
                                       << "XX" << 1 << QStringList{"10001"} << QStringList{"Jana", "Petr", "Pavel"};
        QTest::newRow("apostrophe in the abbreviation") << "11"
                                                        << "V'D" << 1 << QStringList{"10001"} << QStringList{"Jana"};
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
        Run r = run([](PrintContext &c) { printReceipt(c, QStringLiteral("1180612001")); }, true);
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].how, QStringLiteral("design"));
        QCOMPARE(r.outs[0].templateFile, QStringLiteral("uct2.fr3"));
        r = run([](PrintContext &c) { printCard(c, QStringLiteral("11")); }, false, false);
        QCOMPARE(r.outs.size(), 1);
        QCOMPARE(r.outs[0].how, QStringLiteral("preview"));
    }
};

QTEST_MAIN(TestPrintCommands)
#include "test_printcommands.moc"
