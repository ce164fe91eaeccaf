// Card types and their periods: the price split, the holder choice, what a
// correction may change, a new period's defaults and rows that are refused.
#include "Doubles.h"
#include "Keyboard.h"
#include "TestDb.h"
#include "catalogues/CardTypes.h"
#include "catalogues/typy.h"
#include "data/AppContext.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace catalogues;

// Each test runs on the fixture that init() rebuilds: seven streets, two card types and three
// periods. The tests drive the TFtypy window mostly through its click handlers and then check the
// messages recorded by ui and the rows stored in the database.
class TestCardTypes : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;
    // Filled by init() from lastInsertId, so the tests name the two fixture types without relying
    // on how the server numbers new rows.
    int rezident = 0; // card type ids of the fixture
    int abonent = 0;

    // Each call builds a new context. It still shares db, ui, launcher and clock with every other
    // test, so ui keeps its recorded messages until init() clears them.
    AppContext context() { return AppContext{db, ui, launcher, clock, QString(), QStringLiteral("VD")}; }

    // Only the first result row is read, and each column is turned into text. Comparisons
    // therefore use the server's formatting, such as "1210.00". The list is empty when the query
    // returns no row.
    QVariantList row(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db.exec(sql, values);
        QVariantList out;
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i).toString();
        }
        return out;
    }

    // The table name is pasted straight into the SQL text, so callers pass only literal table
    // names.
    int count(const QString &table) { return db.scalar(QStringLiteral("select count(*) from ") + table).toInt(); }

    // The window shown and the grid moved to the card type with this name.
    std::unique_ptr<TFtypy> openAt(AppContext &ctx, const QString &typeName)
    {
        // The window is created on the heap so the caller owns it and can keep using it after the
        // grid has been moved.
        auto w = std::make_unique<TFtypy>(ctx);
        w->show();
        // Every row is scanned and compared on column 0. If the name occurs twice, the last match
        // wins. If it is not found, the grid stays on the row that show() chose.
        for (int r = 0; r < w->FDTable1->rowCount(); ++r) {
            if (w->FDTable1->item(r, 0)->text() == typeName)
                w->DBGrid1->setCurrentIndex(w->FDTable1->index(r, 0));
        }
        return w;
    }

