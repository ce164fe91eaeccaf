// Two workstations at the same moment: a cancellation held inside its
// transaction while another workstation ends a card, two clerks switching the
// payment type of one document, and the numbering lock of an action that fails
// or loses its connection, which must end with the action.
#include "CardFixture.h"
#include "cards/zruseniFlow.h"
#include "data/Ledger.h"
#include "data/ScratchTable.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <memory>

using namespace cardfixture;

namespace {

const QString Name = QStringLiteral("concurrentactions");

// A workstation of its own: its connection, its clerk and its seams.
struct Workstation {
    Workstation(const QString &connection, const QString &clerk)
        : connection(connection)
        , db(testdb::connect(Name, connection))
        , desk(db, clerk)
    {}
    ~Workstation()
    {
        db.handle().close();
        db = Db();
        QSqlDatabase::removeDatabase(connection);
    }
    QString connection;
    Db db;
    Desk desk;
};

// The card of number in the clerk's card table, as the card editor opens it.
QSqlRecord openCard(Workstation &ws, int number)
{
    ScratchTable t(ws.db, ws.desk.ctx.cisloPC, ScratchTable::Kind::Card);
    t.recreateFromRow(ws.db.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=?"), {number}));
    return t.open();
}

cards::Cancellation refund()
{
    return {QDate(2018, 7, 9), Money::fromKc(300), true};
}

} // namespace

class TestConcurrentActions : public QObject
{
    Q_OBJECT

    Db db;

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(Name));
        // The documents of the server's today, whatever the real date.
        db.keepSessionSetting(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-07-09 10:00:00')"));
    }

    void init()
    {
        seed(db);
        testdb::clear(db, {QStringLiteral("akce"), QStringLiteral("citace")});
        for (int number : {10001, 10002}) {
            Card c;
            c.number = number;
            c.to = QDateTime(QDate(2019, 1, 9), QTime(0, 0));
            addCard(db, c);
        }
    }

    // One workstation is held inside its cancellation, its refund booked, while
    // another ends a second card: the second waits for the first and both are
    // stored, with the day's next two numbers.
    void cancellationsOneAfterTheOther()
    {
        QSemaphore inside, goOn;
        // Each workstation ends its card on a thread and a connection of its own.
        auto endCard = [&](const QString &connection, const QString &clerk, int number, bool hold) {
            Workstation ws(connection, clerk);
            ws.db.keepSessionSetting(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-07-09 10:00:00')"));
            QSqlRecord row = openCard(ws, number);
            try {
                cards::bookCancellation(ws.desk.ctx, row, refund(), [&](QSqlRecord &r) {
                    cards::saveEditingRow(ws.desk.ctx, r);
                    if (hold) {
                        inside.release();
                        goOn.acquire();
                    }
                });
                return QString();
            } catch (const DbError &e) {
                return e.text();
            }
        };
        QString errorA, errorB;
        std::unique_ptr<QThread> held(
            QThread::create([&] { errorA = endCard(QStringLiteral("ca"), QStringLiteral("JN"), 10001, true); }));
        held->start();
        inside.acquire();
        std::unique_ptr<QThread> other(
            QThread::create([&] { errorB = endCard(QStringLiteral("cb"), QStringLiteral("PK"), 10002, false); }));
        other->start();
        QTest::qWait(500);
        QVERIFY2(other->isRunning(), "the second cancellation did not wait for the first");
        goOn.release();
        QVERIFY(held->wait(30000));
        QVERIFY(other->wait(30000));
        QVERIFY2(errorA.isEmpty(), qPrintable(errorA));
        QVERIFY2(errorB.isEmpty(), qPrintable(errorB));

        QCOMPARE(storedCard(db, 10001).value(QStringLiteral("CAR_contract_D_Number")).toString(),
                 QStringLiteral("1180709001"));
        QCOMPARE(storedCard(db, 10002).value(QStringLiteral("CAR_contract_D_Number")).toString(),
                 QStringLiteral("1180709002"));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby where POHYB='D'")).toInt(), 2);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from akce where DRUH='zrušení karty'")).toInt(), 2);
    }

    // Two clerks saw the document paid in cash and both switch it: the first
    // switch is stored, the second is refused plainly and changes nothing.
    void paymentSwitchOfATypeChangedMeanwhile()
    {
        db.exec(QStringLiteral("INSERT INTO platby SET CISLODOKLA='1180709001', POHYB='P', DATUM=Now(), "
                               "CAR_owner_id=?, CAR_cardNumber=10001, TYP_PLATBY='H', CENA=50"),
                {Holder});
        Workstation a(QStringLiteral("sa"), QStringLiteral("JN"));
        Workstation b(QStringLiteral("sb"), QStringLiteral("PK"));
        auto switchAs = [](Workstation &ws) {
            ledger::Ledger ledger(ws.db, ws.desk.clock, ws.desk.launcher, ws.desk.ctx.cisloPC);
            try {
                ledger.changePaymentType(QStringLiteral("H"), QStringLiteral("1180709001"), 10001);
                return QString();
            } catch (const DbError &e) {
                return e.text();
            }
        };
        QCOMPARE(switchAs(a), QString());
        const QString refused = switchAs(b);
        QVERIFY2(refused.contains(QStringLiteral("mezitím změnil")), qPrintable(refused));
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180709001'")).toString(),
                 QStringLiteral("K"));
        const QString note = storedCard(db, 10001).value(QStringLiteral("CAR_Note")).toString();
        QCOMPARE(note.count(QStringLiteral("1180709001")), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from akce where DRUH='typ platby'")).toInt(), 1);
    }

    // The documents' counter is locked by a booking until its action ends: when
    // the action fails inside (a step throws) or loses its connection, another
    // workstation books at once, and so does the failed one afterwards.
    void numberingLockEndsWithTheAction_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("a step fails") << false;
        QTest::newRow("the connection is killed") << true;
    }
    void numberingLockEndsWithTheAction()
    {
        QFETCH(bool, killed);
        Workstation a(QStringLiteral("la"), QStringLiteral("JN"));
        Workstation b(QStringLiteral("lb"), QStringLiteral("PK"));
        ledger::Booking booking;
        booking.typPlatby = QStringLiteral("H");
        booking.amount = Money::fromKc(50);
        booking.cardNumber = 10001;
        booking.ownerId = Holder;
        try {
            ledger::book(a.db, a.desk.clock, booking, [&](const QString &) {
                if (!killed)
                    throw DbError(QStringLiteral("krok selhal"));
                db.exec(QStringLiteral("KILL CONNECTION ?"), {a.db.scalar(QStringLiteral("select CONNECTION_ID()"))});
                a.db.exec(QStringLiteral("DO 1"));
            });
            QFAIL("the failed booking was reported as booked");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(killed ? QStringLiteral("NEBYLA") : QStringLiteral("krok selhal")),
                     qPrintable(e.text()));
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby")).toInt(), 0);
        // No lock is left: the counter row can be taken at once.
        {
            Workstation probe(QStringLiteral("lp"), QStringLiteral("XX"));
            probe.db.transaction([&] { probe.db.exec(QStringLiteral("select * from citace FOR UPDATE NOWAIT")); });
        }
        QElapsedTimer t;
        t.start();
        QVERIFY(!ledger::book(b.db, b.desk.clock, booking).isEmpty());
        QVERIFY(!ledger::book(a.db, a.desk.clock, booking).isEmpty());
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestConcurrentActions)
#include "test_concurrentactions.moc"
