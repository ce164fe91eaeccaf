// The revenue summary the server keeps: exact after every kind of change of a
// document or a card, by the programs or by hand; its differences found and
// filled away; a card changed while one of its fees is being booked counted
// once, in its new group, with neither side failing.
#include "Doubles.h"
#include "TestDb.h"
#include "data/AuditNotes.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

class TestRevenueSummary : public QObject
{
    Q_OBJECT

    Db db;

    // Passes only when revenuesummary::differences reports nothing; on failure the message lists
    // every difference, one per line, so a broken case shows all mismatched groups at once.
    void exact()
    {
        const QStringList differences = revenuesummary::differences(db);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
    // One group: documents, payments, refunds.
    QString group(int month, int zone, int type, const QString &typ, const QString &clerk)
    {
        // A null or empty clerk selects the group flagged BEZ_REFERENTA=1 with an empty ZKRATKA;
        // any other clerk selects the flag 0 row with that abbreviation.
        QSqlQuery q = db.exec(QStringLiteral("select DOKLADU, PLATBY, VRACENI from trzby_mesice where MESIC=? and "
                                             "ZONA=? and TYP_KARTY=? and TYP_PLATBY=? and BEZ_REFERENTA=? and "
                                             "ZKRATKA=?"),
                              {month, zone, type, typ, clerk.isEmpty() ? 1 : 0, clerk.isEmpty() ? QStringLiteral("") : clerk});
        // Returns "documents payments refunds" when the group row exists, even if all three are
        // zero, and an empty string when there is no row, so the tests can tell a zeroed group
        // from a missing one.
        return q.next() ? QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(),
                                                         q.value(2).toString())
                        : QString();
    }

private slots:
    // The database name "revenuesummary" is reused by the extra connections in the concurrency
    // test, so they see the same tables.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("revenuesummary"))); }

    // Two cards of two zones; payments, a refund without a payment type, a
    // document of no card, one without a clerk, one without an amount and one
    // without a date, over three months.
    void init()
    {
        // The summary table is cleared along with its sources, so each test starts from the seeded
        // documents alone.
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards"), QStringLiteral("trzby_mesice")});
        // Card 10001 is zone 80, type 1 and card 20001 is zone 81, type 2;
        // bookingsThroughTheLedger reads its expected groups from these pairs.
        db.exec(QStringLiteral("INSERT INTO cards (CAR_cardNumber, CAR_owner_id, CAR_parkStreet, CAR_cardType, "
                               "CAR_Note) VALUES (10001, 1, 80, 1, ''), (20001, 2, 81, 2, '')"));
        // The seeded edge cases: 99999 has no card row, 1180403003 has no clerk, the refund
        // 1180403002 has no payment type, 1180403005 has no amount and 1180430001 has no date.
        db.exec(QStringLiteral(
            "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_cardNumber, TYP_PLATBY, CENA, ZKRATKA) VALUES "
            "('1180328001', 'P', '2018-03-28 09:00:00', 10001, 'H', 1200.10, 'JN'), "
            "('1180403001', 'P', '2018-04-03 00:00:00', 10001, 'K', 700, 'JN'), "
            "('1180403002', 'D', '2018-04-03 12:00:00', 10001, NULL, -300.05, 'VD'), "
            "('1180403003', 'P', '2018-04-03 13:00:00', 20001, 'H', 50, NULL), "
            "('1180403004', 'P', '2018-04-03 14:00:00', 99999, 'H', 12.34, 'JN'), "
            "('1180403005', 'P', '2018-04-03 15:00:00', 20001, 'K', NULL, 'JN'), "
            "('1180430001', 'P', NULL, 20001, 'H', 5, 'JN'), "
            "('1180501001', 'P', '2018-05-01 00:00:00', 20001, 'H', 1442, 'VD')"));
    }