private slots:
    // The database is created once per run; init() empties and refills the three tables before
    // each test.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("cardtypes"))); }

    void init()
    {
        ui.shown.clear();
        testdb::clear(db, {QStringLiteral("basic_period"), QStringLiteral("card_type"), QStringLiteral("streets")});
        // IDs 1 and 79 are ordinary streets and 80 to 84 are zones. The zone list checked in
        // showsTypesZonesAndPeriodsOfTheSelectedType must leave out 79, so that row tests the
        // lower bound.
        db.exec(QStringLiteral("insert into streets (ID, streetName, STR_CardLabel) values (1, 'Husova', null), "
                               "(79, 'Nádražní', null), (80, 'STARÉ MĚSTO', 'Zóna A'), (81, 'NOVÉ MĚSTO', 'Zóna B'), "
                               "(82, 'MEROV KOMPLET', 'Zóna C'), (83, 'DRAVNICE', 'Dům Dravnice'), "
                               "(84, 'Radiriv Avurira', 'RA')"));
        // "Rezident A" has holder 1, zone 80 and cardCount 1. "Abonent B" has holder 2, zone 81
        // and cardCount 0, so correcting and period tests can tell the two types apart.
        rezident = db.exec(QStringLiteral("insert into card_type (cardType, shortTypeName, basic_card_type, "
                                          "issueCardForStreet, cardCount) values ('Rezident A', 'R', 1, 80, 1)"))
                       .lastInsertId()
                       .toInt();
        abonent = db.exec(QStringLiteral("insert into card_type (cardType, shortTypeName, basic_card_type, "
                                         "issueCardForStreet, cardCount) values ('Abonent B', 'A', 2, 81, 0)"))
                      .lastInsertId()
                      .toInt();
        // Two periods belong to Rezident A and one to Abonent B. In each, ZAKLAD plus DPH equals
        // CENA, for example 991.74 + 208.26 = 1200.
        db.exec(
            QStringLiteral("insert into basic_period (IDCardType, basicPeriod, monthsCount, CENA, DAN, ZAKLAD, "
                           "DPH) values (?, 'roční', 12, 1200, 21, 991.74, 208.26), "
                           "(?, 'měsíční', 1, 150, 21, 123.97, 26.03), (?, 'roční', 12, 6000, 21, 4958.68, 1041.32)"),
            {rezident, rezident, abonent});
    }

    // The expected base is the price divided by 1 + rate/100, rounded to two decimals, and DPH is
    // the rest of the price. For example, 100 at 21 gives 100 / 1.21 = 82.644…, rounded to 82.64,
    // which leaves 17.36.
    void priceSplit_data()
    {
        QTest::addColumn<QString>("cena");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("zaklad");
        QTest::addColumn<QString>("dph");
        QTest::newRow("1210 at 21") << "1210"
                                    << "21"
                                    << "1000"
                                    << "210";
        QTest::newRow("100 at 21, base rounded") << "100"
                                                 << "21"
                                                 << "82.64"
                                                 << "17.36";
        QTest::newRow("500 at 0") << "500"
                                  << "0"
                                  << "500"
                                  << "0";
        QTest::newRow("1150 at 15") << "1150"
                                    << "15"
                                    << "1000"
                                    << "150";
        // The decimal comma is read as a decimal point: 99.90 / 1.10 = 90.818…, rounded to 90.82,
        // which leaves 9.08.
        QTest::newRow("price with a decimal comma") << "99,90"
                                                    << "10"
                                                    << "90.82"
                                                    << "9.08";
        QTest::newRow("empty price counts as 0") << ""
                                                 << "21"
                                                 << "0"
                                                 << "0";
    }
    // toSqlText writes a dot and no trailing zeros, so whole amounts are expected as "1000", not
    // "1000.00".
    void priceSplit()
    {
        QFETCH(QString, cena);
        QFETCH(QString, rate);
        QFETCH(QString, zaklad);
        QFETCH(QString, dph);
        const PriceSplit split = splitPrice(cena, rate);
        QCOMPARE(split.zaklad.toSqlText(), zaklad);
        QCOMPARE(split.dph.toSqlText(), dph);
    }

    // Only whole, non-negative rates pass. A rate of -100 would make the divisor 1 + rate/100
    // zero.
    void priceSplitRefusesBadTexts_data()
    {
        QTest::addColumn<QString>("cena");
        QTest::addColumn<QString>("rate");
        QTest::newRow("rate with decimals") << "100"
                                            << "21.5";
        QTest::newRow("rate as a word") << "100"
                                        << "dvacet";
        QTest::newRow("empty rate") << "100"
                                    << "";
        QTest::newRow("rate -100 would divide by zero") << "100"
                                                        << "-100";
        QTest::newRow("price not an amount") << "sto"
                                             << "21";
    }
    // A refused text must surface as a DbError exception rather than as a split with odd numbers.
    void priceSplitRefusesBadTexts()
    {
        QFETCH(QString, cena);
        QFETCH(QString, rate);
        QVERIFY_THROWS_EXCEPTION(DbError, splitPrice(cena, rate));
    }

    void showsTypesZonesAndPeriodsOfTheSelectedType()
    {
        AppContext ctx = context();
        TFtypy w(ctx);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("typy karet"));
        // Both edit panels start hidden, and the lower area starts at its base height of 200.
        QVERIFY(!w.Panel1->isVisible());
        QVERIFY(!w.Panel3->isVisible());
        QCOMPARE(w.Panel2->height(), 200);
        // Ordered by name; the zone shows its number.
        QCOMPARE(w.FDTable1->rowCount(), 2);
        // The grid is sorted by type name, so "Abonent B" comes first. The zone column shows the
        // street number (81), not the street's name.
        QCOMPARE(w.FDTable1->item(0, 0)->text(), QStringLiteral("Abonent B"));
        QCOMPARE(w.FDTable1->item(0, 1)->text(), QStringLiteral("A"));
        QCOMPARE(w.FDTable1->item(0, 2)->text(), QStringLiteral("81"));
        // The zone list holds the streets above 79 only.
        QStringList zoneNames;
        for (int i = 0; i < w.DBLookupComboBox1->count(); ++i)
            zoneNames << w.DBLookupComboBox1->itemText(i);
        QCOMPARE(zoneNames, (QStringList{"STARÉ MĚSTO", "NOVÉ MĚSTO", "MEROV KOMPLET", "DRAVNICE", "Radiriv Avurira"}));

        // After show() the grid is on row 0, Abonent B, which has a single period. Its price is
        // shown with a decimal comma and two places.
        QCOMPARE(w.FDQuery1->rowCount(), 1);
        QCOMPARE(w.FDQuery1->item(0, 3)->text(), QStringLiteral("6000,00"));
        // Every move reloads the periods, also after another workstation added one.
        db.exec(QStringLiteral("insert into basic_period (IDCardType, basicPeriod, monthsCount, CENA, DAN) "
                               "values (?, 'týdenní', 0, 50, 21)"),
                {rezident});
        w.DBGrid1->setCurrentIndex(w.FDTable1->index(1, 0));
        QCOMPARE(w.FDQuery1->rowCount(), 3);
        // Column 0 holds the period's IDCardType and column 1 its name.
        QCOMPARE(w.FDQuery1->item(2, 0)->text(), QString::number(rezident));
        QCOMPARE(w.FDQuery1->item(2, 1)->text(), QStringLiteral("týdenní"));
        QVERIFY(ui.shown.isEmpty());
    }

    // Escape closes the open panel first, then the window; the controls are
    // read by their captions and labels.
    void escapeClosesThePanelThenTheWindow()
    {
        AppContext ctx = context();
        TFtypy w(ctx);
        // The window must become active for the key clicks below to reach it.
        QVERIFY(keyboard::activate(&w));
        w.Button2->click();
        QVERIFY(w.Panel1->isVisible());
        // Joining the reported faults gives an empty text only when no control lacks an accessible
        // name.
        QCOMPARE(keyboard::accessibleNameFaults(&w).join(QLatin1Char('\n')), QString());
        // The first Escape must hide only the panel and leave the window open.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.Panel1->isVisible());
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // Choosing holder "Dravnice" must store both the letter "T" and the number 4. Zone "DRAVNICE"
    // is stored as its street ID, 83, and a new type gets cardCount 0.
    void newTypeStoresHolderLetterAndNumber()
    {
        AppContext ctx = context();
        TFtypy w(ctx);
        w.show();
        w.Button2Click();
        QVERIFY(w.Panel1->isVisible());
        QCOMPARE(w.Panel1->height(), 160);
        QVERIFY(w.RxDBComboBox1->isEnabled());
        QVERIFY(w.DBLookupComboBox1->isEnabled());
        w.DBEdit1->setText(QStringLiteral("Box - Dravnice"));
        w.RxDBComboBox1->setCurrentIndex(w.RxDBComboBox1->findText(QStringLiteral("Dravnice")));
        w.DBLookupComboBox1->setCurrentIndex(w.DBLookupComboBox1->findText(QStringLiteral("DRAVNICE")));
        w.Button4Click();
        // An empty ui.shown means no message of any kind was shown during the save.
        QCOMPARE(ui.shown, QStringList());
        QVERIFY(!w.Panel1->isVisible());
        QCOMPARE(row(QStringLiteral("select shortTypeName, basic_card_type, issueCardForStreet, cardCount from "
                                    "card_type where cardType = 'Box - Dravnice'")),
                 (QVariantList{"T", "4", "83", "0"}));
        // The new type is selected; its period list is empty.
        QCOMPARE(w.FDTable1->item(w.DBGrid1->currentIndex().row(), 0)->text(), QStringLiteral("Box - Dravnice"));
        QCOMPARE(w.FDQuery1->rowCount(), 0);
    }

    // Each row leaves exactly one of the three required fields empty.
    void newTypeNeedsNameHolderAndZone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("zone");
        QTest::newRow("no holder") << "Nový"
                                   << ""
                                   << "NOVÉ MĚSTO";
        QTest::newRow("no zone") << "Nový"
                                 << "Rezident"
                                 << "";
        QTest::newRow("no name") << ""
                                 << "Rezident"
                                 << "NOVÉ MĚSTO";
    }
    void newTypeNeedsNameHolderAndZone()
    {
        QFETCH(QString, name);
        QFETCH(QString, holder);
        QFETCH(QString, zone);
        AppContext ctx = context();
        TFtypy w(ctx);
        w.show();
        w.Button2Click();
        w.DBEdit1->setText(name);
        w.RxDBComboBox1->setCurrentIndex(w.RxDBComboBox1->findText(holder));
        w.DBLookupComboBox1->setCurrentIndex(w.DBLookupComboBox1->findText(zone));
        w.Button4Click();
        // Exactly one error is shown. The panel stays open for a correction, and only the two
        // fixture types exist in the table.
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(w.Panel1->isVisible());
        QCOMPARE(count(QStringLiteral("card_type")), 2);
    }

    // When correcting, the holder and zone controls are locked and show the stored choice. Only
    // the name and card count reach the database.
    void correctingChangesNameAndCountOnly()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Rezident A"));
        w->Button3Click();
        QVERIFY(w->Panel1->isVisible());
        QVERIFY(!w->RxDBComboBox1->isEnabled());
        QVERIFY(!w->DBLookupComboBox1->isEnabled());
        QCOMPARE(w->RxDBComboBox1->currentText(), QStringLiteral("Rezident"));
        QCOMPARE(w->DBLookupComboBox1->currentText(), QStringLiteral("STARÉ MĚSTO"));
        QCOMPARE(w->DBEdit2->text(), QStringLiteral("1"));
        w->DBEdit1->setText(QStringLiteral("Rezident - Staré Město"));
        w->DBEdit2->setText(QStringLiteral("0"));
        // Even a choice changed behind the locked controls does not move the type.
        w->RxDBComboBox1->setCurrentIndex(3);
        w->DBLookupComboBox1->setCurrentIndex(3);
        w->Button4Click();
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(row(QStringLiteral("select cardType, shortTypeName, basic_card_type, issueCardForStreet, cardCount "
                                    "from card_type where ID = ?"),
                     {rezident}),
                 (QVariantList{"Rezident - Staré Město", "R", "1", "80", "0"}));
    }

    void typePanelBackDiscards()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Rezident A"));
        w->Button3Click();
        w->DBEdit1->setText(QStringLiteral("jiný název"));
        // Button5 hides the panel without writing the typed name.
        w->Button5Click();
        QVERIFY(!w->Panel1->isVisible());
        QCOMPARE(row(QStringLiteral("select cardType from card_type where ID = ?"), {rezident}),
                 QVariantList{"Rezident A"});
    }

    void newPeriodStartsAt21ForTheSelectedType()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Rezident A"));
        // Button7 opens the period panel for the selected type, and the lower area grows by
        // exactly the panel's height.
        w->Button7Click();
        QVERIFY(w->Panel3->isVisible());
        QCOMPARE(w->Panel3->height(), TFtypy::PeriodPanelHeight);
        QCOMPARE(w->Panel2->height(), TFtypy::LowerAreaHeight + TFtypy::PeriodPanelHeight);
        // The type's row may have scrolled away: the panel names the type.
        QCOMPARE(w->Label20->text(), QStringLiteral("Nové období typu karty „Rezident A“ (STARÉ MĚSTO)"));
        // A new period starts with a rate of 21 and an empty price.
        QCOMPARE(w->RxDBComboBox3->currentText(), QStringLiteral("21"));
        QVERIFY(w->DBEdit21->text().isEmpty());
        w->DBEdit20->setText(QStringLiteral("pololetní"));
        w->RxDBComboBox2->setEditText(QStringLiteral("1"));
        w->DBEdit21->setText(QStringLiteral("1210"));
        // Leaving the price field splits it: 1210 / 1.21 = 1000, leaving 210. Both are shown with
        // a decimal comma.
        w->DBEdit21Exit();
        QCOMPARE(w->DBEdit22->text(), QStringLiteral("1000,00"));
        QCOMPARE(w->DBEdit23->text(), QStringLiteral("210,00"));
        // Button9 stores the period, hides the panel and shrinks the lower area back to 200.
        w->Button9Click();
        QCOMPARE(ui.shown, QStringList());
        QVERIFY(!w->Panel3->isVisible());
        QCOMPARE(w->Panel2->height(), 200);
        QCOMPARE(row(QStringLiteral("select IDCardType, monthsCount, CENA, DAN, ZAKLAD, DPH from basic_period "
                                    "where basicPeriod = 'pololetní'")),
                 (QVariantList{QString::number(rezident), "1", "1210.00", "21", "1000.00", "210.00"}));
        QCOMPARE(w->FDQuery1->rowCount(), 3);
        // The stored period becomes the current row of the period grid.
        QCOMPARE(w->FDQuery1->item(w->DBGrid2->currentIndex().row(), 1)->text(), QStringLiteral("pololetní"));
    }

    // The supervisor types what the lists do not offer: the table stores it.
    void periodOfThreeMonthsAtTwelvePercent()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Rezident A"));
        w->Button7Click();
        w->DBEdit20->setText(QStringLiteral("čtvrtletí"));
        w->RxDBComboBox2->setEditText(QStringLiteral("3"));
        w->RxDBComboBox3->setEditText(QStringLiteral("12"));
        w->DBEdit21->setText(QStringLiteral("1120"));
        w->Button9Click();
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(row(QStringLiteral("select monthsCount, CENA, DAN from basic_period where basicPeriod = 'čtvrtletí'")),
                 (QVariantList{"3", "1120.00", "12"}));
    }

    void changingTheRateSplitsAtOnce()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Abonent B"));
        // Button8 opens the selected period for correction, with its stored price in the field.
        w->Button8Click();
        QCOMPARE(w->DBEdit21->text(), QStringLiteral("6000,00"));
        // 1150 at the stored rate of 21 gives 1150 / 1.21 = 950.413…, rounded to 950.41.
        w->DBEdit21->setText(QStringLiteral("1150"));
        w->DBEdit21Exit();
        QCOMPARE(w->DBEdit22->text(), QStringLiteral("950,41"));
        // Picking a rate from the list re-splits at once, without leaving the price field: 1150 /
        // 1.15 = 1000, leaving 150.
        w->RxDBComboBox3->setCurrentIndex(w->RxDBComboBox3->findText(QStringLiteral("15")));
        QCOMPARE(w->DBEdit22->text(), QStringLiteral("1000,00"));
        QCOMPARE(w->DBEdit23->text(), QStringLiteral("150,00"));
        // Saved only by "Zapsat".
        QCOMPARE(row(QStringLiteral("select CENA, DAN from basic_period where IDCardType = ?"), {abonent}),
                 (QVariantList{"6000.00", "21"}));
        w->Button9Click();
        QCOMPARE(row(QStringLiteral("select CENA, DAN, ZAKLAD, DPH from basic_period where IDCardType = ?"), {abonent}),
                 (QVariantList{"1150.00", "15", "1000.00", "150.00"}));
    }

    void rateNotAWholeNumberKeepsTheSplit()
    {
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Abonent B"));
        w->Button8Click();
        QCOMPARE(w->Label20->text(), QStringLiteral("Oprava období typu karty „Abonent B“ (NOVÉ MĚSTO)"));
        // "2l" ends in a letter, so it is not a whole number. The split keeps the stored base and
        // DPH, and the panel stays open.
        w->RxDBComboBox3->setEditText(QStringLiteral("2l"));
        w->DBEdit21Exit();
        QCOMPARE(ui.errors(), QStringList{QStringLiteral("Sazba DPH „2l“ není celé číslo 0 nebo větší.")});
        QCOMPARE(w->DBEdit22->text(), QStringLiteral("4958,68"));
        QCOMPARE(w->DBEdit23->text(), QStringLiteral("1041,32"));
        QVERIFY(w->Panel3->isVisible());
    }

    // The months and price problems are caught before the server is asked. The last row is refused
    // by the server itself, and its own message is passed on.
    void refusedPeriodStaysInEdit_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("cena");
        QTest::addColumn<QString>("message");
        // The card editor would leave the end of such a card to chance.
        QTest::newRow("months empty") << ""
                                      << "100"
                                      << "Vyplňte počet měsíců";
        QTest::newRow("months blank") << "  "
                                      << "100"
                                      << "Vyplňte počet měsíců";
        QTest::newRow("months not a number") << "dvanáct"
                                             << "100"
                                             << "počet měsíců: „dvanáct“ není celé číslo.";
        QTest::newRow("price with three decimals") << "12"
                                                   << "100,125"
                                                   << "cena: „100,125“ má víc než dvě desetinná místa.";
        // The server's own text for a value its table refuses.
        QTest::newRow("price refused by the server") << "12"
                                                     << "12345678901"
                                                     << "Out of range value for column 'CENA'";
    }
    void refusedPeriodStaysInEdit()
    {
        QFETCH(QString, months);
        QFETCH(QString, cena);
        QFETCH(QString, message);
        AppContext ctx = context();
        auto w = openAt(ctx, QStringLiteral("Abonent B"));
        w->Button7Click();
        w->DBEdit20->setText(QStringLiteral("zkušební"));
        w->RxDBComboBox2->setEditText(months);
        w->DBEdit21->setText(cena);
        w->Button9Click();
        QCOMPARE(ui.errors().size(), 1);
        // On failure, QVERIFY2 prints the message that was actually shown.
        QVERIFY2(ui.errors().first().contains(message), qPrintable(ui.errors().first()));
        QVERIFY(w->Panel3->isVisible());
        QCOMPARE(w->DBEdit20->text(), QStringLiteral("zkušební"));
        // The refused period was not written, so the three fixture periods remain.
        QCOMPARE(count(QStringLiteral("basic_period")), 3);
        // "zpět" drops the row and shrinks the lower area again.
        w->Button10Click();
        QVERIFY(!w->Panel3->isVisible());
        QCOMPARE(w->Panel2->height(), 200);
        QCOMPARE(count(QStringLiteral("basic_period")), 3);
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCardTypes)
#include "test_cardtypes.moc"
