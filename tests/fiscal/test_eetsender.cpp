// The fiscal-receipt sender as a real program in a program directory of its
// own: its counts, the rows it registers, the security codes made with a key
// the test creates, and the resend command driving it.
#include "Doubles.h"
#include "TestDb.h"
#include "fiscal/FiscalCommands.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Each slot runs the real sender, copied into a temporary program directory, against a fresh
// database; init() empties platby and eet before every slot and writes a default eet.ini, so no
// slot sees rows left by another.
class TestEetSender : public QObject
{
    Q_OBJECT

    Db db;
    // The program directory: it holds the copied sender "eet", Vexlot.ini, eet.ini, the sender's
    // log eet_vysl.log and the openssl files, and it goes when the test object is destroyed.
    QTemporaryDir tmp;
    // Ends in '/' so that file names can be appended directly, as every helper below does.
    QString dir;
    // The user's state folder, where a folder without Vexlot.ini (an installed
    // one) keeps the sender's log: never the real one.
    QTemporaryDir stateHome;

    // Truncates, so each call replaces the whole file; a failed open marks the slot failed but
    // only returns from this helper.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(dir + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QByteArray readFile(const QString &name)
    {
        QFile f(dir + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // The port is a parameter so that resendDrivesTheSender can point the sender at port 1, where
    // no database answers, and then restore it; the file's presence also makes dir a folder that
    // keeps the sender's log beside the program, where runSender reads it.
    void writeSettings(int port)
    {
        const LogOn l = testdb::logOn(QStringLiteral("eetsender"));
        writeFile(QStringLiteral("Vexlot.ini"), QStringLiteral("[LogON]\r\nIP=%1\r\nUser=%2\r\nPassword=%3\r\n"
                                                               "SQLport=%4\r\nDatabase=%5\r\n")
                                                    .arg(l.ip, l.user, l.password)
                                                    .arg(port)
                                                    .arg(l.database)
                                                    .toUtf8());
    }

    // One sender run; returns its log, "<none>" when it left none.
    QByteArray runSender(const QString &mode, int *exitCode = nullptr)
    {
        QFile::remove(dir + QStringLiteral("eet_vysl.log"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With TZ=UTC the sender writes the issue time 10:12:05 as 2018-04-03T10:12:05+00:00,
        // which the plaintexts in signsWithTheOfficeKey expect.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        p.setProcessEnvironment(env);
        // The mode is the single argument: "2|True" only counts (a count line, then a "dny first
        // last" line when anything waits), "3|True" registers and logs how many.
        p.start(dir + QStringLiteral("eet"), {mode});
        // On a timeout it only warns; the log read below then decides what the slot compares.
        if (!p.waitForFinished(60000))
            qWarning("the sender did not end");
        if (exitCode)
            *exitCode = p.exitCode();
        return readFile(QStringLiteral("eet_vysl.log"));
    }

    // The payment type is always 'H'; the slots pair kind "D" with negative amounts, and the
    // amount is stored as given, e.g. "242" or "-50.5".
    void addDocument(const QString &number, const QString &kind, const QString &amount,
                     const QString &issued = QStringLiteral("2018-04-03 10:12:05"))
    {
        db.exec(QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA) "
                               "VALUES (?, ?, ?, 'H', ?)"),
                {number, kind, issued, amount});
    }

    // Output is merged so that openssl's own messages become the failure text; the openssl tool
    // must be on the PATH.
    void openssl(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
    }

private slots:
    // Order matters: the state folder is set before any sender runs, and the settings are written
    // after the copy into the same dir.
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("eetsender")));
        // qputenv changes this process's environment and runSender starts from systemEnvironment,
        // so every sender inherits the temporary state folder.
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
        dir = tmp.path() + QLatin1Char('/');
        QVERIFY(QFile::copy(QStringLiteral(VEXLOT_EET_PROGRAM), dir + QStringLiteral("eet")));
        writeSettings(testdb::port());
    }

    void init()
    {
        // The default eet.ini has premises 273 and till K1 but no certificate, so senders run with
        // it register without codes.
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("eet")});
        writeFile(QStringLiteral("eet.ini"), "[Uctenka]\r\nTiskarna=\r\n[EET]\r\nidprovoz=273\r\nidkasa=K1\r\n");
    }

    void countsAndRegistersWhatIsWaiting()
    {
        addDocument(QStringLiteral("1180403001"), QStringLiteral("P"), QStringLiteral("242.00"));
        addDocument(QStringLiteral("1180403002"), QStringLiteral("P"), QStringLiteral("100.00"));
        addDocument(QStringLiteral("1180403003"), QStringLiteral("D"), QStringLiteral("-50.50"));
        // 1180403002 already has a fiscal row, so only two of the three documents wait.
        db.exec(QStringLiteral("INSERT INTO eet (uctenka_cislo, idkasa, idprovoz, fik) "
                               "VALUES ('1180403002', 'X', 'Y', 'fik-z-dřívějška')"));

        // Both waiting documents are from 2018-04-03, so the first and last day of the "dny" line
        // are equal.
        QCOMPARE(runSender(QStringLiteral("2|True")), QByteArray("2\r\ndny 2018-04-03 2018-04-03\r\n"));
        QCOMPARE(runSender(QStringLiteral("3|True")), QByteArray("2\r\n"));
        QSqlQuery q = db.exec(QStringLiteral("SELECT uctenka_cislo, idkasa, idprovoz, fik, bkp, pkp FROM eet "
                                             "ORDER BY uctenka_cislo"));
        QStringList rows;
        while (q.next()) {
            QStringList cols;
            // NULL is spelled out to tell it from an empty string: new rows get empty fik, bkp and
            // pkp, while the earlier row keeps NULL.
            for (int i = 0; i < 6; ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows << cols.join(QLatin1Char('|'));
        }
        // Without a key only the till and premises are filled; an earlier row stays as it was.
        QCOMPARE(rows, QStringList({"1180403001|K1|273|||", "1180403002|X|Y|fik-z-dřívějška|NULL|NULL",
                                    "1180403003|K1|273|||"}));
        // A second round finds nothing: the count log is just "0" with no "dny" line, and the row
        // count staying 3 shows nothing was registered twice.
        QCOMPARE(runSender(QStringLiteral("2|True")), QByteArray("0\r\n"));
        QCOMPARE(runSender(QStringLiteral("3|True")), QByteArray("0\r\n"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet")).toInt(), 3);

        // Anything but the two modes is refused without a log.
        int rc = 0;
        // Mode 7 is neither count nor register: exit code 1 and no log.
        QCOMPARE(runSender(QStringLiteral("7|True"), &rc), QByteArray("<none>"));
        QCOMPARE(rc, 1);
    }

    // A self-signed 2048-bit RSA certificate is exported to klic.p12 under a password, and its
    // public key is extracted to check the sender's signatures independently.
    void signsWithTheOfficeKey()
    {
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "key.pem", "-out", dir + "cert.pem",
                 "-subj", "/CN=Vexlot test", "-days", "2"});
        openssl({"pkcs12", "-export", "-inkey", dir + "key.pem", "-in", dir + "cert.pem", "-out", dir + "klic.p12",
                 "-passout", "pass:tajné heslo"});
        openssl({"pkey", "-in", dir + "key.pem", "-pubout", "-out", dir + "pub.pem"});
        addDocument(QStringLiteral("1180403001"), QStringLiteral("P"), QStringLiteral("242"));
        addDocument(QStringLiteral("1180403002"), QStringLiteral("D"), QStringLiteral("-50.5"));

        // A wrong password registers nothing and leaves no log.
        const QByteArray ini = "[EET]\r\ndic=CZ1212121218\r\nidprovoz=273\r\nidkasa=K1\r\ncertifikat=klic.p12\r\n";
        writeFile(QStringLiteral("eet.ini"), ini + "heslo=jiné\r\n");
        int rc = 0;
        // With the wrong password the sender exits with 1 before writing a log or any row.
        QCOMPARE(runSender(QStringLiteral("3|True"), &rc), QByteArray("<none>"));
        QCOMPARE(rc, 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet")).toInt(), 0);

        writeFile(QStringLiteral("eet.ini"), ini + QStringLiteral("heslo=tajné heslo\r\n").toUtf8());
        QCOMPARE(runSender(QStringLiteral("3|True")), QByteArray("2\r\n"));
        // Each plaintext is dic|premises|till|number|issue time|amount, the amount with two
        // decimals: "242" becomes 242.00 and "-50.5" becomes -50.50.
        const QStringList plaintexts{"CZ1212121218|273|K1|1180403001|2018-04-03T10:12:05+00:00|242.00",
                                     "CZ1212121218|273|K1|1180403002|2018-04-03T10:12:05+00:00|-50.50"};
        QSqlQuery q = db.exec(QStringLiteral("SELECT fik, bkp, pkp FROM eet ORDER BY uctenka_cislo"));
        for (const QString &plain : plaintexts) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString());
            const QByteArray signature = QByteArray::fromBase64(q.value(2).toString().toLatin1());
            // 256 bytes is the size of a signature made with the 2048-bit key.
            QCOMPARE(signature.size(), 256);
            writeFile(QStringLiteral("plain.txt"), plain.toUtf8());
            writeFile(QStringLiteral("sig.bin"), signature);
            // openssl exits non-zero, failing the slot through the helper, unless pkp is a SHA-256
            // RSA signature of exactly this plaintext.
            openssl({"dgst", "-sha256", "-verify", dir + "pub.pem", "-signature", dir + "sig.bin", dir + "plain.txt"});
            QString bkp = q.value(1).toString();
            // Five groups of eight upper-case hex digits make 40 digits, the length of a SHA-1
            // digest in hex.
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{8}){4}$")).match(bkp).hasMatch(),
                     qPrintable(bkp));
            // With the hyphens removed, bkp must equal the SHA-1 of the decoded signature bytes in
            // upper-case hex.
            QCOMPARE(bkp.remove(QLatin1Char('-')).toLatin1(),
                     QCryptographicHash::hash(signature, QCryptographicHash::Sha1).toHex().toUpper());
        }
    }

    // An office that moved in sets in eet.ini the day from which documents are
    // registered: the documents of before, years of them without a fiscal row,
    // are neither counted nor registered. The day is written as a clerk writes
    // it or as the upgrade proposes it; a text that is no date stops the run.
    void registersFromTheDayOfTheMove_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("countLog"); // "<none>": no log, exit code 1
        QTest::addColumn<QStringList>("registered");

        // The day itself counts: the document issued 2020-12-31 00:00:00 is registered, while the
        // one issued 2019-12-30 23:59:59 is not.
        const QStringList fromTheMove{"1201231001", "1210104001"};
        QTest::newRow("no key: every document") << QByteArray() << QByteArray("4\r\ndny 2018-04-03 2021-01-04\r\n")
                                                << QStringList{"1180403001", "1191230001", "1201231001", "1210104001"};
        // An empty value behaves like an absent key.
        QTest::newRow("empty key: every document")
            << QByteArray("evidovatOd=\r\n") << QByteArray("4\r\ndny 2018-04-03 2021-01-04\r\n")
            << QStringList{"1180403001", "1191230001", "1201231001", "1210104001"};
        QTest::newRow("the day as a clerk writes it")
            << QByteArray("evidovatOd=31.12.2020\r\n") << QByteArray("2\r\ndny 2020-12-31 2021-01-04\r\n")
            << fromTheMove;
        // Spaces around '=' are accepted together with the ISO form.
        QTest::newRow("the day as the upgrade proposes it")
            << QByteArray("evidovatOd = 2020-12-31\r\n") << QByteArray("2\r\ndny 2020-12-31 2021-01-04\r\n")
            << fromTheMove;
        // 5.1.2021 shows that one-digit days and months are read; with nothing after it, the count
        // log has no "dny" line.
        QTest::newRow("a day after every document")
            << QByteArray("evidovatOd=5.1.2021\r\n") << QByteArray("0\r\n") << QStringList{};
        QTest::newRow("no date") << QByteArray("evidovatOd=od přestěhování\r\n") << QByteArray("<none>")
                                 << QStringList{};
    }

    void registersFromTheDayOfTheMove()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, countLog);
        QFETCH(QStringList, registered);
        addDocument(QStringLiteral("1180403001"), QStringLiteral("P"), QStringLiteral("242.00"));
        addDocument(QStringLiteral("1191230001"), QStringLiteral("P"), QStringLiteral("100.00"),
                    QStringLiteral("2019-12-30 23:59:59"));
        addDocument(QStringLiteral("1201231001"), QStringLiteral("D"), QStringLiteral("-20.00"),
                    QStringLiteral("2020-12-31 00:00:00"));
        addDocument(QStringLiteral("1210104001"), QStringLiteral("P"), QStringLiteral("300.00"),
                    QStringLiteral("2021-01-04 08:30:00"));
        // key is appended to the [EET] section; the empty array of the first row adds no line.
        writeFile(QStringLiteral("eet.ini"), "[EET]\r\nidprovoz=273\r\nidkasa=K1\r\n" + key);

        int rc = 0;
        QCOMPARE(runSender(QStringLiteral("2|True"), &rc), countLog);
        // Exit code 1 goes with a missing log and 0 with any log.
        QCOMPARE(rc, countLog == "<none>" ? 1 : 0);
        const QByteArray sent = runSender(QStringLiteral("3|True"), &rc);
        // When counting failed, registering leaves no log either; otherwise its log is just the
        // number registered.
        QCOMPARE(sent, countLog == "<none>" ? countLog : QByteArray::number(registered.size()) + "\r\n");
        QStringList numbers;
        // ORDER BY 1 sorts by the receipt number, matching the ascending order of the expected
        // lists.
        for (const QVariant &v : db.column(QStringLiteral("SELECT uctenka_cislo FROM eet ORDER BY 1")))
            numbers << v.toString();
        QCOMPARE(numbers, registered);
    }

    void resendDrivesTheSender()
    {
        addDocument(QStringLiteral("1180403001"), QStringLiteral("P"), QStringLiteral("242.00"));
        addDocument(QStringLiteral("1180403002"), QStringLiteral("P"), QStringLiteral("100.00"));
        // Issued in 2017, before evidovatOd=3.4.2018, so only the two 2018 documents are counted.
        addDocument(QStringLiteral("1170101001"), QStringLiteral("P"), QStringLiteral("100.00"),
                    QStringLiteral("2017-01-01 09:00:00"));
        writeFile(QStringLiteral("eet.ini"), "[EET]\r\nidprovoz=273\r\nidkasa=K1\r\nevidovatOd=3.4.2018\r\n");
        FakeUi ui;
        ProcessLauncher launcher;
        // Panel 0 is preset to a different count so that the slot sees resendCommand replace it.
        QString panel0 = QStringLiteral("  EET: 4 neodeslaných účtenek");

        // The clerk is told how many documents of which days go, and may say no.
        const QString question =
            QStringLiteral("question: K odeslání je 2 účtenek dokladů ze dne 3.4.2018.\nEvidují se "
                           "doklady ode dne 3.4.2018 (eet.ini, oddíl [EET], klíč evidovatOd).\n"
                           "Odeslat je?");
        // No answer is queued, and the run stops after the question: only the question is shown,
        // panel 0 shows the two counted and the eet table stays empty.
        fiscal::resendCommand(ui, launcher, dir, [&](const QString &t) { panel0 = t; });
        QCOMPARE(ui.shown, QStringList{question});
        QCOMPARE(panel0, QStringLiteral("  EET: 2 neodeslaných účtenek"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet")).toInt(), 0);

        ui.shown.clear();
        // This time the clerk says yes: both runs happen, the counts are shown and panel 0 is
        // cleared because nothing remains.
        ui.answers = {true};
        fiscal::resendCommand(ui, launcher, dir, [&](const QString &t) { panel0 = t; });
        QCOMPARE(ui.shown, QStringList({question, "information: k odeslání 2\nodesláno 2\nzbývá (neodesláno) 0"}));
        QCOMPARE(panel0, QString());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet")).toInt(), 2);

        // A sender that cannot reach the database leaves no log.
        ui.shown.clear();
        writeSettings(1);
        fiscal::resendCommand(ui, launcher, dir, [&](const QString &t) { panel0 = t; });
        // The port is restored before the compare, so a failing compare cannot leave later slots
        // with the unreachable port.
        writeSettings(testdb::port());
        QCOMPARE(ui.shown, QStringList{"error: Chyba souboru LOG - neni"});

        // No sender in the program directory at all.
        QTemporaryDir empty;
        ui.shown.clear();
        // With no sender at all the error is the same as a sender that left no log.
        fiscal::resendCommand(ui, launcher, empty.path() + QLatin1Char('/'), [&](const QString &t) { panel0 = t; });
        QCOMPARE(ui.shown, QStringList{"error: Chyba souboru LOG - neni"});
    }
};

// The .moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestEetSender)
#include "test_eetsender.moc"
