// The card search from memory: the cards found for a phrase equal the
// server's own match over the row text (number, plate, street and holder's
// name joined by three blanks), rows without text included, and stay equal
// while other workstations add, change and remove cards and holders.
#include "FaultProxy.h"
#include "Fixture.h"
#include "holders/CardIndex.h"
#include "holders/Search.h"

#include "data/Session.h"

#include <QSqlQuery>
#include <QTest>

using namespace holders;

// Checks CardIndex's in-memory search against the server. Every comparison takes the server's keys
// for the same searchQuery as the reference. All slots share the one database that initTestCase
// builds, so rows added or changed by an earlier slot (followsChanges, changeCommittedLate,
// cutWhileReadingChanges) are still there for the later ones.
class TestCardIndex : public QObject
{
    Q_OBJECT

    Db db;

    // Runs the SQL the application itself would send for this phrase and mode, collecting column 0
    // of each row in the server's order. Because of that, a comparison with the index's list
    // checks the order as well as the set. The second and third arguments of searchQuery stay
    // empty and zero in every call in this test.
    QList<qint64> server(const QString &phrase, SearchMode mode = SearchMode::CardNumber, bool onlyValid = false)
    {
        const SearchQuery s = searchQuery(mode, QString(), 0, onlyValid, phrase);
        QList<qint64> out;
        QSqlQuery q = db.exec(s.keysSql, s.values);
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }
    // Turns the index's QVector into a QList so that QCOMPARE can set it against server()'s
    // result.
    static QList<qint64> list(const QVector<qint64> &keys) { return QList<qint64>(keys.cbegin(), keys.cend()); }
    // The SET clause goes into the SQL text as it stands, so any quote inside a value must already
    // be doubled, as in card 50008's 'O''B'.
    void card(const QString &set) { db.exec(QStringLiteral("INSERT INTO cards SET ID=0, ") + set); }

private slots:
    void initTestCase()
    {
        // The name "cardindex" is used again by changeCommittedLate and cutWhileReadingChanges to
        // open further connections to this same database.
        db = Db(testdb::fresh(QStringLiteral("cardindex")));
        // SET timestamp fixes NOW() for this connection, so the server's onlyValid checks in
        // server() compare against the office's fixed clock.
        fixture::setClock(db);
        // The fixture's seven cards and four holders stay, and the edge cases below are added on
        // top of them.
        fixture::load(db);
        // Czech letters, texts that look like patterns, a plate with a line
        // feed, fields left NULL, holders without a name, with an empty one,
        // missing altogether, and a key far above the others.
        db.exec(QStringLiteral("INSERT INTO owners (ID_owner, OWN_name) VALUES (10, 'Šimon Čížek'), (11, NULL), "
                               "(12, ''), (2000000000, 'Velký Klíč'), (13, 'O''Brien 100% a_b')"));
        card(QStringLiteral("CAR_cardNumber=50001, CAR_owner_id=10, CAR_InfoTextSPZ='čž 123', "
                            "CAR_streetName='Náměstí Míru'"));
        card(QStringLiteral("CAR_cardNumber=50002, CAR_owner_id=1, CAR_InfoTextSPZ=NULL, CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=50003, CAR_owner_id=1, CAR_InfoTextSPZ='1A1 9', CAR_streetName=NULL"));
        // Two cards without a number. The empty-phrase row expects these NULL numbers first, in
        // the server's order, and the index must follow the same order.
        card(QStringLiteral("CAR_cardNumber=NULL, CAR_owner_id=1, CAR_InfoTextSPZ='1A1 8', CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=NULL, CAR_owner_id=1, CAR_InfoTextSPZ='1A1 7', CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=50004, CAR_owner_id=NULL, CAR_InfoTextSPZ='1A1 6', CAR_streetName='Zóna'"));
        // Owner 99 does not exist yet. followsChanges later inserts it, so this card's row text
        // gains a name without the card itself changing.
        card(QStringLiteral("CAR_cardNumber=50005, CAR_owner_id=99, CAR_InfoTextSPZ='1A1 5', CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=50006, CAR_owner_id=11, CAR_InfoTextSPZ='1A1 4', CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=50007, CAR_owner_id=12, CAR_InfoTextSPZ='EMPTY 1', CAR_streetName='Zóna'"));
        // In the C++ literal, '\\n' becomes the SQL escape \n, which the server stores as a real
        // line feed inside the plate.
        card(QStringLiteral("CAR_cardNumber=-123, CAR_owner_id=2000000000, CAR_InfoTextSPZ='AB\\nCD', "
                            "CAR_streetName='Zóna'"));
        card(QStringLiteral("CAR_cardNumber=50008, CAR_owner_id=13, CAR_InfoTextSPZ='O''B %_\\\\ 1', "
                            "CAR_streetName='U Mlýna'"));
        // Boxes equal but for case or a trailing blank, a box of blanks (no
        // box), valid and ended cards with boxes.
        const QList<QVariantList> boxes{
            {50101, "b7", 1, "2019-01-01 00:00:00"},        {50102, "B7", 1, "2018-04-03 10:12:05"},
            {50103, "7 ", 1, "2018-04-03 10:12:04"},        {50104, "  ", 1, "2019-01-01 00:00:00"},
            {50105, "Čtyři", 3, "2019-01-01 00:00:00"},     {50106, "a1", 1, QVariant()},
            {50107, "7", QVariant(), "2019-01-01 00:00:00"}};
        // All of these cards belong to holder 2 and have the same plate and street, so only box,
        // status and validTo differ. 50102 ends exactly at the fixed clock and 50103 one second
        // before it. 50106 has no validTo and 50107 no status.
        for (const QVariantList &b : boxes)
            db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_Area_ID=?, CAR_cardStatus=?, "
                                   "CAR_validTo=?, CAR_owner_id=2, CAR_InfoTextSPZ='2B2 9', CAR_streetName='Zóna'"),
                    b);
    }

    void onePhraseOneField_data()
    {
        // The rows show which phrases the index takes on itself: empty, or text with at most two
        // blanks in a row and none at either end or alone, and no line feed. Fields are joined by
        // three blanks, so the rejected phrases could match across a field boundary.
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("answers");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("a plate") << QStringLiteral("1A1 0001") << true;
        QTest::newRow("two blanks inside") << QStringLiteral("A  B") << true;
        QTest::newRow("three blanks") << QStringLiteral("1   Z") << false;
        QTest::newRow("begins with a blank") << QStringLiteral(" Zóna") << false;
        QTest::newRow("ends with a blank") << QStringLiteral("0001 ") << false;
        QTest::newRow("a blank alone") << QStringLiteral(" ") << false;
        QTest::newRow("a line feed") << QStringLiteral("AB\nCD") << false;
    }
    void onePhraseOneField()
    {
        QFETCH(QString, phrase);
        QFETCH(bool, answers);
        // The index's own check and searchQuery's fromCards flag, in both card-number and box
        // mode, must agree on every phrase.
        QCOMPARE(CardIndex::answers(phrase), answers);
        QCOMPARE(searchQuery(SearchMode::CardNumber, QString(), 0, false, phrase).fromCards, answers);
        QCOMPARE(searchQuery(SearchMode::Box, QString(), 0, true, phrase).fromCards, answers);
    }

    void equalsTheServersMatch_data()
    {
        QTest::addColumn<QString>("phrase");
        // The empty phrase matches every card, ordered with the NULL card numbers first.
        QTest::newRow("empty: every card, NULL numbers first") << QString();
        QTest::newRow("plate, lower case") << QStringLiteral("1a1 000");
        QTest::newRow("plate of cards without text") << QStringLiteral("1A1");
        QTest::newRow("digits of numbers and plates") << QStringLiteral("0");
        QTest::newRow("a whole number") << QStringLiteral("10001");
        QTest::newRow("minus sign") << QStringLiteral("-12");
        QTest::newRow("digits with a minus after") << QStringLiteral("1-");
        QTest::newRow("street") << QStringLiteral("zóna");
        // "zona" must not be treated like "zóna". The index must follow the server's comparison
        // here.
        QTest::newRow("diacritics count") << QStringLiteral("zona");
        QTest::newRow("street with a blank") << QStringLiteral("í m");
        QTest::newRow("holder's name") << QStringLiteral("alfa");
        QTest::newRow("Czech letters in names and plates") << QStringLiteral("č");
        QTest::newRow("name of a far key") << QStringLiteral("klíč");
        QTest::newRow("empty name") << QStringLiteral("EMPTY");
        QTest::newRow("around a line feed") << QStringLiteral("B");
        QTest::newRow("pattern characters") << QStringLiteral("%_\\");
        QTest::newRow("apostrophe") << QStringLiteral("o'b");
        QTest::newRow("hostile") << QStringLiteral("'); DROP TABLE cards; --");
        QTest::newRow("nothing") << QStringLiteral("XYZ");
        QTest::newRow("a box") << QStringLiteral("b7");
        QTest::newRow("a box's Czech letters") << QStringLiteral("čtyř");
    }
    void equalsTheServersMatch()
    {
        QFETCH(QString, phrase);
        // A fresh index for each row reads the database as initTestCase left it. It is then
        // compared with the server in card-number mode and in box mode, with and without
        // onlyValid.
        CardIndex cards(db);
        NameIndex names(db, 0);
        QCOMPARE(list(cards.find(phrase, names)), server(phrase));
        for (const bool onlyValid : {false, true})
            QCOMPARE(list(cards.findBoxes(phrase, onlyValid, names)), server(phrase, SearchMode::Box, onlyValid));
    }

    // Each change is made as another workstation would; the same index then
    // finds what the server does, for every phrase.
    void followsChanges()
    {
        // A single index is kept across all the changes, so each check after the first tests how
        // it catches up with a change, not a fresh reading.
        CardIndex cards(db);
        NameIndex names(db, 0);
        const QStringList phrases{QString(),           QStringLiteral("1A1"),  QStringLiteral("alfa"),
                                  QStringLiteral("9"), QStringLiteral("Zóna"), QStringLiteral("Š")};
        // For every phrase, compares both box searches and the plain search. The message names the
        // change just made and the phrase, so a failure points to the step that broke.
        const auto same = [&](const QString &after) {
            for (const QString &p : phrases) {
                for (const bool onlyValid : {false, true})
                    QVERIFY2(list(cards.findBoxes(p, onlyValid, names)) == server(p, SearchMode::Box, onlyValid),
                             qPrintable(QStringLiteral("%1, boxes, phrase \"%2\"").arg(after, p)));
                QVERIFY2(list(cards.find(p, names)) == server(p),
                         qPrintable(QStringLiteral("%1, phrase \"%2\"").arg(after, p)));
            }
        };
        same(QStringLiteral("first reading"));
        // refresh() reports false when nothing has changed since the reading just made.
        QVERIFY(!cards.refresh());
        // Covers each field of the row text, status and validTo (for onlyValid), boxes, a delete,
        // and holder renames. It also inserts owner 99, which card 50005 already points to.
        const QStringList changes{
            QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=10000, CAR_owner_id=10, "
                           "CAR_InfoTextSPZ='9Š9 1', CAR_streetName='Zóna'"),
            QStringLiteral("UPDATE cards SET CAR_InfoTextSPZ='1A1 9999' WHERE CAR_cardNumber=20001"),
            QStringLiteral("UPDATE cards SET CAR_cardNumber=99999 WHERE CAR_cardNumber=10001"),
            QStringLiteral("UPDATE cards SET CAR_owner_id=2 WHERE CAR_cardNumber=10002"),
            QStringLiteral("UPDATE cards SET CAR_streetName=NULL WHERE CAR_cardNumber=10003"),
            QStringLiteral("UPDATE cards SET CAR_cardStatus=4 WHERE CAR_cardNumber=10004"),
            QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=50001"),
            QStringLiteral("UPDATE cards SET CAR_Area_ID='A1' WHERE CAR_cardNumber=10001"),
            QStringLiteral("UPDATE cards SET CAR_Area_ID='' WHERE CAR_cardNumber=50101"),
            QStringLiteral("UPDATE cards SET CAR_validTo='2017-01-01' WHERE CAR_cardNumber=50102"),
            QStringLiteral("UPDATE cards SET CAR_cardStatus=1 WHERE CAR_cardNumber=50105"),
            QStringLiteral("UPDATE cards SET CAR_Area_ID='0 nový' WHERE CAR_cardNumber=10002"),
            QStringLiteral("UPDATE owners SET OWN_name='Alfa Šimon' WHERE ID_owner=10"),
            QStringLiteral("UPDATE owners SET OWN_name=NULL WHERE ID_owner=4"),
            QStringLiteral("INSERT INTO owners SET ID_owner=99, OWN_name='Přidaný 9'"),
            // More than the index reads again card by card: it reads them all.
            QStringLiteral("INSERT INTO cards (CAR_cardNumber, CAR_owner_id, CAR_InfoTextSPZ, CAR_streetName) "
                           "SELECT 60000 + seq, 1 + seq % 4, CONCAT('9A', seq), 'Zóna' FROM seq_1_to_3000"),
            QStringLiteral("UPDATE cards SET CAR_InfoTextSPZ=CONCAT('1A1 ', ID) WHERE CAR_cardNumber BETWEEN 60001 "
                           "AND 60010"),
        };
        // Each change is applied straight through SQL, never through the index, and both searches
        // are then compared again.
        for (const QString &sql : changes) {
            db.exec(sql);
            same(sql);
        }
    }

    // A change written before another but committed after it is still read.
    void changeCommittedLate()
    {
        CardIndex cards(db);
        NameIndex names(db, 0);
        const QString phrase = QStringLiteral("LATE");
        // At first no card contains LATE.
        QCOMPARE(cards.find(phrase, names).size(), 0);
        // A second connection to the same database, so a transaction can stay open beside db's
        // autocommitted writes.
        QSqlDatabase other = testdb::connect(QStringLiteral("cardindex"), QStringLiteral("other"));
        {
            Db second(other);
            // 70001 is inserted inside a transaction that stays open. 70002 is then written and
            // committed through db, so the first card written is the last one committed.
            second.exec(QStringLiteral("START TRANSACTION"));
            second.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=70001, CAR_owner_id=1, "
                                       "CAR_InfoTextSPZ='LATE 1', CAR_streetName='Zóna'"));
            card(QStringLiteral("CAR_cardNumber=70002, CAR_owner_id=1, CAR_InfoTextSPZ='LATE 2', "
                                "CAR_streetName='Zóna'"));
            QCOMPARE(list(cards.find(phrase, names)), server(phrase));
            // Uncommitted rows of another connection stay invisible, so the index and the server
            // both see only 70002.
            QCOMPARE(cards.find(phrase, names).size(), 1);
            second.exec(QStringLiteral("COMMIT"));
        }
        QCOMPARE(list(cards.find(phrase, names)), server(phrase));
        // After the COMMIT the index must also find 70001, even though 70002 was committed before
        // it.
        QCOMPARE(cards.find(phrase, names).size(), 2);
    }

    // The connection cut at each statement of a search that reads changed
    // cards again: the search fails or gives the server's answer, and the
    // next one gives it in any case.
    void cutWhileReadingChanges()
    {
        FaultProxy proxy;
        DbLimits limits;
        // Short timeouts make a cut connection fail within seconds instead of hanging the test.
        limits.connectTimeout = 3;
        limits.readTimeout = 5;
        limits.writeTimeout = 5;
        // Only the searches go through the proxy. db stays a direct connection, and server() uses
        // it as the reference.
        Db cut(openConnection(proxy.logOn(QStringLiteral("cardindex")), QStringLiteral("cut"), limits), limits);
        const QString phrase = QStringLiteral("CUT");
        // Round at arms a cut before statement number at. The loop ends after the first round in
        // which the cut never fired, that is, when the search ran fewer statements than at.
        for (int at = 0;; ++at) {
            CardIndex cards(cut);
            NameIndex names(cut, 0);
            // Primes a fresh index on this round's connection, so the next find has changed cards
            // to read again.
            cards.find(QString(), names);
            // Changes an existing card and adds a new one, both matching CUT. For example, at=3
            // sets 10005's plate to 'CUT 3' and adds card 90003.
            db.exec(QStringLiteral("UPDATE cards SET CAR_InfoTextSPZ=CONCAT('CUT ', ?) WHERE CAR_cardNumber=?"),
                    {at, 10004 + at % 2});
            card(QStringLiteral("CAR_cardNumber=%1, CAR_owner_id=1, CAR_InfoTextSPZ='CUT', CAR_streetName='Zóna'")
                     .arg(90000 + at));
            proxy.armAt(at, FaultProxy::Cut::Before);
            try {
                QCOMPARE(list(cards.find(phrase, names)), server(phrase));
            } catch (const DbError &) {
            }
            // Read before disarm(), which resets the proxy.
            const bool fired = proxy.fired();
            proxy.disarm();
            // Once the proxy is disarmed, the same index must answer like the server, so a failed
            // search must not leave it half-updated.
            QVERIFY2(list(cards.find(phrase, names)) == server(phrase), qPrintable(QString::number(at)));
            if (!fired)
                break;
        }
    }

    // More different streets than a narrow index counts: the streets are
    // kept wider and still found.
    void manyStreets()
    {
        db.exec(QStringLiteral("INSERT INTO cards (CAR_cardNumber, CAR_owner_id, CAR_InfoTextSPZ, CAR_streetName) "
                               "SELECT 800000 + seq, 2, CONCAT('8U', seq), CONCAT('Ulice ', seq) FROM seq_1_to_66000"));
        // Built after the insert, so its first reading already holds every street.
        CardIndex cards(db);
        NameIndex names(db, 0);
        // Enough cards that the passes over them run in pieces on the cores.
        for (const QString &p : {QStringLiteral("ULICE 1"), QStringLiteral("ulice 65999"), QStringLiteral("zóna"),
                                 QStringLiteral("8065"), QStringLiteral("alfa")})
            QCOMPARE(list(cards.find(p, names)), server(p));
    }
};

// QTest runs the slots in declaration order, which is why the later slots see the earlier slots'
// rows.
QTEST_MAIN(TestCardIndex)
#include "test_cardindex.moc"
