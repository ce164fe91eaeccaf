// The real start of vexlot through the Ui seam: settings file, connection, main
// window, login, end. The login dialog and the main window are driven as a clerk
// would, from a timer while the program's own event loops run.
#include "Doubles.h"
#include "TestDb.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "app/heslo.h"
#include "core/KvoFx.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Db db(testdb::fresh(QStringLiteral("program")));
        db.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, SUPERVISOR) VALUES ('jana', 'tajne', 'JČ', 1)"));
    }

    void start_data()
    {
        QTest::addColumn<QString>("settings"); // "none": no file
        QTest::addColumn<QString>("login");    // name/password, or empty for "zpět"
        QTest::addColumn<QString>("boxBeforeLogin");
        QTest::addColumn<QString>("status");
        const QString server =
            QStringLiteral("[LogON]\r\nIP = 127.0.0.1 \r\nSQLport=%1\r\nDatabase=vexlot_t_program\r\n")
                .arg(testdb::port());
        QTest::newRow("no settings file: defaults, then zpět") << "none"
                                                               << ""
                                                               << "?"
                                                               << "";
        QTest::newRow("connection fails: its box, then the login, zpět")
            << QStringLiteral("[LogON]\r\nIP=127.0.0.1\r\nSQLport=1\r\n") << ""
            << "Nelze se spojit"
            << "";
        QTest::newRow("connection opens: the clerk logs in and leaves") << server << "jana/tajne"
                                                                        << ""
                                                                        << "JČ";
    }
    void start()
    {
        QFETCH(QString, settings);
        QFETCH(QString, login);
        QFETCH(QString, boxBeforeLogin);
        QFETCH(QString, status);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        if (settings != QLatin1String("none")) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings.toUtf8());
        }
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        TForm1 *mainWindow = nullptr;
        QStringList seen;       // what the clerk saw, in order
        QStringList connection; // host, port, user, database, open

        QTimer clerk;
        clerk.setInterval(20);
        connect(&clerk, &QTimer::timeout, [&] {
            if (auto *dlg = qobject_cast<TFheslo *>(QApplication::activeModalWidget())) {
                if (!seen.contains(QStringLiteral("login")))
                    seen << ui.shown << QStringLiteral("login");
                const QSqlDatabase c = QSqlDatabase::database(QStringLiteral("FDConnection1"), false);
                connection = QStringList{c.hostName(), QString::number(c.port()), c.userName(), c.databaseName(),
                                         c.isOpen() ? QStringLiteral("open") : QStringLiteral("closed")};
                if (login.isEmpty()) {
                    dlg->Button2->click();
                } else {
                    dlg->Edit1->setText(login.section(QLatin1Char('/'), 0, 0));
                    dlg->Edit2->setText(login.section(QLatin1Char('/'), 1));
                    dlg->Button1->click();
                }
            } else if (mainWindow && mainWindow->isVisible() && seen.contains(QStringLiteral("login"))
                       && !mainWindow->statusText(1).isEmpty() && mainWindow->statusText(1) != QLatin1String("DU")) {
                seen << QStringLiteral("status ") + mainWindow->statusText(1);
                mainWindow->Opravdu1Click();
            }
        });
        clerk.start();
        QTimer::singleShot(30000, [] { QApplication::exit(99); });

        const int rc = runVexlot(ui, launcher, clock, ini, [&](QWidget *w) { mainWindow = qobject_cast<TForm1 *>(w); });
        clerk.stop();
        QCOMPARE(rc, 0);

        // The settings as read: the defaults when there is no file.
        if (settings == QLatin1String("none")) {
            QCOMPARE(connection.mid(0, 4), (QStringList{"127.0.0.1", "3306", "vexlot", "vexlot"}));
            // Whether a server answers on the standard port is this machine's business;
            // a connection that failed showed its box before the login.
            boxBeforeLogin = connection.value(4) == QLatin1String("open") ? QString() : QStringLiteral("error: ");
        }
        QStringList expected;
        if (!boxBeforeLogin.isEmpty()) {
            QCOMPARE(seen.size() >= 2, true);
            QVERIFY2(seen.first().startsWith(QStringLiteral("error: ")) && seen.first().contains(boxBeforeLogin),
                     qPrintable(seen.join(QLatin1Char('\n'))));
            expected << seen.first();
        }
        expected << QStringLiteral("login");
        if (!status.isEmpty())
            expected << QStringLiteral("status ") + status;
        QCOMPARE(seen, expected);
        QCOMPARE(ui.shown.size(), boxBeforeLogin.isEmpty() ? 0 : 1);

        // The login remembered the name it was left with; no file holds the password.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(
            f.readAll().endsWith("[TFheslo]\r\nEdit1_Text=" + login.section(QLatin1Char('/'), 0, 0).toUtf8() + "\r\n"));
        QVERIFY(!QFile::exists(kvofx::programDir() + QStringLiteral("log.on")));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("FDConnection1")));
    }
};

QTEST_MAIN(TestProgram)
#include "test_program.moc"