    void keptExact_data()
    {
        // Each row is a list of statements run one by one, with the summary checked after each, so
        // a wrong intermediate state fails too.
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("documents as stored") << QStringList{};
        QTest::newRow("payment type switched")
            << QStringList{"UPDATE platby SET TYP_PLATBY='H' WHERE CISLODOKLA='1180403001'"};
        QTest::newRow("amount corrected and set") << QStringList{
            "UPDATE platby SET CENA=701.5 WHERE CISLODOKLA='1180403001'",
            "UPDATE platby SET CENA=3 WHERE CISLODOKLA='1180403005'"};
        QTest::newRow("document moved to another month, and given its date")
            << QStringList{"UPDATE platby SET DATUM='2018-02-27 10:00:00' WHERE CISLODOKLA='1180328001'",
                           "UPDATE platby SET DATUM='2018-04-30 10:00:00' WHERE CISLODOKLA='1180430001'"};
        QTest::newRow("document moved to another card, to none and back") << QStringList{
            "UPDATE platby SET CAR_cardNumber=20001 WHERE CISLODOKLA='1180403001'",
            "UPDATE platby SET CAR_cardNumber=NULL WHERE CISLODOKLA='1180403003'",
            "UPDATE platby SET CAR_cardNumber=10001 WHERE CISLODOKLA='1180403004'"};
        QTest::newRow("clerk recorded later") << QStringList{
            "UPDATE platby SET ZKRATKA='JN' WHERE CISLODOKLA='1180403003'"};
        // The prefix matches all five documents 1180403001 to 1180403005, including the refund and
        // the no-card, no-clerk and no-amount documents.
        QTest::newRow("documents deleted") << QStringList{"DELETE FROM platby WHERE CISLODOKLA LIKE '11804030%'"};
        QTest::newRow("card moved to another zone, then its type changed")
            << QStringList{"UPDATE cards SET CAR_parkStreet=81 WHERE CAR_cardNumber=10001",
                           "UPDATE cards SET CAR_cardType=3 WHERE CAR_cardNumber=10001"};
        QTest::newRow("cards without a zone or type")
            << QStringList{"UPDATE cards SET CAR_parkStreet=NULL", "UPDATE cards SET CAR_cardType=NULL"};
        // Documents still carrying 10001 now point at no card row, so their amounts have to leave
        // the card's group.
        QTest::newRow("card renumbered: its documents keep the old number")
            << QStringList{"UPDATE cards SET CAR_cardNumber=10002 WHERE CAR_cardNumber=10001"};
        // The card takes the number of document 1180403004, so that document must move from the
        // no-card group into this card's group.
        QTest::newRow("card renumbered to the number of documents without a card")
            << QStringList{"UPDATE cards SET CAR_cardNumber=99999 WHERE CAR_cardNumber=10001"};
        QTest::newRow("card deleted") << QStringList{"DELETE FROM cards WHERE CAR_cardNumber=20001"};
        // The document is inserted while card 30001 does not exist yet; the summary must regroup
        // it when the card row appears.
        QTest::newRow("card written after its first document") << QStringList{
            "INSERT INTO platby SET CISLODOKLA='1180404001', POHYB='P', DATUM='2018-04-04 08:00:00', "
            "CAR_cardNumber=30001, TYP_PLATBY='H', CENA=242, ZKRATKA='JN'",
            "INSERT INTO cards SET CAR_cardNumber=30001, CAR_parkStreet=82, CAR_cardType=4"};
        QTest::newRow("one statement changes several cards, reading the documents") << QStringList{
            "UPDATE cards SET CAR_parkStreet=82 WHERE CAR_cardNumber IN "
            "(SELECT CAR_cardNumber FROM platby WHERE DATUM >= '2018-04-01')"};
        // CONCAT gives one number per card from its first digit: 10001 yields 1180502101 and 20001
        // yields 1180502201. No clerk is given, so both land in groups without a clerk.
        QTest::newRow("documents written from the cards") << QStringList{
            "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_cardNumber, TYP_PLATBY, CENA) "
            "SELECT CONCAT('1180502', LEFT(CAR_cardNumber, 1), '01'), 'P', '2018-05-02 10:00:00', CAR_cardNumber, "
            "'K', 99.99 FROM cards"};
    }
    void keptExact()
    {
        QFETCH(QStringList, statements);
        for (const QString &sql : statements) {
            db.exec(sql);
            exact();
        }
    }

