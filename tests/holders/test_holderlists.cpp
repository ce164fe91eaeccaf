// The holder lists the server keeps (drzitele_zony): a zone's list holds
// exactly the holders the overview's zone condition admits ("a card of the
// zone, valid or not"), in name order, through every change of holders and
// cards; the upgrade adds and fills them; the change rows name what changed.
#include "Fixture.h"
#include "data/HolderLists.h"
#include "data/SchemaUpgrade.h"

#include <QSqlQuery>
#include <QTest>

// Checks that the holder lists the server keeps in drzitele_zony follow the zone condition worked
// out from owners and cards. Each test changes data with plain SQL, then verifySame compares the
// kept list with the defined list for zones 0, 80, 81 and 82, both ordered by name and then key,
// and also requires holderlists::differences to report nothing. The database is made once per run
// and the fixture is loaded before each test. Other tests cover a rolled-back transaction, the
// change rows in drzitele_zmeny, and the schema upgrade that makes and fills the tables.
class TestHolderLists : public QObject
{
    Q_OBJECT

    Db db;

    // Runs the query and collects the first column of every row as a string; no rows gives an
    // empty list.
    QStringList keys(const QString &sql, const QVariantList &values = {})
    {
        QStringList out;
        QSqlQuery q = db.exec(sql, values);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The list the server keeps, and the list as the zone condition gives it
    // from owners and cards, both in the overview's order.
    QStringList kept(int zone)
    {
        // Only rows with KARET above zero count as members, so a row left with a zero count counts
        // as absent; the upgrade test relies on this when it zeroes zone 82.
        return keys(QStringLiteral("select ID_owner from drzitele_zony where ZONA=? and KARET>0 "
                                   "order by OWN_name, ID_owner"),
                    {zone});
    }
    QStringList defined(int zone)
    {
        // Zone 0 is the overview on all zones: every stored holder, with or without a card.
        if (zone == 0)
            return keys(QStringLiteral("select ID_owner from owners order by OWN_name, ID_owner"));
        // A holder belongs to a zone if any of its cards, ended or not, has that CAR_parkStreet;
        // DISTINCTROW keeps a holder with several such cards once, and cards whose owner is not in
        // owners add nobody.
        return keys(QStringLiteral("select ID_owner from owners where ID_owner IN (select DISTINCTROW CAR_owner_id "
                                   "from cards where CAR_parkStreet=?) order by OWN_name, ID_owner"),
                    {zone});
    }
    // The upgrade's changes of the holder lists.
    static QStringList ours(const schemaupgrade::Plan &plan)
    {
        // Keeps only the plan's changes whose text names a drzitele_ table, so the upgrade test
        // counts the holder-list work apart from other schema changes.
        QStringList out;
        for (const schemaupgrade::Change &c : plan.changes)
            if (c.text.contains(QLatin1String("drzitele_")))
                out << c.text;
        return out;
    }
    void verifySame(const char *step)
    {
        // On a mismatch the message names the step and the zone and prints both lists
        // comma-joined, so the extra or missing key shows directly.
        for (const int zone : {0, 80, 81, 82})
            QVERIFY2(kept(zone) == defined(zone),
                     qPrintable(QStringLiteral("%1, zone %2: %3 against %4")
                                    .arg(QLatin1String(step))
                                    .arg(zone)
                                    .arg(kept(zone).join(QLatin1Char(',')), defined(zone).join(QLatin1Char(',')))));
        // A second check through the library itself, which must return no differing rows.
        const QStringList differences = holderlists::differences(db);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("holderlists")));
        fixture::setClock(db);
    }
    void init() { fixture::load(db); }

    // Each step is a change an office makes; after each the kept lists equal
    // the zone condition's.
    void listsFollowEveryChange_data()
    {
        QTest::addColumn<QStringList>("statements");
        // No statements: the fixture as loaded must already agree.
        QTest::newRow("the fixture: ended cards count, a holder without a card is in no zone") << QStringList{};
        QTest::newRow("a holder's last card of a zone ended and removed")
            << QStringList{QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=10006")};
        QTest::newRow("a second card in a zone, one of them removed")
            << QStringList{QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20002, CAR_owner_id=2, "
                                          "CAR_parkStreet=81"),
                           QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=20001")};
        QTest::newRow("a holder with cards in two zones")
            << QStringList{QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20003, CAR_owner_id=1, "
                                          "CAR_parkStreet=81")};
        QTest::newRow("a card moved to another zone and to another holder")
            << QStringList{QStringLiteral("UPDATE cards SET CAR_parkStreet=82 WHERE CAR_cardNumber=10006"),
                           QStringLiteral("UPDATE cards SET CAR_owner_id=3 WHERE CAR_cardNumber=20001")};
        // Holder 7 has a card in zone 81 before holder 7 is stored, so holder 7 appears in that
        // list only after the insert into owners; the card without CAR_parkStreet adds holder 3 to
        // no zone.
        QTest::newRow("a card without a zone, or of a holder not yet stored, then stored")
            << QStringList{QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20004, CAR_owner_id=7, "
                                          "CAR_parkStreet=81"),
                           QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20005, CAR_owner_id=3"),
                           QStringLiteral("INSERT INTO owners SET ID_owner=7, OWN_name='Aleš Nový'")};
        // Renames move a holder within the name order; the upper-case name and the NULL name test
        // that ties and empty names sort alike in both queries.
        QTest::newRow("a holder renamed to the front, to the same name in capitals, and without a name")
            << QStringList{QStringLiteral("UPDATE owners SET OWN_name='Zbyněk Alfa' WHERE ID_owner=1"),
                           QStringLiteral("UPDATE owners SET OWN_name='DANA DELTA' WHERE ID_owner=4"),
                           QStringLiteral("UPDATE owners SET OWN_name=NULL WHERE ID_owner=2")};
        // Holder 1's cards stay while the holder row is gone, so the lists must drop holder 1 and
        // take it back once the same key is stored again.
        QTest::newRow("a holder saved by the editor (deleted and stored again with its key)")
            << QStringList{QStringLiteral("DELETE FROM owners WHERE ID_owner=1"),
                           QStringLiteral("INSERT INTO owners SET ID_owner=1, OWN_name='Adam Alfa mladší'")};
        // Cards of holder 4 remain but point at no stored holder, and holder 2's cards still carry
        // key 2, so holder 9 starts in no zone.
        QTest::newRow("a holder deleted with its cards left, and one given another key")
            << QStringList{QStringLiteral("DELETE FROM owners WHERE ID_owner=4"),
                           QStringLiteral("UPDATE owners SET ID_owner=9 WHERE ID_owner=2")};
        // ID_owner=0 makes the server assign a new key, and LAST_INSERT_ID() attaches the card to
        // that same key.
        QTest::newRow("a new holder under a key the server gives") << QStringList{
            QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='Bára Nová'"),
            QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20006, CAR_owner_id=LAST_INSERT_ID(), "
                           "CAR_parkStreet=81")};
    }
    void listsFollowEveryChange()
    {
        QFETCH(QStringList, statements);
        for (const QString &s : statements)
            db.exec(s);
        // The data tag becomes the step name in any failure message.
        verifySame(QTest::currentDataTag());
    }

    void rolledBackChangeLeavesTheListsAsTheyWere()
    {
        const QStringList before = kept(81);
        // The insert runs inside a transaction that then throws; DbError must escape, and the card
        // and whatever it wrote to the lists must be undone.
        QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] {
            db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20007, CAR_owner_id=3, "
                                   "CAR_parkStreet=81"));
            throw DbError(QStringLiteral("zrušeno"));
        }));
        QCOMPARE(kept(81), before);
        verifySame("rolled back");
    }

    // The change rows name the zone and holder of every row that was added,
    // renamed, emptied or removed, and nothing for a card that changes no list.
    void changeRowsNameWhatChanged()
    {
        // Highest change number so far, or 0 when the table is empty, thanks to coalesce.
        const auto last = [&] { return db.scalar(QStringLiteral("select coalesce(max(SEQ), 0) from drzitele_zmeny")); };
        const auto since = [&](const QVariant &seq) {
            return keys(QStringLiteral("select concat(ZONA, '/', ID_owner) from drzitele_zmeny where SEQ > ? "
                                       "order by SEQ"),
                        {seq});
        };
        QVariant seq = last();
        // Holder 1 already has a card of zone 80, so a second one there changes no list and must
        // write no change row.
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=10007, CAR_owner_id=1, CAR_parkStreet=80"));
        QCOMPARE(since(seq), QStringList());
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20008, CAR_owner_id=1, CAR_parkStreet=81"));
        // The first card of zone 81 adds holder 1 to that list; seq was not moved, so only this
        // row follows it.
        QCOMPARE(since(seq), QStringList{QStringLiteral("81/1")});
        seq = last();
        db.exec(QStringLiteral("UPDATE owners SET OWN_name='Adam Alfa st.' WHERE ID_owner=1"));
        // A rename touches every list holding holder 1: the all-zones list and zones 80 and 81, in
        // the order they were written.
        QCOMPARE(since(seq), (QStringList{QStringLiteral("0/1"), QStringLiteral("80/1"), QStringLiteral("81/1")}));
        seq = last();
        // Card 20001 is holder 2's only card of zone 81, so removing it empties that row.
        db.exec(QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=20001"));
        QCOMPARE(since(seq), QStringList{QStringLiteral("81/2")});
    }

    // An office's database without the lists: the upgrade makes the tables and
    // triggers and fills them; run again, it has nothing to do.
    void upgradeAddsAndFillsTheLists()
    {
        // Holder 8 and its card exist before the tables go, so the upgrade has to fill the lists
        // from existing data, not rely on triggers.
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=8, OWN_name='Emil Echo'"));
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20009, CAR_owner_id=8, CAR_parkStreet=81"));
        for (const holderlists::Trigger &t : holderlists::listTriggers() + holderlists::changeTriggers())
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(t.name));
        db.exec(QStringLiteral("DROP TABLE drzitele_zony, drzitele_zmeny"));

        const schemaupgrade::Plan plan = schemaupgrade::plan(db);
        // Applying a plan that found conflicts would make the rest of the test meaningless.
        QVERIFY(plan.conflicts.isEmpty());
        schemaupgrade::apply(db, plan);
        verifySame("upgraded");
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=20010, CAR_owner_id=3, CAR_parkStreet=82"));
        verifySame("a card after the upgrade");
        // A second plan right after the upgrade must have no holder-list work left.
        QCOMPARE(ours(schemaupgrade::plan(db)).size(), 0);

        // Lists that drifted (rows written by hand) are filled again.
        db.exec(QStringLiteral("UPDATE drzitele_zony SET KARET = 0 WHERE ZONA = 82"));
        const schemaupgrade::Plan again = schemaupgrade::plan(db);
        // Exactly one change, the refill, is expected for drifted lists.
        QCOMPARE(ours(again).size(), 1);
        schemaupgrade::apply(db, again);
        verifySame("filled again");
    }
};

QTEST_GUILESS_MAIN(TestHolderLists)
#include "test_holderlists.moc"
