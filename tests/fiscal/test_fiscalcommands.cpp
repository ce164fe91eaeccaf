// The fiscal-receipt and tool commands of the main window: resending receipts
// through a scripted sender (counts, log errors, the wait cursor, status panel
// 0), the sender's settings, the printer list and the reports program.
#include "Doubles.h"
#include "app/Unit1.h"
#include "core/KvoFx.h"
#include "data/AppContext.h"
#include "fiscal/FiscalCommands.h"
#include "fiscal/Resend.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

namespace {
// True only when the topmost override cursor is the wait cursor; with no override cursor set it is
// false.
bool waitCursorShown()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Truncates; a failed open marks the slot failed but only returns from this helper.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

// A sender that leaves a scripted log behind on each run ("<none>": no log at all)
// and notes what the office program had done by then.
class ScriptedSender : public Launcher
{
public:
    // The program directory; senderLogPath(dir) gives the same log path that resendCommand deletes
    // and reads.
    QString dir;
    // One log per expected run, taken in order; rows with a single run give a second entry that is
    // never taken.
    QList<QByteArray> logs;
    QStringList programs, arguments;
    // One entry per run, recorded at launch: whether the caller asked to wait, whether the wait
    // cursor was up, and whether the previous log was already deleted.
    QList<bool> waited, busy, staleLogGone;

