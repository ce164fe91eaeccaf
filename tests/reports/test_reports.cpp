// The reports program: totals against SUM() over the same rows, day boundaries,
// the clerk written by a booking, expiring cards without renewed ones, cards by
// status on a day, CSV read back, every template printed and read through
// pdftotext, and the window running a report on its thread, cancelled while the
// table is locked.
#include "Doubles.h"
#include "PdfTools.h"
#include "TestDb.h"
#include "core/KvoFx.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "report/Report.h"
#include "reports/ReportSteps.h"
#include "reports/prehledy.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace prehledy;

namespace {

const QDate Day(2018, 4, 3);

Params dayParams(const QDate &from, const QDate &to)
{
    Params p;
    p.from = from;
    p.to = to;
    p.onDate = from;
    return p;
}

// Splits one CSV line at ";" outside double quotes, undoubling quotes.
QStringList csvFields(const QString &line)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cur += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                cur += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out << cur;
    return out;
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    Db db;
    FixedClock clock{QDateTime(Day, QTime(14, 0))};
    FakeLauncher launcher;

    void doc(const QString &number, const QString &datum, const QString &pohyb, const QVariant &typ,
             const QString &cena, int card, const QVariant &clerk = {})
    {
        const Money amount = *Money::parse(cena);
        const VatSplit s = splitVat(amount);
        db.exec(
            QStringLiteral("INSERT INTO platby SET CISLODOKLA=?, POHYB=?, DATUM=?, CAR_owner_id=?, "
                           "CAR_cardNumber=?, TYP_PLATBY=?, CENA=?, ZAKLAD=?, DPH=?, DAN=21, POZNAMKA=?, ZKRATKA=?"),
            {number, pohyb, datum, card / 10000, card, typ, amount.toSqlText(), s.base.toSqlText(), s.vat.toSqlText(),
             QStringLiteral("úhrada poplatku za kartu %1\rna období 03.04.2018 - 02.04.2019").arg(card), clerk});
    }
    void card(int id, int number, int owner, int type, int zone, const QString &plate, const QString &from,
              const QString &to, int status = 1, const QVariant &ended = {})
    {
        db.exec(QStringLiteral("INSERT INTO cards SET ID=?, CAR_cardNumber=?, CAR_owner_id=?, CAR_cardType=?, "
                               "CAR_parkStreet=?, CAR_InfoTextSPZ=?, CAR_validFrom=?, CAR_validTo=?, "
                               "CAR_DateIssue=?, CAR_cardStatus=?, CAR_date_D_contract=?"),
                {id, number, owner, type, zone, plate, from, to, from, status, ended});
    }
    // The sum of CENA over a day's documents that meet the condition, exactly.
    Money sum(const QString &condition, const QDate &from, const QDate &to)
    {
        return Money::fromVariant(
            db.scalar(QStringLiteral("select COALESCE(SUM(CENA), 0) from platby p where DATUM >= ? and DATUM < ? and ")
                          + condition,
                      {QDateTime(from, QTime(0, 0)).toString(Qt::ISODate),
                       QDateTime(to.addDays(1), QTime(0, 0)).toString(Qt::ISODate)}));
    }

