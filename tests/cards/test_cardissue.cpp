// "Založení karty" and "Uložit a zapsat": the checks in order, card numbers of a
// zone, a cash issue and a transfer, a refused confirmation, a write-back that
// fails after the booking, two workstations issuing at once, and saving an
// existing card.
#include "CardFixture.h"
#include "cards/CardEditor.h"
#include "cards/CardNumbers.h"
#include "core/KvoFx.h"
#include "data/AuditNotes.h"

#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using namespace cardfixture;
using cards::CardEditor;

namespace {
// This is the clerk abbreviation used by the default desk. The clerk's working table, tmpJNcard,
// is named after it.
const QString Clerk = QStringLiteral("JN");
const QString CR = QStringLiteral("\r");
} // namespace

class TestCardIssue : public QObject
{
    Q_OBJECT

    Db db;

    // This sets the connection's session timestamp, which fixes the server's current time for that
    // connection.
    void serverTime(const QString &t) { db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP(?)"), {t}); }

    // A new card in a zone, filled in as a clerk would: type, plate, period, payment.
    struct Filled {
        int type = 0; // index in the zone's type list, -1 none
        QString plate = QStringLiteral("1AB 2345");
        int period = 0; // index in the period list, -1 none
        QString box;
        int payment = 0; // -1 none
        QString invoice;
    };
    // The type is chosen before the period because the period list depends on the type. The box
    // and the invoice are set even when empty.
    std::unique_ptr<CardEditor> newCard(Desk &desk, int zone, const Filled &f)
    {
        cards::prepareNewCard(desk.ctx.db, desk.ctx.cisloPC, desk.clock, Holder, zone);
        auto e = std::make_unique<CardEditor>(desk.ctx, CardEditor::New);
        e->chooseType(f.type);
        e->setValue(QStringLiteral("CAR_InfoTextSPZ"), f.plate);
        e->choosePeriod(f.period);
        e->setValue(QStringLiteral("CAR_Area_ID"), f.box);
        e->choosePayment(f.payment);
        e->setValue(QStringLiteral("CAR_contractNumber"), f.invoice);
        return e;
    }

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("cardissue"))); }

    void init()
    {
        seed(db);
        serverTime(QStringLiteral("2018-04-03 10:12:05"));
    }

    // Each row fills the entries in check order up to the one it leaves missing, so exactly that
    // entry's message is expected.
    void checksStopInOrder_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("payment");
        QTest::addColumn<int>("street"); // 0: the zone
        QTest::addColumn<QString>("message");
        // Everything missing: the type is asked for first, and so on down the list.
        QTest::newRow("type") << 80 << -1 << "" << -1 << "" << -1 << 0 << "vyber TYP parkovací karty";
        QTest::newRow("plate") << 80 << 0 << "" << -1 << "" << -1 << 0 << "vyplň text / RZ";
        QTest::newRow("period") << 80 << 0 << "1AB" << -1 << "" << -1 << 0 << "vyber DOBU platnosti parkovací karty";
        QTest::newRow("box of T") << 83 << 0 << "1AB" << 0 << "" << -1 << 0 << "vyplň číslo BOXu";
        // A zone 84 card with no plate still reaches the box check. The plate is not required
        // there.
        QTest::newRow("box of C, no plate needed") << 84 << 0 << "" << 0 << "" << -1 << 0 << "vyplň číslo BOXu";
        // A transfer without an invoice number stops before the payment-type check.
        QTest::newRow("invoice of a transfer") << 80 << 0 << "1AB" << 0 << "" << 2 << 0 << "vyplň číslo faktury";
        QTest::newRow("payment type") << 80 << 0 << "1AB" << 0 << "" << -1 << 0 << "vyber TYP platby";
        // In this row everything is filled, and the street is moved to 5, below the zone range.
        // The street check is reached last.
        QTest::newRow("street outside the zones")
            << 80 << 0 << "1AB" << 0 << "" << 0 << 5
            << "Kartu lze vydat jen pro parkovací zónu (č. 80 a výš), ulice č. 5 žádnou číselnou řadu karet nemá.";
    }
    void checksStopInOrder()
    {
        QFETCH(int, zone);
        QFETCH(int, street);
        Filled f;
        QFETCH(int, type);
        QFETCH(QString, plate);
        QFETCH(int, period);
        QFETCH(QString, box);
        QFETCH(int, payment);
        f.type = type;
        f.plate = plate;
        f.period = period;
        f.box = box;
        f.payment = payment;
        Desk desk(db);
        auto e = newCard(desk, zone, f);
        if (street)
            e->setValue(QStringLiteral("CAR_parkStreet"), street);
        desk.ui.answers = {true};
        // A refused issue shows exactly one error, assigns no number, and stores neither a card
        // nor a document.
        QVERIFY(!e->issue(QString()));
        QFETCH(QString, message);
        QCOMPARE(desk.ui.shown, QStringList{QStringLiteral("error: ") + message});
        QVERIFY(e->value(QStringLiteral("CAR_cardNumber")).isNull());
        QCOMPARE(count(db, QStringLiteral("cards")) + count(db, QStringLiteral("platby")), 0);
    }

    // Each row lists the stored card numbers and the number the street should get next.
    void numbersOfAZone_data()
    {
        QTest::addColumn<QList<int>>("stored"); // numbers; 10005 is a cancelled card
        QTest::addColumn<int>("street");
        QTest::addColumn<int>("next");
        // The expected first numbers are 10001 for zone 80 and 40001 for zone 83. The 20004 card
        // does not affect zone 83.
        QTest::newRow("first of zone 80") << QList<int>{} << 80 << 10001;
        QTest::newRow("first of zone 83") << QList<int>{20004} << 83 << 40001;
        // The cancelled 10005 still holds its number, so the next is 10006. Zone 81's 20009 is
        // ignored.
        QTest::newRow("after a cancelled card") << QList<int>{10004, 10005, 20009} << 80 << 10006;
        // When 19999 is used, zone 80 continues at 100000. 20001 belongs to another zone's series
        // and does not count.
        QTest::newRow("after 19999") << QList<int>{19998, 19999, 20001} << 80 << 100000;
        // When 199999 is used, numbering moves up one digit again, to 1000000.
        QTest::newRow("after 199999") << QList<int>{19999, 100000, 199999} << 80 << 1000000;
        // 200000 belongs to zone 81's longer series and does not stop zone 80 from using 100000.
        QTest::newRow("longer numbers of the next zone") << QList<int>{19999, 200000} << 80 << 100000;
        QTest::newRow("zone 84") << QList<int>{50001, 40007} << 84 << 50002;
        // A zone added after 84 numbers on with the digit 5, as 84 does.
        QTest::newRow("first of zone 85") << QList<int>{40007} << 85 << 50001;
        // Zones 84 and 85 share one series, so zone 85 continues after zone 84's 50002.
        QTest::newRow("zone 85 after zone 84's cards") << QList<int>{50001, 50002} << 85 << 50003;
        // After 59999 the shared series goes on at 500000.
        QTest::newRow("zone 99") << QList<int>{59999} << 99 << 500000;
    }
    void numbersOfAZone()
    {
        QFETCH(QList<int>, stored);
        for (int n : stored) {
            Card c;
            c.number = n;
            // Only 10005 is stored with status 3. All other seeded cards are stored with status 1.
            c.status = n == 10005 ? 3 : 1;
            addCard(db, c);
        }
        QFETCH(int, street);
        QTEST(cards::nextCardNumber(db, street), "next");
    }

    void streetOutsideTheZonesGetsNoNumber()
    {
        // Streets 5 and 79 lie below 80. Asking for their next number throws DbError instead of
        // returning a number.
        QVERIFY_THROWS_EXCEPTION(DbError, cards::nextCardNumber(db, 5));
        QVERIFY_THROWS_EXCEPTION(DbError, cards::nextCardNumber(db, 79));
    }

    // A sixth zone (a streets row above 84) issues cards numbered with the
    // digit 5, and its receipt is booked as in any zone.
    void cardOfZone85()
    {
        // The new zone needs a streets row, a card type issued for street 85, and a yearly period
        // of that type at 1200 with 21 % VAT.
        db.exec(
            QStringLiteral("INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (85, 'NOVÁ ZÓNA', 'Zóna N')"));
        db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, "
                               "issueCardForStreet, cardCount) VALUES (6, 'Rezident N', 'R', 1, 85, 0)"));
        db.exec(QStringLiteral("INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) "
                               "VALUES (61, 6, 'roční', 12, 1200, 21)"));
        // A zone 84 card 50004 is in the shared series, so the zone 85 card is numbered 50005.
        Card zone84;
        zone84.number = 50004;
        zone84.zone = 84;
        addCard(db, zone84);
        Desk desk(db);
        auto e = newCard(desk, 85, {});
        QCOMPARE(e->text(QStringLiteral("CAR_streetName")), QStringLiteral("Zóna N"));
        desk.ui.answers = {true};
        QVERIFY2(e->issue(QString()), qPrintable(desk.ui.shown.join(QLatin1Char('\n'))));
        QCOMPARE(e->tag(), 50005);
        const QSqlRecord card = storedCard(db, 50005);
        QCOMPARE(card.value(QStringLiteral("CAR_parkStreet")).toInt(), 85);
        // Not open-ended like zone 84: a year.
        QCOMPARE(card.value(QStringLiteral("CAR_validTo")).toDate(), QDate(2019, 4, 2));
        // The booking names the new card.
        QCOMPARE(db.scalar(QStringLiteral("select CAR_cardNumber from platby")).toInt(), 50005);
    }

    // A period of another length than 12, 1 or 0 months leaves the end to the
    // clerk: without it the card is refused like any other missing entry, and
    // nothing is numbered, booked or stored; with it the card is issued.
    void paidCardWithoutAnEndIsRefused_data()
    {
        QTest::addColumn<int>("payment");
        QTest::newRow("cash") << 0;
        QTest::newRow("payment card") << 1;
        QTest::newRow("bank transfer") << 2;
    }
    void paidCardWithoutAnEndIsRefused()
    {
        QFETCH(int, payment);
        // A 6-month period of the resident type ends up at index 1 of the list, and no end date is
        // computed for it.
        db.exec(QStringLiteral("INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) "
                               "VALUES (15, 1, 'pololetní', 6, 600, 21)"));
        Desk desk(db);
        Filled f;
        f.period = 1; // 12, 6, 1, 0 months
        f.payment = payment;
        f.invoice = QStringLiteral("FV-1");
        auto e = newCard(desk, 80, f);
        QCOMPARE(e->periods()[1].monthsCount, 6);
        QVERIFY(e->value(QStringLiteral("CAR_validTo")).isNull());
        desk.ui.answers = {true};
        QVERIFY(!e->issue(QString()));
        QCOMPARE(desk.ui.shown, QStringList{QStringLiteral("error: vyplň datum platí DO")});
        QVERIFY(e->value(QStringLiteral("CAR_cardNumber")).isNull());
        QCOMPARE(count(db, QStringLiteral("cards")) + count(db, QStringLiteral("platby")), 0);

        // A date typed and emptied again is no date either.
        e->setValidTo(QDate(2018, 10, 2));
        e->setValidTo(QDate());
        desk.ui.shown.clear();
        QVERIFY(!e->issue(QString()));
        QCOMPARE(desk.ui.shown, QStringList{QStringLiteral("error: vyplň datum platí DO")});

        // With an end typed, the issue goes through, and the stored end is exactly the typed
        // 2018-10-02.
        e->setValidTo(QDate(2018, 10, 2));
        desk.ui.shown.clear();
        desk.ui.answers = {true};
        QVERIFY(e->issue(QString()));
        const QSqlRecord card = storedCard(db, 10001);
        QCOMPARE(card.value(QStringLiteral("CAR_validTo")).toDate(), QDate(2018, 10, 2));
        // A transfer books no document, so the document note, with the period running to the typed
        // end, is checked only for the other payments.
        if (payment != 2)
            QCOMPARE(db.scalar(QStringLiteral("select POZNAMKA from platby")).toString(),
                     QStringLiteral("úhrada poplatku za kartu 10001\rna období 03.04.2018 - 02.10.2018"));
    }

    // An issue is booked at the rate of its period: the editor's totals, the
    // card's DAN and the document agree, and 21 % stays as it always was.
    void issueIsSplitAtThePeriodsRate_data()
    {
        // The price includes VAT and is per unit. The count multiplies it, and the rate splits the
        // total into base and VAT. For example, 560 × 2 = 1120 gives 1000.00 + 120.00, and 1200 at
        // 15 % gives 1200 / 1.15 = 1043.478, rounded to 1043.48, leaving 156.52.
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("vat");
        QTest::newRow("0 %") << 0 << "1000" << 1 << "1000.00"
                             << "0.00";
        QTest::newRow("10 %") << 10 << "1100" << 1 << "1000.00"
                              << "100.00";
        QTest::newRow("12 %, two months") << 12 << "560" << 2 << "1000.00"
                                          << "120.00";
        QTest::newRow("15 %: the catalogue's 1000 + 150") << 15 << "1150" << 1 << "1000.00"
                                                          << "150.00";
        QTest::newRow("15 %: 1200") << 15 << "1200" << 1 << "1043.48"
                                    << "156.52";
        // At 21 %, 1200 splits as 1200 / 1.21 = 991.74 plus 208.26, the same split cashIssue
        // expects.
        QTest::newRow("21 %") << 21 << "1200" << 1 << "991.74"
                              << "208.26";
    }
    void issueIsSplitAtThePeriodsRate()
    {
        QFETCH(int, rate);
        QFETCH(QString, price);
        QFETCH(int, count);
        QFETCH(QString, base);
        QFETCH(QString, vat);
        // The resident's monthly period (index 1) at the rate and price of the row.
        db.exec(QStringLiteral("UPDATE basic_period SET CENA=?, DAN=? WHERE ID=12"), {price, rate});
        Desk desk(db);
        Filled f;
        f.period = 1;
        auto e = newCard(desk, 80, f);
        // The count is set after the period, so the totals are recomputed for it before they are
        // read.
        e->setCount(count);
        QCOMPARE(e->value(QStringLiteral("DAN")).toInt(), rate);
        QCOMPARE(Money::fromVariant(e->value(QStringLiteral("ZAKLAD"))), *Money::parse(base));
        QCOMPARE(Money::fromVariant(e->value(QStringLiteral("DPH"))), *Money::parse(vat));
        desk.ui.answers = {true};
        QVERIFY(e->issue(QString()));
        // Card and document are joined by card number. The card's base, VAT and rate must equal
        // the document's, and the document's price is the whole total.
        QSqlQuery doc = db.exec(QStringLiteral("select c.ZAKLAD, c.DPH, c.DAN, p.ZAKLAD, p.DPH, p.DAN, p.CENA "
                                               "from platby p join cards c on c.CAR_cardNumber = p.CAR_cardNumber"));
        QVERIFY(doc.next());
        QStringList values;
        for (int i = 0; i < 7; ++i)
            values << doc.value(i).toString();
        // The expected total is price × count with two decimals. For example, 560 × 2 gives
        // "1120.00".
        const QString total = QString::number(price.toInt() * count) + QStringLiteral(".00");
        QCOMPARE(values, (QStringList{base, vat, QString::number(rate), base, vat, QString::number(rate), total}));
    }

    void cashIssue()
    {
        Desk desk(db);
        Card earlier;
        earlier.number = 10004;
        // Another type in the same zone raises no warning, but its number still counts. The new
        // card is therefore 10005.
        earlier.type = Subscriber; // another type: no warning
        addCard(db, earlier);
        auto e = newCard(desk, 80, {});
        desk.ui.answers = {true};
        QVERIFY(e->issue(QString()));

        // The confirmation shows the sum to pay and the payment type, and it is the only message.
        QCOMPARE(desk.ui.shown, QStringList{QStringLiteral("question: Založit novou parkovací kartu?    \rk úhradě: "
                                                           "1200\rtyp platby: hotově")});
        QCOMPARE(e->tag(), 10005);
        QVERIFY(e->closed());
        const QSqlRecord card = storedCard(db, 10005);
        QVERIFY(!card.isEmpty());
        QCOMPARE(card.value(QStringLiteral("CAR_contractNumber")).toString(), QStringLiteral("1180403001"));
        QCOMPARE(card.value(QStringLiteral("CAR_date_contract")).toDateTime(),
                 QDateTime(QDate(2018, 4, 3), QTime(10, 12, 5)));
        // The issue date comes from the desk clock. The contract date comes from the server time
        // set in init.
        QCOMPARE(card.value(QStringLiteral("CAR_DateIssue")).toDateTime(), desk.clock.time);
        QCOMPARE(card.value(QStringLiteral("CELKEM")).toString(), QStringLiteral("1200.00"));
        QCOMPARE(card.value(QStringLiteral("CAR_validTo")).toDate(), QDate(2019, 4, 2));
        QCOMPARE(card.value(QStringLiteral("CAR_cardStatus")).toInt(), 1);
        QCOMPARE(card.value(QStringLiteral("CAR_Note")).toString(),
                 QStringLiteral("založení   [03.04.2018 10:12:05, JN]") + CR
                     + QStringLiteral(" období \"roční\" 1x 03.04.2018 - 02.04.2019") + CR
                     + QStringLiteral(" zaplaceno Hotově 03.04.2018 10:12:05  1200 Kč, doklad 1180403001"));

        // Exactly one document is booked. It splits the 1200 at 21 % into 991.74 and 208.26.
        QSqlQuery doc = db.exec(QStringLiteral("select POHYB, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, ZAKLAD, "
                                               "DPH, DAN, POZNAMKA from platby"));
        QVERIFY(doc.next());
        QStringList values;
        for (int i = 0; i < 9; ++i)
            values << doc.value(i).toString();
        QCOMPARE(values, (QStringList{"P", "7", "10005", "H", "1200.00", "991.74", "208.26", "21",
                                      "úhrada poplatku za kartu 10005\rna období 03.04.2018 - 02.04.2019"}));
        QVERIFY(!doc.next());

        QCOMPARE(desk.launcher.calls.size(), 1);
        // The launcher is called once, with /UCTE and the document number, and without waiting.
        QCOMPARE(desk.launcher.calls[0].arguments, (QStringList{"/UCTE", "1180403001"}));
        QCOMPARE(desk.launcher.calls[0].wait, false);
    }

    void transferBooksNothing()
    {
        Desk desk(db);
        Filled f;
        f.payment = 2;
        f.invoice = QStringLiteral("FV-2018/77");
        auto e = newCard(desk, 81, f);
        desk.ui.answers = {true};
        QVERIFY(e->issue(QString()));
        // The third line of the confirmation names the transfer.
        QCOMPARE(desk.ui.shown.last().section(CR, 2), QStringLiteral("typ platby: převod.příkazem"));
        const QSqlRecord card = storedCard(db, 20001);
        // With a transfer, the typed invoice number becomes the contract number, and the note ends
        // with the "placeno Převodem" line. No document is booked and nothing is launched.
        QCOMPARE(card.value(QStringLiteral("CAR_contractNumber")).toString(), QStringLiteral("FV-2018/77"));
        QVERIFY(card.value(QStringLiteral("CAR_Note")).toString().endsWith(CR + QStringLiteral(" placeno Převodem ")));
        QCOMPARE(count(db, QStringLiteral("platby")), 0);
        QVERIFY(desk.launcher.calls.isEmpty());
    }

    void noAtTheConfirmationChangesNothing()
    {
        Desk desk(db);
        auto e = newCard(desk, 80, {});
        const QSqlRecord before = e->row();
        desk.ui.answers = {false};
        // A no at the confirmation leaves everything as it was: the editor's row, tag 0, an open
        // editor, no stored card or document, and no launch. This holds even though a remark was
        // passed.
        QVERIFY(!e->issue(QStringLiteral("poznámka")));
        QCOMPARE(e->row(), before);
        QCOMPARE(e->tag(), 0);
        QVERIFY(!e->closed());
        QCOMPARE(count(db, QStringLiteral("cards")) + count(db, QStringLiteral("platby")), 0);
        QVERIFY(desk.launcher.calls.isEmpty());
    }

    void failedWriteBackLeavesNeitherDocumentNorCard()
    {
        Desk desk(db);
        cards::prepareNewCard(db, Clerk, desk.clock, Holder, 80);
        // The clerk's card table no longer fits cards: its insert fails after the booking.
        db.exec(QStringLiteral("ALTER TABLE tmpJNcard ADD COLUMN stray INT"));
        // The editor is opened after the column was added, so its row already carries that column.
        CardEditor e(desk.ctx, CardEditor::New);
        e.chooseType(0);
        e.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB 2345"));
        e.choosePeriod(0);
        e.choosePayment(1);
        const QSqlRecord before = e.row();
        desk.ui.answers = {true};
        // The failing insert throws DbError. The document booked before it is gone as well, and
        // the editor's row, tag and open state are unchanged.
        QVERIFY_THROWS_EXCEPTION(DbError, e.issue(QString()));
        QCOMPARE(count(db, QStringLiteral("platby")), 0);
        QCOMPARE(count(db, QStringLiteral("cards")), 0);
        QVERIFY(desk.launcher.calls.isEmpty());
        QCOMPARE(e.row(), before);
        QCOMPARE(e.tag(), 0);
        QVERIFY(!e.closed());

        // Mended, the same issue goes through with the zone's first number.
        db.exec(QStringLiteral("ALTER TABLE tmpJNcard DROP COLUMN stray"));
        db.exec(QStringLiteral("ALTER TABLE tmpJNcard ADD COLUMN stray INT"));
        db.exec(QStringLiteral("ALTER TABLE tmpJNcard DROP COLUMN stray"));
        // The editor's row still has the extra column, so it is removed there too before the
        // retry.
        e.row().remove(e.row().indexOf(QStringLiteral("stray")));
        desk.ui.answers = {true};
        QVERIFY(e.issue(QString()));
        // The retry gets 10001 and document 1180403001. The failed attempt used up neither the
        // card number nor the document number.
        QCOMPARE(e.tag(), 10001);
        QCOMPARE(count(db, QStringLiteral("platby")), 1);
        QCOMPARE(storedCard(db, 10001).value(QStringLiteral("CAR_contractNumber")).toString(),
                 QStringLiteral("1180403001"));
    }

    void twoClerksIssueAtOnce()
    {
        // Separate connections, as on two workstations, issuing in one zone.
        constexpr int PerClerk = 20;
        QStringList failures;
        QMutex failuresLock;
        auto clerk = [&](const QString &abbreviation) {
            // Each thread opens its own named connection, because Qt allows a database connection
            // to be used only in the thread that created it.
            const QString connection = QStringLiteral("clerk-") + abbreviation;
            {
                Db own(testdb::connect(QStringLiteral("cardissue"), connection));
                Desk desk(own, abbreviation);
                try {
                    for (int i = 0; i < PerClerk; ++i) {
                        cards::prepareNewCard(own, abbreviation, desk.clock, Holder, 81);
                        CardEditor e(desk.ctx, CardEditor::New);
                        e.chooseType(0);
                        e.setValue(QStringLiteral("CAR_InfoTextSPZ"), abbreviation + QString::number(i));
                        e.choosePeriod(1);
                        e.choosePayment(0);
                        desk.ui.answers = {true};
                        // A refused issue is turned into a DbError carrying the shown messages, so
                        // it is collected with the other failures.
                        if (!e.issue(QString()))
                            throw DbError(desk.ui.shown.join(QLatin1Char('|')));
                    }
                } catch (const DbError &err) {
                    // Both threads append to the same list, so the append is locked.
                    QMutexLocker l(&failuresLock);
                    failures << abbreviation + QStringLiteral(": ") + err.text();
                }
                // The Db is destroyed when the block ends, before removeDatabase runs. Qt warns
                // when a connection that is still referenced is removed.
                own.handle().close();
            }
            QSqlDatabase::removeDatabase(connection);
        };
        std::unique_ptr<QThread> a(QThread::create(clerk, QStringLiteral("AA")));
        std::unique_ptr<QThread> b(QThread::create(clerk, QStringLiteral("BB")));
        a->start();
        b->start();
        // Each wait is bounded at two minutes, so a stuck clerk fails the test instead of hanging
        // it.
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        QCOMPARE(failures, QStringList());

        QSet<int> numbers;
        QSqlQuery q = db.exec(QStringLiteral("select CAR_cardNumber from cards"));
        while (q.next())
            numbers.insert(q.value(0).toInt());
        // There are 40 distinct numbers in the table, the highest being 20040. No number was given
        // twice.
        QCOMPARE(numbers.size(), 2 * PerClerk);
        QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 20000 + 2 * PerClerk);
        QCOMPARE(count(db, QStringLiteral("platby")), 2 * PerClerk);
        // Every card has its own document, and every document names its card.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from cards c join platby p on "
                                          "p.CISLODOKLA=c.CAR_contractNumber and p.CAR_cardNumber=c.CAR_cardNumber"))
                     .toInt(),
                 2 * PerClerk);
    }

    // A save that the server rolls back in a deadlock with another workstation
    // is run again as a whole: the remark is written once.
    void savingKeepsTheNumberAndChangesTheId_data()
    {
        // This is how many deadlocks the trigger is to raise before inserts into cards go through.
        QTest::addColumn<int>("deadlocks");
        QTest::newRow("at once") << 0;
        QTest::newRow("after two deadlocks") << 2;
    }
    void savingKeepsTheNumberAndChangesTheId()
    {
        QFETCH(int, deadlocks);
        Desk desk(db);
        const int id = addCard(db, Card{});
        cards::prepareCardEdit(db, Clerk, id);
        CardEditor e(desk.ctx, CardEditor::Edit);
        QSqlQuery ddl(db.handle());
        // The trigger fires before every insert into cards and is driven by the session variable
        // @deadlocks, set just below.
        QVERIFY(ddl.exec(
            testdb::deadlockTrigger(QStringLiteral("deadlock_on_insert"), QStringLiteral("BEFORE INSERT ON cards"))));
        db.exec(QStringLiteral("SET @deadlocks = ?"), {deadlocks});
        // If the save throws, the trigger is dropped before rethrowing, so later tests do not
        // inherit it.
        try {
            e.save(QStringLiteral("volal\ndo kanceláře"));
        } catch (...) {
            ddl.exec(QStringLiteral("DROP TRIGGER deadlock_on_insert"));
            throw;
        }
        QVERIFY(ddl.exec(QStringLiteral("DROP TRIGGER deadlock_on_insert")));
        // @deadlocks is back at 0, so every arranged deadlock happened and the save still
        // finished.
        QCOMPARE(db.scalar(QStringLiteral("select @deadlocks")).toInt(), 0);
        QCOMPARE(e.tag(), 10001);
        QVERIFY(e.closed());
        const QSqlRecord card = storedCard(db, 10001);
        // Saving rewrites the card as a new row: it keeps number 10001, gets a new ID, and leaves
        // a single row.
        QVERIFY(card.value(QStringLiteral("ID")).toInt() != id);
        QCOMPARE(count(db, QStringLiteral("cards")), 1);
        // The remark appears once, after a blank line and the stamp. Its \n line breaks are stored
        // as \r\n.
        QCOMPARE(card.value(QStringLiteral("CAR_Note")).toString(),
                 Card{}.note + CR + CR + QStringLiteral("[03.04.2018 10:12:05, JN]") + CR
                     + QStringLiteral("volal\r\ndo kanceláře\r\n"));
    }

    void twoClerksSavingOneCard()
    {
        // Two clerks open the same card; the first saves it (new ID), then the second.
        const int id = addCard(db, Card{});
        Desk first(db, QStringLiteral("AA"));
        Desk second(db, QStringLiteral("BB"));
        cards::prepareCardEdit(db, QStringLiteral("AA"), id);
        cards::prepareCardEdit(db, QStringLiteral("BB"), id);
        CardEditor a(first.ctx, CardEditor::Edit);
        CardEditor b(second.ctx, CardEditor::Edit);

        // Remarks only: the second save keeps the first clerk's lines.
        a.save(QStringLiteral("první"));
        b.save(QStringLiteral("druhý"));
        QCOMPARE(count(db, QStringLiteral("cards")), 1);
        const QString note = storedCard(db, 10001).value(QStringLiteral("CAR_Note")).toString();
        QVERIFY2(note.contains(QStringLiteral("první")) && note.contains(QStringLiteral("druhý")), qPrintable(note));

        // A changed plate meanwhile: the later save is refused in plain words, nothing changes.
        cards::prepareCardEdit(db, QStringLiteral("AA"), storedCard(db, 10001).value(QStringLiteral("ID")).toInt());
        cards::prepareCardEdit(db, QStringLiteral("BB"), storedCard(db, 10001).value(QStringLiteral("ID")).toInt());
        CardEditor c(first.ctx, CardEditor::Edit);
        CardEditor d(second.ctx, CardEditor::Edit);
        c.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("7GH 1111"));
        c.save(QString());
        const QSqlRecord saved = storedCard(db, 10001);
        try {
            // d still holds the old plate. Its save must throw a DbError that names card 10001
            // rather than a raw duplicate-key message.
            d.save(QStringLiteral("třetí"));
            QFAIL("the second save went through");
        } catch (const DbError &err) {
            QVERIFY2(!err.text().contains(QLatin1String("Duplicate")), qPrintable(err.text()));
            QVERIFY2(err.text().contains(QLatin1String("10001")), qPrintable(err.text()));
        }
        // The refused save changes nothing stored, and d stays open.
        QCOMPARE(storedCard(db, 10001), saved);
        QCOMPARE(d.tag(), 1);
        QVERIFY(!d.closed());
    }
};

// No window is created in this class, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestCardIssue)
#include "test_cardissue.moc"