    bool start(const QString &program, const QStringList &args, bool wait) override
    {
        const QString log = fiscal::senderLogPath(dir);
        programs << program;
        arguments << args.join(QLatin1Char(' '));
        waited << wait;
        busy << waitCursorShown();
        // Checked before this run writes its own log, so it reflects only what resendCommand did
        // before launching.
        staleLogGone << !QFile::exists(log);
        const QByteArray next = logs.takeFirst();
        if (next != "<none>")
            writeFile(log, next);
        return true;
    }
};

// Message boxes that also note whether the wait cursor was still shown.
class CursorUi : public FakeUi
{
public:
    // One entry per message box, in the order shown, whatever its kind.
    QList<bool> busyAtBox;
    void error(const QString &text) override
    {
        busyAtBox << waitCursorShown();
        // Delegating keeps FakeUi's record, so ui.shown still lists every box as "kind: text".
        FakeUi::error(text);
    }
    void information(const QString &text) override
    {
        busyAtBox << waitCursorShown();
        FakeUi::information(text);
    }
    bool question(const QString &text) override
    {
        busyAtBox << waitCursorShown();
        return FakeUi::question(text);
    }
};

// Receives the file URLs that QDesktopServices would open, so that no editor or viewer starts; the
// slot name must match the "open" string given in initTestCase.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestFiscalCommands : public QObject
{
    Q_OBJECT

    UrlRecorder opened;
    // The system's settings folder and the user's state folder of an installed
    // program: never the real ones.
    QTemporaryDir systemDir, stateHome;

private slots:
    void initTestCase()
    {
        // Set before any command runs, like the two folders below, so no command opens a real file
        // or reads the real settings or state folders.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        qputenv("VEXLOT_SYSCONFDIR", systemDir.path().toUtf8());
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Each slot checks only the URLs it opened itself.
    void init() { opened.urls.clear(); }

    void resend_data()
    {
        QTest::addColumn<QByteArray>("firstLog");
        QTest::addColumn<QByteArray>("secondLog");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("shown"); // the last box shown, or its beginning
        QTest::addColumn<QString>("panel"); // "=" keeps the earlier text
        QTest::addColumn<QString>("asked"); // the question before the sending; empty: none
        QTest::addColumn<bool>("send");     // the clerk's answer

        // The marker that the panel column uses to mean "panel 0 is left as it was".
        const QString keep = QStringLiteral("=");
        const QString none;
        // No eet.ini in the program directory: no day from which documents are registered.
        const auto ask = [](const QString &first) {
            return QStringLiteral("question: ") + first
                   + QStringLiteral("\nSoubor eet.ini neurčuje den, od kterého se doklady evidují (oddíl [EET], "
                                    "klíč evidovatOd): odešlou se všechny doklady bez účtenky.\nOdeslat je?");
        };
        const QString five = ask(QStringLiteral("K odeslání je 5 účtenek."));
        QTest::newRow("all sent") << QByteArray("5\r\n") << QByteArray("5\r\n") << 2
                                  << "information: k odeslání 5\nodesláno 5\nzbývá (neodesláno) 0" << QString() << five
                                  << true;
        // Panel 0 shows what remains, 5 counted minus 3 sent = 2.
        QTest::newRow("two left") << QByteArray("5\r\n") << QByteArray("3\r\n") << 2
                                  << "information: k odeslání 5\nodesláno 3\nzbývá (neodesláno) 2"
                                  << "  EET: 2 neodeslaných účtenek" << five << true;
        // Remaining is counted minus sent, here 3 - 5 = -2; panel 0 is cleared, just as it is at
        // 0.
        QTest::newRow("more sent than counted") << QByteArray("3\r\n") << QByteArray("5\r\n") << 2
                                                << "information: k odeslání 3\nodesláno 5\nzbývá (neodesláno) -2"
                                                << QString() << ask(QStringLiteral("K odeslání je 3 účtenek.")) << true;
        // The byte-order mark before the first count is skipped, and a second log without a line
        // ending still reads as 12.
        QTest::newRow("log with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF"
                          "12\r\n")
            << QByteArray("12") << 2 << "information: k odeslání 12\nodesláno 12\nzbývá (neodesláno) 0" << QString()
            << ask(QStringLiteral("K odeslání je 12 účtenek.")) << true;
        // Only the first line gives the number; other lines such as "chyba 12" add nothing to the
        // question, and bare "\n" line endings work.
        QTest::newRow("later lines ignored")
            << QByteArray("7\r\nchyba 12\r\n30\r\n") << QByteArray("4\nxx\n") << 2
            << "information: k odeslání 7\nodesláno 4\nzbývá (neodesláno) 3"
            << "  EET: 3 neodeslaných účtenek" << ask(QStringLiteral("K odeslání je 7 účtenek.")) << true;
        // The "dny" dates are shown as d.m.yyyy without leading zeros: 2026-12-01 becomes
        // 1.12.2026.
        QTest::newRow("days of the documents")
            << QByteArray("4\r\ndny 2026-12-01 2026-12-13\r\n") << QByteArray("4\r\n") << 2
            << "information: k odeslání 4\nodesláno 4" << QString()
            << ask(QStringLiteral("K odeslání je 4 účtenek dokladů ze dnů 1.12.2026 až 13.12.2026.")) << true;
        // Equal first and last days give the one-day wording "ze dne".
        QTest::newRow("documents of one day")
            << QByteArray("2\r\ndny 2026-12-13 2026-12-13\r\n") << QByteArray("2\r\n") << 2
            << "information: k odeslání 2\nodesláno 2" << QString()
            << ask(QStringLiteral("K odeslání je 2 účtenek dokladů ze dne 13.12.2026.")) << true;
        // After a "no" only the counting run happens, the question is the last box shown, and
        // panel 0 shows the 5 counted.
        QTest::newRow("the clerk says no")
            << QByteArray("5\r\ndny 2019-01-02 2026-12-13\r\n") << QByteArray() << 1
            << ask(QStringLiteral("K odeslání je 5 účtenek dokladů ze dnů 2.1.2019 až 13.12.2026."))
            << "  EET: 5 neodeslaných účtenek"
            << ask(QStringLiteral("K odeslání je 5 účtenek dokladů ze dnů 2.1.2019 až 13.12.2026.")) << false;
        // With 0 counted there is no question, yet the registering run still happens.
        QTest::newRow("nothing waiting: nothing asked")
            << QByteArray("0\r\n") << QByteArray("0\r\n") << 2 << "information: k odeslání 0\nodesláno 0" << QString()
            << none << true;
        // A failure of the counting run stops everything after one run and leaves panel 0 as it
        // was.
        QTest::newRow("sender missing") << QByteArray("<none>") << QByteArray() << 1
                                        << "error: Chyba souboru LOG - neni" << keep << none << true;
        QTest::newRow("first log empty") << QByteArray("") << QByteArray() << 1 << "error: Chyba souboru LOG - nic"
                                         << keep << none << true;
        // An empty first line is an error even though a number follows on the next.
        QTest::newRow("first line empty")
            << QByteArray("\r\n5\r\n") << QByteArray() << 1 << "error: Chyba souboru LOG - nic" << keep << none << true;
        QTest::newRow("second log missing") << QByteArray("5") << QByteArray("<none>") << 2
                                            << "error: Chyba souboru LOG - neni" << keep << five << true;
        QTest::newRow("second log empty")
            << QByteArray("5") << QByteArray("") << 2 << "error: Chyba souboru LOG - nic" << keep << five << true;
        // The text that is not a number is quoted in the error.
        QTest::newRow("not a number") << QByteArray("pět\r\n") << QByteArray() << 1
                                      << "error: „pět“ není platné celé číslo" << keep << none << true;
        QTest::newRow("second not a number") << QByteArray("5\r\n") << QByteArray("3x") << 2
                                             << "error: „3x“ není platné celé číslo" << keep << five << true;
    }

    void resend()
    {
        QFETCH(QByteArray, firstLog);
        QFETCH(QByteArray, secondLog);
        QFETCH(int, runs);
        QFETCH(QString, shown);
        QFETCH(QString, panel);
        QFETCH(QString, asked);
        QFETCH(bool, send);

        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        // A log from an earlier resend must never be taken for this run's.
        writeFile(fiscal::senderLogPath(dir), "99\r\n");
        ScriptedSender sender;
        sender.dir = dir;
        sender.logs = {firstLog, secondLog};
        CursorUi ui;
        // The only answer queued, used by the question when one is asked.
        ui.answers = {send};
        const QString before = QStringLiteral("  EET: 9 neodeslaných účtenek");
        QString panel0 = before;

        fiscal::resendCommand(ui, sender, dir, [&](const QString &t) { panel0 = t; });

        // The count run always comes first and the register run second, each only as far as runs
        // goes.
        QCOMPARE(sender.arguments, QStringList({"2|True", "3|True"}).mid(0, runs));
        for (int i = 0; i < runs; ++i) {
            // executableName gives the platform's name of the "eet" program, which is looked for
            // in the program directory.
            QCOMPARE(sender.programs.at(i), dir + kvofx::executableName(QStringLiteral("eet")));
            QVERIFY(sender.waited.at(i));
            QVERIFY2(sender.busy.at(i), "the wait cursor shows while the sender runs");
            QVERIFY2(sender.staleLogGone.at(i), "the log is deleted before each run");
        }
        // The question (when anything is to be sent), then the counts or the error.
        QStringList boxes;
        if (!asked.isEmpty())
            boxes << asked;
        // When the clerk says no, no further box follows and the question is also the last box,
        // which equals shown in that row.
        if (send || asked.isEmpty())
            boxes << shown;
        QCOMPARE(ui.shown.size(), boxes.size());
        if (!asked.isEmpty())
            QCOMPARE(ui.shown.first(), asked);
        // shown may be only the beginning, so the count boxes are matched by prefix.
        QVERIFY2(ui.shown.last().startsWith(shown), qPrintable(ui.shown.last()));
        // No box appears while the wait cursor is up: the cursor goes before every question,
        // information or error.
        QCOMPARE(ui.busyAtBox, QList<bool>(boxes.size(), false));
        // No override cursor is left behind, so every set cursor was restored.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(panel0, panel == QLatin1String("=") ? before : panel);
    }

    // The file the sender and the print helper read: beside the programs in a
    // portable folder (one holding Vexlot.ini), else the system's.
    void senderSettingsOpenInTheEditor_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("portable folder") << true;
        QTest::newRow("installed programs") << false;
    }
    // Only the location is decided: the file is opened, not created, and no message is shown.
    void senderSettingsOpenInTheEditor()
    {
        QFETCH(bool, portable);
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        if (portable)
            writeFile(dir + "Vexlot.ini", "[LogON]\r\n");
        FakeUi ui;
        fiscal::openSenderSettings(ui, dir);
        const QString expected = (portable ? dir : systemDir.path() + QLatin1Char('/')) + "eet.ini";
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QVERIFY(!QFile::exists(expected));
        QVERIFY(ui.shown.isEmpty());
    }

    void printerListIsRewrittenAndOpened()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/aatisk.txt");
        // Each call rewrites the whole list with one UTF-8 name per line, each ending in "\n", as
        // the second call shows.
        fiscal::writePrinterList(path, {QStringLiteral("Tiskárna přízemí"), QStringLiteral("HP LaserJet 4")});
        QCOMPARE(readAll(path), QStringLiteral("Tiskárna přízemí\nHP LaserJet 4\n").toUtf8());
        fiscal::writePrinterList(path, {QStringLiteral("PDF")});
        QCOMPARE(readAll(path), QByteArray("PDF\n"));

        // The command lists this workstation's printers (beside the programs of
        // a portable folder).
        writeFile(tmp.path() + QStringLiteral("/Vexlot.ini"), "[LogON]\r\n");
        FakeUi ui;
        fiscal::printerListCommand(ui, tmp.path() + QLatin1Char('/'));
        QByteArray expected;
        // The expectation comes from the real printers, so with none installed the list is an
        // empty file.
        for (const QString &name : QPrinterInfo::availablePrinterNames())
            expected += name.toUtf8() + '\n';
        QCOMPARE(readAll(path), expected);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        QVERIFY(ui.shown.isEmpty());

        // A list that cannot be written (a folder holds its name) is reported
        // and nothing opens.
        opened.urls.clear();
        QFile::remove(path);
        // A directory with the list's name makes the write fail.
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("aatisk.txt")));
        fiscal::printerListCommand(ui, tmp.path() + QLatin1Char('/'));
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(ui.errors().first().startsWith(QStringLiteral("Seznam tiskáren nelze zapsat")));
        QVERIFY(opened.urls.isEmpty());
    }

    void reportsProgramIsWaitedFor()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        FakeUi ui;
        FakeLauncher launcher;
        fiscal::reportsCommand(ui, launcher, dir);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.first().program, dir + kvofx::executableName(QStringLiteral("prehledy")));
        QVERIFY(launcher.calls.first().arguments.isEmpty());
        // The command waits for the reports program to end.
        QVERIFY(launcher.calls.first().wait);
        // The logged-in clerk goes along, for the reminders it records.
        fiscal::reportsCommand(ui, launcher, dir, QStringLiteral("JN"));
        QCOMPARE(launcher.calls.last().arguments, QStringList{QStringLiteral("JN")});

        // Without the program nothing happens and nothing is reported.
        ProcessLauncher real;
        // A real launcher with no such program in dir fails quietly.
        fiscal::reportsCommand(ui, real, dir);
        QVERIFY(ui.shown.isEmpty());
    }

    // The menu entries reach the commands in the program directory.
    void menuEntries()
    {
        Db db;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        // The program directory is the real one, so a log left there from earlier is deleted
        // first.
        const QString dir = kvofx::programDir();
        QFile::remove(fiscal::senderLogPath(dir));
        // Finds the menu action by its object name and triggers it as a click would.
        auto entry = [&](const char *name) { w.findChild<QAction *>(QString::fromLatin1(name))->trigger(); };

        entry("Znovuodeslattenky1");
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls.at(0).program, kvofx::programPath(QStringLiteral("eet")));
        QCOMPARE(launcher.calls.at(0).arguments, QStringList{QStringLiteral("2|True")});
        // FakeLauncher writes no log, so only the counting run happens and the missing-log error
        // follows.
        QCOMPARE(ui.errors(), QStringList{QStringLiteral("Chyba souboru LOG - neni")});

        entry("Vstupy1");
        QCOMPARE(launcher.calls.size(), 2);
        QCOMPARE(launcher.calls.at(1).program, kvofx::programPath(QStringLiteral("prehledy")));
        QVERIFY(launcher.calls.at(1).wait);

        entry("EET2");
        entry("iskrny1");
        // A test's program directory holds no Vexlot.ini: the system's eet.ini,
        // and the printer list in the user's state folder.
        const QString printers = stateHome.path() + QStringLiteral("/vexlot/aatisk.txt");
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(systemDir.path() + QStringLiteral("/eet.ini")),
                                           QUrl::fromLocalFile(printers)}));
        QVERIFY(!QFile::exists(dir + "aatisk.txt"));
        // Removed so later runs do not start with a list already in place.
        QFile::remove(printers);

        ui.shown.clear();
        entry("iskdokladu1");
        // No third launch and no box: this entry starts nothing.
        QCOMPARE(launcher.calls.size(), 2);
        QVERIFY(ui.shown.isEmpty());
    }
};

// The .moc include is needed because Q_OBJECT classes are defined in this .cpp file.
QTEST_MAIN(TestFiscalCommands)
#include "test_fiscalcommands.moc"