    // One day of the office: payments in cash and by card with odd amounts, a
    // payment switched from cash to card, a refund of a cancelled card, a
    // document older than the clerk columns, and documents just outside the day.
    void officeDay()
    {
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards")});
        card(1, 10001, 1, 1, 80, QStringLiteral("1A1 1111"), QStringLiteral("2018-04-03"), QStringLiteral("2019-04-02"),
             3, QStringLiteral("2018-04-03 12:00:00"));
        card(2, 20001, 2, 2, 81, QStringLiteral("2B2 2222"), QStringLiteral("2018-04-03"),
             QStringLiteral("2018-05-02"));
        doc(QStringLiteral("1180402001"), QStringLiteral("2018-04-02 23:59:59"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("700"), 10001, QStringLiteral("JN"));
        doc(QStringLiteral("1180403001"), QStringLiteral("2018-04-03 00:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("1200.10"), 10001, QStringLiteral("JN"));
        doc(QStringLiteral("1180403002"), QStringLiteral("2018-04-03 10:05:00"), QStringLiteral("P"),
            QStringLiteral("K"), QStringLiteral("1442"), 20001, QStringLiteral("JN"));
        doc(QStringLiteral("1180403003"), QStringLiteral("2018-04-03 11:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("50"), 20001, QStringLiteral("VD"));
        doc(QStringLiteral("1180403004"), QStringLiteral("2018-04-03 12:00:00"), QStringLiteral("D"), QVariant(),
            QStringLiteral("-1000"), 10001, QStringLiteral("VD"));
        doc(QStringLiteral("1180403005"), QStringLiteral("2018-04-03 13:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("333.33"), 10001);
        doc(QStringLiteral("1180403006"), QStringLiteral("2018-04-03 23:59:59"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("0.07"), 20001, QStringLiteral("JN"));
        doc(QStringLiteral("1180404001"), QStringLiteral("2018-04-04 00:00:00"), QStringLiteral("P"),
            QStringLiteral("K"), QStringLiteral("900"), 20001, QStringLiteral("JN"));
        // The clerk switches the fee of document 3 to a card payment.
        ledger::Ledger(db, clock, launcher, QStringLiteral("VD"))
            .changePaymentType(QStringLiteral("H"), QStringLiteral("1180403003"), 20001);
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("reports")));
        db.exec(QStringLiteral("INSERT INTO streets (ID, streetName) VALUES (80, 'STARÉ MĚSTO'), (81, 'NOVÉ MĚSTO')"));
        db.exec(
            QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, "
                           "issueCardForStreet) VALUES (1, 'Rezident SM', 'R', 1, 80), (2, 'Abonent NM', 'A', 2, 81)"));
        db.exec(QStringLiteral("INSERT INTO owners (ID_owner, OWN_name, OWN_ownersPhone, OWN_ownersEmail) VALUES "
                               "(1, 'Žluťoučký kůň; \"Hřebec\"', '777 111 222', 'kun@example.cz'), "
                               "(2, 'Petr Nový', '603 000 111', NULL), (3, 'Eva Malá', '', 'eva@example.cz')"));
        db.exec(QStringLiteral("INSERT INTO user (USER, ZKRATKA, JMENO, SUPERVISOR) VALUES "
                               "('novak', 'JN', 'Jan Novák', 0), ('vedouci', 'VD', 'Jana Vedoucí', 1)"));
    }

    // Every total of the cash book, the day closing and revenue is the exact
    // SUM() of the stored amounts of the same rows.
    void totalsMatchSum_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("condition");
        const int cb = int(Kind::CashBook), dc = int(Kind::DayClosing), rv = int(Kind::Revenue);
        const QString cash = QStringLiteral("COALESCE(TYP_PLATBY, 'H') = 'H'");
        QTest::newRow("cash book: payments in cash") << cb << "PlatbyHotove" << cash + " and POHYB = 'P'";
        QTest::newRow("cash book: payments by card") << cb << "PlatbyKartou"
                                                     << "TYP_PLATBY = 'K' and POHYB = 'P'";
        QTest::newRow("cash book: refunds in cash") << cb << "VraceniHotove" << cash + " and POHYB = 'D'";
        QTest::newRow("cash book: cash") << cb << "Hotove" << cash;
        QTest::newRow("cash book: card") << cb << "Kartou"
                                         << "TYP_PLATBY = 'K'";
        QTest::newRow("cash book: payments") << cb << "Platby"
                                             << "POHYB = 'P'";
        QTest::newRow("cash book: refunds") << cb << "Vraceni"
                                            << "POHYB = 'D'";
        QTest::newRow("cash book: all") << cb << "Celkem"
                                        << "1";
        QTest::newRow("closing: cash taken") << dc << "Prijato" << cash + " and POHYB = 'P'";
        QTest::newRow("closing: cash paid out") << dc << "Vyplaceno" << cash + " and POHYB = 'D'";
        QTest::newRow("closing: card") << dc << "Kartou"
                                       << "TYP_PLATBY = 'K'";
        QTest::newRow("closing: till") << dc << "Pokladna" << cash;
        QTest::newRow("revenue: payments") << rv << "Platby"
                                           << "POHYB = 'P'";
        QTest::newRow("revenue: refunds") << rv << "Vraceni"
                                          << "POHYB = 'D'";
        QTest::newRow("revenue: all") << rv << "Celkem"
                                      << "1";
    }
    void totalsMatchSum()
    {
        QFETCH(int, kind);
        QFETCH(QString, total);
        QFETCH(QString, condition);
        officeDay();
        const Result r = run(Kind(kind), db, dayParams(Day, Day));
        QVERIFY2(r.totals.contains(total), qPrintable(total));
        QCOMPARE(*Money::parse(r.totals.value(total)), sum(condition, Day, Day));
        // The base and VAT of the cash book add up as stored, too.
        if (Kind(kind) == Kind::CashBook && total == QLatin1String("Celkem")) {
            QCOMPARE(*Money::parse(r.totals.value(QStringLiteral("Zaklad"))),
                     Money::fromVariant(db.scalar(QStringLiteral("select SUM(ZAKLAD) from platby where DATUM >= "
                                                                 "'2018-04-03' and DATUM < '2018-04-04'"))));
            QCOMPARE(r.totals.value(QStringLiteral("Dokladu")), QStringLiteral("6"));
        }
    }

    // Revenue read card by card over years or document by document over a day,
    // with a zone or without: the same sums as SUM(), a document whose card is
    // gone under "bez karty" of the whole office.
    void revenueMatchesSum_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("cardless");
        const QDate decadeFrom(2010, 1, 1), decadeTo(2019, 12, 31);
        QTest::newRow("a day") << Day << Day << 0 << "12.34";
        QTest::newRow("ten years") << decadeFrom << decadeTo << 0 << "12.34";
        QTest::newRow("a day, one zone") << Day << Day << 81 << "";
        QTest::newRow("ten years, one zone") << decadeFrom << decadeTo << 80 << "";
    }
    void revenueMatchesSum()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, zone);
        QFETCH(QString, cardless);
        officeDay();
        doc(QStringLiteral("1180403099"), QStringLiteral("2018-04-03 15:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("12.34"), 99999, QStringLiteral("JN"));
        Params p = dayParams(from, to);
        p.zone = zone;
        const Result r = run(Kind::Revenue, db, p);
        const QString inZone =
            zone ? QStringLiteral("CAR_cardNumber in (select CAR_cardNumber from cards where CAR_parkStreet = %1)")
                       .arg(zone)
                 : QStringLiteral("1");
        QCOMPARE(*Money::parse(r.totals.value(QStringLiteral("Celkem"))), sum(inZone, from, to));
        QCOMPARE(*Money::parse(r.totals.value(QStringLiteral("Vraceni"))),
                 sum(inZone + QStringLiteral(" and POHYB = 'D'"), from, to));
        QString without;
        for (int i = 0; i < r.rows.size(); ++i)
            if (r.value(i, QStringLiteral("ZONA")).toString() == QLatin1String("bez karty"))
                without = r.value(i, QStringLiteral("CELKEM")).toString();
        QCOMPARE(without, cardless);
    }

    // Whole months read from the server's summary give the same rows, totals
    // and chart as the documents themselves, with the days of a month only
    // partly in the period read from the documents, for every filter. A card
    // moved to another zone after its documents takes them along either way.
    void revenueFromSummaryAsFromDocuments_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<QString>("paymentType");
        const QDate march(2018, 3, 1), may31(2018, 5, 31);
        QTest::newRow("whole months") << march << may31 << 0 << ""
                                      << "";
        QTest::newRow("parts of the first and last month") << QDate(2018, 3, 15) << QDate(2018, 5, 10) << 0 << ""
                                                           << "";
        QTest::newRow("within one month") << QDate(2018, 4, 2) << QDate(2018, 4, 20) << 0 << ""
                                          << "";
        QTest::newRow("parts of two months, none whole") << QDate(2018, 3, 20) << QDate(2018, 4, 10) << 0 << ""
                                                         << "";
        QTest::newRow("ending on a month's last day") << QDate(2018, 3, 15) << QDate(2018, 4, 30) << 0 << ""
                                                      << "";
        QTest::newRow("two years") << QDate(2018, 1, 1) << QDate(2019, 12, 31) << 0 << ""
                                   << "";
        QTest::newRow("one zone") << march << may31 << 81 << ""
                                  << "";
        QTest::newRow("one clerk") << QDate(2018, 3, 15) << may31 << 0 << "JN"
                                   << "";
        QTest::newRow("clerk not recorded") << march << may31 << 0 << "?"
                                            << "";
        QTest::newRow("payment card") << march << may31 << 0 << ""
                                      << "K";
        QTest::newRow("cash, one zone, one clerk") << march << QDate(2019, 1, 31) << 80 << "VD"
                                                   << "H";
    }
    void revenueFromSummaryAsFromDocuments()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, zone);
        QFETCH(QString, clerk);
        QFETCH(QString, paymentType);
        officeDay();
        doc(QStringLiteral("1180315001"), QStringLiteral("2018-03-15 09:00:00"), QStringLiteral("P"),
            QStringLiteral("K"), QStringLiteral("99.90"), 20001, QStringLiteral("VD"));
        doc(QStringLiteral("1180331001"), QStringLiteral("2018-03-31 23:59:59"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("10"), 10001);
        doc(QStringLiteral("1180510001"), QStringLiteral("2018-05-10 12:00:00"), QStringLiteral("D"), QVariant(),
            QStringLiteral("-55.50"), 20001, QStringLiteral("VD"));
        doc(QStringLiteral("1180531001"), QStringLiteral("2018-05-31 18:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("12.34"), 99999, QStringLiteral("JN"));
        doc(QStringLiteral("1190115001"), QStringLiteral("2019-01-15 08:00:00"), QStringLiteral("P"),
            QStringLiteral("H"), QStringLiteral("1200"), 10001, QStringLiteral("VD"));
        db.exec(QStringLiteral("UPDATE cards SET CAR_parkStreet = 81 WHERE CAR_cardNumber = 10001"));
        db.exec(QStringLiteral("UPDATE cards SET CAR_parkStreet = 80 WHERE CAR_cardNumber = 10001"));
        db.exec(QStringLiteral("UPDATE cards SET CAR_cardType = 2 WHERE CAR_cardNumber = 20001"));
        Params p = dayParams(from, to);
        p.zone = zone;
        p.clerk = clerk;
        p.paymentType = paymentType;
        QVERIFY(revenuesummary::installed(db));
        const Result kept = run(Kind::Revenue, db, p);
        // The same without the summary: one of its triggers gone.
        QString dropped;
        for (const revenuesummary::Trigger &t : revenuesummary::triggers())
            if (t.name == QLatin1String("trzby_cards_del"))
                dropped = t.sql;
        db.exec(QStringLiteral("DROP TRIGGER trzby_cards_del"));
        QVERIFY(!revenuesummary::installed(db));
        Result documents;
        try {
            documents = run(Kind::Revenue, db, p);
        } catch (...) {
            db.exec(dropped);
            throw;
        }
        db.exec(dropped);
        QCOMPARE(kept.rows, documents.rows);
        QCOMPARE(kept.totals, documents.totals);
        QCOMPARE(kept.months, documents.months);
        QCOMPARE(kept.chart.size(), documents.chart.size());
        for (int i = 0; i < kept.chart.size(); ++i) {
            QCOMPARE(kept.chart[i].name, documents.chart[i].name);
            QCOMPARE(kept.chart[i].byMonth, documents.chart[i].byMonth);
        }
        QVERIFY(!kept.rows.isEmpty());
    }

    // A day runs from 00:00:00 to 23:59:59; the running cash starts again each day.
    void dayBoundaries_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("cash");
        QTest::newRow("the day before") << QDate(2018, 4, 2) << QDate(2018, 4, 2) << QStringList{"1180402001"}
                                        << QStringList{"700"};
        QTest::newRow("the day") << Day << Day << QStringList{"1180403001", "1180403002", "1180403003",
                                                              "1180403004", "1180403005", "1180403006"}
                                 << QStringList{"1200.1", "1200.1", "1200.1", "200.1", "533.43", "533.5"};
        QTest::newRow("two days") << QDate(2018, 4, 3) << QDate(2018, 4, 4)
                                  << QStringList{"1180403001", "1180403002", "1180403003", "1180403004",
                                                 "1180403005", "1180403006", "1180404001"}
                                  << QStringList{"1200.1", "1200.1", "1200.1", "200.1", "533.43", "533.5", "0"};
    }
    void dayBoundaries()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, cash);
        officeDay();
        const Result r = run(Kind::CashBook, db, dayParams(from, to));
        QStringList got, balance;
        for (int i = 0; i < r.rows.size(); ++i) {
            got << r.value(i, QStringLiteral("CISLODOKLA")).toString();
            balance << r.value(i, QStringLiteral("ZUSTATEK")).toString();
        }
        QCOMPARE(got, numbers);
        QCOMPARE(balance, cash);
    }

