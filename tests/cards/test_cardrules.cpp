// The card editor's computations: end of validity, totals with the deposit, and
// the zone's card numbers including the longer numbers after d9999.
#include "cards/CardRules.h"

#include <QTest>

using namespace cards;

// Each slot pair feeds a data table into one call on the rules and compares the result; no
// database or window is touched.
class TestCardRules : public QObject
{
    Q_OBJECT

private slots:
    void endOfValidity_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("monthsCount");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("count");
        // The data rows show the pattern: yearly from 3 Apr 2018 ends 2 Apr 2019, monthly x2 ends
        // 2 Jun 2018, weekly x3 ends 23 Apr 2018, zone 84 always ends 31 Dec 2099, and a 6-month
        // period gives no date.
        QTest::addColumn<QDate>("end"); // invalid: left to the clerk
        const QDate start(2018, 4, 3);
        QTest::newRow("yearly") << 80 << 12 << start << 1 << QDate(2019, 4, 2);
        QTest::newRow("monthly x1") << 81 << 1 << start << 1 << QDate(2018, 5, 3);
        QTest::newRow("monthly x2") << 81 << 1 << start << 2 << QDate(2018, 6, 2);
        QTest::newRow("weekly x1") << 82 << 0 << start << 1 << QDate(2018, 4, 9);
        QTest::newRow("weekly x3") << 82 << 0 << start << 3 << QDate(2018, 4, 23);
        QTest::newRow("other period") << 80 << 6 << start << 1 << QDate();
        QTest::newRow("zone 84 yearly") << 84 << 12 << start << 1 << QDate(2099, 12, 31);
        QTest::newRow("zone 84 weekly") << 84 << 0 << start << 2 << QDate(2099, 12, 31);
        // A yearly card from a leap day ends on 28 Feb, while one from 1 Mar 2019 ends on the leap
        // day 29 Feb 2020.
        QTest::newRow("yearly from 29 Feb") << 80 << 12 << QDate(2020, 2, 29) << 1 << QDate(2021, 2, 28);
        QTest::newRow("yearly from 1 Mar before a leap day")
            << 80 << 12 << QDate(2019, 3, 1) << 1 << QDate(2020, 2, 29);
    }
    void endOfValidity()
    {
        QFETCH(int, zone);
        QFETCH(int, monthsCount);
        QFETCH(QDate, from);
        QFETCH(int, count);
        QFETCH(QDate, end);
        const auto got = endDate(zone, monthsCount, from, count);
        // An empty optional must line up with an invalid expected date, so "left to the clerk"
        // rows check absence rather than a value.
        QCOMPARE(got.has_value(), end.isValid());
        if (got)
            QCOMPARE(*got, end);
    }

    void totalsWithAndWithoutDeposit_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("vat");
        // The deposit adds 242 to the total (200 base plus 42 VAT at 21 %), and the whole 1442 is
        // split: 1442 / 1.21 = 1191.735, rounded to 1191.74, leaving 250.26 as VAT.
        QTest::newRow("1200 with deposit") << "1200" << 1 << true << "1442"
                                           << "1191.74"
                                           << "250.26";
        QTest::newRow("1200 without deposit") << "1200" << 1 << false << "1200"
                                              << "991.74"
                                              << "208.26";
        QTest::newRow("3 x 150") << "150" << 3 << false << "450"
                                 << "371.9"
                                 << "78.1";
        // With a zero price, the deposit alone is split 200 + 42.
        QTest::newRow("deposit alone") << "0" << 1 << true << "242"
                                       << "200"
                                       << "42";
    }
    void totalsWithAndWithoutDeposit()
    {
        QFETCH(QString, price);
        QFETCH(int, count);
        QFETCH(bool, deposit);
        // The price text is dereferenced unchecked, so every row must hold a parseable amount.
        const Totals t = totals(*Money::parse(price), count, deposit, 21);
        QTEST(t.total.toSqlText(), "total");
        QTEST(t.split.base.toSqlText(), "base");
        QTEST(t.split.vat.toSqlText(), "vat");
    }

    // The deposit is part of the document and is split at the period's rate with it.
    void totalsAtThePeriodsRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("vat");
        QTest::newRow("0 %") << 0 << false << "1200"
                             << "0";
        // At 10 % the deposit still adds 242: 1442 / 1.1 = 1310.909, rounded to 1310.91, with
        // 131.09 VAT.
        QTest::newRow("10 % with deposit") << 10 << true << "1310.91"
                                           << "131.09";
        QTest::newRow("12 %") << 12 << false << "1071.43"
                              << "128.57";
        QTest::newRow("15 %") << 15 << false << "1043.48"
                              << "156.52";
        QTest::newRow("21 % with deposit") << 21 << true << "1191.74"
                                           << "250.26";
    }
    void totalsAtThePeriodsRate()
    {
        QFETCH(int, rate);
        QFETCH(bool, deposit);
        const Totals t = totals(Money::fromKc(1200), 1, deposit, rate);
        QTEST(t.split.base.toSqlText(), "base");
        QTEST(t.split.vat.toSqlText(), "vat");
        // Base plus VAT must equal the total, so rounding may never lose or add a haller.
        QCOMPARE(t.split.base + t.split.vat, t.total);
    }

    void zoneDigits_data()
    {
        QTest::addColumn<int>("street");
        QTest::addColumn<int>("digit");
        // Streets below 80 get digit 0; zones 80 to 83 map to 1 to 4, and every zone from 84 up
        // shares digit 5.
        QTest::newRow("a street") << 3 << 0;
        QTest::newRow("the last street") << 79 << 0;
        QTest::newRow("zone 80") << 80 << 1;
        QTest::newRow("zone 83") << 83 << 4;
        QTest::newRow("zone 84") << 84 << 5;
        QTest::newRow("zone 85 as the table says") << 85 << 5;
        QTest::newRow("zone 99") << 99 << 5;
    }
    void zoneDigits()
    {
        QFETCH(int, street);
        QTEST(zoneDigit(street), "digit");
    }

    void nextNumber_data()
    {
        QTest::addColumn<int>("digit");
        // The row value 0 stands for "no card yet" and is turned into an empty optional at the
        // call.
        QTest::addColumn<qlonglong>("highest"); // 0: none yet
        QTest::addColumn<qlonglong>("next");
        QTest::newRow("first of zone 80") << 1 << 0LL << 10001LL;
        QTest::newRow("first of zone 83") << 4 << 0LL << 40001LL;
        QTest::newRow("next") << 1 << 10007LL << 10008LL;
        // Once the five-digit block of a digit is used up, numbering jumps to the six-digit block
        // with the same leading digit (19999 to 100000), then to seven digits after 199999.
        QTest::newRow("after 19999") << 1 << 19999LL << 100000LL;
        QTest::newRow("after 100000") << 1 << 100000LL << 100001LL;
        QTest::newRow("after 199999") << 1 << 199999LL << 1000000LL;
        QTest::newRow("after 29999") << 2 << 29999LL << 200000LL;
        QTest::newRow("after 59999") << 5 << 59999LL << 500000LL;
    }
    void nextNumber()
    {
        QFETCH(int, digit);
        QFETCH(qlonglong, highest);
        // Turning 0 into nullopt means a real highest number of 0 cannot be tested here.
        QTEST(qlonglong(nextNumberAfter(digit, highest ? std::optional<qint64>(highest) : std::nullopt)), "next");
    }

    void rangesKeepTheLeadingDigit()
    {
        // The bounds of every range for digits 1 to 5 must start with that digit and have equal
        // length, so no range crosses into another digit's numbers or into a longer block.
        for (int digit = 1; digit <= 5; ++digit)
            for (const auto &[low, high] : numberRanges(digit)) {
                QCOMPARE(QString::number(low).front(), QChar(u'0' + digit));
                QCOMPARE(QString::number(high).front(), QChar(u'0' + digit));
                QCOMPARE(QString::number(low).size(), QString::number(high).size());
            }
    }
};

// The rules need no widgets, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestCardRules)
#include "test_cardrules.moc"
