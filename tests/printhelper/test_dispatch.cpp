// The print helper's command line, and vexprint started as a real process the
// way vexlot starts it, writing its printout to a PDF.
#include "printhelper/PrintStart.h"

#include "PdfTools.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using vexprint::Invocation;

namespace {
// initTestCase builds this database and realProcess logs on to it. Both use the same name, so the
// helper reads the rows inserted there.
const QString Database = QStringLiteral("dispatch");
}

// Checks the helper's argument parsing and port rule as plain functions, then runs the built
// binary as a real process. The binary is copied into a temporary directory of its own with linked
// QR tools, templates, eet.ini and a Vexlot.ini written per row. Its output goes to a PDF named by
// an environment variable, and that PDF is read back to check the printout.
class TestDispatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // vexprint's own program directory

    // The file is truncated on every write, so each realProcess row replaces the previous
    // Vexlot.ini completely.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    // Argument 1 is the switch, 2 the record, 3 the clerk and 5 the direct-print flag. A switch
    // counts only when it is exactly upper case with no blank. Otherwise the mode is Manual, but
    // argument 2 still becomes the record.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<bool>("direct");
        QTest::newRow("receipt") << QStringList{"/UCTE", "1180611006"} << int(Invocation::Receipt) << "1180611006"
                                 << "" << false;
        QTest::newRow("card, clerk passed but unused")
            << QStringList{"/TPK", "3243", "VD"} << int(Invocation::Card) << "3243"
            << "VD" << false;
        QTest::newRow("contract") << QStringList{"/TSML", "3202", "VD"} << int(Invocation::Contract) << "3202"
                                  << "VD" << false;
        QTest::newRow("contract without argument 3")
            << QStringList{"/TSML", "3202"} << int(Invocation::Contract) << "3202"
            << "" << false;
        QTest::newRow("lower case is no switch") << QStringList{"/ucte", "1"} << int(Invocation::Manual) << "1"
                                                 << "" << false;
        QTest::newRow("switch with a blank") << QStringList{"/UCTE ", "1"} << int(Invocation::Manual) << "1"
                                             << "" << false;
        QTest::newRow("design mode") << QStringList{"/ES"} << int(Invocation::Design) << ""
                                     << "" << false;
        // "/ES" selects design mode only as argument 1. In third place it is simply taken as the
        // clerk.
        QTest::newRow("/ES only counts first") << QStringList{"/TSML", "5", "/ES"} << int(Invocation::Contract) << "5"
                                               << "/ES" << false;
        QTest::newRow("/ES second, nothing first") << QStringList{"", "/ES"} << int(Invocation::Manual) << "/ES"
                                                   << "" << false;
        QTest::newRow("no arguments") << QStringList{} << int(Invocation::Manual) << ""
                                      << "" << false;
        // Any non-empty argument 5 turns on direct print, even "ne". Argument 4 has no effect on
        // it, as the next row shows.
        QTest::newRow("direct print: any text in argument 5")
            << QStringList{"/UCTE", "1", "", "", "ne"} << int(Invocation::Receipt) << "1"
            << "" << true;
        QTest::newRow("argument 5 empty") << QStringList{"/UCTE", "1", "", "x", ""} << int(Invocation::Receipt) << "1"
                                          << "" << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QFETCH(QString, record);
        QFETCH(QString, clerk);
        QFETCH(bool, direct);
        // parseCommandLine expects the full argument list including the program name, so
        // "vexprint" is put in front and the switch sits at index 1.
        const Invocation inv = vexprint::parseCommandLine(QStringList{"vexprint"} + args);
        QCOMPARE(int(inv.mode), mode);
        QCOMPARE(inv.record, record);
        QCOMPARE(inv.clerk, clerk);
        QCOMPARE(inv.direct, direct);
    }

    // Only a whole number in the port range is used. "3307x", "abc", "" and "70000" all fall back
    // to 3306.
    void port_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "3307" << 3307;
        QTest::newRow("letters") << "abc" << 3306;
        QTest::newRow("number and letters") << "3307x" << 3306;
        QTest::newRow("empty") << "" << 3306;
        QTest::newRow("out of range") << "70000" << 3306;
    }
    void port()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(vexprint::printPort(text), port);
    }

    // One payment, one holder, one clerk with abbreviation VD, and cards 11 and 12 are enough for
    // every realProcess row. Card 12's plate ends in Ž, to check text outside ASCII in the QR
    // code.
    void initTestCase()
    {
        Db db(testdb::fresh(Database));
        db.exec("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES"
                " ('1180611006', 'P', '2018-06-11 09:05:07', 'H', 1200, 991.74, 208.26, 21, 'úhrada karty 10001')");
        db.exec("INSERT INTO owners (ID_owner, OWN_name) VALUES (1, 'Novák Jan')");
        db.exec("INSERT INTO `user` (ID, USER, ZKRATKA, JMENO) VALUES (1, 'jana', 'VD', 'Jana Vedoucí')");
        db.exec("INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_serialNumber, CAR_InfoTextSPZ) VALUES"
                " (11, 10001, 1, 'R', '3C4 1234'), (12, 10002, 1, 'A', '1AB 2345 Ž')");
        // A program directory of its own: the helper, its tools, templates and settings.
        QVERIFY(
            QFile::copy(QStringLiteral(VEXLOT_PROGRAM_DIR "/vexprint"), m_dir.filePath(QStringLiteral("vexprint"))));
        // The QR tools are linked into the helper's directory, which is where it looks for them.
        // realProcess replaces a link there to make a tool fail, with no change to the build
        // directory.
        for (const char *tool : {"qrcode", "png2jpg"})
            QVERIFY(QFile::link(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + QString::fromLatin1(tool),
                                m_dir.filePath(QString::fromLatin1(tool))));
        // The templates are copied, not linked, so that a row can rename or overwrite one without
        // harming the source tree.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("fr3"))));
        const QDir fr3(testdb::sourcePath(QStringLiteral("fr3")));
        for (const QString &f : fr3.entryList({QStringLiteral("*.fr3")}))
            QVERIFY(QFile::copy(fr3.filePath(f), m_dir.filePath(QStringLiteral("fr3/") + f)));
        // The receipt header line written here is the "Správa parkování" that the direct-print
        // receipt row expects in the PDF.
        writeFile(QStringLiteral("eet.ini"), "[Uctenka]\r\nZahlavi1=Správa parkování\r\n");
    }

    // Started as vexlot starts it. The printout lands in the PDF of an
    // unattended run; errors end the helper, so a caller that waits is freed.
    void realProcess_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("vexlotIni"); // empty: the test server
        QTest::addColumn<int>("exitCode");         // -1: still running (the window waits)
        QTest::addColumn<QString>("message");      // on standard error
        QTest::addColumn<QStringList>("printed");  // in the PDF; empty list: no PDF
        QTest::addColumn<QString>("fixture");      // a template or tool of the program directory changed for the run
        QTest::newRow("receipt, direct print")
            << QStringList{"/UCTE", "1180611006", "", "", "1"} << QByteArray() << 0 << ""
            << QStringList{"1180611006", "1 200,00 Kč", "Správa parkování"} << "";
        QTest::newRow("card") << QStringList{"/TPK", "11", "VD"} << QByteArray() << 0 << ""
                              << QStringList{"qr:10001|3C4 1234", "10001"} << "";
        QTest::newRow("contract without argument 3")
            << QStringList{"/TSML", "11"} << QByteArray() << 0 << "" << QStringList{"Novák Jan", "10001"} << "";
        // The identifier is refused before any query runs: exit code 1, "není číslo" on standard
        // error, and no PDF.
        QTest::newRow("card identifier that is no number")
            << QStringList{"/TPK", "11;drop table cards"} << QByteArray() << 1 << "není číslo" << QStringList{} << "";
        // The port "abc" falls back to 3306, where the test expects no server, so logging on
        // fails. Only the "vexprint: " prefix of the error is checked.
        QTest::newRow("letters in the port: 3306, no server there")
            << QStringList{"/UCTE", "1180611006"} << QByteArray("[LogON]\nIP=127.0.0.1\nSQLport=abc\nUser=nobody\n")
            << 1 << "vexprint: " << QStringList{} << "";
        // The lower-case switch means Manual mode. The helper opens its window and waits, so exit
        // code -1 tells realProcess to expect it still running.
        QTest::newRow("lower-case switch: the window stays")
            << QStringList{"/ucte", "1180611006"} << QByteArray() << -1 << "" << QStringList{} << "";
        QTest::newRow("card with a plate outside ASCII") << QStringList{"/TPK", "12"} << QByteArray() << 0 << ""
                                                         << QStringList{"qr:10002|1AB 2345 Ž", "1AB 2345 Ž"} << "";
        // A print that cannot be made is an error: a non-zero exit, the reason
        // on standard error, no PDF.
        QTest::newRow("receipt template missing")
            << QStringList{"/UCTE", "1180611006"} << QByteArray() << 1
            << "vexprint: Šablona účtenky %1 neexistuje. Nic se netiskne." << QStringList{} << "fr3/uct1.fr3 missing";
        QTest::newRow("contract template missing")
            << QStringList{"/TSML", "12", "VD"} << QByteArray() << 1
            << "vexprint: Šablona smlouvy %1 neexistuje. Nic se netiskne." << QStringList{} << "fr3/sml_A.fr3 missing";
        // "earlier" replaces karta1.fr3 with a small XML Report file, which the helper refuses as
        // a template of the earlier program.
        QTest::newRow("card template of the earlier program")
            << QStringList{"/TPK", "11"} << QByteArray() << 1 << "vexprint: Šablona %1 je šablona původního programu"
            << QStringList{} << "fr3/karta1.fr3 earlier";
        // "fails" replaces the qrcode link with a script that writes to standard error and exits
        // 1. The card must then not be printed.
        QTest::newRow("qrcode fails: no card without its QR code")
            << QStringList{"/TPK", "11"} << QByteArray() << 1
            << "vexprint: QR kód karty se nepodařilo vytvořit: program %1 nelze spustit nebo skončil chybou. Karta "
               "bez QR kódu se netiskne."
            << QStringList{} << "qrcode fails";
        QTest::newRow("png2jpg fails: no card without its QR code")
            << QStringList{"/TPK", "11"} << QByteArray() << 1
            << "vexprint: Obrázek QR kódu karty se nepodařilo převést: program %1 nelze spustit nebo skončil chybou."
            << QStringList{} << "png2jpg fails";
    }

    void realProcess()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, vexlotIni);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, printed);
        QFETCH(QString, fixture);
        // The changed file ("fr3/uct1.fr3 missing", "qrcode fails") is put back after the run.
        const QString changed = m_dir.filePath(fixture.section(QLatin1Char(' '), 0, 0));
        // The first word of fixture names a file in the program directory, which is set aside as
        // .off. A "missing" row leaves nothing in its place. Other rows write a failing script or
        // an XML template there, made executable so a script can run.
        if (!fixture.isEmpty()) {
            QVERIFY(QFile::rename(changed, changed + QStringLiteral(".off")));
            if (!fixture.endsWith(QLatin1String("missing"))) {
                QFile f(changed);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(fixture.endsWith(QLatin1String("fails"))
                            ? "#!/bin/sh\necho \"broken tool\" >&2\nexit 1\n"
                            : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Report Version=\"5\"/>\n");
                f.close();
                QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
            }
        }
        // The guard restores the file on every exit from the function, including the early return
        // of a failed QVERIFY or QCOMPARE. Without it, later rows would run with the changed file.
        const auto restore = qScopeGuard([&] {
            if (!fixture.isEmpty()) {
                // The replacement is removed first because rename does not overwrite an existing
                // file. For a "missing" row, nothing is there to remove.
                QFile::remove(changed);
                QFile::rename(changed + QStringLiteral(".off"), changed);
            }
        });
        // The helper names the file in its message with native separators. The expected text is
        // filled in the same way, so it matches on every platform.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(QDir::toNativeSeparators(changed));
        // An empty vexlotIni column means the test server's own address, port and database,
        // written with CRLF line ends.
        const LogOn l = testdb::logOn(Database);
        writeFile(QStringLiteral("Vexlot.ini"),
                  vexlotIni.isEmpty() ? QStringLiteral("[LogON]\r\nIP=%1\r\nSQLport=%2\r\nDatabase=%3\r\n")
                                            .arg(l.ip, l.port, l.database)
                                            .toUtf8()
                                      : vexlotIni);
        // The working directory is an empty temporary directory of its own. The final check that
        // it holds only print.pdf proves the card's QR image files are not left there.
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("print.pdf"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The helper writes its printout to this PDF path instead of a printer, which is what
        // makes an unattended run checkable.
        env.insert(QString::fromLatin1(vexprint::PdfOutputVariable), pdf);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(out.path());
        p.start(m_dir.filePath(QStringLiteral("vexprint")), args);
        QVERIFY(p.waitForStarted());
        // For a helper that should keep waiting, 3 s without ending is taken as proof. It is then
        // killed and reaped so no process outlives the test.
        if (exitCode < 0) {
            QVERIFY2(!p.waitForFinished(3000), "the helper ended");
            p.kill();
            p.waitForFinished();
        } else {
            // 60 s allows for logging on, running the QR tools and writing the PDF. A normal exit
            // with the expected code is required.
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), exitCode);
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (!message.isEmpty())
            QVERIFY2(err.contains(message), qPrintable(err));
        // A PDF must exist exactly when the row expects printed text, so a failing run must not
        // leave a partial PDF.
        QCOMPARE(QFile::exists(pdf), !printed.isEmpty());
        if (printed.isEmpty())
            return;
        const QString text = pdftools::text(pdf);
        for (const QString &s : printed) {
            // "qr:" entries are compared with the codes decoded from the PDF. The list must hold
            // that one code and no other.
            if (s.startsWith(QLatin1String("qr:")))
                QCOMPARE(pdftools::qrCodes(pdf), QStringList{s.mid(3)});
            else
                QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
        }
        // Nothing of the card's QR files stays in the working directory.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.pdf")});
    }
};

// QTEST_MAIN creates the application object and runs all private slots in turn, each data-driven
// slot once per row.
QTEST_MAIN(TestDispatch)
#include "test_dispatch.moc"
