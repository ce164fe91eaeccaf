// Cash documents: the VAT split, numbering by the server's day, booking, the
// four operations with their texts and receipt starts, and numbering shared by
// several workstations at once.
#include "Doubles.h"
#include "TestDb.h"
#include "core/KvoFx.h"
#include "data/Ledger.h"
#include "data/ScratchTable.h"

#include <QMutex>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <memory>

using namespace ledger;

namespace {

// Server time that init() sets on the test's own session before every test. The workstation clocks
// passed to the ledger differ from it on purpose, so the expectations show which clock a value
// came from.
const QString ServerNow = QStringLiteral("2018-04-03 10:12:05");

// One existing document for a numbering_data row: its number and its DATUM, as text in the
// server's format.
struct Doc {
    QString number;
    QString datum;
};

} // namespace

// QTest::addColumn needs the column type registered as a metatype. Without this, numbering_data
// could not carry the list of existing documents.
Q_DECLARE_METATYPE(QList<Doc>)

class TestLedger : public QObject
{
    Q_OBJECT

    Db db;

    // SET timestamp fixes NOW() only for the session of `db`. Threads with connections of their
    // own have to set it themselves, as deadlockedFeeIsRetried and
    // concurrentBookingsGetDistinctNumbers do.
    void serverTime(const QString &t) { db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP(?)"), {t}); }
    // Inserts a document directly, bypassing the ledger, with a consistent 21 % split (82.64 +
    // 17.36 = 100). Later bookings then find a known highest number for the day.
    void addDocument(const QString &number, const QString &datum)
    {
        db.exec(QStringLiteral("INSERT INTO platby SET CISLODOKLA=?, POHYB='P', DATUM=?, TYP_PLATBY='H', "
                               "CENA=100, ZAKLAD=82.64, DPH=17.36, DAN=21, POZNAMKA='x'"),
                {number, datum});
    }
    // The table name is pasted into the SQL, so only literal table names from this file go through
    // here.
    int count(const QString &table) { return db.scalar(QStringLiteral("select count(*) from ") + table).toInt(); }
    // A card as the card editor's scratch table holds it.
    QSqlRecord cardRow(const QString &serial, const QString &box, const QString &typ, const QString &total,
                       const QString &base, const QString &vat)
    {
        // Builds the card row the way the card editor's scratch table holds it, not as a row of
        // `cards`. The ledger calls in cardIssue and refund take this record.
        ScratchTable t(db, QStringLiteral("JN"), ScratchTable::Kind::Card);
        // Starts from an empty scratch table, so no stored card's values leak into the row; only
        // the fields set below matter.
        t.recreateEmpty();
        QSqlRecord row = t.open();
        // Card 10007 and owner 55 are the values cardIssue and refund later expect in the stored
        // document's card and owner columns.
        row.setValue(QStringLiteral("CAR_cardNumber"), 10007);
        row.setValue(QStringLiteral("CAR_owner_id"), 55);
        row.setValue(QStringLiteral("CAR_serialNumber"), serial);
        row.setValue(QStringLiteral("CAR_Area_ID"), box);
        // The validity start and end are what the period text "na období … - …" in the cardIssue
        // and refund expectations is built from. The end is one day short of a year after the
        // start.
        row.setValue(QStringLiteral("CAR_validFrom"), QDateTime(QDate(2018, 4, 3), QTime(0, 0)));
        row.setValue(QStringLiteral("CAR_validTo"), QDateTime(QDate(2019, 4, 2), QTime(0, 0)));
        row.setValue(QStringLiteral("POCETM"), 1);
        row.setValue(QStringLiteral("CENAKS"), QStringLiteral("1200"));
        row.setValue(QStringLiteral("CELKEM"), total);
        row.setValue(QStringLiteral("ZAKLAD"), base);
        row.setValue(QStringLiteral("DPH"), vat);
        row.setValue(QStringLiteral("TYP_PLATBY"), typ);
        t.post(row); // DAN comes from the table's default
        return row;
    }

private slots:
    // Every connection in the tests below, including those opened in worker threads, connects by
    // this database name.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("ledger"))); }

    void init()
    {
        // Runs before every test function and before every data row. Numbering therefore restarts
        // at 001 each time. `owners` is not cleared here, which is why deadlockedFeeIsRetried
        // empties it itself.
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards")});
        serverTime(ServerNow);
    }

    // The split of an amount and the rounding helper under it, in one table:
    // split rows give the amount and expect base and VAT; rounding rows give x
    // and n and expect Round_nDec(x, n).
    void splitAndRounding_data()
    {
        // Split rows leave n unused. Rounding rows leave vat empty, because only the split path
        // reads it.
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("x");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("vat");
        // 50 / 1.21 = 41.3223… rounds to 41.32, and VAT is the rest: 50 − 41.32 = 8.68. The
        // one-argument splitVat's expectations all match a 21 % rate.
        QTest::newRow("fee 50") << true << "50" << 2 << "41.32"
                                << "8.68";
        // 242 / 1.21 is exactly 200, so VAT is a whole 42 and toSqlText prints no decimals.
        QTest::newRow("deposit 242") << true << "242" << 2 << "200"
                                     << "42";
        // 1200 / 1.21 = 991.7355… gives 991.74, leaving 208.26 as VAT.
        QTest::newRow("card 1200") << true << "1200" << 2 << "991.74"
                                   << "208.26";
        QTest::newRow("card with deposit 1442") << true << "1442" << 2 << "1191.74"
                                                << "250.26";
        // Negative amounts mirror the positive ones: the split of −1200 is the negated split of
        // 1200.
        QTest::newRow("refund 1200") << true << "-1200" << 2 << "-991.74"
                                     << "-208.26";
        QTest::newRow("refund 50") << true << "-50" << 2 << "-41.32"
                                   << "-8.68";
        // −1000 / 1.21 = −826.446… rounds to −826.45, leaving −173.55.
        QTest::newRow("refund 1000") << true << "-1000" << 2 << "-826.45"
                                     << "-173.55";
        // 1200.5 / 1.21 = 992.149… gives 992.15; 1200.5 − 992.15 = 208.35.
        QTest::newRow("fraction 1200,5") << true << "1200.5" << 2 << "992.15"
                                         << "208.35";
        QTest::newRow("round 41.322") << false << "41.322" << 2 << "41.32"
                                      << "";
        // An exact half in the decimal text rounds up: 0.125 gives 0.13.
        QTest::newRow("round 0.125 half up") << false << "0.125" << 2 << "0.13"
                                             << "";
        // Negative halves round away from zero: −0.125 gives −0.13, not −0.12.
        QTest::newRow("round -0.125 half away") << false << "-0.125" << 2 << "-0.13"
                                                << "";
        QTest::newRow("round 1234.5 to whole") << false << "1234.5" << 0 << "1235"
                                               << "";
        // The double nearest to 1.005 lies just below it (1.00499999…). Round_nDec therefore gives
        // 1.00, which toSqlText prints as "1".
        QTest::newRow("round 1.005 binary below") << false << "1.005" << 2 << "1"
                                                  << "";
        // With n = 0, 416.6667 rounds to the whole 417.
        QTest::newRow("round 416.67 to whole") << false << "416.6667" << 0 << "417"
                                               << "";
    }
    void splitAndRounding()
    {
        QFETCH(bool, split);
        QFETCH(QString, x);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QFETCH(QString, vat);
        if (split) {
            // Split rows use the rate-less splitVat and compare the SQL text of both parts, so
            // trailing zeros must already be dropped ("200", not "200.00").
            const VatSplit s = splitVat(*Money::parse(x));
            QCOMPARE(s.base.toSqlText(), expected);
            QCOMPARE(s.vat.toSqlText(), vat);
        } else {
            // Round_nDec works on doubles with an int16 digit count. Passing its result through
            // Money::fromDouble lets the comparison run on the same SQL text as the split rows.
            QCOMPARE(Money::fromDouble(kvofx::Round_nDec(x.toDouble(), static_cast<std::int16_t>(n))).toSqlText(),
                     expected);
        }
    }

    // Each document is split at the rate it stores: the table's rates are those
    // the period catalogue offers; an exact half of a haléř (possible at 10 and
    // 12 %) goes away from zero.
    void vatSplitAtTheDocumentsRate_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("vat");
        QTest::newRow("0 %: no VAT") << "1000" << 0 << "1000"
                                     << "0";
        // At 0 % the base is rounded to two decimals and the remaining four-decimal fraction lands
        // in VAT: 1000.0049 splits into 1000 + 0.0049.
        QTest::newRow("0 %: four decimals") << "1000.0049" << 0 << "1000"
                                            << "0.0049";
        QTest::newRow("10 %") << "1100" << 10 << "1000"
                              << "100";
        // 1200 / 1.10 = 1090.909… gives 1090.91, and VAT 109.09.
        QTest::newRow("10 %: 1200") << "1200" << 10 << "1090.91"
                                    << "109.09";
        // 0.0055 / 1.10 is exactly 0.005, half a haléř, which rounds away from zero to 0.01. VAT
        // becomes the negative remainder 0.0055 − 0.01 = −0.0045.
        QTest::newRow("10 %: an exact half") << "0.0055" << 10 << "0.01"
                                             << "-0.0045";
        QTest::newRow("12 %") << "1120" << 12 << "1000"
                              << "120";
        // 0.14 / 1.12 is exactly 0.125, which rounds to 0.13 and leaves 0.01 as VAT.
        QTest::newRow("12 %: an exact half") << "0.14" << 12 << "0.13"
                                             << "0.01";
        // The same exact half on a refund rounds to −0.13, away from zero rather than toward it.
        QTest::newRow("12 %: an exact half, refund") << "-0.14" << 12 << "-0.13"
                                                     << "-0.01";
        QTest::newRow("15 %: the catalogue's 1000 + 150") << "1150" << 15 << "1000"
                                                          << "150";
        // 1200 / 1.15 = 1043.478… gives 1043.48; 1200 − 1043.48 = 156.52.
        QTest::newRow("15 %: 1200") << "1200" << 15 << "1043.48"
                                    << "156.52";
        QTest::newRow("15 %: refund") << "-1200" << 15 << "-1043.48"
                                      << "-156.52";
        QTest::newRow("21 %") << "1210" << 21 << "1000"
                              << "210";
        QTest::newRow("21 %: fee") << "50" << 21 << "41.32"
                                   << "8.68";
    }
    void vatSplitAtTheDocumentsRate()
    {
        QFETCH(QString, amount);
        QFETCH(int, rate);
        const VatSplit s = splitVat(*Money::parse(amount), rate);
        QTEST(s.base.toSqlText(), "base");
        QTEST(s.vat.toSqlText(), "vat");
        // Checked for every row: base and VAT always add back to the amount exactly. VAT is the
        // remainder, never rounded on its own.
        QCOMPARE(s.base + s.vat, *Money::parse(amount));
    }

