// Logging in: the name and password against the clerks' table, with the
// passwords as typed and after the office has them hashed, the history row of
// every login, and the login dialog itself.
#include "Doubles.h"
#include "TestDb.h"
#include "app/Login.h"
#include "app/heslo.h"
#include "core/KvoFx.h"
#include "data/AppContext.h"
#include "data/Passwords.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// A Qt Test suite that runs against one test database, built once in initTestCase and refilled by
// init before every test, so each test starts from the same eight clerks. findClerk is driven by a
// data table that runs every case both before and after passwords::hashAll. The dialog tests wrap
// the shared Db, FakeUi, FakeLauncher, FixedClock and a temporary ini path in an AppContext, then
// drive TFheslo through its edits and buttons. Results are read back from ctx.cisloPC, the fake
// UI's recorded messages, the historiem table and the ini file's exact bytes.
class TestLogin : public QObject
{
    Q_OBJECT

    Db db;

    // Values go in as bound parameters, so a default QVariant lands as SQL NULL and quotes in
    // names or passwords are stored literally.
    void addUser(const QVariant &user, const QVariant &pass, const QVariant &zkratka, const QVariant &supervisor)
    {
        db.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, SUPERVISOR) VALUES (?, ?, ?, ?)"),
                {user, pass, zkratka, supervisor});
    }

    // A password of 200 characters, Czech letters among them.
    static QString longPassword() { return QStringLiteral("Žluťoučký kůň ").repeated(15).left(200); }

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("login"))); }

    void init()
    {
        // Emptying these tables undoes what the previous test added, such as the empty-name row,
        // the clerk "nova" or history rows.
        testdb::clear(db, {QStringLiteral("user"), QStringLiteral("historiem"), QStringLiteral("nastaveni")});
        addUser(QStringLiteral("jana"), QStringLiteral("tajne"), QStringLiteral("JN"), 1);
        // Quote characters in both fields show that the lookup compares text rather than building
        // SQL from it.
        addUser(QStringLiteral("O'Neil"), QStringLiteral("a'b\"c"), QStringLiteral("ON"), 0);
        // A NULL supervisor, which findClerk must report as 0.
        addUser(QStringLiteral("bez"), QStringLiteral("nic"), QStringLiteral("BZ"), QVariant());
        addUser(QStringLiteral("dva"), QStringLiteral("x"), QStringLiteral("D2"), 2);
        // This row and the next share name and password, so a login cannot tell which clerk is
        // meant and must fail.
        addUser(QStringLiteral("dvojcata"), QStringLiteral("stejne"), QStringLiteral("A1"), 1);
        addUser(QStringLiteral("dvojcata"), QStringLiteral("stejne"), QStringLiteral("A2"), 1);
        addUser(QStringLiteral("dlouhy"), longPassword(), QStringLiteral("DL"), 0);
        // A NULL password, which no typed password may match, not even the empty one.
        addUser(QStringLiteral("bezhesla"), QVariant(), QStringLiteral("BH"), 0);
    }

    // Every case twice: with the passwords as typed, and after the hashing step.
    void findClerk_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("zkratka");
        QTest::addColumn<int>("supervisor");
        // Each tag gets the mode as a prefix, e.g. "hashed: supervisor", so the 15 cases below
        // become 30 distinct rows.
        for (const bool hashed : {false, true}) {
            const char *mode = hashed ? "hashed: " : "as typed: ";
            // The lambda starts the row and already streams the hashed column, so each call below
            // adds only name, password, found, zkratka and supervisor.
            const auto newRow = [&](const char *tag) -> QTestData & {
                return QTest::addRow("%s%s", mode, tag) << hashed;
            };
            newRow("supervisor") << "jana"
                                 << "tajne" << true << "JN" << 1;
            newRow("wrong password") << "jana"
                                     << "spatne" << false << "" << 0;
            newRow("password case counts") << "jana"
                                           << "TAJNE" << false << "" << 0;
            newRow("quotes compared literally") << "O'Neil"
                                                << "a'b\"c" << true << "ON" << 0;
            // If this text were spliced into the SQL, the quotes would turn the WHERE clause true
            // and match jana.
            newRow("injection is only text") << "jana' or '1'='1"
                                             << "x' or '1'='1" << false << "" << 0;
            newRow("null supervisor reads 0") << "bez"
                                              << "nic" << true << "BZ" << 0;
            newRow("supervisor 2 kept as 2") << "dva"
                                             << "x" << true << "D2" << 2;
            newRow("two matching rows") << "dvojcata"
                                        << "stejne" << false << "" << 0;
            newRow("empty name and password, no such row") << ""
                                                           << "" << false << "" << 0;
            // The name matches regardless of case, while the earlier "TAJNE" row shows that the
            // password stays case-sensitive.
            newRow("name by the Czech rules, without regard to case") << "JANA"
                                                                      << "tajne" << true << "JN" << 1;
            newRow("password of 200 characters") << "dlouhy" << longPassword() << true << "DL" << 0;
            // Dropping only the last character must fail, so all 200 characters take part in the
            // comparison.
            newRow("password of 200 characters, one short") << "dlouhy" << longPassword().left(199) << false << "" << 0;
            newRow("unknown name") << "nikdo"
                                   << "tajne" << false << "" << 0;
            newRow("no password stored") << "bezhesla"
                                         << "" << false << "" << 0;
            newRow("another clerk's password") << "jana"
                                               << "nic" << false << "" << 0;
        }
    }
    void findClerk()
    {
        QFETCH(bool, hashed);
        // hashAll must convert at least one row, and afterwards the same typed passwords must give
        // the same answers as before.
        if (hashed)
            QVERIFY(passwords::hashAll(db) > 0);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, found);
        QFETCH(QString, zkratka);
        QFETCH(int, supervisor);
        const auto clerk = ::findClerk(db, name, password);
        // zkratka and supervisor are compared only on a hit. On a miss, the empty string and 0 in
        // the table are filler.
        QCOMPARE(clerk.has_value(), found);
        if (found) {
            QCOMPARE(clerk->zkratka, zkratka);
            QCOMPARE(clerk->supervisor, supervisor);
        }
    }

    // Once hashed, a login checks one hash whatever it meets: an unknown name
    // or a row without a hash costs as much as a wrong password, so the time
    // tells nobody which names exist. Counted, not timed: the hash checked in
    // place of a missing one has the cost of the office's own.
    void wrongLoginsTakeAsLongAsRightOnes()
    {
        QVERIFY(passwords::hashAll(db) > 0);
        // The prefix fixes the algorithm and cost parameters. A fresh hash and absentHash must
        // both carry it, so checking against absentHash costs as much as checking a stored hash.
        const QString cost = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$");
        QVERIFY(passwords::hash(QStringLiteral("x")).startsWith(cost));
        QVERIFY(QString::fromLatin1(passwords::absentHash()).startsWith(cost));
        for (const auto &[name, password] :
             {std::pair{"jana", "tajne"}, {"jana", "spatne"}, {"nikdo", "tajne"}, {"bezhesla", ""}}) {
            // checksMade is a running counter. Across one findClerk call it must rise by exactly
            // 1, whether the login succeeds, has a wrong password, has an unknown name or meets a
            // NULL password.
            const int before = passwords::checksMade();
            ::findClerk(db, QString::fromUtf8(name), QString::fromUtf8(password));
            QVERIFY2(passwords::checksMade() - before == 1, name);
        }
    }

    void emptyNameAndPasswordMatchOneEmptyRow()
    {
        // A row with an empty name and an empty password now exists. Null QStrings passed by the
        // caller must match it as empty text.
        addUser(QString(""), QString(""), QStringLiteral("EM"), 0);
        const auto clerk = ::findClerk(db, QString(), QString());
        QVERIFY(clerk.has_value());
        QCOMPARE(clerk->zkratka, QStringLiteral("EM"));
    }

    void historyRowHoldsTheWorkstation()
    {
        // Quotes and SQL text in the environment must reach computeruser and computername
        // unchanged. The user count checked at the end shows the table was untouched.
        qputenv("USERNAME", "uživatel \"x\" 'y'");
        qputenv("COMPUTERNAME", "PC\"1'; DROP TABLE user; --");
        recordLogin(db, QStringLiteral("JN"));
        QSqlQuery q = db.exec(QStringLiteral("SELECT modul, pc, stredisko, datumcas, ipadr, computeruser, "
                                             "computername, mdatumcas, mverze, misto FROM historiem"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Vexlot"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("JN"));
        // stredisko is written as an empty string, not as NULL.
        QVERIFY(!q.value(2).isNull());
        QCOMPARE(q.value(2).toString(), QString());
        // The timestamp is only required to fall within 60 seconds of now, on either side.
        QVERIFY(qAbs(q.value(3).toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(q.value(4).toString(), kvofx::LocalIP());
        QCOMPARE(q.value(5).toString(), QStringLiteral("uživatel \"x\" 'y'"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("PC\"1'; DROP TABLE user; --"));
        // mdatumcas must equal the running binary's file time, compared to the second through ISO
        // text.
        QCOMPARE(q.value(7).toDateTime().toString(Qt::ISODate),
                 kvofx::fileDateTime(QCoreApplication::applicationFilePath()).toString(Qt::ISODate));
        QCOMPARE(q.value(8).toString(), kvofx::buildVersionText());
        QVERIFY(!q.value(9).isNull());
        QVERIFY(!q.next());
        // 8 is the number of rows init inserted.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 8);
        qunsetenv("USERNAME");
        qunsetenv("COMPUTERNAME");
    }

    // The dialog: remembered name, wrong password, success, "zpět".
    void dialog()
    {
        QTemporaryDir dir;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        // The last argument seeds ctx.cisloPC. The value "OLD" makes it visible that a failed
        // login leaves it alone and that Button2 clears it.
        AppContext ctx{db, ui, launcher, clock, ini, QStringLiteral("OLD")};

        {
            TFheslo dlg(ctx);
            dlg.show();
            QCOMPARE(dlg.Edit1->text(), QString());
            dlg.Edit1->setText(QStringLiteral("jana"));
            dlg.Edit2->setText(QStringLiteral("spatne"));
            dlg.Button1->click();
            // A wrong password is reported once through the UI, and the dialog stays open with
            // both fields and cisloPC unchanged.
            QCOMPARE(ui.errors(), QStringList{QStringLiteral("neplatné heslo")});
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.Edit1->text(), QStringLiteral("jana"));
            QCOMPARE(dlg.Edit2->text(), QStringLiteral("spatne"));
            QCOMPARE(ctx.cisloPC, QStringLiteral("OLD"));

            // Escape does not close the dialog.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(dlg.isVisible());

            // Button2 closes the dialog and empties cisloPC.
            dlg.Button2->click();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(ctx.cisloPC, QString());
        }
        // The name is remembered even after a failed login left with "zpět".
        {
            TFheslo dlg(ctx);
            dlg.show();
            // Edit1 comes back from the ini written by the first dialog, while the password field
            // starts empty.
            QCOMPARE(dlg.Edit1->text(), QStringLiteral("jana"));
            QCOMPARE(dlg.Edit2->text(), QString());
            dlg.Edit2->setText(QStringLiteral("tajne"));
            dlg.Button1->click();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(ctx.cisloPC, QStringLiteral("JN"));
            // On success the dialog is Accepted, cisloPC takes the clerk's zkratka and tag() reads
            // 1.
            QCOMPARE(dlg.tag(), 1);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM historiem WHERE pc='JN'")).toInt(), 1);
        // Still only the one error from the failed attempt, since the successful login added none.
        QCOMPARE(ui.errors().size(), 1);
        // The file holds the name and nothing else of the login.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The bytes are compared exactly, CRLF line ends included, so neither the password nor the
        // zkratka reaches the file.
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("[TFheslo]\r\nEdit1_Text=jana\r\n"));
    }

    // A clerk whose abbreviation cannot name the scratch tables still logs in and
    // is told so at once; a usable one with diacritics hears nothing.
    void abbreviationIsCheckedAtLogin_data()
    {
        QTest::addColumn<QString>("zkratka");
        QTest::addColumn<bool>("warned");
        QTest::newRow("Czech letters") << "JČ" << false;
        // U+0160 is Š. Fifty-six of them still pass although they take 112 bytes in UTF-8, so the
        // limit counts characters.
        QTest::newRow("56 characters, the longest") << QString(56, QChar(0x0160)) << false;
        QTest::newRow("57 characters") << QString(57, QLatin1Char('A')) << true;
        QTest::newRow("blank") << "J N" << true;
        QTest::newRow("empty") << "" << true;
    }
    void abbreviationIsCheckedAtLogin()
    {
        QFETCH(QString, zkratka);
        QFETCH(bool, warned);
        // The clerk is added after init, so each data row starts from a historiem with no rows in
        // it.
        addUser(QStringLiteral("nova"), QStringLiteral("heslo"), zkratka, 0);
        QTemporaryDir dir;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        // The empty initial cisloPC shows, in the comparison below, that the value came from the
        // new clerk's row.
        AppContext ctx{db, ui, launcher, clock, dir.filePath(QStringLiteral("Vexlot.ini")), QString()};
        TFheslo dlg(ctx);
        dlg.show();
        dlg.Edit1->setText(QStringLiteral("nova"));
        dlg.Edit2->setText(QStringLiteral("heslo"));
        dlg.Button1->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(ctx.cisloPC, zkratka);
        // When a warning is due, shown holds exactly one entry, built from the text
        // abbreviationWarning gives for the same zkratka.
        if (warned)
            QCOMPARE(ui.shown, QStringList{QStringLiteral("warning: ") + abbreviationWarning(zkratka)});
        else
            QCOMPARE(ui.shown, QStringList());
        // The helper returns an empty string exactly for the abbreviations that draw no warning.
        QVERIFY(abbreviationWarning(zkratka).isEmpty() != warned);
        // A warned abbreviation, the empty one included, is still written to historiem as pc.
        QCOMPARE(db.scalar(QStringLiteral("SELECT pc FROM historiem")).toString(), zkratka);
    }

    // The office's own file, written by Windows in its code page: the dialog shows
    // the remembered name rightly and leaves every byte as it was.
    void rememberedNameInTheWindowsCodePage()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        // The [LogON] section and the spaces around the IP value must survive as well, because the
        // file is compared byte for byte afterwards.
        const QByteArray content(
            "[LogON]\r\nIP = 10.0.0.1 \r\nUser=Ji\xf8\xed\r\n[TFheslo]\r\nEdit1_Text=Ji\xf8\xed\r\n");
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, ini, QString()};
        {
            TFheslo dlg(ctx);
            dlg.show();
            QCOMPARE(dlg.Edit1->text(), QStringLiteral("Jiří"));
            // Leaving with Button2 must not rewrite the file or show any message.
            dlg.Button2->click();
        }
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QCOMPARE(ui.shown, QStringList());
    }

    void dialogOnClosedConnectionStaysUsable()
    {
        QTemporaryDir dir;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        // A default-constructed Db is used here in place of the test database.
        Db closed;
        AppContext ctx{closed, ui, launcher, clock, dir.filePath(QStringLiteral("Vexlot.ini")), QString()};
        TFheslo dlg(ctx);
        dlg.show();
        dlg.Edit1->setText(QStringLiteral("jana"));
        dlg.Button1->click();
        // With no usable connection, the login reports this through the UI and keeps the dialog
        // open, and Button2 still closes it.
        QCOMPARE(ui.errors(), QStringList{QStringLiteral("Databáze není připojena.")});
        QVERIFY(dlg.isVisible());
        dlg.Button2->click();
        QVERIFY(!dlg.isVisible());
    }

    void readOnlyDirectoryStillLogsIn()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        // A directory where the file should be cannot be written, even by root.
        QDir().mkpath(ini);
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, ini, QString()};
        TFheslo dlg(ctx);
        dlg.show();
        dlg.Edit1->setText(QStringLiteral("jana"));
        dlg.Edit2->setText(QStringLiteral("tajne"));
        // The ini cannot be written, yet the login succeeds: cisloPC is set and the dialog closes,
        // with a single error saying the name was not saved.
        dlg.Button1->click();
        QCOMPARE(ctx.cisloPC, QStringLiteral("JN"));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(ui.errors().first().startsWith(QStringLiteral("Jméno uživatele se nepodařilo uložit")));
    }
};

// The .moc include is required because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