    // The programs' own steps, and the groups they land in.
    void bookingsThroughTheLedger()
    {
        FakeLauncher launcher;
        FixedClock clock;
        ledger::Ledger ledger(db, clock, launcher, QStringLiteral("KL"));
        // Pins the server's notion of now on this connection, so the ledger's fee lands in month
        // 201804 regardless of when the test runs; reset below before the seeded groups are
        // checked.
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-05 10:00:00')"));
        // The test expects this copy fee to be booked as 50.00 under clerk KL in card 10001's
        // group, zone 80 and type 1.
        const QString fee = ledger.fee(1, 10001, audit::Fee::CardCopy, QStringLiteral("H"), false).number;
        QCOMPARE(group(201804, 80, 1, QStringLiteral("H"), QStringLiteral("KL")), QStringLiteral("1 50.00 0.00"));
        // The test expects the fee to leave group H for group K; the H row is kept with zeros
        // rather than removed.
        ledger.changePaymentType(QStringLiteral("H"), fee, 10001);
        QCOMPARE(group(201804, 80, 1, QStringLiteral("H"), QStringLiteral("KL")), QStringLiteral("0 0.00 0.00"));
        QCOMPARE(group(201804, 80, 1, QStringLiteral("K"), QStringLiteral("KL")), QStringLiteral("1 50.00 0.00"));
        db.exec(QStringLiteral("SET timestamp = DEFAULT"));
        // Document 1180403004 has no card row, so it is grouped under zone -1 and card type -1.
        QCOMPARE(group(201804, -1, -1, QStringLiteral("H"), QStringLiteral("JN")), QStringLiteral("1 12.34 0.00"));
        QCOMPARE(group(201804, 81, 2, QStringLiteral("H"), QString()), QStringLiteral("1 50.00 0.00"));
        // The refund has a NULL payment type yet is expected under H; it counts as a document and
        // adds nothing to payments, only to refunds.
        QCOMPARE(group(201804, 80, 1, QStringLiteral("H"), QStringLiteral("VD")), QStringLiteral("1 0.00 -300.05"));
        exact();
    }

    // A summary that no longer matches (changed by hand, a restore without its
    // triggers) is reported group by group and filled afresh.
    void differencesFoundAndFilled()
    {
        // Three kinds of drift: a total off by one hundredth, a month missing entirely and a row
        // no document backs.
        db.exec(QStringLiteral("UPDATE trzby_mesice SET PLATBY = PLATBY + 0.01 WHERE MESIC=201803"));
        db.exec(QStringLiteral("DELETE FROM trzby_mesice WHERE MESIC=201805"));
        // A summary row for month 201806, which none of the seeded documents fall in.
        db.exec(QStringLiteral("INSERT INTO trzby_mesice VALUES (201806, 80, 1, 'H', 0, 'JN', 1, 10, 0)"));
        const QStringList differences = revenuesummary::differences(db);
        // One difference for each drift; the month 201803 group shows 1200.10 plus the added 0.01,
        // and the unbacked 201806 row is the last entry.
        QCOMPARE(differences.size(), 3);
        QVERIFY2(differences[0].startsWith(QStringLiteral("měsíc 201803, zóna 80, typ karty 1, platba H, referent JN: "
                                                          "v souhrnu 1 dokladů, platby 1200.11")),
                 qPrintable(differences[0]));
        QVERIFY2(differences[2].endsWith(QStringLiteral("v dokladech nic")), qPrintable(differences[2]));
        revenuesummary::fill(db);
        exact();
        // Unlike the triggered updates, which can leave zeroed rows as bookingsThroughTheLedger
        // shows, a fresh fill writes no group without documents.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from trzby_mesice where DOKLADU = 0")).toInt(), 0);
    }