    // Documents at 21 % split exactly as they always did, to the haléř: every
    // amount in haléř up to ±20 000 Kč and amounts with four decimals, against
    // the office's rule Round_nDec(amount / 1.21, 2).
    void twentyOnePercentAsBefore()
    {
        // The double-based rule the 21 % split has to keep matching: divide by 1.21, round to two
        // decimals.
        auto before = [](Money amount) { return Money::fromDouble(kvofx::Round_nDec(amount.toDouble() / 1.21, 2)); };
        // Money units are ten-thousandths of a koruna: ±20 000 Kč is ±200 000 000 units, and a
        // step of 100 units is one haléř. That gives about four million amounts to compare.
        for (std::int64_t units = -200'000'000; units <= 200'000'000; units += 100) {
            const Money amount = Money::fromUnits(units);
            if (splitVat(amount, 21).base != before(amount))
                QFAIL(qPrintable(QStringLiteral("21 %% split of %1 changed").arg(amount.toSqlText())));
        }
        // A step of 7 units shares no factor with 100, so across ±300 Kč it hits every
        // four-decimal remainder within a haléř. This covers amounts that do not sit on the haléř
        // grid.
        for (std::int64_t units = -3'000'000; units <= 3'000'000; units += 7) {
            const Money amount = Money::fromUnits(units);
            if (splitVat(amount, 21).base != before(amount))
                QFAIL(qPrintable(QStringLiteral("21 %% split of %1 changed").arg(amount.toSqlText())));
        }
    }

