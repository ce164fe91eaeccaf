// The fault proxy between a workstation's connection and the test server:
// statements pass and are logged with their text, each cut does to a transaction
// what a lost connection or a deadlock does, and the workstation works again
// through the proxy afterwards.
#include "FaultProxy.h"
#include "TestDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

const QString Name = QStringLiteral("faultproxy");
const QString Insert = QStringLiteral("INSERT INTO proxied (id, note) VALUES (?, ?)");

using Cut = FaultProxy::Cut;

} // namespace

Q_DECLARE_METATYPE(FaultProxy::Cut)

class TestFaultProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> proxy;
    Db direct; // straight to the server
    Db db;     // through the proxy
    int nextId = 1;

    int rowsWith(int id)
    {
        return direct.scalar(QStringLiteral("SELECT COUNT(*) FROM proxied WHERE id = ?"), {id}).toInt();
    }

private slots:
    void initTestCase()
    {
        direct = Db(testdb::fresh(Name));
        direct.exec(
            QStringLiteral("CREATE TABLE proxied (id INT PRIMARY KEY, note VARCHAR(40) NOT NULL) ENGINE=InnoDB"));
        // A session that the proxy left open on the server would keep the row
        // locks of its transaction: the direct connection does not wait for them long.
        direct.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 2"));
        proxy = std::make_unique<FaultProxy>();
        db = Db(openConnection(proxy->logOn(Name), QStringLiteral("through-proxy")));
        QCOMPARE(proxy->connections(), 1);
    }

    void statementsPassAndAreLogged()
    {
        const int id = nextId++;
        proxy->clear();
        db.exec(Insert, {id, QStringLiteral("volný")});
        db.transaction([&] { db.exec(QStringLiteral("UPDATE proxied SET note = 'obsazený' WHERE id = ?"), {id}); });
        QCOMPARE(db.scalar(QStringLiteral("SELECT note FROM proxied WHERE id = ?"), {id}).toString(),
                 QStringLiteral("obsazený"));

        // An execute is known by the text it was prepared from, each statement by
        // its own. The database layer may send checks of its own in between.
        const QStringList expected = {
            QStringLiteral("1 prepare: ") + Insert,
            QStringLiteral("1 execute: ") + Insert,
            QStringLiteral("1 query: BEGIN WORK"),
            QStringLiteral("1 prepare: UPDATE proxied SET note = 'obsazený' WHERE id = ?"),
            QStringLiteral("1 execute: UPDATE proxied SET note = 'obsazený' WHERE id = ?"),
            QStringLiteral("1 query: COMMIT"),
            QStringLiteral("1 prepare: SELECT note FROM proxied WHERE id = ?"),
            QStringLiteral("1 execute: SELECT note FROM proxied WHERE id = ?"),
        };
        const QStringList seen = proxy->lines();
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = seen.indexOf(line, at);
            QVERIFY2(at >= 0,
                     qPrintable(
                         QStringLiteral("%1 missing or out of order in:\n%2").arg(line, seen.join(QLatin1Char('\n')))));
        }
        for (const FaultProxy::Command &c : proxy->commands())
            QVERIFY2(c.kind != QLatin1String("unreadable"), "the client encrypts or compresses");
        QCOMPARE(rowsWith(id), 1);
    }

    // The n-th command counts queries, prepares and executes from the arming on;
    // the error answered is the one asked for, and the connection stays usable.
    void armAtAnswersTheChosenError()
    {
        const int id = nextId++;
        const FaultProxy::ServerError conflict{1047, QStringLiteral("08S01"),
                                               QStringLiteral("WSREP has not yet prepared node for application use")};
        // Plain queries on the handle, so that nothing but them is counted.
        const QString insert = QStringLiteral("INSERT INTO proxied (id, note) VALUES (%1, 'x')").arg(id);
        proxy->armAt(1, Cut::Error, conflict);
        QSqlQuery q(db.handle());
        QVERIFY2(q.exec(QStringLiteral("DO 0")), qPrintable(q.lastError().text()));
        QVERIFY(!q.exec(insert));
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1047"));
        QCOMPARE(q.lastError().databaseText(), conflict.message);
        QVERIFY(proxy->fired());
        QCOMPARE(proxy->counted(), 2);
        QCOMPARE(rowsWith(id), 0);

        // Fired once: the same statement passes now, on the same connection.
        QVERIFY2(q.exec(insert), qPrintable(q.lastError().text()));
        QCOMPARE(rowsWith(id), 1);
        QCOMPARE(proxy->connections(), 1);
    }

    void cutsOfATransaction_data()
    {
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("code"); // 0: the connection is lost

        QTest::newRow("before the insert") << Cut::Before << QStringLiteral("INSERT INTO proxied") << false << 0;
        QTest::newRow("before the commit") << Cut::Before << QStringLiteral("commit") << false << 0;
        QTest::newRow("answer of the insert dropped")
            << Cut::DropAnswer << QStringLiteral("INSERT INTO proxied") << false << 0;
        QTest::newRow("answer of the commit dropped") << Cut::DropAnswer << QStringLiteral("commit") << true << 0;
        QTest::newRow("deadlock at the insert") << Cut::Error << QStringLiteral("INSERT INTO proxied") << false << 1213;
        QTest::newRow("deadlock at the commit") << Cut::Error << QStringLiteral("commit") << false << 1213;
    }

    void cutsOfATransaction()
    {
        QFETCH(Cut, cut);
        QFETCH(QString, at);
        QFETCH(bool, stored);
        QFETCH(int, code);
        const int id = nextId++;
        const int connectionsBefore = proxy->connections();

        proxy->armOn(at, cut);
        try {
            db.transaction([&] { db.exec(Insert, {id, QStringLiteral("v transakci")}); });
            QFAIL("the transaction went through");
        } catch (const DbError &e) {
            if (code == 0)
                QVERIFY2(e.connectionLost(), qPrintable(e.text()));
            else
                QCOMPARE(e.nativeCode(), code);
        }
        QVERIFY(proxy->fired());
        QCOMPARE(rowsWith(id), stored ? 1 : 0);
        if (!stored) {
            // The server has ended the session and let the row go.
            direct.exec(Insert, {id, QStringLiteral("přímo")});
        }

        // The next action outside a transaction goes through the proxy again, on
        // a new connection after a loss, on the same one after an error.
        proxy->clear();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM proxied WHERE id = ?"), {id}).toInt(), 1);
        QCOMPARE(proxy->statements(QStringLiteral("execute")),
                 QStringList{QStringLiteral("SELECT COUNT(*) FROM proxied WHERE id = ?")});
        QCOMPARE(proxy->connections(), connectionsBefore + (code == 0 ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(TestFaultProxy)
#include "test_faultproxy.moc"