    // A booking records its clerk and workstation; older documents show the
    // clerk as unknown, in the list and as a choice of their own.
    void clerkOfEachDocument()
    {
        officeDay();
        clock.time = QDateTime(Day, QTime(15, 0));
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 15:00:00')"));
        ledger::Ledger l(db, clock, launcher, QStringLiteral("JN"));
        const ledger::Booked b = l.fee(2, 20001, audit::Fee::CardCopy, QStringLiteral("H"), false);
        db.exec(QStringLiteral("SET timestamp = DEFAULT"));
        QSqlQuery q = db.exec(QStringLiteral("select ZKRATKA, PRACOVISTE from platby where CISLODOKLA=?"), {b.number});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("JN"));
        QCOMPARE(q.value(1).toString(), kvofx::computerName());

        const Result r = run(Kind::DayClosing, db, dayParams(Day, Day));
        QStringList clerks;
        for (int i = 0; i < r.rows.size(); ++i)
            clerks << r.value(i, QStringLiteral("REFERENT")).toString() + QLatin1Char(' ')
                          + r.value(i, QStringLiteral("DOKLADU")).toString() + QLatin1Char(' ')
                          + r.value(i, QStringLiteral("POKLADNA")).toString();
        // JN: 1200.10 + 0.07 + 50 in cash, 1442 by card; VD: the switched fee and the
        // refund of 1000 paid out; the older document has nobody.
        QCOMPARE(clerks, (QStringList{"JN 4 1250.17", "VD 2 -1000", "neznámý 1 333.33"}));
        QCOMPARE(r.value(0, QStringLiteral("JMENO")).toString(), QStringLiteral("Jan Novák"));
        QCOMPARE(r.value(0, QStringLiteral("PRACOVISTE")).toString(), kvofx::computerName());

