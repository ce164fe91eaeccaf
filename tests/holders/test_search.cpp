// The search dialog: its three lists, the phrase rule (upper case, diacritics
// kept, plain text), rows without text, the typing delay and the outputs.
#include "Doubles.h"
#include "Fixture.h"
#include "data/AppContext.h"
#include "holders/Overview.h"
#include "holders/hledat.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Drives the search dialog TFhledat directly, with no user and no event loop in most tests.
// showMode fills its inputs and calls FormShow; rows types a phrase and calls the timer slot at
// once. Each test reads column 0 of FDQuery2 as the visible list. db, ctx and ui come from
// fixture::Workstation.
class TestSearch : public QObject, fixture::Workstation
{
    Q_OBJECT

    std::unique_ptr<TFhledat> d;

    // The list after the phrase has been typed and the delay has passed.
    QStringList rows(const QString &phrase)
    {
        // Calling Timer1Timer directly skips the typing delay, so the list is already filtered
        // when it is read below; only typingDelaysTheReRead relies on the real timer.
        d->Edit1->setText(phrase);
        d->Timer1Timer();
        QStringList out;
        // Only column 0 is read. For holders it is the searched column; in card and box mode it is
        // the whole joined row text.
        for (int i = 0; i < d->FDQuery2->rowCount(); ++i)
            out << d->FDQuery2->data(d->FDQuery2->index(i, 0)).toString();
        return out;
    }
    void showMode(int mode, const QString &sloup = QString(), int zone = 0, bool jenPlatne = false)
    {
        // All four inputs are assigned on every call before FormShow. The defaults give no zone
        // limit (zone 0 lists all six holders) and cards of any status, so no setting from an
        // earlier showMode carries over.
        d->tag = mode;
        d->sloup = sloup;
        d->zone = zone;
        d->jenPlatne = jenPlatne;
        d->FormShow();
    }

private slots:
    void initTestCase()
    {
        // The office named "search" gets the shared fixture rows first. The inserts below add rows
        // that only these tests need.
        openOffice(QStringLiteral("search"));
        fixture::load(db);
        // Texts that look like patterns, and a holder without a street.
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=5, OWN_name='Sleva 100% a_b', OWN_streetCP=NULL"));
        // The C++ literal yields 'O''Brien\\1' in SQL, which stores O'Brien\1. The phrase row
        // "'brien\\1" then checks that both the apostrophe and the backslash are matched as plain
        // characters.
        db.exec(
            QStringLiteral("INSERT INTO owners SET ID_owner=6, OWN_name='Sleva 100 ab', OWN_streetCP='O''Brien\\\\1'"));
        // A card without a plate: no row text at all.
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=30001, CAR_owner_id=3, CAR_cardStatus=1, "
                               "CAR_Area_ID='9', CAR_streetName='Zóna', CAR_validTo='2019-01-01'"));
    }
    void init()
    {
        // QtTest calls init before every test function and every data row, so each one gets a new
        // dialog and starts with no messages recorded.
        ui.shown.clear();
        d = std::make_unique<TFhledat>(*ctx);
    }
    // Any message the dialog showed the user and no test consumed fails the test, with all the
    // messages joined in the failure text.
    void cleanup() { QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n')))); }

    // Each expected list is in the order of the searched column. The dialog both sorts by that
    // column and matches the phrase against it.
    void phraseRules_data()
    {
        QTest::addColumn<QString>("sloup");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty phrase: all, by the column")
            << "OWN_name"
            << ""
            << QStringList{"Adam Alfa", "Božena Beta", "Cyril Cé", "Dana Delta", "Sleva 100 ab", "Sleva 100% a_b"};
        // The lower-case phrase "alfa" still finds "Adam Alfa", because matching compares in upper
        // case.
        QTest::newRow("lower case finds capitals") << "OWN_name"
                                                   << "alfa" << QStringList{"Adam Alfa"};
        QTest::newRow("diacritics count") << "OWN_name"
                                          << "bo\u017e" << QStringList{"Božena Beta"};
        // "boz" finds nothing: ž is not folded to z, so a phrase without diacritics misses
        // "Božena".
        QTest::newRow("no folding of diacritics") << "OWN_name"
                                                  << "boz" << QStringList{};
        QTest::newRow("upper-case diacritics") << "OWN_name"
                                               << "CÉ" << QStringList{"Cyril Cé"};
        QTest::newRow("percent is a character") << "OWN_name"
                                                << "100%" << QStringList{"Sleva 100% a_b"};
        QTest::newRow("underscore is a character") << "OWN_name"
                                                   << "a_b" << QStringList{"Sleva 100% a_b"};
        // "0 a" matches "Sleva 100 ab" but not "Sleva 100% a_b", where the 0 is followed by %
        // rather than a blank.
        QTest::newRow("blanks count") << "OWN_name"
                                      << "0 a" << QStringList{"Sleva 100 ab"};
        QTest::newRow("apostrophe and backslash") << "OWN_streetCP"
                                                  << "'brien\\1" << QStringList{"O'Brien\\1"};
        // Holder 5's NULL street shows as an empty row and only while the phrase is empty. Any
        // phrase drops NULL rows, since they have no text to match.
        QTest::newRow("NULL shows only without a phrase")
            << "OWN_streetCP"
            << "" << QStringList{"", "Husova 1", "Husova 2", "Husova 3", "Husova 4", "O'Brien\\1"};
        // The phrase is matched against the shown dd.MM.yyyy hh:mm:ss text, not the stored value.
        // The four fixture holders added at that moment give four equal rows.
        QTest::newRow("date-time as shown") << "OWN_dateAdd"
                                            << "02.01.2018 08" << QStringList(4, "02.01.2018 08:00:00");
    }
    void phraseRules()
    {
        QFETCH(QString, sloup);
        QFETCH(QString, phrase);
        QFETCH(QStringList, expected);
        // Mode 1 is the holder list, searched and sorted by the given owners column.
        showMode(1, sloup);
        QCOMPARE(rows(phrase), expected);
    }

    // "datum založení" lists by the date itself: by year, month and day, not by
    // the text, which begins with the day of the month.
    void holdersByDateAddedInDateOrder()
    {
        // The dates are chosen so that text order and date order differ. For example, "31.12.2017"
        // sorts after "02.01.2018" as text but comes first by date.
        const QList<QPair<int, QString>> added{{7, "2019-03-05 07:00:00"},
                                               {8, "2017-12-31 23:00:00"},
                                               {9, "2018-11-01 12:00:00"},
                                               {10, "2018-01-02 07:59:59"}};
        // Holder IDs 7 to 10 do not clash with the fixture or initTestCase holders, and the DELETE
        // at the end removes exactly this range.
        for (const auto &[id, when] : added)
            db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=?, OWN_name='Datum', OWN_dateAdd=?"), {id, when});
        // In "2018 0", the blank after 2018 counts. It matches "02.01.2018 07:59:59" and
        // "…08:00:00" but not "01.11.2018 12:00:00", where 2018 is followed by " 1".
        showMode(1, QStringLiteral("OWN_dateAdd"));
        const QStringList all = rows(QString());
        // Holders 5 and 6 have no date: they come first.
        const QStringList dated = all.mid(2);
        QCOMPARE(dated, (QStringList{"31.12.2017 23:00:00", "02.01.2018 07:59:59", "02.01.2018 08:00:00",
                                     "02.01.2018 08:00:00", "02.01.2018 08:00:00", "02.01.2018 08:00:00",
                                     "01.11.2018 12:00:00", "05.03.2019 07:00:00"}));
        // A phrase still matches the text as shown, in date order.
        QCOMPARE(rows(QStringLiteral("2018 0")),
                 (QStringList{"02.01.2018 07:59:59", "02.01.2018 08:00:00", "02.01.2018 08:00:00",
                              "02.01.2018 08:00:00", "02.01.2018 08:00:00"}));
        // The first filtered row is holder 10, dated 2018-01-02 07:59:59. Taking it yields vyhl
        // "10", which shows the output follows the sorted row and not the insert order.
        d->DBGrid1->setCurrentIndex(d->FDQuery2->index(0, 0));
        d->Button1Click();
        QCOMPARE(d->vyhl, QStringLiteral("10"));
        // Removing the added holders keeps the six-holder counts that later test functions expect.
        db.exec(QStringLiteral("DELETE FROM owners WHERE ID_owner BETWEEN 7 AND 10"));
    }

    void zoneConditionLimitsHolderSearch()
    {
        // Zone 80 leaves only Adam Alfa and Dana Delta. The phrase "a" then filters within that
        // limited set and still matches both.
        showMode(1, QStringLiteral("OWN_name"), 80);
        QCOMPARE(rows(QString()), (QStringList{"Adam Alfa", "Dana Delta"}));
        QCOMPARE(rows(QStringLiteral("a")), (QStringList{"Adam Alfa", "Dana Delta"}));
        // Row 1 of the zone list is Dana Delta, so the accepted output is holder ID "4".
        d->DBGrid1->setCurrentIndex(d->FDQuery2->index(1, 0));
        d->Button1Click();
        QCOMPARE(d->vyhl, QStringLiteral("4"));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        // Each closing drops the phrase.
        QVERIFY(d->Edit1->text().isEmpty());
    }

    void cardAndBoxLists()
    {
        // Mode 2 lists cards. Each row joins card number, plate, street name and holder name with
        // three blanks between them.
        showMode(2, QStringLiteral("CAR_cardNumber"));
        QStringList all = rows(QString());
        QCOMPARE(all.size(), 8); // every card, whatever its status
        QCOMPARE(all.first(), QStringLiteral("10001   1A1 0001   Zóna   Adam Alfa"));
        // The card inserted in initTestCase has no plate and yields a wholly empty row. It appears
        // only while the phrase is empty.
        QVERIFY(all.contains(QString())); // the card without a plate
        // "z" matches the other rows through "Zóna", but the empty row has nothing to match.
        QVERIFY(!rows(QStringLiteral("z")).contains(QString()));
        QCOMPARE(rows(QStringLiteral("beta")), QStringList{"20001   2B2 0001   Zóna   Božena Beta"});
        // After the "beta" filter only one row is left, and Button1Click takes it. vyhl gets the
        // card number, and where is "2", as it is again for the same holder's box row below.
        d->Button1Click();
        QCOMPARE(d->vyhl, QStringLiteral("20001"));
        QCOMPARE(d->where, QStringLiteral("2"));

        // Boxes: only cards with a box; with jenPlatne only valid ones.
        showMode(3, QStringLiteral("CAR_Area_ID"), 0, false);
        QCOMPARE(rows(QString()).size(), 2);
        // Status 3 takes card 20001 out of the jenPlatne list, so the box count drops from 2 to 1.
        // The status is set back to 1 straight after, so the following box search finds box 7
        // again.
        db.exec(QStringLiteral("UPDATE cards SET CAR_cardStatus=3 WHERE CAR_cardNumber=20001"));
        showMode(3, QStringLiteral("CAR_Area_ID"), 0, true);
        QCOMPARE(rows(QString()).size(), 1);
        db.exec(QStringLiteral("UPDATE cards SET CAR_cardStatus=1 WHERE CAR_cardNumber=20001"));
        showMode(3, QStringLiteral("CAR_Area_ID"), 0, true);
        // The trailing blank in "7 " counts, so only the row that starts with box 7 followed by
        // its separator matches.
        QCOMPARE(rows(QStringLiteral("7 ")), QStringList{"7   2B2 0001   Zóna   Božena Beta"});
        d->Button1Click();
        QCOMPARE(d->vyhl, QStringLiteral("7"));
        QCOMPARE(d->where, QStringLiteral("2"));
    }

    void emptyListAndStorno()
    {
        showMode(2, QStringLiteral("CAR_cardNumber"));
        // The first accept on the full list sets non-empty outputs, which the reject below must
        // leave alone.
        d->Button1Click();
        const QString previous = d->vyhl;
        QVERIFY(!previous.isEmpty());
        // Storno keeps the outputs of the last search.
        showMode(2, QStringLiteral("CAR_cardNumber"));
        // reject does not touch vyhl, so it still holds the value from the accept above.
        d->reject();
        QCOMPARE(d->vyhl, previous);
        // Převzít on an empty list gives empty outputs.
        showMode(2, QStringLiteral("CAR_cardNumber"));
        // A phrase that matches nothing gives an empty list. Převzít then still accepts, and it
        // clears both outputs instead of keeping the old ones.
        QVERIFY(rows(QStringLiteral("nic takového")).isEmpty());
        d->Button1Click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(d->vyhl.isEmpty());
        QVERIFY(d->where.isEmpty());
    }

    void typingDelaysTheReRead()
    {
        showMode(1, QStringLiteral("OWN_name"));
        // The dialog is shown so that the typed key and the timer run through the real event loop,
        // unlike the direct Timer1Timer calls in rows.
        d->show();
        // One typed key starts Timer1 with a 500 ms interval; the list is not re-read on the key
        // itself.
        QTest::keyClick(d->Edit1, Qt::Key_D);
        QVERIFY(d->Timer1->isActive());
        QCOMPARE(d->Timer1->interval(), 500);
        QCOMPARE(d->FDQuery2->rowCount(), 6);                        // not yet filtered
        // QTRY polls the event loop until the timer fires, for up to 2000 ms. "d" matches only
        // "Adam Alfa" and "Dana Delta", case ignored.
        QTRY_COMPARE_WITH_TIMEOUT(d->FDQuery2->rowCount(), 2, 2000); // "Adam", "Dana"
        // After firing once, the timer is no longer active, so one pause causes one re-read.
        QVERIFY(!d->Timer1->isActive());
        d->reject();
    }
};

// QTEST_MAIN creates the application object and runs every private slot, each test function once
// per data row.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
