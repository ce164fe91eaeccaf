// The update check against a small HTTP server of the test's own on the update
// server's address (127.0.0.1:8082): the date comparison, verze.log, what is
// downloaded and kept, and the menu entry's outcomes in a portable folder and
// for installed programs.
#include "Doubles.h"
#include "ProgramFolder.h"
#include "UpdateServer.h"
#include "app/Unit1.h"
#include "app/UpdateCheck.h"
#include "app/UpdateCommand.h"
#include "data/AppContext.h"
#include "data/Db.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The modification time given to the fake program file. The "same date" row's server line names
// exactly this moment.
const QDateTime Installed(QDate(2024, 3, 1), QTime(8, 0, 0));

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Flushes before setting the time, because bytes written later would move the modification time
// again. A default (invalid) modified leaves the time the system gave. QVERIFY here returns only
// from this helper.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    QVERIFY(f.flush());
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Builds the server's three-line layout with the line under test second. The third line carries a
// 2099 date, yet the same-date row still gives N, so only the second line decides the result.
QByteArray versionFile(const QByteArray &secondLine)
{
    return "setupvex\r\n" + secondLine + "\r\nvexlot.cfg 2099-01-01 00:00:00.000\r\n";
}
} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    UpdateServer server;
    // The URL path the check requests for the updater. executableName adds what the platform's
    // executables need, so the answer is registered under the exact path.
    const QByteArray updaterPath = "/soubory/" + kvofx::executableName(QStringLiteral("setupvex")).toLatin1();
    // 20 bytes repeated 3000 times, 60000 bytes in all, so a body cut short cannot pass for the
    // whole one.
    const QByteArray updater = QByteArray("#!/bin/sh\n# updater\n").repeated(3000);

    // The system's settings and the user's state folder of installed programs:
    // never the real ones.
    QTemporaryDir systemDir, stateHome;

