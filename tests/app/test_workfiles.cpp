// The files the programs write and read back, in a portable folder and for
// programs installed in a folder the clerk cannot write: the sender's result log
// (written by the real sender, a program of its own, read by the resend), the
// printer list (opened in the editor) and the update check's files. Each writer
// and its reader meet in the same folder, and an installed program folder is
// left exactly as it was.
#include "Doubles.h"
#include "ProgramFolder.h"
#include "TestDb.h"
#include "UpdateServer.h"
#include "app/UpdateCheck.h"
#include "app/UpdateCommand.h"
#include "core/KvoFx.h"
#include "data/AppContext.h"
#include "fiscal/FiscalCommands.h"
#include "fiscal/Resend.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}
} // namespace

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestWorkFiles : public QObject
{
    Q_OBJECT

    Db db;
    UpdateServer server;
    UrlRecorder opened;
    // The system's settings folder, the home and the state folders of the
    // user: never the real ones.
    QTemporaryDir systemDir, home, stateHome;

    QByteArray connectionSettings() const
    {
        const LogOn l = testdb::logOn(QStringLiteral("workfiles"));
        return QStringLiteral("[LogON]\r\nIP=%1\r\nUser=%2\r\nPassword=%3\r\nSQLport=%4\r\nDatabase=%5\r\n")
            .arg(l.ip, l.user, l.password, l.port, l.database)
            .toUtf8();
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("workfiles")));
        QVERIFY2(server.listen(), "port 8082 of 127.0.0.1 is taken");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        qputenv("VEXLOT_SYSCONFDIR", systemDir.path().toUtf8());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void writersAndReadersMeet_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("stateHomeValue"); // XDG_STATE_HOME; "<unset>": not set
        QTest::addColumn<QString>("work");           // where the files go: "program", "state" or "home"

        QTest::newRow("portable folder") << true << "<state>"
                                         << "program";
        QTest::newRow("installed") << false << "<state>"
                                   << "state";
        QTest::newRow("installed, no XDG_STATE_HOME") << false << "<unset>"
                                                      << "home";
        // A relative value is to be ignored, as if it were not set.
        QTest::newRow("installed, relative XDG_STATE_HOME") << false << "stav"
                                                            << "home";
    }

    void writersAndReadersMeet()
    {
        QFETCH(bool, portable);
        QFETCH(QString, stateHomeValue);
        QFETCH(QString, work);

        if (stateHomeValue == QLatin1String("<unset>"))
            qunsetenv("XDG_STATE_HOME");
        else if (stateHomeValue == QLatin1String("<state>"))
            qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
        else
            qputenv("XDG_STATE_HOME", stateHomeValue.toUtf8());
        const QStringList stateFolders{stateHome.path() + QStringLiteral("/vexlot/"),
                                       home.path() + QStringLiteral("/.local/state/vexlot/")};
        for (const QString &f : stateFolders)
            QDir(f).removeRecursively();

        // The office's settings beside the programs, or in the system's folder.
        ProgramFolder folder(portable);
        QVERIFY(folder.copyProgram(QStringLiteral(VEXLOT_EET_PROGRAM)));
        const QString settings = portable ? folder.path() : systemDir.path() + QLatin1Char('/');
        QVERIFY(writeFile(settings + "Vexlot.ini", connectionSettings()));
        QVERIFY(writeFile(settings + "eet.ini", "[EET]\r\nidprovoz=273\r\nidkasa=K1\r\n"));
        QVERIFY(folder.seal());
        const QStringList before = folder.contents();
        const QString expected = work == QLatin1String("program") ? folder.path()
                                 : work == QLatin1String("state") ? stateFolders.at(0)
                                                                  : stateFolders.at(1);

        // The resend: the real sender writes its log, the resend reads it back.
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("eet")});
        for (const QString &number : {QStringLiteral("1180403001"), QStringLiteral("1180403002")})
            db.exec(QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA) "
                                   "VALUES (?, 'P', '2018-04-03 10:12:05', 'H', '242.00')"),
                    {number});
        ProcessLauncher processes;
        const fiscal::ResendResult sent =
            fiscal::resendReceipts(processes, folder.path(), [](const QString &) { return true; });
        QCOMPARE(sent.error, QString());
        QCOMPARE(sent.toSend, 2);
        QCOMPARE(sent.sent, 2);
        QCOMPARE(readFile(expected + "eet_vysl.log"), QByteArray("2\r\n"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet")).toInt(), 2);

        // The printer list: written, then opened where it was written.
        FakeUi ui;
        opened.urls.clear();
        fiscal::printerListCommand(ui, folder.path());
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(expected + "aatisk.txt")});
        QVERIFY(QFile::exists(expected + "aatisk.txt"));

        // The update check with a newer program on the server: a portable
        // folder fetches the updater and starts it from where it lies; an
        // installation fetches nothing.
        server.answers.insert("/soubory/setupvex.ver", {200, "setupvex\r\n" + update::ownProgramFile().toUtf8()
                                                                 + " 2099-01-01 00:00:00.000\r\n"});
        const QString updater = kvofx::executableName(QStringLiteral("setupvex"));
        server.answers.insert("/soubory/" + updater.toUtf8(), {200, "#!/bin/sh\n"});
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        QWidget mainWindow;
        runUpdateCheck(ctx, &mainWindow, folder.path());
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(launcher.calls.size(), portable ? 1 : 0);
        if (portable)
            QCOMPARE(launcher.calls.first().program, expected + updater);
        QVERIFY(readFile(expected + "verze.log").startsWith("Verze programu: "));
        QVERIFY(QFile::exists(expected + "setupvex.ver"));
        QCOMPARE(QFile::exists(expected + updater), portable);

        // What each folder holds now.
        const QStringList written{QStringLiteral("aatisk.txt"), QStringLiteral("eet_vysl.log"),
                                  QStringLiteral("setupvex.ver"), QStringLiteral("verze.log")};
        if (portable) {
            QStringList names =
                QStringList{QStringLiteral("Vexlot.ini"), QStringLiteral("eet"), QStringLiteral("eet.ini"), updater}
                + written;
            names.sort();
            QCOMPARE(folder.names(), names);
            for (const QString &f : stateFolders)
                QVERIFY2(!QFile::exists(f), qPrintable(f));
        } else {
            QCOMPARE(folder.contents(), before);
            QStringList inState = QDir(expected).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(inState, written);
            // The state folder is the user's alone (0700).
            const int everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                 | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                 | QFile::ExeOther;
            QCOMPARE(int(QFileInfo(expected).permissions()) & everyone,
                     int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            for (const QString &f : stateFolders)
                QCOMPARE(QFile::exists(f), f == expected);
        }
    }

    // A user's state folder that cannot be made is named to the clerk, and
    // the sender is not started.
    void stateFolderThatCannotBeMade()
    {
        QTemporaryDir tmp;
        // A file where the folder should be.
        QVERIFY(writeFile(tmp.path() + QStringLiteral("/state"), "x"));
        qputenv("XDG_STATE_HOME", (tmp.path() + QStringLiteral("/state")).toUtf8());
        ProgramFolder folder(false);
        FakeUi ui;
        FakeLauncher launcher;
        fiscal::resendCommand(ui, launcher, folder.path(), [](const QString &) {});
        QCOMPARE(ui.errors(),
                 QStringList{QStringLiteral("Pracovní složku %1/state/vexlot/ nelze vytvořit.").arg(tmp.path())});
        QVERIFY(launcher.calls.isEmpty());
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    }
};

QTEST_MAIN(TestWorkFiles)
#include "test_workfiles.moc"