    // The number's date digits and the day whose highest number is continued are
    // both the server's; the workstation's clock plays no part, however far it
    // is off around midnight.
    void numbering_data()
    {
        QTest::addColumn<QList<Doc>>("existing");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QDateTime>("workstation");
        QTest::addColumn<QString>("expected");
        // The default workstation clock reads the same as ServerNow. Rows that test a clock that
        // is off pass their own.
        const QDateTime ws(QDate(2018, 4, 3), QTime(10, 12, 5));
        // Numbers from earlier days must not be continued: the first document of a new day is
        // still 001.
        const QList<Doc> earlier = {{"1180402017", "2018-04-02 16:40:00"}, {"1170915003", "2017-09-15 09:00:00"}};
        QTest::newRow("first of the day, earlier days hold documents") << earlier << ServerNow << ws << "1180403001";
        QTest::newRow("second of the day")
            << (earlier + QList<Doc>{{"1180403001", "2018-04-03 08:00:00"}}) << ServerNow << ws << "1180403002";
        // Only documents carrying the server day's date digits count. The previous evening's 999
        // and the next day's 009 around them are ignored, so the highest of the day, 007, leads to
        // 008.
        QTest::newRow("the day runs from midnight to midnight") << QList<Doc>{{"1180402999", "2018-04-02 23:59:59"},
                                                                              {"1180403004", "2018-04-03 00:00:00"},
                                                                              {"1180403007", "2018-04-03 23:59:59"},
                                                                              {"1180404009", "2018-04-04 00:00:00"}}
                                                                << ServerNow << ws << "1180403008";
        // The server has passed midnight while the workstation has not. The server's new day
        // starts again at 001, even though the day before reached 005.
        QTest::newRow("workstation seconds behind the server at midnight: the server's new day")
            << (earlier + QList<Doc>{{"1180403001", "2018-04-03 08:00:00"}, {"1180403005", "2018-04-03 23:59:40"}})
            << "2018-04-04 00:00:30" << QDateTime(QDate(2018, 4, 3), QTime(23, 59, 50)) << "1180404001";
        // A workstation clock a whole day ahead changes nothing: the number continues the server
        // day's 001.
        QTest::newRow("workstation a day ahead: the server's day")
            << (earlier + QList<Doc>{{"1180403001", "2018-04-03 08:00:00"}}) << ServerNow
            << QDateTime(QDate(2018, 4, 4), QTime(10, 12, 5)) << "1180403002";
        // A number with the next day's digits stored with a DATUM just before midnight still
        // counts for that day. The next document is 002, not a duplicate 001.
        QTest::newRow("a next day's number stored early does not block that day")
            << QList<Doc>{{"1180404001", "2018-04-03 23:59:58"}} << "2018-04-04 00:00:30"
            << QDateTime(QDate(2018, 4, 4), QTime(0, 0, 30)) << "1180404002";
        // The workstation is past midnight but the server is not, so the server's day continues
        // from 005 to 006.
        QTest::newRow("workstation past midnight: the server's day goes on")
            << (earlier + QList<Doc>{{"1180403005", "2018-04-03 23:59:40"}}) << "2018-04-03 23:59:50"
            << QDateTime(QDate(2018, 4, 4), QTime(0, 0, 10)) << "1180403006";
    }
    void numbering()
    {
        QFETCH(QList<Doc>, existing);
        QFETCH(QString, server);
        QFETCH(QDateTime, workstation);
        QFETCH(QString, expected);
        for (const Doc &d : existing)
            addDocument(d.number, d.datum);
        // The documents carry explicit DATUMs. Only now() of the session changes here, and
        // nextDocumentNumber must take the day from it rather than from the FixedClock.
        serverTime(server);
        QCOMPARE(nextDocumentNumber(db, FixedClock(workstation)), expected);
    }