private slots:
    void initTestCase()
    {
        // listen fails when another process holds the port, and the message says so.
        QVERIFY2(server.listen(), "port 8082 of 127.0.0.1 is taken");
        // Both variables are set before any check runs, so installed-mode checks write into
        // stateHome and read system settings from systemDir.
        qputenv("VEXLOT_SYSCONFDIR", systemDir.path().toUtf8());
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    }
    // Answers and the request log are reset for each test and each data row, so a path left
    // unregistered is answered as missing and request counts start at zero.
    void init()
    {
        server.answers.clear();
        server.requests.clear();
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("version");   // "404": the server has none
        QTest::addColumn<QByteArray>("updaterIs"); // "whole", "404" or "cut short"
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("serverText"); // in verze.log; "<none>": no log written

        // Against Installed (2024-03-01 08:00): the same moment gives N, a day later gives A, and
        // a second before midnight on the 29th gives N.
        QTest::newRow("same date") << versionFile("vexlot 2024-03-01 08:00:00.000") << QByteArray("whole") << true
                                   << "N"
                                   << "2024-03-01 08:00:00";
        QTest::newRow("newer on the server")
            << versionFile("vexlot 2024-03-02 07:00:00.000") << QByteArray("whole") << true << "A"
            << "2024-03-02 07:00:00";
        QTest::newRow("older on the server")
            << versionFile("vexlot 2024-02-29 23:59:59.000") << QByteArray("whole") << true << "N"
            << "2024-02-29 23:59:59";
        // Without the program file the local date is 1899-12-30 00:00:00, so even a 2001 server
        // date counts as newer.
        QTest::newRow("program file missing")
            << versionFile("vexlot 2001-01-01 00:00:00.000") << QByteArray("whole") << false << "A"
            << "2001-01-01 00:00:00";
        // The program name is matched without regard to case, and the surrounding spaces do not
        // reach the logged date.
        QTest::newRow("name in capitals")
            << versionFile("VexLOT   2024-03-02 07:00:00.000  ") << QByteArray("whole") << true << "A"
            << "2024-03-02 07:00:00";
        // A second line naming another program gives N. verze.log is still written, with an empty
        // server date.
        QTest::newRow("other program's line")
            << versionFile("vexprint 2024-03-02 07:00:00.000") << QByteArray("whole") << true << "N"
            << "";
        QTest::newRow("no version file") << QByteArray("404") << QByteArray("whole") << true << "N"
                                         << "<none>";
        // A missing updater and a truncated one both give E. The server date is still logged,
        // because the version file was read first.
        QTest::newRow("updater missing") << versionFile("vexlot 2024-03-02 07:00:00.000") << QByteArray("404") << true
                                         << "E"
                                         << "2024-03-02 07:00:00";
        QTest::newRow("updater cut short")
            << versionFile("vexlot 2024-03-02 07:00:00.000") << QByteArray("cut short") << true << "E"
            << "2024-03-02 07:00:00";
    }

    void check()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, updaterIs);
        QFETCH(bool, installed);
        QFETCH(QString, result);
        QFETCH(QString, serverText);

        // A portable folder: everything is kept beside the program.
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        writeFile(dir + "Vexlot.ini", "[LogON]\r\n");
        const QString updaterFile = dir + kvofx::executableName(QStringLiteral("setupvex"));
        if (version != "404")
            server.answers.insert("/soubory/setupvex.ver", {200, version});
        if (updaterIs != "404")
            server.answers.insert(updaterPath, {200, updater, updaterIs == "cut short"});
        // Only when installed does the program file exist, with the Installed time.
        if (installed)
            writeFile(dir + "vexlot", "program", Installed);
        // A version file of an earlier check never stands in for the server's.
        writeFile(dir + "setupvex.ver", versionFile("vexlot 2099-01-01 00:00:00.000"));

        // The third argument asks for the updater to be downloaded when the server is newer.
        QCOMPARE(update::zjistinv(QStringLiteral("setupvex"), QStringLiteral("vexlot"), true, dir), result);

        QCOMPARE(readFile(dir + "setupvex.ver"), version == "404" ? QByteArray("<none>") : version);
        // The local date logged: the program file's time, or 1899-12-30 when the file is absent.
        const QString local = installed ? QStringLiteral("2024-03-01 08:00:00") : QStringLiteral("1899-12-30 00:00:00");
        QCOMPARE(QString::fromUtf8(readFile(dir + "verze.log")),
                 serverText == QLatin1String("<none>")
                     ? serverText
                     : QStringLiteral("Verze programu: %1\nVerze internet: %2\n").arg(local, serverText));
        // Only a whole updater is ever kept, and only when it is needed.
        if (result == QLatin1String("A")) {
            QCOMPARE(readFile(updaterFile), updater);
            // A kept updater must also be runnable, not only complete.
            QVERIFY(QFileInfo(updaterFile).isExecutable());
        } else {
            QVERIFY(!QFile::exists(updaterFile));
        }
        // When the server had no version file, the count is zero because even the stale copy is
        // gone.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("setupvex.")).size(),
                 version == "404" ? 0 : 1); // no temporary file is left behind
    }

    // Without the download flag the date comparison alone decides, so A comes back after a single
    // request.
    void asksForAFreshCopy()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        server.answers.insert("/soubory/setupvex.ver", {200, versionFile("vexlot 2024-03-02 07:00:00.000")});
        server.answers.insert(updaterPath, {200, updater});
        QCOMPARE(update::zjistinv(QStringLiteral("setupvex"), QStringLiteral("vexlot"), false, dir),
                 QStringLiteral("A"));
        // Without the download flag the updater is not fetched.
        QCOMPARE(server.requests.size(), 1);
        const QByteArray head = server.requests.first();
        // The head must ask for the version file with a fixed User-Agent and Cache-Control:
        // no-cache, which tells caches not to answer from a stored copy.
        QVERIFY2(head.startsWith("GET /soubory/setupvex.ver HTTP/1.1\r\n"), head.constData());
        QVERIFY2(head.contains("\r\nUser-Agent: Kordan\r\n"), head.constData());
        QVERIFY2(head.contains("\r\nCache-Control: no-cache\r\n"), head.constData());
    }

    void versionFileWithoutSecondLine_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("one line") << QByteArray("vexlot 2099-01-01 00:00:00.000\r\n");
        QTest::newRow("empty") << QByteArray();
    }

    void versionFileWithoutSecondLine()
    {
        QFETCH(QByteArray, version);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        writeFile(dir + "Vexlot.ini", "[LogON]\r\n");
        server.answers.insert("/soubory/setupvex.ver", {200, version});
        // zjistinv reports a missing second line by throwing DbError instead of returning a
        // letter. QFAIL is reached only if nothing is thrown.
        try {
            update::zjistinv(QStringLiteral("setupvex"), QStringLiteral("vexlot"), true, dir);
            QFAIL("a version file without a second line must be reported");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("Soubor setupvex.ver ze serveru aktualizací nemá druhý řádek s datem "
                                              "programu."));
        }
        // The check stops before writing the log and before any request for the updater.
        QVERIFY(!QFile::exists(dir + "verze.log"));
        QCOMPARE(server.requests.size(), 1);
    }

    // The command in a portable folder, where the updater replaces the
    // programs, and for installed programs (no Vexlot.ini beside them, a folder
    // the clerk cannot write), which only the administrator's packages update.
    void command_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("updaterOnServer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("updaterStarted");

        // The line names the running program's own file, and its 2099 date is later than any real
        // file time.
        const QByteArray newer = "setupvex\r\n" + update::ownProgramFile().toUtf8() + " 2099-01-01 00:00:00.000\r\n";
        const QString oneLine =
            QStringLiteral("error: Soubor setupvex.ver ze serveru aktualizací nemá druhý řádek s datem programu.");
        const QString byAdministrator =
            QStringLiteral("information: Na serveru aktualizací je nová verze programu Vexlot.\nProgramy na této "
                           "stanici aktualizuje správce (balíčkem přes apt): požádejte ho o aktualizaci.");
        QTest::newRow("portable: A")
            << true << newer << true
            << "information: Nyní bude aktualizován program Vexlot. \nBude proveden restart programu!" << true;
        // In a portable folder with a newer version but no updater on the server, the result is
        // the connection error and nothing is started.
        QTest::newRow("portable: E") << true << newer << false << "error: Chyba připojení. " << false;
        QTest::newRow("portable: N") << true << QByteArray("404") << true << "information: Není nová verze.  " << false;
        // A body without a newline has no second line, so the same error box appears in both
        // modes.
        QTest::newRow("portable: one line") << true << QByteArray("setupvex") << true << oneLine << false;
        QTest::newRow("installed: newer") << false << newer << true << byAdministrator << false;
        // Nothing is downloaded, so a missing updater changes nothing.
        QTest::newRow("installed: newer, no updater") << false << newer << false << byAdministrator << false;
        QTest::newRow("installed: N") << false << QByteArray("404") << true << "information: Není nová verze.  "
                                      << false;
        QTest::newRow("installed: one line") << false << QByteArray("setupvex") << true << oneLine << false;
    }

    void command()
    {
        QFETCH(bool, portable);
        QFETCH(QByteArray, version);
        QFETCH(bool, updaterOnServer);
        QFETCH(QString, shown);
        QFETCH(bool, updaterStarted);

        ProgramFolder folder(portable);
        QVERIFY(folder.seal());
        // A snapshot taken so the installed rows can show that the check changed nothing in the
        // program folder.
        const QStringList before = folder.contents();
        const QString state = stateHome.path() + QStringLiteral("/vexlot/");
        // Each row starts without the state folder, so the portable rows can prove it was never
        // created.
        QDir(state).removeRecursively();
        if (version != "404")
            server.answers.insert("/soubory/setupvex.ver", {200, version});
        if (updaterOnServer)
            server.answers.insert(updaterPath, {200, updater});

        Db db;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        QWidget w;
        w.show();
        runUpdateCheck(ctx, &w, folder.path());

        // Exactly one box appears per row, with the row's exact text.
        QCOMPARE(ui.shown, QStringList{shown});
        QCOMPARE(launcher.calls.size(), updaterStarted ? 1 : 0);
        // The updater is started from the program folder without arguments and without waiting for
        // it.
        if (updaterStarted) {
            QCOMPARE(launcher.calls.first().program, folder.path() + kvofx::executableName(QStringLiteral("setupvex")));
            QVERIFY(launcher.calls.first().arguments.isEmpty());
            QVERIFY(!launcher.calls.first().wait);
        }
        // The program ends after starting the updater, and only then.
        QCOMPARE(w.isVisible(), !updaterStarted);

        // Where the check left its files: beside the programs, or in the
        // user's state folder, and never the updater of an installation.
        const bool read = version.contains('\n');
        const QString work = portable ? folder.path() : state;
        QCOMPARE(QFile::exists(work + "setupvex.ver"), version != "404");
        QCOMPARE(QFile::exists(work + "verze.log"), read);
        // The updater file exists only when it was started, so no installed row keeps one.
        QCOMPARE(QFile::exists(work + kvofx::executableName(QStringLiteral("setupvex"))), updaterStarted);
        if (portable) {
            QVERIFY(!QFile::exists(state));
        } else {
            QCOMPARE(folder.contents(), before);
            // The state folder is the user's alone (0700).
            const int everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                 | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                 | QFile::ExeOther;
            QCOMPARE(int(QFileInfo(state).permissions()) & everyone,
                     int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            // In installed mode the updater is never even requested.
            for (const QByteArray &r : server.requests)
                QVERIFY2(!r.startsWith("GET " + updaterPath + " "), r.constData());
        }
    }

    // The menu entry checks the running program in its program directory: a
    // test's holds no Vexlot.ini, so it is an installed one.
    void menuEntry()
    {
        // The test binary's own directory holds no Vexlot.ini, so the entry takes the installed
        // path.
        const QString dir = kvofx::programDir();
        const QString state = stateHome.path() + QStringLiteral("/vexlot/");
        server.answers.insert("/soubory/setupvex.ver", {200, "setupvex\r\n" + update::ownProgramFile().toUtf8()
                                                                 + " 2099-01-01 00:00:00.000\r\n"});
        server.answers.insert(updaterPath, {200, updater});

        Db db;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        bool loggedIn = false;
        // The login names a clerk and returns 0, so the window stays open. QTRY_VERIFY waits until
        // this login has run before the menu entry is triggered.
        w.setLoginRunner([&](AppContext &c) {
            c.cisloPC = QStringLiteral("JN");
            loggedIn = true;
            return 0;
        });
        w.show();
        QTRY_VERIFY(loggedIn);
        w.findChild<QAction *>(QStringLiteral("Kontrolanovverze1"))->trigger();

        // A newer version in installed mode gives one information box, no launch and a window that
        // stays open. The log goes to the state folder and nothing is written beside the program.
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY2(ui.shown.first().startsWith(
                     QStringLiteral("information: Na serveru aktualizací je nová verze programu Vexlot.")),
                 qPrintable(ui.shown.first()));
        QVERIFY(launcher.calls.isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(QFile::exists(state + "verze.log"));
        QVERIFY(!QFile::exists(dir + "verze.log"));
        QVERIFY(!QFile::exists(dir + "setupvex.ver"));
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