        Params unknown = dayParams(Day, Day);
        unknown.clerk = QString::fromLatin1(UnknownClerk);
        const Result old = run(Kind::CashBook, db, unknown);
        QCOMPARE(old.rows.size(), 1);
        QCOMPARE(old.value(0, QStringLiteral("CISLODOKLA")).toString(), QStringLiteral("1180403005"));
        QCOMPARE(old.value(0, QStringLiteral("REFERENT")).toString(), QStringLiteral("neznámý"));
    }

    // Older data gives one abbreviation to two clerks (the users editor refuses
    // that now): the documents cannot tell them apart, so the day closing, its
    // paper and the clerk list name the abbreviation with both, never one alone.
    void clerksSharingAnAbbreviation()
    {
        officeDay();
        db.exec(QStringLiteral("INSERT INTO user (USER, ZKRATKA, JMENO, SUPERVISOR) VALUES "
                               "('fialova', 'VD', 'Radka Fialová', 0), ('bezjmena', 'VD', NULL, 0)"));
        const auto cleanup = qScopeGuard([&] {
            db.exec(QStringLiteral("DELETE FROM user WHERE USER IN "
                                   "('fialova', 'bezjmena')"));
        });
        const QString both = QStringLiteral("Jana Vedoucí / Radka Fialová");

        const QList<QPair<QString, QString>> list = clerks(db);
        QCOMPARE(list, (QList<QPair<QString, QString>>{{"JN", "Jan Novák"}, {"VD", both}}));

        const Result r = run(Kind::DayClosing, db, dayParams(Day, Day));
        QStringList rows;
        for (int i = 0; i < r.rows.size(); ++i)
            rows << r.value(i, QStringLiteral("REFERENT")).toString() + QLatin1Char('|')
                        + r.value(i, QStringLiteral("JMENO")).toString() + QLatin1Char('|')
                        + r.value(i, QStringLiteral("DOKLADU")).toString();
        QCOMPARE(rows, (QStringList{"JN|Jan Novák|3", "VD|" + both + "|2", "neznámý||1"}));

        report::Report rep;
        fill(rep, r, testdb::sourcePath(QStringLiteral("fr3/")), QDateTime(Day, QTime(18, 0)));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("uzaverka.pdf"));
        rep.prepare().writePdf(pdf);
        const QString text = pdftools::text(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("VD – ") + both), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("JN – Jan Novák")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("VD – Jana Vedoucí den")), qPrintable(text));

        FakeUi ui;
        TFprehledy w(db, testdb::logOn(QStringLiteral("reports")), ui, testdb::sourcePath(QStringLiteral("fr3/")));
        QStringList items;
        for (int i = 0; i < w.ComboReferent->count(); ++i)
            items << w.ComboReferent->itemText(i);
        QVERIFY2(items.contains(QStringLiteral("VD – ") + both), qPrintable(items.join(QLatin1Char('\n'))));
        QCOMPARE(items.filter(QStringLiteral("VD")).size(), 1);
        QCOMPARE(w.ComboReferent->itemData(items.indexOf(QStringLiteral("VD – ") + both)).toString(),
                 QStringLiteral("VD"));
    }

    // A movement written in lower case by an older program ('d', 'p'): every
    // reader takes it as the server's comparisons and the revenue summary do,
    // 'd' a refund and 'p' a payment; the schema refuses a new one.
    void lowerCaseMovementsAcrossReaders()
    {
        officeDay();
        // Stored as an older database holds them, past today's check.
        db.exec(QStringLiteral("SET SESSION check_constraint_checks = 0"));
        doc(QStringLiteral("1180403007"), QStringLiteral("2018-04-03 14:00:00"), QStringLiteral("d"), QVariant(),
            QStringLiteral("-200"), 10001, QStringLiteral("JN"));
        doc(QStringLiteral("1180403008"), QStringLiteral("2018-04-03 14:30:00"), QStringLiteral("p"),
            QStringLiteral("H"), QStringLiteral("75"), 10001, QStringLiteral("JN"));
        db.exec(QStringLiteral("SET SESSION check_constraint_checks = 1"));
        const Params p = dayParams(Day, Day);
        // What each reader makes of the day: refunds counted and summed.
        const Result book = run(Kind::CashBook, db, p);
        QCOMPARE(book.totals.value(QStringLiteral("PocetVraceni")), QStringLiteral("2"));
        QCOMPARE(book.totals.value(QStringLiteral("PocetPlateb")), QStringLiteral("6"));
        QCOMPARE(book.value(book.rows.size() - 2, QStringLiteral("POHYB")).toString(), QStringLiteral("vrácení"));
        QCOMPARE(book.value(book.rows.size() - 1, QStringLiteral("POHYB")).toString(), QStringLiteral("platba"));
        const Money refunds = sum(QStringLiteral("POHYB = 'D'"), Day, Day);
        QCOMPARE(refunds, Money::fromKc(-1200));

        const Result closing = run(Kind::DayClosing, db, p);
        QCOMPARE(closing.value(0, QStringLiteral("REFERENT")).toString(), QStringLiteral("JN"));
        QCOMPARE(Money::fromVariant(closing.value(0, QStringLiteral("VYPLACENO"))), Money::fromKc(-200));
        QCOMPARE(Money::fromVariant(closing.value(0, QStringLiteral("PRIJATO"))),
                 *Money::parse(QStringLiteral("1275.17")));

        // Revenue, from the documents and from the summary the server keeps.
        for (bool summary : {false, true}) {
            if (!summary)
                db.exec(QStringLiteral("RENAME TABLE trzby_mesice TO trzby_mesice_pryc"));
            const Result month = run(Kind::Revenue, db, dayParams(QDate(2018, 4, 1), QDate(2018, 4, 30)));
            if (!summary)
                db.exec(QStringLiteral("RENAME TABLE trzby_mesice_pryc TO trzby_mesice"));
            QCOMPARE(Money::fromVariant(month.totals.value(QStringLiteral("Vraceni"))), refunds);
        }

        // The schema of today refuses the lower-case letter outright.
        for (const char *pohyb : {"d", "p", "x"}) {
            try {
                doc(QStringLiteral("1180403009"), QStringLiteral("2018-04-03 15:00:00"), QString::fromLatin1(pohyb),
                    QStringLiteral("H"), QStringLiteral("1"), 10001);
                QFAIL(pohyb);
            } catch (const DbError &e) {
                QCOMPARE(e.nativeCode(), 4025);
            }
        }
    }

    // Cards whose validity ends within the days asked, without those renewed
    // (closed by the renewal, or followed by a later card for the same plate).
    void expiringCards()
    {
        testdb::clear(db, {QStringLiteral("cards")});
        const auto d = [](int days) { return Day.addDays(days).toString(Qt::ISODate); };
        card(1, 10001, 1, 1, 80, QStringLiteral("AAA"), d(-300), d(10)); // listed
        card(2, 10002, 2, 1, 80, QStringLiteral("BBB"), d(-300), d(30)); // listed, no e-mail
        card(3, 10003, 3, 1, 80, QStringLiteral("CCC"), d(-300), d(5));  // renewed by card 4
        card(4, 10004, 3, 1, 80, QStringLiteral("CCC"), d(6), d(370));
        card(5, 10005, 3, 1, 80, QStringLiteral("DDD"), d(-300), d(7), 3); // closed by its renewal
        card(6, 10006, 1, 1, 80, QStringLiteral("EEE"), d(-300), d(31));   // beyond 30 days
        card(7, 20007, 1, 2, 81, QStringLiteral("FFF"), d(-300), d(3));    // the other zone
        card(8, 10008, 3, 1, 80, QStringLiteral("GGG"), d(-300), d(0));    // the last day today, another plate
        card(9, 10009, 3, 1, 80, QStringLiteral("HHH"), d(-300), d(-1));   // expired yesterday
        Params p;
        p.onDate = Day;
        p.days = 30;
        p.zone = 80;
        const Result r = run(Kind::Expiring, db, p);
        QStringList got;
        for (int i = 0; i < r.rows.size(); ++i)
            got << r.value(i, QStringLiteral("KARTA")).toString() + QLatin1Char(' ')
                       + r.value(i, QStringLiteral("BEZ_EMAILU")).toString();
        QCOMPARE(got, (QStringList{"10008 ", "10001 ", "10002 bez e-mailu"}));
        QCOMPARE(r.totals.value(QStringLiteral("BezEmailu")), QStringLiteral("1"));
    }

    // Each card in one state on the day: a card ended later was still valid then.
    void cardsByStatusOnADay()
    {
        testdb::clear(db, {QStringLiteral("cards")});
        card(1, 10001, 1, 1, 80, QStringLiteral("A"), "2018-01-01", "2018-12-31"); // valid
        card(2, 10002, 1, 1, 80, QStringLiteral("B"), "2018-01-01", "2018-12-31", 4,
             "2018-03-01 09:00:00"); // ended, returned
        card(3, 10003, 1, 1, 80, QStringLiteral("C"), "2018-01-01", "2018-12-31", 3,
             "2018-04-03 16:00:00"); // ended that day
        card(4, 10004, 1, 1, 80, QStringLiteral("D"), "2018-01-01", "2018-12-31", 3,
             "2018-05-01 09:00:00");                                               // ended later: valid
        card(5, 10005, 1, 1, 80, QStringLiteral("E"), "2017-01-01", "2018-04-02"); // expired
        card(6, 10006, 1, 1, 80, QStringLiteral("F"), "2018-04-03", "2018-04-03"); // its only day
        card(7, 20007, 2, 2, 81, QStringLiteral("G"), "2018-04-04", "2019-04-03"); // not yet valid
        card(8, 20008, 2, 2, 81, QStringLiteral("H"), "2018-06-01", "2019-05-31"); // issued later
        db.exec(QStringLiteral("UPDATE cards SET CAR_DateIssue='2018-04-02' where ID=7"));
        Params p;
        p.onDate = Day;
        const Result r = run(Kind::CardsByStatus, db, p);
        QCOMPARE(r.rows.size(), 2);
        QCOMPARE(r.rows[0], (QVariantList{"STARÉ MĚSTO", 3, 0, 1, 1, 1, 6}));
        QCOMPARE(r.rows[1], (QVariantList{"NOVÉ MĚSTO", 0, 1, 0, 0, 0, 1}));
    }

    // The CSV opens in a Czech spreadsheet as it was shown: UTF-8 with a BOM,
    // ";" between fields, decimal commas, quotes only where needed.
    void csvReadBack()
    {
        officeDay();
        const Result r = run(Kind::CashBook, db, dayParams(Day, Day));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kniha.csv"));
        writeCsv(r, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + r.rows.size());
        QCOMPARE(csvFields(lines[0]).value(4), QStringLiteral("Držitel"));
        const QStringList first = csvFields(lines[1]);
        QCOMPARE(first.size(), r.columns.size());
        QCOMPARE(first.value(0), QStringLiteral("1180403001"));
        QCOMPARE(first.value(1), QStringLiteral("03.04.2018 00:00:00"));
        QCOMPARE(first.value(2), QStringLiteral("úhrada poplatku za kartu 10001 na období 03.04.2018 - 02.04.2019"));
        QCOMPARE(first.value(4), QStringLiteral("Žluťoučký kůň; \"Hřebec\""));
        QCOMPARE(first.value(6), QStringLiteral("hotově"));
        QCOMPARE(first.value(7), QStringLiteral("1200,10"));
        QCOMPARE(first.value(8), QStringLiteral("991,82"));
        // A thousand and more without a thousands blank, so it reads as a number.
        QCOMPARE(csvFields(lines[2]).value(7), QStringLiteral("1442,00"));
        QCOMPARE(csvFields(lines[4]).value(7), QStringLiteral("-1000,00"));
    }

    // Each report printed through its template, read back from the PDF.
    void printedReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("cash book") << int(Kind::CashBook)
                                   << QStringList{"Pokladní kniha", "03.04.2018", "1180403005", "Žluťoučký kůň",
                                                  "1 200,10",       "-1 000,00",  "2 025,50"};
        QTest::newRow("day closing") << int(Kind::DayClosing) << QStringList{"Uzávěrka dne podle referentů",
                                                                             "Jan Novák",
                                                                             "1 200,17",
                                                                             "V pokladně má být",
                                                                             "Předal(a)",
                                                                             "neznámý",
                                                                             "533,50"};
        QTest::newRow("revenue") << int(Kind::Revenue)
                                 << QStringList{"Tržby podle zón", "2018-04", "STARÉ MĚSTO", "Abonent NM", "2 025,50"};
        QTest::newRow("cards by status") << int(Kind::CardsByStatus)
                                         << QStringList{"Karty podle zón a stavu ke dni", "NOVÉ MĚSTO"};
        QTest::newRow("expiring") << int(Kind::Expiring)
                                  << QStringList{"Končící karty k obnovení", "Petr Nový", "603 000 111", "bez e-mailu"};
    }
    void printedReport()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        officeDay();
        Params p = dayParams(Day, Day);
        p.days = 60;
        const Result r = run(Kind(kind), db, p);
        report::Report rep;
        fill(rep, r, testdb::sourcePath(QStringLiteral("fr3/")), QDateTime(Day, QTime(18, 0)));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sestava.pdf"));
        rep.prepare().writePdf(pdf);
        const QString text = pdftools::text(pdf).simplified();
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in: ") + text));
    }

    // Long reports on paper: every page carries the title, the column headings
    // and "strana N / M"; a block that belongs together (the cash book's totals,
    // a clerk's closing with its signature line) is never split between pages.
    // The day's rows are repeated to each length in the range, so that the
    // block meets the end of a page in some of them.
    void pagesOfLongReports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fewest");          // rows
        QTest::addColumn<int>("most");            // rows
        QTest::addColumn<int>("pages");           // of the longest
        QTest::addColumn<QStringList>("head");    // on every page
        QTest::addColumn<QStringList>("columns"); // on every page with rows
        QTest::addColumn<QString>("rowText");     // in every row
        QTest::addColumn<QString>("blockFirst");
        QTest::addColumn<QString>("blockLast");
        QTest::newRow("cash book") << int(Kind::CashBook) << 30 << 44 << 3
                                   << QStringList{"Pokladní kniha", "03.04.2018", "vytištěno 03.04.2018 18:00"}
                                   << QStringList{"Doklad", "Datum a čas", "Text", "Částka", "Základ", "Hotovost dne"}
                                   << "1180403"
                                   << "Platby ("
                                   << "z toho DPH";
        QTest::newRow("day closing") << int(Kind::DayClosing) << 5 << 9 << 2
                                     << QStringList{"Uzávěrka dne podle referentů", "03.04.2018",
                                                    "vytištěno 03.04.2018 18:00"}
                                     << QStringList{} << "den 03.04.2018"
                                     << "Dokladů"
                                     << "Předal(a)";
    }
    void pagesOfLongReports()
    {
        QFETCH(int, kind);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QFETCH(int, pages);
        QFETCH(QStringList, head);
        QFETCH(QStringList, columns);
        QFETCH(QString, rowText);
        QFETCH(QString, blockFirst);
        QFETCH(QString, blockLast);
        officeDay();
        const Result day = run(Kind(kind), db, dayParams(Day, Day));
        QVERIFY(!day.rows.isEmpty());
        QTemporaryDir dir;
        int pagesSeen = 0, blocksMoved = 0; // lengths whose totals open a page
        for (int n = fewest; n <= most; ++n) {
            Result r = day;
            r.rows.clear();
            for (int i = 0; i < n; ++i)
                r.rows << day.rows[i % day.rows.size()];
            report::Report rep;
            fill(rep, r, testdb::sourcePath(QStringLiteral("fr3/")), QDateTime(Day, QTime(18, 0)));
            const QString pdf = dir.filePath(QStringLiteral("sestava-%1.pdf").arg(n));
            rep.prepare().writePdf(pdf);
            QStringList onPage = pdftools::text(pdf).split(QLatin1Char('\f'));
            if (onPage.last().trimmed().isEmpty())
                onPage.removeLast();
            QCOMPARE(onPage.size(), pdftools::pageCount(pdf));
            pagesSeen = std::max(pagesSeen, int(onPage.size()));
            int blocks = 0;
            for (int i = 0; i < onPage.size(); ++i) {
                const QString &text = onPage[i];
                const QString where = QStringLiteral(" (%1 rows, page %2):\n").arg(n).arg(i + 1) + text;
                for (const QString &h : head)
                    QVERIFY2(text.contains(h), qPrintable(h + QStringLiteral(" missing") + where));
                for (const QString &h : columns)
                    QVERIFY2(!text.contains(rowText) || text.contains(h),
                             qPrintable(h + QStringLiteral(" missing") + where));
                const QString number = QStringLiteral("strana %1 / %2").arg(i + 1).arg(onPage.size());
                QVERIFY2(text.contains(number), qPrintable(number + QStringLiteral(" missing") + where));
                // Every block that begins on this page ends on it.
                QVERIFY2(text.count(blockFirst) == text.count(blockLast), qPrintable(QStringLiteral("split") + where));
                blocks += int(text.count(blockLast));
                // The totals at the top of a page of their own: the range reaches the page's end.
                if (Kind(kind) == Kind::CashBook && text.contains(blockLast) && !text.contains(rowText))
                    ++blocksMoved;
            }
            QCOMPARE(blocks, Kind(kind) == Kind::CashBook ? 1 : n);
        }
        QCOMPARE(pagesSeen, pages);
        if (Kind(kind) == Kind::CashBook)
            QVERIFY2(blocksMoved > 0, "no length put the totals at the end of a page");
    }

    // The amount columns of the cash book stand apart: right-aligned, with
    // more room between two amounts than the blank between thousands.
    void cashBookAmountColumnsApart()
    {
        officeDay();
        const Result r = run(Kind::CashBook, db, dayParams(Day, Day));
        report::Report rep;
        fill(rep, r, testdb::sourcePath(QStringLiteral("fr3/")), QDateTime(Day, QTime(18, 0)));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("kniha.pdf"));
        rep.prepare().writePdf(pdf);
        const QString text = pdftools::text(pdf);
        // Amount, base, VAT, rate, clerk, cash of the day.
        const QRegularExpression row(QStringLiteral("1 200,10 {3,}991,82 {3,}208,28 {3,}21 {3,}JN {3,}1 200,10"));
        QVERIFY2(row.match(text).hasMatch(), qPrintable(text));
        const QRegularExpression refund(QStringLiteral("-1 000,00 {3,}-826,45 {3,}-173,55"));
        QVERIFY2(refund.match(text).hasMatch(), qPrintable(text));
        // The totals: cash, card and all, each apart.
        const QRegularExpression totals(QStringLiteral("Celkem \\(6 dokladů\\) +533,50 {3,}1 492,00 {3,}2 025,50 Kč"));
        QVERIFY2(totals.match(text).hasMatch(), qPrintable(text));
    }

    // The revenue chart on paper over two and over ten years: every month label
    // it shows has the room it needs (none cut to "0…"), the labels follow in
    // order, and each zone has a hatching of its own for a black-and-white print.
    void revenueChartOverYears_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("24 months") << QDate(2017, 1, 1) << QDate(2018, 12, 31) << "01/17";
        QTest::newRow("10 years") << QDate(2010, 1, 1) << QDate(2019, 12, 31) << "2010";
    }
    void revenueChartOverYears()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, firstLabel);
        officeDay();
        int k = 0;
        for (QDate m(2010, 1, 1); m < QDate(2020, 1, 1); m = m.addMonths(1), ++k) {
            const QString day = m.addDays(9).toString(Qt::ISODate);
            doc(QStringLiteral("1%1901").arg(m.toString(QStringLiteral("yyMMdd")).mid(0, 4) + QStringLiteral("10")),
                day + QStringLiteral(" 09:00:00"), QStringLiteral("P"), QStringLiteral("H"),
                QString::number(90000 + (k * 7919) % 60000), 10001, QStringLiteral("JN"));
            doc(QStringLiteral("1%1902").arg(m.toString(QStringLiteral("yyMMdd")).mid(0, 4) + QStringLiteral("10")),
                day + QStringLiteral(" 10:00:00"), QStringLiteral("P"), QStringLiteral("K"),
                QString::number(20000 + (k * 3571) % 30000), 20001, QStringLiteral("VD"));
        }
        const Result r = run(Kind::Revenue, db, dayParams(from, to));
        QCOMPARE(r.months.size(), from.daysTo(to) > 800 ? 120 : 24);
        QCOMPARE(r.chart.size(), 2);
        std::unique_ptr<QChart> chart(revenueChart(r, ChartImageWidth));
        auto *months = qobject_cast<QCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(months);
        const QStringList labels = months->categoriesLabels();
        QVERIFY(labels.size() >= 10);
        QCOMPARE(labels.first(), firstLabel);
        const QFontMetricsF fm(months->labelsFont());
        const qreal plot = ChartImageWidth - 160;
        qreal last = -1;
        for (const QString &l : labels) {
            const qreal at = months->endValue(l);
            QVERIFY2(at > last, qPrintable(l));
            // The room to the next label, in pixels of the printed picture.
            const int next = int(labels.indexOf(l)) + 1;
            const qreal room = (next < labels.size() ? months->endValue(labels[next]) : r.months.size()) - at;
            QVERIFY2(room * plot / r.months.size() >= fm.horizontalAdvance(l), qPrintable(l));
            last = at;
        }
        QVERIFY(zoneBrush(0).style() != zoneBrush(1).style());

        // Printed from the window, with its chart.
        FakeUi ui;
        TFprehledy w(db, testdb::logOn(QStringLiteral("reports")), ui, testdb::sourcePath(QStringLiteral("fr3/")));
        w.selectKind(Kind::Revenue);
        w.DateEditOd->setDate(from);
        w.DateEditDo->setDate(to);
        w.Button1Click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 10000);
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join(QLatin1Char('\n'))));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("trzby.pdf"));
        w.savePdf(pdf);
        QVERIFY(pdftools::text(pdf).contains(QStringLiteral("strana 1 / ")));
    }

    // The window runs a report on a thread of its own: while the documents are
    // locked it keeps answering, shows the progress and lets the report be
    // cancelled; afterwards the same report runs to its rows, which export.
    void windowRunsAndCancels()
    {
        officeDay();
        FakeUi ui;
        TFprehledy w(db, testdb::logOn(QStringLiteral("reports")), ui, testdb::sourcePath(QStringLiteral("fr3/")));
        w.selectKind(Kind::CashBook);
        w.DateEditOd->setDate(Day);
        w.DateEditDo->setDate(Day);
        QVERIFY(!w.SpinDny->isEnabled());

        // Another session holds the table: the report's statement waits.
        QSqlDatabase lockerHandle = testdb::connect(QStringLiteral("reports"), QStringLiteral("locker"));
        {
            Db locker(lockerHandle);
            locker.exec(QStringLiteral("LOCK TABLES platby WRITE"));
            w.Button1Click();
            QVERIFY(w.running());
            QVERIFY(!w.Button1->isEnabled());
            QVERIFY(w.ButtonZrusit->isVisibleTo(&w));
            QTest::qWait(300);
            QVERIFY(w.running());
            w.ButtonZrusitClick();
            QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 10000);
            QCOMPARE(w.LabelStav->text(), QStringLiteral("Sestava byla zrušena."));
            QVERIFY(!w.result());
            QVERIFY(ui.errors().isEmpty());
            locker.exec(QStringLiteral("UNLOCK TABLES"));
        }
        lockerHandle = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));

        w.ComboPlatba->setCurrentIndex(w.ComboPlatba->findData(QStringLiteral("K")));
        w.Button1Click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 10000);
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join(QLatin1Char('\n'))));
        QVERIFY(w.result());
        QCOMPARE(w.Grid1->rowCount(), 2);
        QCOMPARE(w.Grid1->item(0, 7)->text(), QStringLiteral("1 442,00"));
        QVERIFY(w.LabelSoucty->text().contains(QStringLiteral("1 492,00 Kč")));
        QVERIFY(w.Button5->isEnabled());
        QTemporaryDir dir;
        w.saveCsv(dir.filePath(QStringLiteral("k.csv")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("k.csv"))));

        // Changing the form drops the rows shown until the report runs again.
        w.ComboPlatba->setCurrentIndex(0);
        QVERIFY(!w.result());
        QVERIFY(!w.Button5->isEnabled());
    }

    // The reports' session only reads.
    void sessionIsReadOnly()
    {
        {
            Db ro(openReadOnly(testdb::logOn(QStringLiteral("reports")), QStringLiteral("ro")));
            QVERIFY_THROWS_EXCEPTION(DbError, ro.exec(QStringLiteral("DELETE FROM platby")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ro"));
    }

    void periodThatEndsBeforeItStartsIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, run(Kind::CashBook, db, dayParams(Day, Day.addDays(-1))));
    }
};

QTEST_MAIN(TestReports)
#include "test_reports.moc"
