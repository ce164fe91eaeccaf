// The update check against a small HTTP server of the test's own on the update
// server's address (127.0.0.1:8082): the date comparison, verze.log, what is
// downloaded and kept, and the menu entry's three outcomes.
#include "Doubles.h"
#include "app/Unit1.h"
#include "app/UpdateCheck.h"
#include "data/AppContext.h"
#include "data/Db.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Answers GET requests from a table of paths; any other path is a 404 page.
class UpdateServer : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool cutShort = false; // the connection drops halfway through the body
    };
    QMap<QByteArray, Answer> answers;
    QList<QByteArray> requests;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &UpdateServer::accept);
        return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8082);
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        }
    }

    void answer(QTcpSocket *s)
    {
        QByteArray &head = m_pending[s];
        head += s->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        requests << head.left(end);
        const QByteArray path = head.split(' ').value(1);
        m_pending.remove(s);
        const Answer a =
            answers.value(path, {404, "<html><body><h1>404 Not Found</h1>\n<p>" + path + "</p></body></html>"});
        const QByteArray reason = a.status == 200 ? "OK" : a.status == 404 ? "Not Found" : "Error";
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason
                 + "\r\nContent-Type: application/octet-stream"
                 + "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n");
        s->write(a.cutShort ? a.body.left(a.body.size() / 2) : a.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

namespace {
const QDateTime Installed(QDate(2024, 3, 1), QTime(8, 0, 0));

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    QVERIFY(f.flush());
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

QByteArray versionFile(const QByteArray &secondLine)
{
    return "setupvex\r\n" + secondLine + "\r\nvexlot.cfg 2099-01-01 00:00:00.000\r\n";
}
} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    UpdateServer server;
    const QByteArray updaterPath = "/soubory/" + kvofx::executableName(QStringLiteral("setupvex")).toLatin1();
    const QByteArray updater = QByteArray("#!/bin/sh\n# updater\n").repeated(3000);

private slots:
    void initTestCase() { QVERIFY2(server.listen(), "port 8082 of 127.0.0.1 is taken"); }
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

        QTest::newRow("same date") << versionFile("vexlot 2024-03-01 08:00:00.000") << QByteArray("whole") << true
                                   << "N"
                                   << "2024-03-01 08:00:00";
        QTest::newRow("newer on the server")
            << versionFile("vexlot 2024-03-02 07:00:00.000") << QByteArray("whole") << true << "A"
            << "2024-03-02 07:00:00";
        QTest::newRow("older on the server")
            << versionFile("vexlot 2024-02-29 23:59:59.000") << QByteArray("whole") << true << "N"
            << "2024-02-29 23:59:59";
        QTest::newRow("program file missing")
            << versionFile("vexlot 2001-01-01 00:00:00.000") << QByteArray("whole") << false << "A"
            << "2001-01-01 00:00:00";
        QTest::newRow("name in capitals")
            << versionFile("VexLOT   2024-03-02 07:00:00.000  ") << QByteArray("whole") << true << "A"
            << "2024-03-02 07:00:00";
        QTest::newRow("other program's line")
            << versionFile("vexprint 2024-03-02 07:00:00.000") << QByteArray("whole") << true << "N"
            << "";
        QTest::newRow("no version file") << QByteArray("404") << QByteArray("whole") << true << "N"
                                         << "<none>";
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

        QTemporaryDir tmp;
        const QString dir = tmp.path() + QLatin1Char('/');
        const QString updaterFile = dir + kvofx::executableName(QStringLiteral("setupvex"));
        if (version != "404")
            server.answers.insert("/soubory/setupvex.ver", {200, version});
        if (updaterIs != "404")
            server.answers.insert(updaterPath, {200, updater, updaterIs == "cut short"});
        if (installed)
            writeFile(dir + "vexlot", "program", Installed);
        // A version file of an earlier check never stands in for the server's.
        writeFile(dir + "setupvex.ver", versionFile("vexlot 2099-01-01 00:00:00.000"));

        QCOMPARE(update::zjistinv(QStringLiteral("setupvex"), QStringLiteral("vexlot"), true, dir), result);

        QCOMPARE(readFile(dir + "setupvex.ver"), version == "404" ? QByteArray("<none>") : version);
        const QString local = installed ? QStringLiteral("2024-03-01 08:00:00") : QStringLiteral("1899-12-30 00:00:00");
        QCOMPARE(QString::fromUtf8(readFile(dir + "verze.log")),
                 serverText == QLatin1String("<none>")
                     ? serverText
                     : QStringLiteral("Verze programu: %1\nVerze internet: %2\n").arg(local, serverText));
        // Only a whole updater is ever kept, and only when it is needed.
        if (result == QLatin1String("A")) {
            QCOMPARE(readFile(updaterFile), updater);
            QVERIFY(QFileInfo(updaterFile).isExecutable());
        } else {
            QVERIFY(!QFile::exists(updaterFile));
        }
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("setupvex.")).size(),
                 version == "404" ? 0 : 1); // no temporary file is left behind
    }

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
        server.answers.insert("/soubory/setupvex.ver", {200, version});
        try {
            update::zjistinv(QStringLiteral("setupvex"), QStringLiteral("vexlot"), true, dir);
            QFAIL("a version file without a second line must be reported");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("Soubor setupvex.ver ze serveru aktualizací nemá druhý řádek s datem "
                                              "programu."));
        }
        QVERIFY(!QFile::exists(dir + "verze.log"));
        QCOMPARE(server.requests.size(), 1);
    }

    // The menu entry checks the running program in the program directory.
    void menuEntry_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("updaterOnServer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("updaterStarted");

        const QByteArray newer = "setupvex\r\n" + update::ownProgramFile().toUtf8() + " 2099-01-01 00:00:00.000\r\n";
        QTest::newRow("A") << newer << true
                           << "information: Nyní bude aktualizován program Vexlot. \nBude proveden restart programu!"
                           << true;
        QTest::newRow("E") << newer << false << "error: Chyba připojení. " << false;
        QTest::newRow("N") << QByteArray("404") << true << "information: Není nová verze.  " << false;
        QTest::newRow("one line") << QByteArray("setupvex") << true
                                  << "error: Soubor setupvex.ver ze serveru aktualizací nemá druhý řádek s datem "
                                     "programu."
                                  << false;
    }

    void menuEntry()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, updaterOnServer);
        QFETCH(QString, shown);
        QFETCH(bool, updaterStarted);

        const QString dir = kvofx::programDir();
        const QStringList leftovers{dir + "setupvex.ver", dir + "verze.log", kvofx::programPath("setupvex")};
        for (const QString &f : leftovers)
            QFile::remove(f);
        if (version != "404")
            server.answers.insert("/soubory/setupvex.ver", {200, version});
        if (updaterOnServer)
            server.answers.insert(updaterPath, {200, updater});

        Db db;
        FakeUi ui;
        FakeLauncher launcher;
        FixedClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        bool loggedIn = false;
        w.setLoginRunner([&](AppContext &c) {
            c.cisloPC = QStringLiteral("JN");
            loggedIn = true;
            return 0;
        });
        w.show();
        QTRY_VERIFY(loggedIn);
        w.findChild<QAction *>(QStringLiteral("Kontrolanovverze1"))->trigger();

        QCOMPARE(ui.shown, QStringList{shown});
        QCOMPARE(launcher.calls.size(), updaterStarted ? 1 : 0);
        if (updaterStarted) {
            QCOMPARE(launcher.calls.first().program, kvofx::programPath(QStringLiteral("setupvex")));
            QVERIFY(launcher.calls.first().arguments.isEmpty());
            QVERIFY(!launcher.calls.first().wait);
        }
        // The program ends after starting the updater, and only then.
        QCOMPARE(w.isVisible(), !updaterStarted);
        for (const QString &f : leftovers)
            QFile::remove(f);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
