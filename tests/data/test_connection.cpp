// The connection against a server of its own (started here, since it gets
// stopped, restarted and paused): the session's SQL mode whatever the server is
// set to, a lost connection that comes back by itself, a server that stops
// answering, a workstation that freezes while it holds the numbering lock, and a
// booking whose commit answer never arrives.
#include "Doubles.h"
#include "TestDb.h"
#include "data/Ledger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

namespace {

const QString Database = QStringLiteral("vexlot_conn");
// The server's own configuration is hostile to the office's statements.
const QStringList ServerOptions = {QStringLiteral("--sql-mode=ANSI_QUOTES,NO_AUTO_VALUE_ON_ZERO,STRICT_TRANS_TABLES")};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString port;
    int connections = 0;

    QString localdb(const QStringList &args, bool mustWork = true)
    {
        QProcess p;
        p.start(testdb::sourcePath(QStringLiteral("scripts/localdb.sh")), args);
        const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
        if (!ok && mustWork)
            qFatal("localdb.sh %s failed: %s", qPrintable(args.join(QLatin1Char(' '))),
                   p.readAllStandardError().constData());
        return ok ? QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last()
                  : QString();
    }
    void start() { port = localdb(QStringList{QStringLiteral("start"), dir->path(), port} + ServerOptions); }
    void stop() { localdb({QStringLiteral("stop"), dir->path()}); }
    void signalServer(int sig)
    {
        QFile f(dir->path() + QStringLiteral("/mariadbd.pid"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pid = f.readAll().trimmed();
        QCOMPARE(::kill(pid.toInt(), sig), 0);
        // A stop takes effect a moment after the signal: wait until the system
        // reports the server stopped ("T"), so that no answer slips through.
        if (sig == SIGSTOP) {
            auto stopped = [&] {
                QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray text = stat.readAll();
                const int close = text.lastIndexOf(')');
                return close > 0 && text.mid(close + 2, 1) == "T";
            };
            QElapsedTimer t;
            t.start();
            while (!stopped() && t.elapsed() < 5000)
                QThread::msleep(1);
            QVERIFY(stopped());
        }
    }

    LogOn logOn() const
    {
        LogOn l;
        l.ip = QStringLiteral("127.0.0.1");
        l.port = port;
        l.database = Database;
        return l;
    }
    // Short bounds, so that the cases below take seconds.
    static DbLimits quick()
    {
        DbLimits l;
        l.connectTimeout = 5;
        l.readTimeout = 1;
        l.writeTimeout = 1;
        return l;
    }
    Db connect(const DbLimits &limits = DbLimits())
    {
        const QString name = QStringLiteral("conn%1").arg(++connections);
        return Db(openConnection(logOn(), name, limits), limits);
    }
    static void kill(Db &victim)
    {
        const QVariant id = victim.scalar(QStringLiteral("select CONNECTION_ID()"));
        QSqlDatabase killer = QSqlDatabase::cloneDatabase(victim.handle(), QStringLiteral("killer"));
        {
            Db k(killer);
            k.handle().open();
            k.exec(QStringLiteral("KILL CONNECTION ?"), {id});
            k.handle().close();
        }
        killer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    }
    // The office's way of writing: a double-quoted text and a key of 0.
    static void officeInsert(Db &db, const QString &name)
    {
        const int id =
            db.exec(QStringLiteral("INSERT INTO streets SET ID=0, streetName=\"%1\"").arg(name)).lastInsertId().toInt();
        QVERIFY(id > 0);
        QCOMPARE(db.scalar(QStringLiteral("select streetName from streets where ID=?"), {id}).toString(), name);
    }
    static void expectLost(Db &db, const QString &sql)
    {
        try {
            db.exec(sql);
            QFAIL("the statement on a lost connection succeeded");
        } catch (const DbError &e) {
            QVERIFY2(e.connectionLost(), qPrintable(e.text()));
            QVERIFY(!e.text().isEmpty());
        }
        QVERIFY(db.connectionLost());
    }

private slots:
    void initTestCase()
    {
        dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vexlot-conn-XXXXXX"));
        QVERIFY(dir->isValid());
        // A port away from the ones that test servers are usually given (from
        // 33306 up): the server is stopped and started again on the same port
        // while other test servers may be starting.
        for (int attempt = 0; attempt < 10 && port.isEmpty(); ++attempt)
            port = localdb(QStringList{QStringLiteral("start"), dir->path(),
                                       QString::number(40000 + QRandomGenerator::global()->bounded(20000))}
                               + ServerOptions,
                           false);
        QVERIFY(!port.isEmpty());
        LogOn admin = logOn();
        admin.database.clear();
        {
            Db db(openConnection(admin, QStringLiteral("admin")));
            db.exec(QStringLiteral("CREATE DATABASE ") + Database);
            db.exec(QStringLiteral("USE ") + Database);
            testdb::runFile(db, testdb::sourcePath(QStringLiteral("data/schema.sql")));
            db.handle().close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }

    void cleanupTestCase()
    {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
        if (dir) {
            signalServer(SIGCONT);
            stop();
        }
    }

    void sessionModeIsOursWhateverTheServerSays()
    {
        Db db = connect();
        QVERIFY(
            db.scalar(QStringLiteral("select @@global.sql_mode")).toString().contains(QLatin1String("ANSI_QUOTES")));
        const QString mode = db.scalar(QStringLiteral("select @@session.sql_mode")).toString();
        QVERIFY2(!mode.contains(QLatin1String("ANSI_QUOTES")) && !mode.contains(QLatin1String("NO_AUTO_VALUE_ON_ZERO")),
                 qPrintable(mode));
        officeInsert(db, QStringLiteral("Dlouhá"));
    }

    // A connection killed inside a transaction fails the action and leaves
    // nothing half-written, and nothing of it runs on a new connection; the next
    // action reconnects, with the session's mode and the settings the program
    // keeps. After a server restart or an idle session that the server ended,
    // the first action checks the connection before it sends anything and
    // simply works.
    void lostConnectionComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("connection killed") << "kill";
        QTest::newRow("server restarted") << "restart";
        QTest::newRow("idle past the server's wait_timeout") << "idle";
    }
    void lostConnectionComesBack()
    {
        QFETCH(QString, how);
        Db db = connect(quick());
        db.keepSessionSetting(QStringLiteral("SET SESSION time_zone='+05:00'"));
        db.exec(QStringLiteral("DELETE FROM streets"));
        if (how == QLatin1String("kill")) {
            // Killed in the middle of a transaction: its first statement is undone.
            QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] {
                db.exec(QStringLiteral("INSERT INTO streets SET streetName='napůl'"));
                kill(db);
                db.exec(QStringLiteral("INSERT INTO streets SET streetName='napůl 2'"));
            }));
            QVERIFY(db.connectionLost());
        } else if (how == QLatin1String("restart")) {
            stop();
            start();
            QTest::qWait(1100);
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from streets")).toInt(), 0);
        } else {
            db.exec(QStringLiteral("SET SESSION wait_timeout=1"));
            QTest::qWait(2500);
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from streets")).toInt(), 0);
        }
        officeInsert(db, QStringLiteral("Nová"));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from streets")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select @@session.time_zone")).toString(), QStringLiteral("+05:00"));
        QVERIFY(!db.connectionLost());
    }

    // While the server is down the next action fails with the driver's text and
    // stays ready to reconnect; once it is back, the next one works.
    void serverDownThenBack()
    {
        Db db = connect(quick());
        stop();
        expectLost(db, QStringLiteral("select 1"));
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(QStringLiteral("select 1")));
        QVERIFY(db.connectionLost());
        start();
        QCOMPARE(db.scalar(QStringLiteral("select 1")).toInt(), 1);
    }

    // A server that is down when the program starts: the start reports it, and
    // once the server is up the next action connects without a restart.
    void serverDownAtStart()
    {
        stop();
        Db db;
        QVERIFY_THROWS_EXCEPTION(DbError, openProgramConnection(db, logOn(), QStringLiteral("late")));
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(QStringLiteral("select 1")));
        start();
        QCOMPARE(db.scalar(QStringLiteral("select 1")).toInt(), 1);
        const QString mode = db.scalar(QStringLiteral("select @@session.sql_mode")).toString();
        QVERIFY2(!mode.contains(QLatin1String("ANSI_QUOTES")), qPrintable(mode));
        db = Db();
        QSqlDatabase::removeDatabase(QStringLiteral("late"));
    }

    // A server that stops answering: the action fails within the bound instead
    // of the system's TCP timeout, with a message that says so.
    void unansweredActionFailsInBoundedTime()
    {
        const DbLimits limits = quick();
        Db db = connect(limits);
        signalServer(SIGSTOP);
        QElapsedTimer t;
        t.start();
        try {
            db.exec(QStringLiteral("select 1"));
            signalServer(SIGCONT);
            QFAIL("a paused server answered");
        } catch (const DbError &e) {
            signalServer(SIGCONT);
            QVERIFY2(e.connectionLost(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("neodpověděl do")), qPrintable(e.text()));
        }
        const qint64 waited = t.elapsed();
        qInfo("no answer reported after %lld ms (read timeout %d s)", waited, limits.readTimeout);
        QVERIFY2(waited <= limits.readTimeout * 1000 + 1500, qPrintable(QString::number(waited)));
        QCOMPARE(db.scalar(QStringLiteral("select 1")).toInt(), 1);
    }

    // A workstation that freezes while it holds the numbering lock: its server
    // session ends after lockHolderIdle seconds, the lock with it, and the other
    // workstation books after that long. The frozen booking, when it wakes,
    // learns that its document was not stored.
    void frozenLockHolderBlocksOthersBriefly()
    {
        DbLimits limits = quick();
        // Waiting for the lock is an answer that takes a while: it needs a read
        // timeout above the lock wait.
        limits.readTimeout = 6;
        limits.lockWait = 5;
        limits.lockHolderIdle = 2;
        Db other = connect(limits);
        other.exec(QStringLiteral("DELETE FROM platby"));
        const FixedClock clock;
        ledger::Booking b;
        b.typPlatby = QStringLiteral("H");
        b.amount = Money::fromKc(50);
        b.text = QStringLiteral("zamrzlé pracoviště");

        QString frozenError;
        QSemaphore holding;
        std::unique_ptr<QThread> frozen(QThread::create([&] {
            {
                Db ws(openConnection(logOn(), QStringLiteral("frozen"), limits), limits);
                try {
                    ledger::book(ws, clock, b, [&](const QString &) {
                        holding.release();
                        QThread::msleep(limits.lockHolderIdle * 1000 + 2500);
                    });
                } catch (const DbError &e) {
                    frozenError = e.text();
                }
                ws.handle().close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("frozen"));
        }));
        frozen->start();
        holding.acquire();
        QElapsedTimer t;
        t.start();
        b.text = QStringLiteral("čekající pracoviště");
        QString number;
        QString error;
        try {
            number = ledger::book(other, clock, b);
        } catch (const DbError &e) {
            error = e.text();
        }
        const qint64 waited = t.elapsed();
        QVERIFY(frozen->wait(60000));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qInfo("the other workstation waited %lld ms", waited);
        QVERIFY2(waited < (limits.lockHolderIdle + 3) * 1000, qPrintable(QString::number(waited)));
        QVERIFY2(frozenError.contains(QStringLiteral("uložena NEBYLA")), qPrintable(frozenError));
        QCOMPARE(other.scalar(QStringLiteral("select count(*) from platby")).toInt(), 1);
        QCOMPARE(other.scalar(QStringLiteral("select POZNAMKA from platby where CISLODOKLA=?"), {number}).toString(),
                 b.text);
    }

    // The server stops answering in the middle of a booking (after its document
    // was inserted) and resumes after the client gave up: after reconnecting the
    // booking's key is not found, the clerk is told that nothing was stored, and
    // nothing is. (A lost answer to the COMMIT itself is the fault proxy's case
    // in the flow tests.)
    void answerLostInsideABooking()
    {
        const DbLimits limits = quick();
        Db db = connect(limits);
        db.exec(QStringLiteral("DELETE FROM platby"));
        db.exec(QStringLiteral("DELETE FROM akce"));
        ledger::Booking b;
        b.typPlatby = QStringLiteral("K");
        b.amount = Money::fromKc(50);
        b.cardNumber = 10007;
        b.text = QStringLiteral("odpověď se ztratila");
        std::unique_ptr<QThread> resume(QThread::create([&] {
            QThread::msleep(limits.readTimeout * 1000 + 1500);
            signalServer(SIGCONT);
        }));
        QString notice;
        QString number;
        QString error;
        try {
            number = ledger::book(
                db, FixedClock(), b,
                [&](const QString &) {
                    signalServer(SIGSTOP);
                    resume->start();
                },
                &notice);
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY(resume->wait(60000));
        QVERIFY2(error.contains(QStringLiteral("uložena NEBYLA")), qPrintable(error));
        QVERIFY(notice.isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from akce")).toInt(), 0);
    }

    // A payment-type change against a server that stops answering: after
    // reconnecting it looks the change up and tells the clerk it was not stored.
    void paymentTypeChangeWithoutAnswer()
    {
        DbLimits limits = quick();
        // The change itself meets the silent server, not the check before it.
        limits.idleCheckMs = 60000;
        Db db = connect(limits);
        db.exec(QStringLiteral("DELETE FROM platby"));
        db.exec(QStringLiteral("DELETE FROM cards"));
        db.exec(QStringLiteral("INSERT INTO platby SET CISLODOKLA='1180403001', POHYB='P', TYP_PLATBY='H', CENA=50"));
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, TYP_PLATBY='H', CAR_Note='n'"));
        std::unique_ptr<QThread> resume(QThread::create([&] {
            QThread::msleep(limits.readTimeout * 1000 + 1500);
            signalServer(SIGCONT);
        }));
        FakeLauncher launcher;
        const FixedClock clock;
        ledger::Ledger ledger(db, clock, launcher, QStringLiteral("JN"));
        signalServer(SIGSTOP);
        resume->start();
        QString error;
        try {
            ledger.changePaymentType(QStringLiteral("H"), QStringLiteral("1180403001"), 10007);
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY(resume->wait(60000));
        QVERIFY2(error.contains(QStringLiteral("uložena NEBYLA")), qPrintable(error));
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby")).toString(), QStringLiteral("H"));
        QCOMPARE(db.scalar(QStringLiteral("select CAR_Note from cards")).toString(), QStringLiteral("n"));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
