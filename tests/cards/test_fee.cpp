// The fee window: the 50 Kč document, the line in the card's note by fee kind,
// the receipt waited for, and the refusal without a selected card.
#include "Doubles.h"
#include "TestDb.h"
#include "cards/zmenaSPZ.h"
#include "cards/zmenaSPZFlow.h"
#include "data/AppContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Each data row books one fee through the fee window against card 10007 of holder 55 and checks
// the stored document, the card's note and the receipt launch.
class TestFee : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;
    // Built once for the whole case from the fakes above, so the fakes' recordings carry over
    // between tests unless init clears them.
    std::unique_ptr<AppContext> ctx;

    // Returns an empty record when card 10007 is not stored.
    QSqlRecord card()
    {
        QSqlQuery q = db.exec(QStringLiteral("select * from cards where CAR_cardNumber=10007"));
        return q.next() ? q.record() : QSqlRecord();
    }

private slots:
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("fee")));
        ctx = std::make_unique<AppContext>(AppContext{db, ui, launcher, clock, QString(), QStringLiteral("JN")});
    }

    void init()
    {
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards")});
        // Pins the server's clock before every row, so the document number 1180403001 and the time
        // 03.04.2018 10:12:05 in the texts come out the same on each run.
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
        // Clears the messages and launches recorded by the previous row, so the checks below see
        // only this row's.
        ui.shown.clear();
        launcher.calls.clear();
    }

    void fee_data()
    {
        QTest::addColumn<int>("feeIndex");
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QVariant>("oldNote");
        QTest::addColumn<QString>("typ");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("noteAdded");
        // Index 0 of each combo box gives the plate-change fee paid in cash (H); index 1 gives the
        // copy fee paid by card (K).
        QTest::newRow("defaults: plate change in cash, card kept")
            << 0 << 0 << false << QVariant(QStringLiteral("založení")) << "H"
            << "poplatek za změnu RZ\rparkovací karta  10007"
            << "\rpoplatek za změnu RZ zaplaceno Hotově 03.04.2018 10:12:05  50 Kč, doklad 1180403001"
               "\rkarta NEbyla vrácena [03.04.2018 10:12:05, JN]";
        // With a NULL note the added text starts with two carriage returns, while a stored note
        // gets one: "" + "\r\r..." for this row, against "založení" + "\r..." for the first.
        QTest::newRow("copy by payment card, card returned, empty note")
            << 1 << 1 << true << QVariant() << "K"
            << "poplatek za kopii PK\rparkovací karta  10007"
            << "\r\rpoplatek za kopii PK zaplaceno Kartou 03.04.2018 10:12:05  50 Kč, doklad 1180403001"
               "\rkarta byla vrácena [03.04.2018 10:12:05, JN]";
    }
    void fee()
    {
        QFETCH(int, feeIndex);
        QFETCH(int, typeIndex);
        QFETCH(bool, returned);
        QFETCH(QVariant, oldNote);
        QFETCH(QString, typ);
        QFETCH(QString, text);
        QFETCH(QString, noteAdded);

        // The note is bound as a parameter, so the null QVariant of the second row stores NULL
        // rather than text.
        db.exec(QStringLiteral("INSERT INTO cards (CAR_cardNumber, CAR_owner_id, CAR_InfoTextSPZ, CAR_validFrom, "
                               "CAR_validTo, CAR_cardStatus, TYP_PLATBY, CAR_Note) VALUES (10007, 55, '1AB 2345', "
                               "'2018-01-01', '2018-12-31', 1, 'P', ?)"),
                {oldNote});
        const QSqlRecord before = card();

        TFzmenaSPZ w(*ctx, 55, 10007);
        w.ComboBox1->setCurrentIndex(feeIndex);
        w.ComboBox2->setCurrentIndex(typeIndex);
        w.CheckBox1->setChecked(returned);
        w.Button1->click();

        // Any message box, error or not, fails the row.
        QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.shown.join('\n')));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.documentNumber(), QStringLiteral("1180403001"));
        QSqlQuery d = db.exec(QStringLiteral("select * from platby"));
        QVERIFY(d.next());
        QCOMPARE(d.value("CISLODOKLA").toString(), QStringLiteral("1180403001"));
        QCOMPARE(d.value("POHYB").toString(), QStringLiteral("P"));
        QCOMPARE(d.value("CAR_owner_id").toInt(), 55);
        QCOMPARE(d.value("CAR_cardNumber").toInt(), 10007);
        QCOMPARE(d.value("TYP_PLATBY").toString(), typ);
        QCOMPARE(d.value("CENA").toString(), QStringLiteral("50.00"));
        // 50 Kč at 21% VAT splits into a base of 50 / 1.21 = 41.32 and a tax of 50 − 41.32 = 8.68.
        QCOMPARE(d.value("ZAKLAD").toString(), QStringLiteral("41.32"));
        QCOMPARE(d.value("DPH").toString(), QStringLiteral("8.68"));
        QCOMPARE(d.value("DAN").toInt(), 21);
        QCOMPARE(d.value("POZNAMKA").toString(), text);
        QVERIFY(!d.next());

        // Only the note changes on the card.
        QSqlRecord after = card();
        QCOMPARE(after.value("CAR_Note").toString(), oldNote.toString() + noteAdded);
        // Copying the old note back makes the whole-record comparison prove that no other column
        // changed.
        after.setValue("CAR_Note", before.value("CAR_Note"));
        QCOMPARE(after, before);

        // The receipt is printed once, for the new document, and the window waits for the print
        // helper to finish.
        QCOMPARE(launcher.calls.size(), 1);
        QVERIFY(launcher.calls[0].program.endsWith(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, (QStringList{QStringLiteral("/UCTE"), QStringLiteral("1180403001")}));
        QVERIFY(launcher.calls[0].wait);
    }

    // No card selected in the overview: the clerk is told, nothing is booked.
    void noCardSelected()
    {
        // Zero holder and zero card stand for no selection; the call returns an empty document
        // number.
        QCOMPARE(openFeeWindow(*ctx, 0, 0), QString());
        QCOMPARE(ui.errors(), QStringList{cards::noCardText()});
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby")).toInt(), 0);
        QVERIFY(launcher.calls.isEmpty());
    }
};

QTEST_MAIN(TestFee)
#include "test_fee.moc"
