// Scratch tables: re-creating a clerk's copy, the editing row, and the
// write-back that replaces the stored holder or card in one transaction.
#include "TestDb.h"
#include "data/AuditNotes.h"
#include "data/ScratchTable.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using Kind = ScratchTable::Kind;

class TestScratch : public QObject
{
    Q_OBJECT

    Db db;
    // The scratch table names are built from this abbreviation; newCardTakesDefaults reads the
    // card table as `tmpJNcard`.
    const QString clerk = QStringLiteral("JN");

    // ID=0 lets the server assign the next auto-increment ID, returned through lastInsertId. A
    // null note binds as SQL NULL rather than an empty string. DAN 15 and CELKEM 1200 are checked
    // again after a write-back.
    int addCard(int number, const QString &plate, const QString &note = QString())
    {
        return db
            .exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=55, "
                                 "CAR_InfoTextSPZ=?, CAR_cardStatus=1, CELKEM=1200, DAN=15, CAR_Note=?"),
                  {number, plate, note.isNull() ? QVariant() : QVariant(note)})
            .lastInsertId()
            .toInt();
    }
    // Everything stored in a table, one text per row, in key order.
    QStringList dump(const QString &table, const QString &key)
    {
        // Used as a before-and-after snapshot: equal dumps prove a refused or failed write-back
        // changed no stored row.
        QStringList rows;
        QSqlQuery q = db.exec(QStringLiteral("select * from %1 order by %2").arg(table, key));
        while (q.next()) {
            QStringList values;
            // NULL is spelled out, so a NULL column and an empty string give different dumps.
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("scratch"))); }

    // Scratch tables are not cleared here; each test recreates the ones it uses.
    void init() { testdb::clear(db, {QStringLiteral("owners"), QStringLiteral("cards")}); }

    // Every abbreviation that makes valid table names works for all three scratch
    // tables and the direct note append; the rest is refused with the clear message
    // before any statement runs. The bounds are those of the real server: 64
    // characters for a name, 255 bytes for its file.
    void abbreviations_data()
    {
        QTest::addColumn<QString>("cisloPC");
        QTest::addColumn<bool>("usable");
        QTest::newRow("Czech letters") << "JČ" << true;
        QTest::newRow("dollar") << "A$" << true;
        QTest::newRow("letters, digits, underscore") << "žluť_9" << true;
        // The 56-character rows bracket the name length limit, whose value the test checks against
        // maxAbbreviationLength.
        QTest::newRow("56 characters") << QString(56, QLatin1Char('A')) << true;
        QTest::newRow("56 Czech letters") << QString(56, QChar(0x010C)) << true;
        // '$' rows stay under 56 characters but bracket the separate file-name bound, at 48
        // accepted and 49 refused.
        QTest::newRow("48 dollars: the longest file name") << QString(48, QLatin1Char('$')) << true;
        QTest::newRow("57 characters") << QString(57, QLatin1Char('A')) << false;
        QTest::newRow("49 dollars: file name too long") << QString(49, QLatin1Char('$')) << false;
        QTest::newRow("49 Chinese letters: file name too long") << QString(49, QChar(0x4E2D)) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "J N" << false;
        QTest::newRow("blank alone") << " " << false;
        QTest::newRow("backtick") << "JN`; DROP TABLE cards; --" << false;
        QTest::newRow("dot") << "J.N" << false;
        QTest::newRow("trailing line feed") << "JN\n" << false;
        QTest::newRow("tab") << "J\tN" << false;
        QTest::newRow("letter outside the basic plane") << QString::fromUtf8("J\xF0\x9D\x90\x80") << false;
    }
    void abbreviations()
    {
        QFETCH(QString, cisloPC);
        QFETCH(bool, usable);
        // This 56 is the limit the 56/57 character rows rely on; changing it requires changing
        // those rows.
        QCOMPARE(maxAbbreviationLength(), 56);
        QCOMPARE(isUsableAbbreviation(cisloPC), usable);
        // An unusable abbreviation must throw from the constructor, before any table is created or
        // dropped.
        if (!usable) {
            try {
                ScratchTable(db, cisloPC, Kind::Card);
                QFAIL("accepted");
            } catch (const DbError &e) {
                QCOMPARE(e.text(), abbreviationProblem(cisloPC));
                QVERIFY(e.text().startsWith(QStringLiteral("Zkratka uživatele \"") + cisloPC + QLatin1Char('"')));
            }
            // The backtick row carries a DROP TABLE cards; the table still being there shows no
            // statement built from the refused name ran.
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema="
                                              "database() and table_name='cards'"))
                         .toInt(),
                     1);
            return;
        }
        // All three kinds are built from one abbreviation, so their names must differ and each
        // must be valid.
        ScratchTable own(db, cisloPC, Kind::Own);
        ScratchTable card(db, cisloPC, Kind::Card);
        ScratchTable card2(db, cisloPC, Kind::Card2);
        own.recreateEmpty();
        card.recreateEmpty();
        // open returns the editing row and post stores it in the scratch table; posting one card
        // row gives card2 something to copy.
        QSqlRecord row = card.open();
        row.setValue(QStringLiteral("CAR_cardNumber"), 10007);
        card.post(row);
        // The test expects this copy to hold the one row posted to the card scratch table.
        card2.recreateFromCardTable();
        // The note append takes the scratch table's name as its table, so that name must also work
        // outside ScratchTable.
        audit::appendCardNote(db, card.name(), 10007, QStringLiteral("zrušení"));
        QCOMPARE(db.scalar(QStringLiteral("select CAR_Note from ") + card.name()).toString(),
                 QStringLiteral("zrušení"));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from ") + card2.name()).toInt(), 1);
        // Dropping the tables keeps one row's scratch tables from carrying over into the next row.
        for (const ScratchTable *t : {&own, &card, &card2})
            db.exec(QStringLiteral("DROP TABLE ") + t->name());
    }

    void newHolderGetsANewNumber()
    {
        // An existing holder makes sure the new holder gets a number above it and replaces
        // nothing.
        const int existing =
            db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='první'")).lastInsertId().toInt();
        ScratchTable own(db, clerk, Kind::Own);
        own.recreateEmpty();
        QSqlRecord row = own.open();
        // The editing row carries every holder column, and ID_owner is still NULL before the first
        // post.
        QCOMPARE(row.count(), 30);
        QVERIFY(row.isNull(QStringLiteral("ID_owner")));
        row.setValue(QStringLiteral("OWN_name"), QStringLiteral("O'Neil"));
        row.setValue(QStringLiteral("OWN_note_owner"), QStringLiteral("[03.04.2018 10:12:05, JN]\rzaložení držitele"));
        own.post(row);
        // After post the row reads back the table's stored values, so the NULL ID and the unset
        // residence both come back as 0.
        QCOMPARE(row.value(QStringLiteral("ID_owner")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("OWN_residence0")).toInt(), 0);

        // An ID of 0 makes the write-back insert a new holder; the apostrophe in the name and the
        // \r in the note must survive unchanged.
        const int id = own.writeBackHolder();
        QVERIFY(id > existing);
        QSqlQuery q = db.exec(QStringLiteral("select OWN_name, OWN_note_owner from owners where ID_owner=?"), {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("O'Neil"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("[03.04.2018 10:12:05, JN]\rzaložení držitele"));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from owners")).toInt(), 2);
    }

    void editedHolderKeepsItsNumber()
    {
        const int id = db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='Nováková', "
                                              "OWN_dateAdd='2017-01-02 03:04:05', OWN_residence1=7"))
                           .lastInsertId()
                           .toInt();
        // A second holder that must survive, showing the write-back replaces only the edited one.
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='jiný'"));
        ScratchTable own(db, clerk, Kind::Own);
        // The scratch row is a copy of the stored holder, so the columns not edited below must
        // come back unchanged.
        own.recreateFromRow(id);
        QSqlRecord row = own.open();
        row.setValue(QStringLiteral("OWN_name"), QStringLiteral("Novákova"));
        own.post(row);
        // An edited holder is written back under its own ID_owner.
        QCOMPARE(own.writeBackHolder(), id);
        QSqlQuery q =
            db.exec(QStringLiteral("select OWN_name, OWN_dateAdd, OWN_residence1 from owners where ID_owner=?"), {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Novákova"));
        QCOMPARE(q.value(1).toDateTime(), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(q.value(2).toInt(), 7);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from owners")).toInt(), 2);
    }

    void editedCardKeepsItsNumberAndGetsANewId()
    {
        const int id = addCard(10007, QStringLiteral("1A2 3456"), QStringLiteral("založení"));
        addCard(10008, QStringLiteral("jiná"));
        // The scratch row keeps the stored ID, as checked below; the write-back still stores the
        // card under a fresh ID.
        ScratchTable card(db, clerk, Kind::Card);
        card.recreateFromRow(id);
        QSqlRecord row = card.open();
        QCOMPARE(row.value(QStringLiteral("ID")).toInt(), id);
        row.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1A2 3457"));
        card.post(row);

        // The stored card is replaced by an insert, so it gets an ID above the old one while
        // keeping card number 10007.
        const int newId = card.writeBackCard();
        QVERIFY(newId > id);
        QSqlQuery q = db.exec(QStringLiteral("select ID, CAR_InfoTextSPZ, DAN, CELKEM, CAR_Note from cards "
                                             "where CAR_cardNumber=10007"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), newId);
        QCOMPARE(q.value(1).toString(), QStringLiteral("1A2 3457"));
        QCOMPARE(q.value(2).toInt(), 15);
        // CELKEM reads back as "1200.00", with two decimals, so the copied amount must keep the
        // column's formatting.
        QCOMPARE(q.value(3).toString(), QStringLiteral("1200.00"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("založení"));
        // Exactly one row for 10007: the old row is gone, not kept beside the new one.
        QVERIFY(!q.next());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from cards")).toInt(), 2);
    }

    // A new card's editing row takes the table's defaults (ID 0, DAN 21), and
    // keeps them when it is posted again.
    void newCardTakesDefaults()
    {
        ScratchTable card(db, clerk, Kind::Card);
        card.recreateEmpty();
        QSqlRecord row = card.open();
        row.setValue(QStringLiteral("CAR_cardNumber"), 10001);
        card.post(row);
        QCOMPARE(row.value(QStringLiteral("DAN")).toInt(), 21);
        row.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1A2 3456"));
        // The second post updates the same scratch row rather than adding one, as the row count
        // below confirms.
        card.post(row);
        QCOMPARE(row.value(QStringLiteral("DAN")).toInt(), 21);
        QCOMPARE(row.value(QStringLiteral("CAR_InfoTextSPZ")).toString(), QStringLiteral("1A2 3456"));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from `tmpJNcard`")).toInt(), 1);

        const int id = card.writeBackCard();
        QVERIFY(id > 0);
        QCOMPARE(db.scalar(QStringLiteral("select DAN from cards where ID=?"), {id}).toInt(), 21);
    }

    // A copy or renewal writes the closed old card (same number, new ID) and the new card.
    void copyWritesBackOldAndNewCard()
    {
        const int oldId = addCard(10007, QStringLiteral("1A2 3456"), QStringLiteral("založení"));
        addCard(10008, QStringLiteral("jiná"));
        ScratchTable card(db, clerk, Kind::Card);
        ScratchTable card2(db, clerk, Kind::Card2);
        // card holds the stored old card for editing; card2 is filled from it and becomes the
        // closed old card.
        card.recreateFromRow(oldId);
        card2.recreateFromCardTable();
        // The old card is closed in its copy: status 4 and a copy line appended to its note.
        db.exec(QStringLiteral("UPDATE ") + card2.name()
                    + QStringLiteral(" SET CAR_cardStatus=4, CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?)"),
                {QStringLiteral("\rkopie karty [03.04.2018 10:12:05, JN]")});
        QSqlRecord row = card.open();
        // The editing row becomes the new card 10009 with a note of its own.
        row.setValue(QStringLiteral("CAR_cardNumber"), 10009);
        row.setValue(QStringLiteral("CAR_Note"), QStringLiteral("založení   [03.04.2018 10:12:05, JN]"));
        card.post(row);

        // Passing 10007 makes the write-back store the old card from card2 as well as the new card
        // from card.
        const int newId = card.writeBackCard(10007);
        QSqlQuery q = db.exec(QStringLiteral("select ID, CAR_cardNumber, CAR_cardStatus, CAR_Note from cards "
                                             "where CAR_cardNumber in (10007, 10009) order by CAR_cardNumber"));
        QVERIFY(q.next());
        // The closed old card keeps number 10007 but is stored under an ID above the original.
        QVERIFY(q.value(0).toInt() > oldId);
        QCOMPARE(q.value(2).toInt(), 4);
        QCOMPARE(q.value(3).toString(), QStringLiteral("založení\rkopie karty [03.04.2018 10:12:05, JN]"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), newId);
        // The new card keeps the status it was copied with, 1, while the old one is closed.
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(q.value(3).toString(), QStringLiteral("založení   [03.04.2018 10:12:05, JN]"));
        // Three cards: the closed 10007, the untouched 10008 and the new 10009.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from cards")).toInt(), 3);
    }

    // Another clerk saved a card with the same number meanwhile: the write-back
    // fails on the unique card number and leaves that clerk's card alone.
    void newCardCannotDeleteAnotherClerksCard()
    {
        ScratchTable card(db, clerk, Kind::Card);
        card.recreateEmpty();
        QSqlRecord row = card.open();
        row.setValue(QStringLiteral("CAR_cardNumber"), 10007);
        // The scratch row is posted before the other clerk's 10007 exists, as if it were saved
        // meanwhile.
        card.post(row);
        addCard(10007, QStringLiteral("karta kolegy"));
        const QStringList before = dump(QStringLiteral("cards"), QStringLiteral("ID"));
        try {
            // With no old number given this is a new card, so the write-back must hit the unique
            // card number rather than replace the stored 10007.
            card.writeBackCard();
            QFAIL("the write-back replaced another clerk's card");
        } catch (const DbError &e) {
            // The server's duplicate-entry code is kept, but the text is the program's own message
            // about another user, not the server's raw wording.
            QCOMPARE(e.nativeCode(), 1062);
            QVERIFY2(e.text().contains(QStringLiteral("jiný uživatel"))
                         && !e.text().contains(QLatin1String("Duplicate")),
                     qPrintable(e.text()));
        }
        QCOMPARE(dump(QStringLiteral("cards"), QStringLiteral("ID")), before);
    }

    // Another workstation changes the stored row while the editor has it open.
    // Lines it appended to the note are kept by the save (after the lines the
    // editor opened with, before the editor's own); any other change refuses the
    // save with a message naming the clerk from that change's stamp, and nothing
    // is written.
    void changesMeanwhile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("meanwhile"); // one statement, the other clerk's line bound to it
        QTest::addColumn<QString>("refusal");   // empty: the save goes through
        // Each meanwhile statement binds exactly one value, the other clerk's lines, so every row
        // below uses one placeholder.
        const QString appendCard =
            QStringLiteral("UPDATE cards SET CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?) where CAR_cardNumber=10007");
        QTest::newRow("card: a fee line appended meanwhile is kept") << int(Kind::Card) << false << appendCard << "";
        QTest::newRow("copy: a fee line on the old card is kept") << int(Kind::Card) << true << appendCard << "";
        QTest::newRow("holder: a line appended meanwhile is kept")
            << int(Kind::Own) << false
            << "UPDATE owners SET OWN_note_owner=CONCAT(IFNULL(OWN_note_owner,''), ?) where OWN_name='Nováková'"
            << "";
        // Only note appends are merged; the plate change makes the stored card differ from what
        // the editor opened, so the save is refused.
        QTest::newRow("card: the plate changed meanwhile")
            << int(Kind::Card) << false
            << "UPDATE cards SET CAR_InfoTextSPZ='9Z9 9999', CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?) "
               "where CAR_cardNumber=10007"
            << "Kartu č. 10007 mezitím změnil jiný uživatel (KL, 03.04.2018 10:15:00)";
        // In the copy case the old card is the one checked, so a status change on 10007 refuses
        // the copy.
        QTest::newRow("copy: the old card's status changed meanwhile")
            << int(Kind::Card) << true
            << "UPDATE cards SET CAR_cardStatus=3, CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?) where CAR_cardNumber=10007"
            << "Kartu č. 10007 mezitím změnil jiný uživatel (KL, 03.04.2018 10:15:00)";
        // The statement has no WHERE, but this test stores a single holder, so only that holder
        // changes.
        QTest::newRow("holder: the name changed meanwhile")
            << int(Kind::Own) << false
            << "UPDATE owners SET OWN_name='Nová', OWN_note_owner=CONCAT(IFNULL(OWN_note_owner,''), ?)"
            << "mezitím změnil jiný uživatel (KL, 03.04.2018 10:15:00)";
        // Rewriting the note replaces instead of appending to the lines the editor opened with, so
        // it counts as a change and is refused.
        QTest::newRow("card: the note rewritten meanwhile")
            << int(Kind::Card) << false << "UPDATE cards SET CAR_Note=? where CAR_cardNumber=10007"
            << "Kartu č. 10007 mezitím změnil jiný uživatel (KL, 03.04.2018 10:15:00)";
        // The comparison only uses the bound value, so this row binds one parameter like the
        // others.
        QTest::newRow("card: removed meanwhile")
            << int(Kind::Card) << false << "DELETE FROM cards where CAR_cardNumber=10007 and ?<>''"
            << "Kartu č. 10007 mezitím na jiném pracovišti smazali";
    }
    void changesMeanwhile()
    {
        QFETCH(int, kind);
        QFETCH(bool, copy);
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        // opened is the note both rows start with; theirs is what the other clerk appends; mine is
        // the editor's own addition.
        const QString opened = QStringLiteral("založení   [02.04.2018 09:00:00, JN]");
        // The bracketed stamp at the end of theirs supplies the clerk and time named in the
        // refusals.
        const QString theirs =
            QStringLiteral("\rpoplatek za změnu RZ zaplaceno Hotově 03.04.2018 10:15:00  50 Kč, doklad 1180403001"
                           "\rkarta NEbyla vrácena [03.04.2018 10:15:00, KL]");
        const QString mine = QStringLiteral("\r\rzměna RZ: 1A2 3456 -> 1A2 3457  [03.04.2018 10:20:00, JN]");
        const int holder = db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='Nováková', "
                                                  "OWN_note_owner=?"),
                                   {opened})
                               .lastInsertId()
                               .toInt();
        const int cardId = addCard(10007, QStringLiteral("1A2 3456"), opened);

        ScratchTable table(db, clerk, Kind(kind));
        table.recreateFromRow(kind == int(Kind::Own) ? holder : cardId);
        const QString noteColumn =
            kind == int(Kind::Own) ? QStringLiteral("OWN_note_owner") : QStringLiteral("CAR_Note");
        QSqlRecord row = table.open();
        // Copy: the editor's line goes onto the old card's copy in card2, and the editing row
        // becomes new card 10009.
        if (copy) {
            ScratchTable card2(db, clerk, Kind::Card2);
            card2.recreateFromCardTable();
            db.exec(QStringLiteral("UPDATE ") + card2.name() + QStringLiteral(" SET CAR_Note=CONCAT(CAR_Note, ?)"),
                    {mine});
            row.setValue(QStringLiteral("CAR_cardNumber"), 10009);
            row.setValue(noteColumn, QStringLiteral("založení   [03.04.2018 10:20:00, JN]"));
        } else {
            // Not a copy: one ordinary column is edited and the editor's line is appended to the
            // note as opened.
            row.setValue(kind == int(Kind::Own) ? QStringLiteral("OWN_PSC") : QStringLiteral("CAR_InfoTextSPZ"),
                         QStringLiteral("1A2 3457"));
            row.setValue(noteColumn, row.value(noteColumn).toString() + mine);
        }
        table.post(row);

        // The other workstation's change happens after the editor has posted, just before the
        // save.
        db.exec(meanwhile, {theirs});
        const QStringList owners = dump(QStringLiteral("owners"), QStringLiteral("ID_owner"));
        const QStringList cards = dump(QStringLiteral("cards"), QStringLiteral("ID"));
        // Snapshots are taken after the meanwhile change, so a refusal must leave exactly that
        // state.
        try {
            if (kind == int(Kind::Own))
                table.writeBackHolder();
            else
                table.writeBackCard(copy ? std::optional<int>(10007) : std::nullopt);
            QVERIFY2(refusal.isEmpty(), "the save went through over another clerk's change");
        } catch (const DbError &e) {
            // Every refusal also tells the user to open the record again, and nothing is written.
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(refusal), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("otevřete záznam znovu")), qPrintable(e.text()));
            QCOMPARE(dump(QStringLiteral("owners"), QStringLiteral("ID_owner")), owners);
            QCOMPARE(dump(QStringLiteral("cards"), QStringLiteral("ID")), cards);
            return;
        }
        const QString note =
            kind == int(Kind::Own)
                ? db.scalar(QStringLiteral("select OWN_note_owner from owners where ID_owner=?"), {holder}).toString()
                : db.scalar(QStringLiteral("select CAR_Note from cards where CAR_cardNumber=10007")).toString();
        // A kept append sits between the lines opened with and the editor's own; in the copy case
        // this is the old card 10007.
        QCOMPARE(note, opened + theirs + mine);
        if (kind == int(Kind::Own))
            QCOMPARE(db.scalar(QStringLiteral("select OWN_PSC from owners")).toString(), QStringLiteral("1A2 3457"));
        else if (!copy)
            QCOMPARE(db.scalar(QStringLiteral("select CAR_InfoTextSPZ from cards")).toString(),
                     QStringLiteral("1A2 3457"));
        else
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from cards where CAR_cardNumber=10009")).toInt(), 1);
    }

    // A rejected insert (the scratch row no longer fits the table) leaves the
    // stored rows exactly as they were, although the delete ran before it.
    void failedWriteBackChangesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("copy");
        QTest::newRow("holder") << int(Kind::Own) << false;
        QTest::newRow("card") << int(Kind::Card) << false;
        QTest::newRow("copy: old card written, new card rejected") << int(Kind::Card) << true;
    }
    void failedWriteBackChangesNothing()
    {
        QFETCH(int, kind);
        QFETCH(bool, copy);
        const int holder =
            db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='Nováková'")).lastInsertId().toInt();
        const int cardId = addCard(10007, QStringLiteral("1A2 3456"));
        ScratchTable table(db, clerk, Kind(kind));
        table.recreateFromRow(kind == int(Kind::Own) ? holder : cardId);
        // The card2 copy exists only for the copy row; the ALTER below changes only table, so the
        // old card can be written while the new one is rejected.
        if (copy) {
            ScratchTable card2(db, clerk, Kind::Card2);
            card2.recreateFromCardTable();
        }
        QSqlRecord row = table.open();
        if (copy)
            row.setValue(QStringLiteral("CAR_cardNumber"), 10009);
        table.post(row);
        // An extra column makes the scratch row no longer fit the stored table, so the insert
        // after the delete is rejected.
        db.exec(QStringLiteral("ALTER TABLE ") + table.name() + QStringLiteral(" ADD COLUMN navic INT"));
        const QStringList owners = dump(QStringLiteral("owners"), QStringLiteral("ID_owner"));
        const QStringList cards = dump(QStringLiteral("cards"), QStringLiteral("ID"));

        // Each kind must throw; the dumps below show the delete that ran first was undone along
        // with the rest.
        if (kind == int(Kind::Own))
            QVERIFY_THROWS_EXCEPTION(DbError, table.writeBackHolder());
        else if (copy)
            QVERIFY_THROWS_EXCEPTION(DbError, table.writeBackCard(10007));
        else
            QVERIFY_THROWS_EXCEPTION(DbError, table.writeBackCard());

        QCOMPARE(dump(QStringLiteral("owners"), QStringLiteral("ID_owner")), owners);
        QCOMPARE(dump(QStringLiteral("cards"), QStringLiteral("ID")), cards);
        // The scratch row is untouched too: its ID was set to 0 only inside the transaction.
        if (kind == int(Kind::Card))
            QCOMPARE(db.scalar(QStringLiteral("select ID from ") + table.name()).toInt(), cardId);
    }
};

QTEST_GUILESS_MAIN(TestScratch)
#include "test_scratch.moc"