    void thousandthDocumentIsRefused()
    {
        // A day holds at most 999 documents, since the number has three digits for them. Booking
        // past 999 is refused with a message naming the limit, and no row is added.
        addDocument(QStringLiteral("1180403999"), QStringLiteral("2018-04-03 09:00:00"));
        Booking b;
        b.typPlatby = QStringLiteral("H");
        b.amount = Money::fromKc(50);
        try {
            book(db, FixedClock(), b);
            QFAIL("the 1000th document of a day was booked");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("999 dokladů")), qPrintable(e.text()));
        }
        QCOMPARE(count(QStringLiteral("platby")), 1);
    }

    void bookingStoresTheRowExactly()
    {
        // The clock below runs ahead of the server, so the check on DATUM shows that the stored
        // time is the server's.
        serverTime(QStringLiteral("2018-04-03 10:12:05"));
        const FixedClock clock(QDateTime(QDate(2018, 4, 3), QTime(10, 15, 0)));
        Booking b;
        b.ownerId = 55;
        b.cardNumber = 10007;
        b.typPlatby = QStringLiteral("K");
        // Money::parse accepts a decimal comma; the amount is stored and read back as 1200.5.
        b.amount = *Money::parse(QStringLiteral("1200,5"));
        b.dan = 15;
        // An apostrophe, double quotes, a lone CR and a CRLF have to come back unchanged, as the
        // comparison of d.text with b.text below checks.
        b.text = QStringLiteral("úhrada za kartu O'Neil\rna období \"x\"\r\nkonec");
        const QString number = book(db, clock, b);
        QCOMPARE(number, QStringLiteral("1180403001"));

        const Document d = readDocument(db, number);
        QCOMPARE(d.number, number);
        QCOMPARE(d.pohyb, QStringLiteral("P"));
        QCOMPARE(d.datum, QDateTime(QDate(2018, 4, 3), QTime(10, 12, 5))); // the server's time
        QCOMPARE(d.ownerId.toInt(), 55);
        QCOMPARE(d.cardNumber.toInt(), 10007);
        QCOMPARE(d.typPlatby, QStringLiteral("K"));
        QCOMPARE(d.cena.toSqlText(), QStringLiteral("1200.5"));
        // Split at the document's own 15 %.
        QCOMPARE(d.zaklad.toSqlText(), QStringLiteral("1043.91"));
        // 1200.5 / 1.15 = 1043.913… gives 1043.91, leaving 156.59.
        QCOMPARE(d.dph.toSqlText(), QStringLiteral("156.59"));
        QCOMPARE(d.dan.toInt(), 15);
        QCOMPARE(d.text, b.text);
    }

    // A refund (POHYB 'D') draws from the same daily sequence as payments, so payment, refund and
    // payment get 001, 002 and 003.
    void refundIsNumberedInTheSameSequence()
    {
        Booking pay;
        pay.typPlatby = QStringLiteral("H");
        pay.amount = Money::fromKc(50);
        Booking refund;
        refund.pohyb = QStringLiteral("D");
        // A refund carries no payment type and a negative amount; its split is negative too:
        // −41.32 and −8.68 for −50.
        refund.amount = Money::fromKc(-50);
        const FixedClock clock;
        QCOMPARE(book(db, clock, pay), QStringLiteral("1180403001"));
        QCOMPARE(book(db, clock, refund), QStringLiteral("1180403002"));
        QCOMPARE(book(db, clock, pay), QStringLiteral("1180403003"));
        const Document d = readDocument(db, QStringLiteral("1180403002"));
        QCOMPARE(d.pohyb, QStringLiteral("D"));
        // TYP_PLATBY is checked with SQL because a refund must leave it NULL, not empty.
        QVERIFY(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180403002'")).isNull());
        QCOMPARE(d.cena.toSqlText(), QStringLiteral("-50"));
        QCOMPARE(d.zaklad.toSqlText(), QStringLiteral("-41.32"));
        QCOMPARE(d.dph.toSqlText(), QStringLiteral("-8.68"));
    }

    void paymentWithoutTypeIsRefused()
    {
        Booking b;
        b.amount = Money::fromKc(50);
        // A payment (POHYB defaults to 'P', as bookingStoresTheRowExactly shows) with no
        // TYP_PLATBY throws. Unlike a refund, it stores nothing.
        QVERIFY_THROWS_EXCEPTION(DbError, book(db, FixedClock(), b));
        QCOMPARE(count(QStringLiteral("platby")), 0);
    }

    void cardIssue_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("typ");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // The serial letter picks the text template and the type picks the word in the note line:
        // 'H' gives "Hotově", 'K' gives "Kartou". The time in the line is the document's server
        // time, not the workstation's.
        QTest::newRow("resident card, cash") << "R" << false << "H"
                                             << "1200"
                                             << "úhrada poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019"
                                             << "\r zaplaceno Hotově 03.04.2018 10:12:05  1200 Kč, doklad 1180403001";
        QTest::newRow("Radiriv Avurira deposit, payment card")
            << "C" << false << "K"
            << "242"
            << "záloha za parkovací kartu\rpro Radiriv Avurira"
            << "\r zaplaceno Kartou 03.04.2018 10:12:05  242 Kč, doklad 1180403001";
        // A fractional total appears in the note line with a decimal comma: "1200,5 Kč".
        QTest::newRow("box without deposit")
            << "T" << false << "H"
            << "1200.5"
            << "úhrada poplatku za BOX č. B'12\r v PD Dravnice\rna období 03.04.2018 - 02.04.2019"
            << "\r zaplaceno Hotově 03.04.2018 10:12:05  1200,5 Kč, doklad 1180403001";
        // With a deposit the text adds the fee line, built from POCETM and CENAKS as "1 x 1200",
        // and the deposit line. The total 1442 is 1200 + 242.
        QTest::newRow("box with deposit")
            << "T" << true << "H"
            << "1442"
            << "úhrada poplatku za BOX č. B'12\r v PD Dravnice\rna období 03.04.2018 - 02.04.2019"
               "\rparkovné 1 x 1200,-\rzáloha PK  242,-"
            << "\r zaplaceno Hotově 03.04.2018 10:12:05  1442 Kč, doklad 1180403001";
    }
    void cardIssue()
    {
        QFETCH(QString, serial);
        QFETCH(bool, deposit);
        QFETCH(QString, typ);
        QFETCH(QString, total);
        QFETCH(QString, text);
        QFETCH(QString, line);
        // The card's own ZAKLAD and DPH come from the rate-less split of the total. The document
        // must store the same split.
        const VatSplit split = splitVat(*Money::parse(total));
        QSqlRecord row =
            cardRow(serial, QStringLiteral("B'12"), typ, total, split.base.toSqlText(), split.vat.toSqlText());
        // The existing note must stay in front; the payment line is appended after it.
        row.setValue(QStringLiteral("CAR_Note"), QStringLiteral("založení   [03.04.2018 10:15:00, JN]"));
        FakeLauncher launcher;
        // The workstation's clock runs ahead of the server: the line names the document's time.
        const FixedClock clock(QDateTime(QDate(2018, 4, 3), QTime(10, 15, 0)));
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));

        // cardIssue changes the passed record in place, appending the note line and filling the
        // contract number and date. The checks below read the same `row`.
        const Booked booked = ledger.cardIssue(row, deposit);
        QCOMPARE(booked.number, QStringLiteral("1180403001"));
        const Document d = readDocument(db, booked.number);
        QCOMPARE(d.text, text);
        QCOMPARE(d.typPlatby, typ);
        QCOMPARE(d.cena, *Money::parse(total));
        QCOMPARE(d.zaklad, split.base);
        QCOMPARE(d.dph, split.vat);
        // The rate the document keeps is the card row's DAN, which cardRow leaves at the table's
        // default.
        QCOMPARE(d.dan.toInt(), 21);
        QCOMPARE(d.ownerId.toInt(), 55);
        QCOMPARE(d.cardNumber.toInt(), 10007);
        QCOMPARE(row.value(QStringLiteral("CAR_Note")).toString(),
                 QStringLiteral("založení   [03.04.2018 10:15:00, JN]") + line);
        QCOMPARE(row.value(QStringLiteral("CAR_contractNumber")).toString(), booked.number);
        // The contract date is the document's DATUM, that is the server time, not the clock's
        // 10:15.
        QCOMPARE(row.value(QStringLiteral("CAR_date_contract")).toDateTime(), d.datum);
        // Booking alone starts nothing; only startReceipt launches the printing program.
        QVERIFY(launcher.calls.isEmpty());

        ledger.startReceipt(booked);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls[0].program, kvofx::programPath(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, (QStringList{QStringLiteral("/UCTE"), booked.number}));
        // A card issue's receipt starts without waiting. Fees, refunds and payment-type changes
        // wait (wait == true).
        QCOMPARE(launcher.calls[0].wait, false);
    }

    void fee_data()
    {
        QTest::addColumn<int>("fee");
        QTest::addColumn<QString>("typ");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        // For fees the note line shows the workstation clock's 10:15:00, unlike a card issue's
        // line, which shows the document's server time. The returned flag picks "byla" or "NEbyla
        // vrácena".
        QTest::newRow("plate change, cash, not returned")
            << int(audit::Fee::PlateChange) << "H" << false << "poplatek za změnu RZ\rparkovací karta  10007"
            << "\rpoplatek za změnu RZ zaplaceno Hotově 03.04.2018 10:15:00  50 Kč, doklad 1180403001"
               "\rkarta NEbyla vrácena [03.04.2018 10:15:00, JN]";
        // A card copy's line starts with an extra CR, so on a NULL note it begins with two.
        QTest::newRow("copy, payment card, returned")
            << int(audit::Fee::CardCopy) << "K" << true << "poplatek za kopii PK\rparkovací karta  10007"
            << "\r\rpoplatek za kopii PK zaplaceno Kartou 03.04.2018 10:15:00  50 Kč, doklad 1180403001"
               "\rkarta byla vrácena [03.04.2018 10:15:00, JN]";
    }
    void fee()
    {
        QFETCH(int, fee);
        QFETCH(QString, typ);
        QFETCH(bool, returned);
        QFETCH(QString, text);
        QFETCH(QString, note);
        // The card's note is NULL: the fee line starts the note with its CR.
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, CAR_owner_id=55, TYP_PLATBY='P', "
                               "CAR_cardStatus=1"));
        FakeLauncher launcher;
        const FixedClock clock(QDateTime(QDate(2018, 4, 3), QTime(10, 15, 0)));
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));

        // The card is given by number; owner 55 ends up in the fee's document.
        const Booked booked = ledger.fee(55, 10007, audit::Fee(fee), typ, returned);
        const Document d = readDocument(db, booked.number);
        QCOMPARE(d.text, text);
        QCOMPARE(d.typPlatby, typ);
        QCOMPARE(d.cena.toSqlText(), QStringLiteral("50"));
        QCOMPARE(d.zaklad.toSqlText(), QStringLiteral("41.32"));
        QCOMPARE(d.dph.toSqlText(), QStringLiteral("8.68"));
        QCOMPARE(d.dan.toInt(), 21);
        // Only one card exists, so the first row read is card 10007.
        QSqlQuery q = db.exec(QStringLiteral("select CAR_Note, TYP_PLATBY, CAR_cardStatus from cards"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), note);
        QCOMPARE(q.value(1).toString(), QStringLiteral("P")); // a fee changes nothing else on the card
        QCOMPARE(q.value(2).toInt(), 1);

        ledger.startReceipt(booked);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls[0].arguments, (QStringList{QStringLiteral("/UCTE"), booked.number}));
        QCOMPARE(launcher.calls[0].wait, true);
    }

    // A refund is split at the card's own rate (DAN), as the payment it refunds
    // was; its text gives the validity start as the card's field shows it.
    void refund_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("vat");
        const QDateTime midnight(QDate(2018, 4, 3), QTime(0, 0));
        // 242 at 10 % splits into exactly 220 + 22, stored negative. A deposit refund's text names
        // no period.
        QTest::newRow("Radiriv Avurira deposit at 10 %") << "C" << 10 << midnight << "242"
                                                         << "vrácení zálohy za kartu 10007"
                                                         << "-220"
                                                         << "-22";
        // 742 / 1.21 = 613.223… gives 613.22, leaving 128.78.
        QTest::newRow("box at 21 %") << "T" << 21 << midnight << "742"
                                     << "vrácení poplatku za BOX č. B'12\rna období 03.04.2018 - 02.04.2019"
                                     << "-613.22"
                                     << "-128.78";
        QTest::newRow("resident card at 21 %") << "R" << 21 << midnight << "1000"
                                               << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019"
                                               << "-826.45"
                                               << "-173.55";
        QTest::newRow("resident card at 15 %") << "R" << 15 << midnight << "1200"
                                               << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019"
                                               << "-1043.48"
                                               << "-156.52";
        // 1000 / 1.12 = 892.857… gives 892.86, leaving 107.14.
        QTest::newRow("resident card at 12 %") << "R" << 12 << midnight << "1000"
                                               << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019"
                                               << "-892.86"
                                               << "-107.14";
        // At 0 % all of the refund is base and VAT prints as "0".
        QTest::newRow("resident card at 0 %") << "R" << 0 << midnight << "500"
                                              << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019"
                                              << "-500"
                                              << "0";
        // Issued during the day with the start left as it was: the start's field
        // shows the time too; the end is a date.
        QTest::newRow("card that started at the time of issue")
            << "R" << 21 << QDateTime(QDate(2018, 4, 3), QTime(10, 12, 5)) << "1000"
            << "vrácení poplatku za kartu 10007\rna období 03.04.2018 10:12:05 - 02.04.2019"
            << "-826.45"
            << "-173.55";
    }
    void refund()
    {
        QFETCH(QString, serial);
        QFETCH(int, rate);
        QFETCH(QDateTime, from);
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QString, base);
        QFETCH(QString, vat);
        // One document already exists today, so the refund must get number 002.
        addDocument(QStringLiteral("1180403001"), QStringLiteral("2018-04-03 08:00:00"));
        // The card's own split plays no part: the refund is split when it is booked.
        QSqlRecord row = cardRow(serial, QStringLiteral("B'12"), QStringLiteral("H"), QStringLiteral("1"),
                                 QStringLiteral("1"), QStringLiteral("0"));
        // The refund's rate comes from this DAN on the card row, not from the row's ZAKLAD and
        // DPH.
        row.setValue(QStringLiteral("DAN"), rate);
        // The validity start keeps its time when it is not midnight, and the refund text then
        // shows the time as well.
        row.setValue(QStringLiteral("CAR_validFrom"), from);
        FakeLauncher launcher;
        const FixedClock clock;
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));

        // The period is the card's validity, to CAR_validTo, whatever end the
        // cancellation chose.
        const Booked booked = ledger.refund(row, *Money::parse(amount));
        QCOMPARE(booked.number, QStringLiteral("1180403002"));
        // booked.datum is the server's time, even though the default FixedClock is passed.
        QCOMPARE(booked.datum, QDateTime(QDate(2018, 4, 3), QTime(10, 12, 5)));
        const Document d = readDocument(db, booked.number);
        QCOMPARE(d.pohyb, QStringLiteral("D"));
        QCOMPARE(d.text, text);
        // The refund is given as a positive amount and stored negated.
        QCOMPARE(d.cena, -*Money::parse(amount));
        QCOMPARE(d.zaklad.toSqlText(), base);
        QCOMPARE(d.dph.toSqlText(), vat);
        QCOMPARE(d.dan.toInt(), rate);
        // As with any refund, the document's payment type is left NULL.
        QVERIFY(
            db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA=?"), {booked.number}).isNull());

        ledger.startReceipt(booked);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls[0].wait, true);
    }

    void paymentTypeChangeBackAndForth()
    {
        addDocument(QStringLiteral("1180403001"), QStringLiteral("2018-04-03 08:00:00"));
        db.exec(QStringLiteral("UPDATE platby SET TYP_PLATBY='K'"));
        // Card 10008 has its own note. Its staying "jiná" proves the change touches only the card
        // it names.
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, TYP_PLATBY='K'"));
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10008, TYP_PLATBY='K', CAR_Note='jiná'"));
        FakeLauncher launcher;
        const FixedClock clock;
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));

        // The first argument is the type being replaced: passing 'K' turns the document to 'H',
        // and the next call turns it back.
        ledger.startReceipt(ledger.changePaymentType(QStringLiteral("K"), QStringLiteral("1180403001"), 10007));
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby")).toString(), QStringLiteral("H"));
        ledger.startReceipt(ledger.changePaymentType(QStringLiteral("H"), QStringLiteral("1180403001"), 10007));
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby")).toString(), QStringLiteral("K"));

        QSqlQuery q = db.exec(QStringLiteral("select CAR_Note, TYP_PLATBY from cards order by CAR_cardNumber"));
        QVERIFY(q.next());
        // The card's note was NULL, so the first change line starts the note. Each change adds its
        // own line, naming old type, new type and document.
        QCOMPARE(q.value(0).toString(),
                 QStringLiteral("\rzměna Typu platby: K -> H , doklad 1180403001  [03.04.2018 10:12:05, JN]"
                                "\rzměna Typu platby: H -> K , doklad 1180403001  [03.04.2018 10:12:05, JN]"));
        // The card's TYP_PLATBY follows the document; after both changes it is 'K' again.
        QCOMPARE(q.value(1).toString(), QStringLiteral("K"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("jiná"));
        // Each change starts a receipt, and the receipt waits.
        QCOMPARE(launcher.calls.size(), 2);
        QCOMPARE(launcher.calls[1].arguments, (QStringList{QStringLiteral("/UCTE"), QStringLiteral("1180403001")}));
        QCOMPARE(launcher.calls[1].wait, true);
    }

    // A change that finds no row is an error, and nothing of the operation stays.
    // Card numbers given as text are compared as the text of the stored key.
    void missingRowIsNoSuccess_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariant>("card");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("message");
        QTest::newRow("fee for a card that does not exist") << "fee" << QVariant(10099) << ""
                                                            << "Karta č. 10099";
        QTest::newRow("payment-type change of a missing document") << "change" << QVariant(10007) << "1180403999"
                                                                   << "Doklad č. 1180403999 nebyl nalezen";
        QTest::newRow("payment-type change for a missing card") << "change" << QVariant(10099) << "1180403001"
                                                                << "Karta č. 10099";
        // "1e4" equals 10000 as a number, and card 10000 exists below. Matching fails only because
        // the key is compared as text.
        QTest::newRow("card number as exponent text") << "append" << QVariant("1e4") << ""
                                                      << "Karta č. 1e4";
        // Read as a number, "10007.4" could land on card 10007; compared as text it finds no card.
        QTest::newRow("card number with a fraction") << "append" << QVariant("10007.4") << ""
                                                     << "Karta č. 10007.4";
        // A leading zero makes the text differ from the stored "10007", so no card is found.
        QTest::newRow("card number with a leading zero") << "append" << QVariant("010007") << ""
                                                         << "Karta č. 010007";
        // An empty message marks the one row that must succeed.
        QTest::newRow("card number as its own text") << "append" << QVariant("10007") << ""
                                                     << "";
    }
    void missingRowIsNoSuccess()
    {
        QFETCH(QString, operation);
        QFETCH(QVariant, card);
        QFETCH(QString, document);
        QFETCH(QString, message);
        addDocument(QStringLiteral("1180403001"), QStringLiteral("2018-04-03 08:00:00"));
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, TYP_PLATBY='H', CAR_Note='a'"));
        // Card 10000 is there so that a numeric match of "1e4" would find a row and the test would
        // notice.
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10000, TYP_PLATBY='H', CAR_Note='b'"));
        // Snapshot of every document number with its type and every note with its type. Any
        // partial write by a failed operation would change it.
        const QString before =
            db.scalar(QStringLiteral("select GROUP_CONCAT(CISLODOKLA, TYP_PLATBY) from platby")).toString()
            + db.scalar(QStringLiteral("select GROUP_CONCAT(CAR_Note, TYP_PLATBY) from cards")).toString();
        FakeLauncher launcher;
        const FixedClock clock;
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));
        try {
            // fee and change take the card as int, so these rows use numeric QVariants; only
            // append passes the text as it is.
            if (operation == QLatin1String("fee"))
                ledger.fee(55, card.toInt(), audit::Fee::PlateChange, QStringLiteral("H"), false);
            else if (operation == QLatin1String("change"))
                ledger.changePaymentType(QStringLiteral("H"), document, card.toInt());
            else
                audit::appendCardNote(db, QStringLiteral("cards"), card, QStringLiteral("\rřádek"));
            // Success is allowed only for rows without a message, and then the appended line must
            // be in card 10007's note.
            QVERIFY2(message.isEmpty(), "a change that found no row reported success");
            QCOMPARE(db.scalar(QStringLiteral("select CAR_Note from cards where CAR_cardNumber=10007")).toString(),
                     QStringLiteral("a\rřádek"));
            return;
        } catch (const DbError &e) {
            // A failure must be expected and its text must contain the row's message.
            QVERIFY2(!message.isEmpty(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        const QString after =
            db.scalar(QStringLiteral("select GROUP_CONCAT(CISLODOKLA, TYP_PLATBY) from platby")).toString()
            + db.scalar(QStringLiteral("select GROUP_CONCAT(CAR_Note, TYP_PLATBY) from cards")).toString();
        // A failed operation leaves both tables exactly as before and starts no receipt.
        QCOMPARE(after, before);
        QVERIFY(launcher.calls.isEmpty());
    }

    // A deadlock between two workstations: one switches the payment type of
    // another document of the month's revenue group (the server's summary holds
    // that group for it) and then wants the card, while the fee holds the card
    // and waits for the group. The server rolls the fee back; the fee is run
    // again as a whole and stores its document and its note line once.
    void deadlockedFeeIsRetried()
    {
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, CAR_owner_id=55, CAR_Note='n'"));
        // Cash taken by JN this month for no card, as the fee will be.
        db.exec(
            QStringLiteral("INSERT INTO platby SET CISLODOKLA='1180401001', POHYB='P', DATUM='2018-04-01 09:00:00', "
                           "TYP_PLATBY='H', CENA=10, ZKRATKA='JN'"));
        // INNODB_DEADLOCKS is a server-wide counter, so the test only checks that it rose during
        // the run.
        const auto deadlocks = [&] {
            return db
                .scalar(QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                                       "where VARIABLE_NAME='INNODB_DEADLOCKS'"))
                .toLongLong();
        };
        const qlonglong before = deadlocks();
        // The second workstation runs on the main thread with its own connection, so its
        // transaction can stay open while the fee runs in a thread.
        Db other(testdb::connect(QStringLiteral("ledger"), QStringLiteral("ledger-other")));
        other.exec(QStringLiteral("BEGIN"));
        // The other workstation's transaction is the larger one, so the server
        // picks the fee as the one to roll back.
        for (int i = 0; i < 30; ++i)
            other.exec(QStringLiteral("INSERT INTO owners SET OWN_name=?"), {QStringLiteral("objem %1").arg(i)});
        // This update of a document in the month's group makes the server's summary lock that
        // group for this open transaction.
        other.exec(QStringLiteral("UPDATE platby SET TYP_PLATBY='K' where CISLODOKLA='1180401001'"));

        QString number;
        QString error;
        std::unique_ptr<QThread> fee(QThread::create([&] {
            {
                // A fresh connection has its own session time, so it sets ServerNow too; the fee's
                // number is then the day's 001.
                Db ws(testdb::connect(QStringLiteral("ledger"), QStringLiteral("ledger-fee")));
                ws.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP(?)"), {ServerNow});
                FakeLauncher launcher;
                const FixedClock clock;
                try {
                    // number and error are written only by the thread and read after fee->wait(),
                    // which orders the access.
                    number = Ledger(ws, clock, launcher, QStringLiteral("JN"))
                                 .fee(55, 10007, audit::Fee::CardCopy, QStringLiteral("H"), true)
                                 .number;
                } catch (const DbError &e) {
                    error = e.text();
                }
                // The Db inside the braces is gone before removeDatabase, so the connection is no
                // longer in use when it is removed.
                ws.handle().close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("ledger-fee"));
        }));
        fee->start();
        // The fee waits inside its document's trigger, for the group.
        QTRY_VERIFY_WITH_TIMEOUT(db.scalar(QStringLiteral("select count(*) from information_schema.processlist where "
                                                          "INFO like 'INSERT INTO trzby_mesice%'"))
                                         .toInt()
                                     > 0,
                                 10000);
        // The other workstation now needs the card that the fee holds, while the fee waits for the
        // group the other holds. The server then picks a victim.
        other.exec(QStringLiteral("UPDATE cards SET CAR_Note=CONCAT(CAR_Note, 'k') where CAR_cardNumber=10007"));
        other.exec(QStringLiteral("COMMIT"));
        QVERIFY(fee->wait(60000));
        other.handle().close();
        // Drops the last use of the connection before removeDatabase.
        other = Db();
        QSqlDatabase::removeDatabase(QStringLiteral("ledger-other"));

        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The rolled-back attempt uses up no number: the repeated fee still gets 001.
        QCOMPARE(number, QStringLiteral("1180403001"));
        QVERIFY(deadlocks() > before);
        QCOMPARE(count(QStringLiteral("platby")), 2);
        // The other workstation's change survives its commit, so the fee, not it, was rolled back.
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180401001'")).toString(),
                 QStringLiteral("K"));
        const QString note = db.scalar(QStringLiteral("select CAR_Note from cards")).toString();
        QCOMPARE(note.count(QStringLiteral("doklad 1180403001")), 1);
        // The "k" appended by the other workstation comes before the fee's line. This proves the
        // fee ran again as a whole after that commit.
        QVERIFY2(note.startsWith(QStringLiteral("nk\r\rpoplatek za kopii PK")), qPrintable(note));
        // init() does not clear owners, so the 30 rows inserted here are removed for later tests.
        db.exec(QStringLiteral("DELETE FROM owners"));
    }

    // A deadlock reported by any statement of the transaction (as a cluster
    // reports a conflict between its nodes) runs the whole operation again; one
    // that keeps coming ends after the time limit with a clear message and
    // nothing stored.
    void reportedDeadlocks_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("deadlocks");
        QTest::newRow("fee, two deadlocks") << "fee" << 2;
        QTest::newRow("payment-type change, two deadlocks") << "change" << 2;
        QTest::newRow("fee, deadlocks past the time limit") << "fee" << 100000;
    }
    void reportedDeadlocks()
    {
        QFETCH(QString, operation);
        QFETCH(int, deadlocks);
        addDocument(QStringLiteral("1180403001"), QStringLiteral("2018-04-03 08:00:00"));
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, TYP_PLATBY='H', CAR_Note='n'"));
        QSqlQuery ddl(db.handle());
        // Adds the trigger from testdb::deadlockTrigger before updates of cards, driven by the
        // session variable @deadlocks. The ledger uses this same connection, so it sees the
        // variable.
        QVERIFY(ddl.exec(
            testdb::deadlockTrigger(QStringLiteral("deadlock_on_card"), QStringLiteral("BEFORE UPDATE ON cards"))));
        db.exec(QStringLiteral("SET @deadlocks = ?"), {deadlocks});
        DbLimits limits = db.limits();
        // A 300 ms retry limit makes the 100000 row give up quickly. The two-deadlock rows still
        // finish within it.
        limits.retryForMs = 300;
        db.setLimits(limits);
        FakeLauncher launcher;
        const FixedClock clock;
        Ledger ledger(db, clock, launcher, QStringLiteral("JN"));
        QString error;
        try {
            if (operation == QLatin1String("fee"))
                ledger.fee(55, 10007, audit::Fee::PlateChange, QStringLiteral("H"), false);
            else
                ledger.changePaymentType(QStringLiteral("H"), QStringLiteral("1180403001"), 10007);
        } catch (const DbError &e) {
            error = e.text();
        }
        // The trigger is dropped and the limits restored before any check, so a failing check does
        // not leave them to later tests.
        QVERIFY(ddl.exec(QStringLiteral("DROP TRIGGER deadlock_on_card")));
        db.setLimits(DbLimits());
        const QString note = db.scalar(QStringLiteral("select CAR_Note from cards")).toString();
        // Only the 100000 row exceeds 10; it must fail within the time limit.
        if (deadlocks > 10) {
            QVERIFY2(error.contains(QStringLiteral("Zkuste ji prosím za chvíli znovu")), qPrintable(error));
            // 1213 is the server's deadlock error code, which the final message must name.
            QVERIFY2(error.contains(QStringLiteral("(chyba 1213)")), qPrintable(error));
            // After giving up, no document and no note line remains.
            QCOMPARE(count(QStringLiteral("platby")), 1);
            QCOMPARE(note, QStringLiteral("n"));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // @deadlocks ends at 0, so every reported deadlock was used up by a retry before the
        // operation succeeded.
        QCOMPARE(db.scalar(QStringLiteral("select @deadlocks")).toInt(), 0);
        if (operation == QLatin1String("fee")) {
            QCOMPARE(count(QStringLiteral("platby")), 2);
            // The fee's document is 002 because 001 exists. Despite two reruns its note line
            // appears once.
            QCOMPARE(note.count(QStringLiteral("doklad 1180403002")), 1);
        } else {
            QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby")).toString(), QStringLiteral("K"));
            QCOMPARE(note.count(QStringLiteral("změna Typu platby")), 1);
        }
    }

    // Four workstations booking at the same moment: every document gets its own
    // number and the day's sequence has no gaps.
    void concurrentBookingsGetDistinctNumbers()
    {
        constexpr int Workstations = 4;
        // 4 × 200 = 800 documents, within the day's limit of 999.
        constexpr int Each = 200;
        // Each thread releases `ready` once connected and prepared, then blocks on `go`. The main
        // thread waits for all four before releasing `go`, so all start booking together.
        QSemaphore ready;
        QSemaphore go;
        QStringList errors;
        QMutex errorsLock;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < Workstations; ++w) {
            threads.emplace_back(QThread::create([&, w] {
                const QString name = QStringLiteral("ledger-ws%1").arg(w);
                try {
                    Db ws(testdb::connect(QStringLiteral("ledger"), name));
                    // Each connection sets its own session time, so all 800 numbers fall in the
                    // same day's sequence.
                    ws.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP(?)"), {ServerNow});
                    const FixedClock clock;
                    Booking b;
                    b.typPlatby = QStringLiteral("H");
                    b.amount = Money::fromKc(50);
                    b.text = QStringLiteral("pracoviště %1").arg(w);
                    ready.release();
                    go.acquire();
                    for (int i = 0; i < Each; ++i)
                        book(ws, clock, b);
                    ws.handle().close();
                } catch (const DbError &e) {
                    QMutexLocker lock(&errorsLock);
                    errors << e.text();
                    // A thread that fails before signalling ready still releases it, so
                    // ready.acquire(Workstations) does not block forever. A release after `go` is
                    // harmless.
                    ready.release();
                }
                // Runs after the try block has destroyed the Db, whether booking succeeded or
                // threw.
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        ready.acquire(Workstations);
        go.release(Workstations);
        for (auto &t : threads)
            QVERIFY(t->wait(300000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));

        // All numbers have the same length, so text order is numeric order. The loop demands 001,
        // 002, … with no gap and no duplicate.
        QSqlQuery q = db.exec(QStringLiteral("select CISLODOKLA from platby order by CISLODOKLA"));
        qlonglong expected = 1180403001;
        while (q.next())
            QCOMPARE(q.value(0).toString(), QString::number(expected++));
        // The count since 001 must equal 800: no document lost and none extra.
        QCOMPARE(expected - 1180403001, qlonglong(Workstations * Each));
        // Each workstation's own text appears 200 times, so no workstation's bookings took
        // another's place.
        for (int w = 0; w < Workstations; ++w)
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby where POZNAMKA=?"),
                               {QStringLiteral("pracoviště %1").arg(w)})
                         .toInt(),
                     Each);
    }
};

QTEST_GUILESS_MAIN(TestLedger)
#include "test_ledger.moc"