    // A card changed on one workstation while a fee for it is being booked on
    // another, in either order: both go through, and the fee counts in the card's
    // new zone.
    void cardChangedWhileItsFeeIsBooked_data()
    {
        QTest::addColumn<bool>("feeFirst");
        QTest::newRow("fee first") << true;
        QTest::newRow("card first") << false;
    }
    void cardChangedWhileItsFeeIsBooked()
    {
        QFETCH(bool, feeFirst);
        // A second connection on the main thread plays the workstation that edits the card.
        Db editor(testdb::connect(QStringLiteral("revenuesummary"), QStringLiteral("editor")));
        // Set from inside the booking's callback, so the main thread knows the fee transaction is
        // already underway before it touches the card.
        std::atomic<bool> inside{false};
        QString number, error;
        // The booking runs on its own thread with its own named connection, since a Qt SQL
        // connection is used from the thread that created it.
        std::unique_ptr<QThread> fee(QThread::create([&] {
            {
                Db ws(testdb::connect(QStringLiteral("revenuesummary"), QStringLiteral("fee")));
                FakeLauncher launcher;
                FixedClock clock;
                ledger::Booking b;
                b.cardNumber = 10001;
                b.ownerId = 1;
                b.typPlatby = QStringLiteral("H");
                b.amount = Money::fromKc(50);
                b.clerk = QStringLiteral("KL");
                // Errors are stored rather than thrown, because an exception leaving the thread
                // function would end the process instead of failing the test.
                try {
                    // The callback holds the booking open for 300 ms, then writes a note on card
                    // 10001, so the booking touches the same card row the editor changes.
                    number = ledger::book(ws, clock, b, [&](const QString &n) {
                        inside = true;
                        QThread::msleep(300);
                        audit::appendCardNote(ws, QStringLiteral("cards"), 10001, QStringLiteral("doklad ") + n);
                    });
                } catch (const DbError &e) {
                    error = e.text();
                }
                ws.handle().close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("fee"));
        }));
        QString editorError;
        try {
            // Fee first: the editor waits until the booking is inside its callback, then locks and
            // moves the card to zone 81 while the booking is still open.
            if (feeFirst) {
                fee->start();
                QTRY_VERIFY_WITH_TIMEOUT(inside, 10000);
                editor.exec(QStringLiteral("BEGIN"));
                editor.exec(QStringLiteral("select * from cards where CAR_cardNumber=10001 FOR UPDATE"));
                editor.exec(QStringLiteral("UPDATE cards SET CAR_parkStreet=81 WHERE CAR_cardNumber=10001"));
                editor.exec(QStringLiteral("COMMIT"));
            } else {
                // Card first: the editor's uncommitted update holds the card row while the booking
                // starts; the 300 ms wait lets the booking run into that lock before the commit
                // releases it.
                editor.exec(QStringLiteral("BEGIN"));
                editor.exec(QStringLiteral("UPDATE cards SET CAR_parkStreet=81 WHERE CAR_cardNumber=10001"));
                fee->start();
                QTest::qWait(300);
                editor.exec(QStringLiteral("COMMIT"));
            }
        } catch (const DbError &e) {
            editorError = e.text();
        }
        // The fee thread must finish in either order; a deadlock reported to either side would
        // show up in error or editorError below.
        QVERIFY(fee->wait(60000));
        editor.handle().close();
        // Resetting editor drops its last handle, so removeDatabase can release the "editor"
        // connection.
        editor = Db();
        QSqlDatabase::removeDatabase(QStringLiteral("editor"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(editorError.isEmpty(), qPrintable(editorError));
        // No timestamp is pinned on the fee connection, so the fee is expected in the current
        // month, computed as year times 100 plus month; for example, month 4 of 2018 gives 201804.
        const int month = QDate::currentDate().year() * 100 + QDate::currentDate().month();
        // Whichever side went first, the single 50.00 fee must be counted once, in the card's new
        // zone 81.
        QCOMPARE(group(month, 81, 1, QStringLiteral("H"), QStringLiteral("KL")), QStringLiteral("1 50.00 0.00"));
        exact();
    }
};

QTEST_GUILESS_MAIN(TestRevenueSummary)
#include "test_revenuesummary.moc"
