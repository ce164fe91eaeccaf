// "Kopie karty": renewal of a valid card and copy of an expired, a cancelled and
// an ended card, through the issue to both cards stored; the stops.
#include "CardFixture.h"
#include "cards/CardEditor.h"

#include <QTest>

using namespace cardfixture;
using cards::CardEditor;

namespace {
// Every line the editor appends to a note begins with a carriage return, so the expected note
// lines below are built from this separator.
const QString CR = QStringLiteral("\r");
// This is the stamp the editor writes into notes. It matches only because init fixes the server
// clock at 03.04.2018 10:12:05 and the desk works as clerk JN.
const QString Stamp = QStringLiteral("[03.04.2018 10:12:05, JN]");
} // namespace

class TestCardCopy : public QObject
{
    Q_OBJECT

    Db db;

private slots:
    // One fresh database serves the whole class. Its rows are reset by init before each test.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("cardcopy"))); }

    void init()
    {
        // Qt calls init before every test function and before every data row, so each row starts
        // from the seeded cards and tables.
        seed(db);
        // Fixing the session timestamp makes server-side dates and stamps repeatable: "today" is
        // 2018-04-03 in every row.
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
    }

    void copyAndRenewal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QDate>("validTo");
        // These are the answers that come after the first one. The first is always the yes to
        // "vytvořit kopii", which copyAndRenewal prepends itself.
        QTest::addColumn<QList<bool>>("answers"); // after "vytvořit kopii"
        QTest::addColumn<int>("oldStatus");
        QTest::addColumn<QString>("lines"); // appended to the old card's note
        QTest::addColumn<QDate>("newFrom");
        QTest::addColumn<QDate>("newTo");
        const QDate ahead(2018, 4, 20), past(2018, 3, 1), today(2018, 4, 3);
        // This is a renewal of a card valid to 2018-04-20. The new card starts the day after,
        // 2018-04-21, and runs a year less a day, to 2019-04-20. The returned old card ends with
        // status 4.
        QTest::newRow("renewal, card returned")
            << 1 << ahead << QList<bool>{true} << 4
            << CR + "zrušení karty (prodloužení)  " + Stamp + CR + " karta byla vrácena " + Stamp << QDate(2018, 4, 21)
            << QDate(2019, 4, 20);
        // This is the same renewal, but the clerk answers no to the return question. The old card
        // gets status 3 and the "NEbyla vrácena" line instead.
        QTest::newRow("renewal, card kept")
            << 1 << ahead << QList<bool>{false} << 3
            << CR + "zrušení karty (prodloužení)  " + Stamp + CR + " karta NEbyla vrácena " + Stamp
            << QDate(2018, 4, 21) << QDate(2019, 4, 20);
        // An expired card still brings the return question. Its copy starts today, 2018-04-03, and
        // ends 2019-04-02, a year less a day later.
        QTest::newRow("expired card") << 1 << past << QList<bool>{true} << 4
                                      << CR + "kopie karty " + Stamp + CR + " karta byla vrácena " + Stamp << today
                                      << QDate(2019, 4, 2);
        // The rows for status 3 and status 4 ask nothing after the copy question. The old card
        // keeps its status and gains only the "kopie karty" line.
        QTest::newRow("cancelled card") << 3 << ahead << QList<bool>{} << 3 << CR + "kopie karty " + Stamp << today
                                        << QDate(2019, 4, 2);
        QTest::newRow("ended card") << 4 << past << QList<bool>{} << 4 << CR + "kopie karty " + Stamp << today
                                    << QDate(2019, 4, 2);
    }
    void copyAndRenewal()
    {
        QFETCH(int, status);
        QFETCH(QDate, validTo);
        QFETCH(QList<bool>, answers);
        Card old;
        old.status = status;
        old.to = QDateTime(validTo, QTime(0, 0));
        const int id = addCard(db, old);
        // The price of period 11 is raised after the old card was stored. CELKEM 1300 below
        // therefore shows that the copy takes the current price, not the old card's.
        db.exec(QStringLiteral("UPDATE basic_period SET CENA=1300 WHERE ID=11")); // today's price

        Desk desk(db);
        cards::prepareCardEdit(db, desk.ctx.cisloPC, id);
        CardEditor e(desk.ctx, CardEditor::Edit);
        // An unsaved change before the copy goes with the new card only.
        e.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("9ZZ 0001"));
        // The copy question comes first and gets a yes. The row's answers then serve the return
        // question, when the row expects one.
        desk.ui.answers = QList<bool>{true} + answers;
        QVERIFY(e.copy());
        // Each expected question is one shown message. So the count is the copy question plus zero
        // or one return question.
        QCOMPARE(desk.ui.shown.size(), 1 + answers.size());
        if (!answers.isEmpty())
            QCOMPARE(desk.ui.shown.last(), QStringLiteral("question:  PK č. 10001 byla vrácena ?  "));

        // The plate typed before the copy appears in the copy's header. This shows the unsaved
        // edit went over to the new card.
        QCOMPARE(e.header(), QStringLiteral("Vexlot - kopie karty č. 10001, RZ 9ZZ 0001"));
        // The copy is a new, unnumbered card: its note and contract number are empty, it has
        // status 1 and today's price, and only issuing and payment are open. Saving, ending, a
        // second copy, the lists and the dates are all closed until the issue.
        QVERIFY(e.value(QStringLiteral("CAR_cardNumber")).isNull());
        QCOMPARE(e.text(QStringLiteral("CAR_Note")), QString());
        QCOMPARE(e.text(QStringLiteral("CAR_contractNumber")), QString());
        QCOMPARE(e.value(QStringLiteral("CAR_cardStatus")).toInt(), 1);
        QTEST(e.value(QStringLiteral("CAR_validFrom")).toDate(), "newFrom");
        QTEST(e.value(QStringLiteral("CAR_validTo")).toDate(), "newTo");
        QCOMPARE(e.text(QStringLiteral("CELKEM")), QStringLiteral("1300"));
        QVERIFY(e.canIssue() && e.paymentEnabled());
        QVERIFY(!e.canSave() && !e.canEnd() && !e.canCopy() && !e.listsEnabled() && !e.datesEnabled());
        // Nothing is stored before the issue.
        QCOMPARE(storedCard(db, 10001).value(QStringLiteral("CAR_cardStatus")).toInt(), status);

        desk.ui.answers = {true};
        QVERIFY(e.issue(QString()));
        // The issue gives the next number of the zone, 10002 after the old 10001.
        QCOMPARE(e.tag(), 10002);
        QCOMPARE(count(db, QStringLiteral("cards")), 2);
        // Issuing also closes the old card. It is rewritten as a new row, so its ID differs from
        // the original. It gets the row's status and note lines after its original note, and keeps
        // its own plate rather than the edited one.
        const QSqlRecord closed = storedCard(db, 10001);
        QTEST(closed.value(QStringLiteral("CAR_cardStatus")).toInt(), "oldStatus");
        QFETCH(QString, lines);
        QCOMPARE(closed.value(QStringLiteral("CAR_Note")).toString(), old.note + lines);
        QCOMPARE(closed.value(QStringLiteral("CAR_InfoTextSPZ")).toString(), old.plate);
        QVERIFY(closed.value(QStringLiteral("ID")).toInt() != id);

        const QSqlRecord fresh = storedCard(db, 10002);
        QCOMPARE(fresh.value(QStringLiteral("CAR_cardStatus")).toInt(), 1);
        QCOMPARE(fresh.value(QStringLiteral("CAR_InfoTextSPZ")).toString(), QStringLiteral("9ZZ 0001"));
        QTEST(fresh.value(QStringLiteral("CAR_validFrom")).toDate(), "newFrom");
        // The new card's note starts with its own founding stamp, not with the old card's note.
        QVERIFY(fresh.value(QStringLiteral("CAR_Note")).toString().startsWith(QStringLiteral("založení   ") + Stamp));
        QCOMPARE(fresh.value(QStringLiteral("CAR_contractNumber")).toString(), QStringLiteral("1180403001"));
        // Only the new card is booked, so there is exactly one payment document.
        QCOMPARE(count(db, QStringLiteral("platby")), 1);
    }

    void stopsAndLeavingChangeNothing_data()
    {
        QTest::addColumn<bool>("typeGone");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("shown");
        // When the card's type has been deleted, the copy is refused with an error, and the yes
        // answer waiting for a question is never used.
        QTest::newRow("type gone") << true << QList<bool>{true} << false
                                   << "error: NELZE vytvořit kopii. Typ karty neexistuje.  ";
        // Answering no to the copy question stops it.
        QTest::newRow("No to the copy") << false << QList<bool>{false} << false
                                        << "question: vytvořit kopii této PK ?  ";
        // In this row the copy is made, and the editor is then dropped without an issue, which is
        // what Zpět does. Both yes answers are supplied, so the copy question and any question
        // after it are answered.
        QTest::newRow("Zpět after the copy")
            << false << QList<bool>{true, true} << true << "question: vytvořit kopii této PK ?  ";
    }
    void stopsAndLeavingChangeNothing()
    {
        QFETCH(bool, typeGone);
        QFETCH(QList<bool>, answers);
        const int id = addCard(db, Card{});
        if (typeGone)
            db.exec(QStringLiteral("DELETE FROM card_type WHERE ID=?"), {Resident});
        const QSqlRecord stored = storedCard(db, 10001);
        Desk desk(db);
        cards::prepareCardEdit(db, desk.ctx.cisloPC, id);
        {
            // The editor lives in its own block, so it is destroyed before the stored card is
            // checked, as when the window is left.
            CardEditor e(desk.ctx, CardEditor::Edit);
            const QSqlRecord before = e.row();
            desk.ui.answers = answers;
            QTEST(e.copy(), "copied");
            QTEST(desk.ui.shown.first(), "shown");
            // After an accepted copy the editor's row is the copy. The row can therefore be
            // compared with the original only when no copy was made.
            if (!e.copyOf())
                QCOMPARE(e.row(), before);
        }
        // In every row the stored card, the card count and the payment count stay as they were
        // before the editor opened.
        QCOMPARE(storedCard(db, 10001), stored);
        QCOMPARE(count(db, QStringLiteral("cards")), 1);
        QCOMPARE(count(db, QStringLiteral("platby")), 0);
    }
};

QTEST_GUILESS_MAIN(TestCardCopy)
#include "test_cardcopy.moc"
