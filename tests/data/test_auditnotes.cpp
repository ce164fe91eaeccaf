// Audit notes: the exact text of every phrase, the change-line rule
// against the stored value, and the buffer and direct appends.
#include "Doubles.h"
#include "TestDb.h"
#include "data/AuditNotes.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QTest>

using namespace audit;

// Each test runs against one database created for this run, and init puts exactly one holder row
// and one card row in it. The change-rule tests read the stored values of those two rows.
class TestAuditNotes : public QObject
{
    Q_OBJECT

    Db db;
    // The id the server reports for the holder row inserted by init; holderChange reads the stored
    // values by this id.
    int holderId = 0;
    // The id the server reports for the card row inserted by init; cardChange compares against
    // this row.
    int cardId = 0;

private slots:
    // Runs once: a new database named after this test stays open in db for every test below.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("auditnotes"))); }

    // Runs before each test, so earlier changes never leak into later ones.
    void init()
    {
        testdb::clear(db, {QStringLiteral("owners"), QStringLiteral("cards")});
        // These stored values are what the change rules compare against: name 'Nováková', PSČ
        // '11000', city NULL; plate '1A2 3456', area NULL.
        holderId = db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='Nováková', OWN_PSC='11000', "
                                          "OWN_city=NULL"))
                       .lastInsertId()
                       .toInt();
        cardId = db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10007, CAR_InfoTextSPZ='1A2 3456', "
                                        "CAR_Area_ID=NULL"))
                     .lastInsertId()
                     .toInt();
    }

    // Every phrase the office writes, with the blanks before each bracket.
    void phrases_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // A fixed moment fed to FixedClock makes the stamp reproducible: 3 April 2018 9:05:07
        // renders zero-padded as "03.04.2018 09:05:07".
        const QDateTime at(QDate(2018, 4, 3), QTime(9, 5, 7));
        const QString S = stamp(FixedClock(at), QStringLiteral("JN"));
        // A second, different time, so that the payment rows show the document's own time and not
        // the stamp's.
        const QDateTime doc(QDate(2018, 4, 3), QTime(10, 12, 5));
        QTest::newRow("stamp") << S << "[03.04.2018 09:05:07, JN]";
        // newHolder puts the stamp before its line, whereas holderEditOpened puts a carriage
        // return before the stamp.
        QTest::newRow("new holder") << newHolder(S) << "[03.04.2018 09:05:07, JN]\rzaložení držitele";
        QTest::newRow("holder edit opened") << holderEditOpened(S) << "\r[03.04.2018 09:05:07, JN]";
        QTest::newRow("holder field changed")
            << holderFieldChanged(QStringLiteral("PSČ"), QStringLiteral("11000"), QStringLiteral("12000"))
            << "\rzměna PSČ: 11000 -> 12000";
        // A null old value renders as nothing, which leaves two spaces between the colon and the
        // arrow.
        QTest::newRow("holder field was empty")
            << holderFieldChanged(QStringLiteral("PSČ"), QString(), QStringLiteral("12000"))
            << "\rzměna PSČ:  -> 12000";
        QTest::newRow("holder field emptied")
            << holderFieldChanged(QStringLiteral("tel."), QStringLiteral("777"), QString()) << "\rzměna tel.: 777 -> ";
        // Exactly three blanks separate the word from the stamp here; the count is part of the
        // expected text.
        QTest::newRow("card created") << cardCreated(S) << "založení   [03.04.2018 09:05:07, JN]";
        QTest::newRow("card period") << cardPeriod(QStringLiteral("měsíc"), 2, QDate(2018, 4, 3), QDate(2018, 6, 2))
                                     << "\r období \"měsíc\" 2x 03.04.2018 - 02.06.2018";
        // The trailing blank is part of the phrase.
        QTest::newRow("paid by transfer") << cardPaidByTransfer() << "\r placeno Převodem ";
        // "H" renders as Hotově; a whole 1200 Kč prints without decimals, after two blanks.
        QTest::newRow("paid in cash") << cardPaid(QStringLiteral("H"), doc, Money::fromKc(1200),
                                                  QStringLiteral("1180403001"))
                                      << "\r zaplaceno Hotově 03.04.2018 10:12:05  1200 Kč, doklad 1180403001";
        // The comma-decimal amount 1200,5 prints back with its comma and one decimal place.
        QTest::newRow("paid by card, fraction")
            << cardPaid(QStringLiteral("K"), doc, *Money::parse(QStringLiteral("1200,5")), QStringLiteral("1180403002"))
            << "\r zaplaceno Kartou 03.04.2018 10:12:05  1200,5 Kč, doklad 1180403002";
        QTest::newRow("plate changed") << plateChanged(QStringLiteral("1A2 3456"), QStringLiteral("1A2 3457"), S)
                                       << "\r\rzměna RZ: 1A2 3456 -> 1A2 3457  [03.04.2018 09:05:07, JN]";
        QTest::newRow("box changed") << boxChanged(QString(), QStringLiteral("12"), S)
                                     << "\r\rzměna Box:  -> 12  [03.04.2018 09:05:07, JN]";
        // A bare line feed inside the remark becomes CR LF, and a final CR LF is added after the
        // last line.
        QTest::newRow("remark, lines ended by CR LF")
            << cardRemark(QStringLiteral("první\ndruhá"), S) << "\r\r[03.04.2018 09:05:07, JN]\rprvní\r\ndruhá\r\n";
        // A remark that already ends in CR LF gets no second one.
        QTest::newRow("remark ending with a line break")
            << cardRemark(QStringLiteral("jen jedna\r\n"), S) << "\r\r[03.04.2018 09:05:07, JN]\rjen jedna\r\n";
        QTest::newRow("payment type changed")
            << paymentTypeChanged(QStringLiteral("H"), QStringLiteral("K"), QStringLiteral("1180403001"), S)
            << "\rzměna Typu platby: H -> K , doklad 1180403001  [03.04.2018 09:05:07, JN]";
        // Two phrases are concatenated: the renewal line has two blanks before its stamp, the
        // returned line one.
        QTest::newRow("renewal, returned") << renewalCancelled(S) + copiedCardReturned(true, S)
                                           << "\rzrušení karty (prodloužení)  [03.04.2018 09:05:07, JN]"
                                              "\r karta byla vrácena [03.04.2018 09:05:07, JN]";
        QTest::newRow("copy, not returned") << cardCopied(S) + copiedCardReturned(false, S)
                                            << "\rkopie karty [03.04.2018 09:05:07, JN]"
                                               "\r karta NEbyla vrácena [03.04.2018 09:05:07, JN]";
        // The refund keeps its minus sign, giving -416,5 Kč.
        QTest::newRow("cancellation with refund, returned")
            << cancellation(QDate(2018, 9, 30), S)
                   + cancellationRefund(doc, *Money::parse(QStringLiteral("-416,5")), QStringLiteral("1180403003"))
                   + cancelledCardReturned(true, S)
            << "\r\rzrušení karty, od 30.09.2018  [03.04.2018 09:05:07, JN]"
               "\r vráceno hotově 03.04.2018 10:12:05  -416,5 Kč, doklad 1180403003"
               "\rkarta byla vrácena [03.04.2018 09:05:07, JN]";
        // Unlike copiedCardReturned, this phrase has no blank after the carriage return.
        QTest::newRow("cancelled card not returned")
            << cancelledCardReturned(false, S) << "\rkarta NEbyla vrácena [03.04.2018 09:05:07, JN]";
        // The 50 Kč comes from the fee kind, since no amount is passed. With returned false the
        // phrase starts with one carriage return.
        QTest::newRow("plate-change fee")
            << feePaid(Fee::PlateChange, QStringLiteral("H"), at, QStringLiteral("1180403004"), false, S)
            << "\rpoplatek za změnu RZ zaplaceno Hotově 03.04.2018 09:05:07  50 Kč, doklad 1180403004"
               "\rkarta NEbyla vrácena [03.04.2018 09:05:07, JN]";
        // With returned true the fee phrase starts with two carriage returns instead of one.
        QTest::newRow("copy fee")
            << feePaid(Fee::CardCopy, QStringLiteral("K"), at, QStringLiteral("1180403005"), true, S)
            << "\r\rpoplatek za kopii PK zaplaceno Kartou 03.04.2018 09:05:07  50 Kč, doklad 1180403005"
               "\rkarta byla vrácena [03.04.2018 09:05:07, JN]";
    }
    void phrases()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The stored value is compared, not the value when the editor opened; only an
    // exact match (case and diacritics count) writes nothing.
    void holderChangeRule_data()
    {
        QTest::addColumn<QString>("column");
        // Values the holder editor is left with, one after another; holderChange is called once
        // per value.
        QTest::addColumn<QStringList>("leftWith");
        QTest::addColumn<QString>("appended");
        // Nothing writes back between calls, so both calls compare 12000 with the stored 11000 and
        // each yields a line.
        QTest::newRow("A to B, left twice")
            << "OWN_PSC" << QStringList{"12000", "12000"} << "\rzměna PSČ: 11000 -> 12000\rzměna PSČ: 11000 -> 12000";
        QTest::newRow("A to B to C") << "OWN_PSC" << QStringList{"12000", "13000"}
                                     << "\rzměna PSČ: 11000 -> 12000\rzměna PSČ: 11000 -> 13000";
        // The second value equals the stored 11000, so only the first call yields a line.
        QTest::newRow("back to A") << "OWN_PSC" << QStringList{"12000", "11000"} << "\rzměna PSČ: 11000 -> 12000";
        QTest::newRow("only letter case")
            << "OWN_name" << QStringList{"NOVÁKOVÁ"} << "\rzměna Jméno, Firma: Nováková -> NOVÁKOVÁ";
        QTest::newRow("only a diacritic")
            << "OWN_name" << QStringList{"Novakova"} << "\rzměna Jméno, Firma: Nováková -> Novakova";
        // The lower-case column name still finds the column. A stored NULL shows as nothing before
        // the arrow.
        QTest::newRow("stored NULL, typed") << "own_city" << QStringList{"Praha"} << "\rzměna Města:  -> Praha";
        // A stored NULL and an empty value count as equal, so nothing is written.
        QTest::newRow("stored NULL, still empty") << "OWN_city" << QStringList{""} << "";
        QTest::newRow("emptied") << "OWN_PSC" << QStringList{""} << "\rzměna PSČ: 11000 -> ";
    }
    void holderChangeRule()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, leftWith);
        QFETCH(QString, appended);
        QString note;
        for (const QString &value : leftWith) {
            const QString line = holderChange(db, holderId, column, value);
            // When nothing changes the result must be a null QString; an empty but non-null string
            // would fail here.
            QCOMPARE(line.isNull(), line.isEmpty());
            note += line;
        }
        QCOMPARE(note, appended);
    }

    void cardChangeRule()
    {
        const QString S = QStringLiteral("[03.04.2018 09:05:07, JN]");
        // Same rule for card fields: the plate as stored yields a null result.
        QVERIFY(cardChange(db, cardId, CardField::Plate, QStringLiteral("1A2 3456"), S).isNull());
        QCOMPARE(cardChange(db, cardId, CardField::Plate, QStringLiteral("1a2 3456"), S),
                 QStringLiteral("\r\rzměna RZ: 1A2 3456 -> 1a2 3456  [03.04.2018 09:05:07, JN]"));
        // A null Box equals the card's stored box, so no line results.
        QVERIFY(cardChange(db, cardId, CardField::Box, QString(), S).isNull());
        QCOMPARE(cardChange(db, cardId, CardField::Box, QStringLiteral("B7"), S),
                 QStringLiteral("\r\rzměna Box:  -> B7  [03.04.2018 09:05:07, JN]"));
    }

    void unrecordedColumnIsRefused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("the note itself") << "OWN_note_owner";
        // Arbitrary statement text in place of a column name must be refused as well.
        QTest::newRow("statement text") << "OWN_PSC from owners; DROP TABLE owners; --";
    }
    void unrecordedColumnIsRefused()
    {
        QFETCH(QString, column);
        // Both rows must throw DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, holderChange(db, holderId, column, QStringLiteral("x")));
        // The owners table still holds exactly the row from init, so the refused call wrote
        // nothing.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from owners")).toInt(), 1);
    }

    void bufferAppendTreatsNullAsEmpty()
    {
        QSqlRecord row;
        // The field starts null, so the first append yields just the appended text.
        row.append(QSqlField(QStringLiteral("CAR_Note"), QMetaType(QMetaType::QString)));
        appendToRow(row, QStringLiteral("CAR_Note"), QStringLiteral("\rprvní"));
        // The lower-case name reaches the same field, and the text lands after the first append.
        appendToRow(row, QStringLiteral("car_note"), QStringLiteral("\rdruhá"));
        QCOMPARE(row.value(0).toString(), QStringLiteral("\rprvní\rdruhá"));
        // OWN_note_owner, which this record lacks, throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, appendToRow(row, QStringLiteral("OWN_note_owner"), QStringLiteral("x")));
    }

    // The server appends to the note as it stands; a NULL note starts with the
    // appended text's carriage return, and the text is stored exactly.
    void directAppend()
    {
        // A second card with its own note, to show that only card 10007 is touched.
        db.exec(QStringLiteral("INSERT INTO cards SET CAR_cardNumber=10008, CAR_Note='cizí'"));
        // The apostrophe in the text must be stored as it is.
        const QString first = QStringLiteral("\rzměna Typu platby: H -> K , doklad 1180403001  [x, O'Neil]");
        // Double quotes, CR LF and a trailing backslash must also be stored unchanged.
        const QString second = QStringLiteral("\rřádek s \"uvozovkami\"\r\na zpětným lomítkem \\");
        // The card number is passed as an int, together with one more column to set in the same
        // write.
        appendCardNote(db, QStringLiteral("cards"), 10007, first,
                       {{QStringLiteral("TYP_PLATBY"), QStringLiteral("K")}});
        // Here the card number is passed as a string, with no extra columns.
        appendCardNote(db, QStringLiteral("cards"), QStringLiteral("10007"), second);
        QSqlQuery q = db.exec(QStringLiteral("select CAR_Note, TYP_PLATBY from cards order by CAR_cardNumber"));
        QVERIFY(q.next());
        // The card's note started as NULL, so the stored note is exactly the two texts joined.
        QCOMPARE(q.value(0).toString(), first + second);
        QCOMPARE(q.value(1).toString(), QStringLiteral("K"));
        QVERIFY(q.next());
        // The other card's note is unchanged.
        QCOMPARE(q.value(0).toString(), QStringLiteral("cizí"));
    }

    void directAppendRefusesOddNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("table") << "cards; DROP TABLE cards"
                               << "TYP_PLATBY";
        QTest::newRow("column") << "cards"
                                << "TYP_PLATBY=1, CAR_Note";
        // A trailing line feed alone makes the name refused.
        QTest::newRow("table with a trailing line feed") << "cards\n"
                                                         << "TYP_PLATBY";
        QTest::newRow("column with a trailing line feed") << "cards"
                                                          << "TYP_PLATBY\n";
    }
    void directAppendRefusesOddNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QVERIFY_THROWS_EXCEPTION(DbError, appendCardNote(db, table, 10007, QStringLiteral("x"), {{column, 1}}));
        // Only the card from init exists, and its note is still NULL, so the refused call wrote
        // nothing.
        QVERIFY(db.scalar(QStringLiteral("select CAR_Note from cards")).isNull());
    }
};

// Creates a QCoreApplication with no GUI and runs every private slot, with the _data rows feeding
// their test.
QTEST_GUILESS_MAIN(TestAuditNotes)
#include "test_auditnotes.moc"
