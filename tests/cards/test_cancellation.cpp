// Ending a card early: the refund proposal as the clerk sees it in the window,
// the booking with its document, note lines and status, and a booking that
// fails part-way storing nothing at all.
#include "Doubles.h"
#include "Keyboard.h"
#include "TestDb.h"
#include "cards/cards.h"
#include "cards/zruseni.h"
#include "data/AppContext.h"
#include "data/ScratchTable.h"
#include "widgets/HouseHeader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Every time the tests expect comes from this fixed moment: the stamps "03.04.2018 10:12:05" in
// the note lines, the document's DATUM and its number 1180403001, which carries the date 180403
// and ends in 001 as the first document of the day.
const QDateTime Now(QDate(2018, 4, 3), QTime(10, 12, 5));
// The validity end of each test card; the rows count days back from it, e.g. ValidTo.addDays(-155)
// is 2018-10-29, the end date the booking tests use directly.
const QDate ValidTo(2019, 4, 2);
// The note the stored card starts with; the booking expects the cancellation lines appended after
// it and a failed booking expects it unchanged.
const QString OldNote = QStringLiteral("založení   [03.04.2017 09:00:00, JN]");
// The window shows amounts with a non-breaking space between thousands, e.g. "1 200,00"; shown()
// turns the data rows' plain spaces into it.
const QString Nbsp = QString(QChar(0x00A0));

} // namespace

// Each test stores one card through openCard, builds TFzruseni on the editing row, and checks the
// fakes and the tables afterwards; the fakes and the context are shared by all tests and reset in
// init().
class TestCancellation : public QObject
{
    Q_OBJECT

    Db db;
    // Records every message the window shows and gives back the queued answers to questions, so a
    // test can say yes or no without a dialog.
    FakeUi ui;
    // Records programs the code would start, such as the receipt printer, without starting them.
    FakeLauncher launcher;
    // Holds the clock at Now, so note stamps and document dates are predictable.
    FixedClock clock{Now};
    // Built in initTestCase once db is open; it refers to ui, launcher and clock, which live as
    // long as the test object.
    std::unique_ptr<AppContext> ctx;

    // A valid card of holder 55 in cards, copied into the clerk's card table as
    // the card editor does; returns the editing row.
    QSqlRecord openCard(const QString &serial, int monthsCount, int count, const QString &price,
                        const QString &box = QString())
    {
        // A fresh period for card type 1; a monthsCount of 0 makes it a weekly period, as the
        // weekly data row shows with its "týd." label.
        db.exec(QStringLiteral("INSERT INTO basic_period (IDCardType, basicPeriod, monthsCount, CENA) VALUES (1, "
                               "'období', ?, ?)"),
                {monthsCount, price});
        // init() clears basic_period, so the highest ID is the period just inserted.
        const QVariant period = db.scalar(QStringLiteral("select max(ID) from basic_period"));
        // Card 10007 of holder 55 in zone 83, valid from today to ValidTo, with count as POCETM
        // and price as CENAKS; box stays NULL when no box number is passed.
        db.exec(QStringLiteral("INSERT INTO cards (CAR_cardNumber, CAR_owner_id, CAR_serialNumber, CAR_parkStreet, "
                               "CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, CAR_validTo, "
                               "CAR_cardStatus, POCETM, CENAKS, CELKEM, TYP_PLATBY, CAR_Note) VALUES (10007, 55, ?, "
                               "83, ?, '1AB 2345', ?, '2018-04-03', ?, 1, ?, ?, 1500, 'H', ?)"),
                {serial, period, box.isNull() ? QVariant() : QVariant(box), QDateTime(ValidTo, QTime(0, 0)), count,
                 price, OldNote});
        // Only one card exists, since init() clears cards, so the number finds it.
        const QVariant id = db.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=10007"));
        // The clerk JN's card table is rebuilt from the stored row and read back, giving the same
        // editing row the card editor would pass to the window.
        ScratchTable t(db, QStringLiteral("JN"), ScratchTable::Kind::Card);
        t.recreateFromRow(id);
        return t.open();
    }
    // Reads card 10007 as stored, or an empty record; comparing it before and after shows whether
    // a booking wrote anything.
    QSqlRecord storedCard()
    {
        QSqlQuery q = db.exec(QStringLiteral("select * from cards where CAR_cardNumber=10007"));
        return q.next() ? q.record() : QSqlRecord();
    }
    // Refund documents go to platby, so its row count tells how many bookings were stored.
    int documents() { return db.scalar(QStringLiteral("select count(*) from platby")).toInt(); }
    // Copies amount before replacing, since QString::replace changes its object.
    static QString shown(const QString &amount) { return QString(amount).replace(QLatin1Char(' '), Nbsp); }

private slots:
    void initTestCase()
    {
        // A fresh database for this test only, so other tests' rows cannot disturb the document
        // numbering.
        db = Db(testdb::fresh(QStringLiteral("cancellation")));
        // The clerk's initials JN appear in every stamp the booking writes.
        ctx = std::make_unique<AppContext>(AppContext{db, ui, launcher, clock, QString(), QStringLiteral("JN")});
    }

    // Runs before each test: empty tables, no trigger, the database's own clock set to Now, and
    // empty fakes.
    void init()
    {
        testdb::clear(db, {QStringLiteral("platby"), QStringLiteral("cards"), QStringLiteral("basic_period")});
        // The failure tests create this trigger; dropping it here keeps a test that failed before
        // its own drop from refusing the next test's cards.
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_card"));
        // Sets the session's timestamp so that server-side NOW() matches the fixed clock.
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
        ui.shown.clear();
        ui.answers.clear();
        launcher.calls.clear();
    }

    // The proposal after opening, after ticking "byla vrácena" and after clearing
    // it again, with the button's state at each step.
    void proposal_data()
    {
        // Card type letter; T is a box card and C a deposit card in these rows.
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("monthsCount");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("daysLeft"); // from the end date to the validity end
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("amounts"); // opened, ticked, cleared
        QTest::addColumn<QList<bool>>("enabled");

        // 155 days left gives 5 whole months, 5/12 of 1200 is 500; ticking "byla vrácena" adds the
        // 242 deposit, 742, and clearing it returns to 500.
        QTest::newRow("box card, year of 1200, 5 months left")
            << "T" << 12 << 1 << "1200" << 155 << "zbývá 5 / 12" << QStringList{"500,00", "742,00", "500,00"}
            << QList<bool>{true, true, true};
        // Four of the six monthly periods are left: 4 × 300 = 1200, and the checkbox adds nothing
        // for a card that is not a box.
        QTest::newRow("monthly card 6 x 300, 4 months left")
            << "R" << 1 << 6 << "300" << 125 << "zbývá 4 / 6" << QStringList{"1 200,00", "1 200,00", "1 200,00"}
            << QList<bool>{true, true, true};
        // 1000 / 12 × 5 is 416.67, proposed as 417.
        QTest::newRow("share rounded to whole crowns: 1000 / 12 x 5")
            << "A" << 12 << 1 << "1000" << 155 << "zbývá 5 / 12" << QStringList{"417,00", "417,00", "417,00"}
            << QList<bool>{true, true, true};
        // A negative value puts the end date 155 days after the validity end; the remaining time
        // is still 5 of 12.
        QTest::newRow("end date after the validity end counts the same")
            << "A" << 12 << 1 << "1000" << -155 << "zbývá 5 / 12" << QStringList{"417,00", "417,00", "417,00"}
            << QList<bool>{true, true, true};
        // 30 days is less than one 30.4375-day month, so nothing is proposed and the refund button
        // stays disabled at zero.
        QTest::newRow("under 30.4375 days: nothing left")
            << "P" << 12 << 1 << "1200" << 30 << "zbývá 0 / 12" << QStringList{"0,00", "0,00", "0,00"}
            << QList<bool>{false, false, false};
        // No months left, but ticking adds the 242 deposit, which alone enables the button.
        QTest::newRow("box card under a month: only the deposit")
            << "T" << 12 << 1 << "1200" << 30 << "zbývá 0 / 12" << QStringList{"0,00", "242,00", "0,00"}
            << QList<bool>{false, true, false};
        // With a price of 0 the label shows "ukončit k" instead of a remaining count, and only the
        // ticked deposit is payable.
        QTest::newRow("deposit card: the deposit alone")
            << "C" << 12 << 1 << "0" << 155 << "ukončit k" << QStringList{"0,00", "242,00", "0,00"}
            << QList<bool>{false, true, false};
        // 15 days left is 2 whole weeks of the three bought: 2 × 100 = 200.
        QTest::newRow("weekly card 3 x 100, 2 weeks left")
            << "R" << 0 << 3 << "100" << 15 << "zbývá 2 / 3 týd." << QStringList{"200,00", "200,00", "200,00"}
            << QList<bool>{true, true, true};
    }
    void proposal()
    {
        QFETCH(QString, serial);
        QFETCH(int, monthsCount);
        QFETCH(int, count);
        QFETCH(QString, price);
        QFETCH(int, daysLeft);
        QFETCH(QString, label);
        QFETCH(QStringList, amounts);
        QFETCH(QList<bool>, enabled);

        // Every row passes box 12; it only shows up in a box card's document text.
        QSqlRecord row = openCard(serial, monthsCount, count, price, QStringLiteral("12"));
        TFzruseni w(*ctx, row);
        w.setEndDate(ValidTo.addDays(-daysLeft));
        QCOMPARE(w.Label3->text(), label);
        // Step 0 is the window as opened, step 1 after the first click ticks the box, step 2 after
        // the second clears it.
        for (int step = 0; step < 3; ++step) {
            if (step > 0)
                w.CheckBox1->click();
            QCOMPARE(w.CurrencyEdit1->text(), shown(amounts[step]));
            QCOMPARE(w.Button1->isEnabled(), enabled[step]);
        }
        // None of these steps may raise a message.
        QVERIFY(ui.shown.isEmpty());
    }

    // Changing the end date after ticking: a box card gets the new proposal
    // without the deposit; a deposit card keeps its amount.
    void endDateChangedAfterTicking_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QString>("after");
        // Moving to 125 days left gives 4/12 of 1200, 400, and the deposit is not added again
        // although the box stays ticked.
        QTest::newRow("box card") << "T"
                                  << "742,00"
                                  << "400,00";
        // The deposit card's amount does not depend on the end date, so it keeps 242.
        QTest::newRow("deposit card") << "C"
                                      << "242,00"
                                      << "242,00";
    }
    void endDateChangedAfterTicking()
    {
        QFETCH(QString, serial);
        QFETCH(QString, ticked);
        QFETCH(QString, after);
        QSqlRecord row = openCard(serial, 12, 1, QStringLiteral("1200"), QStringLiteral("12"));
        TFzruseni w(*ctx, row);
        w.setEndDate(ValidTo.addDays(-155));
        w.CheckBox1->click();
        QCOMPARE(w.CurrencyEdit1->text(), ticked);
        // Set through the date edit, not setEndDate, so the window reacts as it does to the
        // clerk's own change.
        w.DateEdit1->setDate(ValidTo.addDays(-125)); // as the clerk picks it
        QCOMPARE(w.CurrencyEdit1->text(), after);
        QVERIFY(w.CheckBox1->isChecked());
    }

    // The keyboard: Tab goes over the end date (one stop), the amount, the
    // returned card and the commands, never into the shown validity and paid
    // amount; Escape is "Zpět" and pays nothing; every control is read by its
    // caption or label and the remaining time stays readable.
    void keyboardAndNames()
    {
        QSqlRecord row = openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        TFzruseni w(*ctx, row);
        w.setEndDate(ValidTo.addDays(-155));
        QVERIFY(keyboard::activate(&w));
        // Focus starts on the end date; the five-stop walk must come back to it, which shows the
        // date edit is one stop and the validity and paid amount are skipped.
        w.DateEdit1->setFocus();
        const QStringList order{"CurrencyEdit1", "CheckBox1", "Button1", "Button2", "DateEdit1"};
        QCOMPARE(keyboard::tabWalk(order.size()), order);
        QCOMPARE(keyboard::accessibleNameFaults(&w).join(QLatin1Char('\n')), QString());
        // The remaining-time label must be read by its current text, e.g. "zbývá 5 / 12".
        QCOMPARE(keyboard::accessibleName(w.Label3), w.Label3->text());
        QCOMPARE(keyboard::accessibleName(w.Button1), QStringLiteral("Vrátit hotově"));
        // Escape is pressed where the focus is, on the date edit.
        QTest::keyClick(w.DateEdit1, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // Leaving by Escape must book nothing.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from platby")).toInt(), 0);
    }

    // While the end date is half typed nothing is proposed and nothing can be
    // paid out, even an amount the clerk typed.
    void halfTypedEndDate()
    {
        QSqlRecord row = openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        TFzruseni w(*ctx, row);
        w.setEndDate(ValidTo.addDays(-155));
        // 155 days left: 5/12 of 1200.
        QCOMPARE(w.CurrencyEdit1->text(), QStringLiteral("500,00"));
        // The clerk deletes the year.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.DateEdit1->setFocus();
        w.DateEdit1->setSelectedSection(QDateTimeEdit::YearSection);
        // Backspace over the selected year leaves the date half typed, so endDate() is invalid.
        QTest::keyClick(w.DateEdit1, Qt::Key_Backspace);
        QVERIFY(!w.endDate().isValid());
        QCOMPARE(w.CurrencyEdit1->text(), QStringLiteral("0,00"));
        QVERIFY(!w.Button1->isEnabled());
        // An amount typed while the date is invalid must still not enable the button.
        w.CurrencyEdit1->setText(QStringLiteral("300"));
        QVERIFY(!w.Button1->isEnabled());
        // A valid date again replaces the typed 300 with the new proposal, 400 for 125 days left.
        w.setEndDate(ValidTo.addDays(-125));
        QCOMPARE(w.CurrencyEdit1->text(), QStringLiteral("400,00"));
        QVERIFY(w.Button1->isEnabled());
    }

    // Booking a refund the clerk typed over the proposal: the document, the
    // card's note lines, status and refund reference, and the receipt.
    void booking_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("textStart");
        // A returned card ends with status 4, a kept one with status 3.
        QTest::newRow("card returned") << "R" << true << 4 << "karta byla vrácena [03.04.2018 10:12:05, JN]"
                                       << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - ";
        QTest::newRow("card kept") << "R" << false << 3 << "karta NEbyla vrácena [03.04.2018 10:12:05, JN]"
                                   << "vrácení poplatku za kartu 10007\rna období 03.04.2018 - ";
        QTest::newRow("box card") << "T" << true << 4 << "karta byla vrácena [03.04.2018 10:12:05, JN]"
                                  << "vrácení poplatku za BOX č. 12\rna období 03.04.2018 - ";
        // A deposit card's document names the deposit and has no period.
        QTest::newRow("deposit card") << "C" << false << 3 << "karta NEbyla vrácena [03.04.2018 10:12:05, JN]"
                                      << "vrácení zálohy za kartu 10007";
    }
    void booking()
    {
        QFETCH(QString, serial);
        QFETCH(bool, returned);
        QFETCH(int, status);
        QFETCH(QString, lastLine);
        QFETCH(QString, textStart);

        QSqlRecord row = openCard(serial, 12, 1, QStringLiteral("1200"), QStringLiteral("12"));
        TFzruseni w(*ctx, row);
        // 155 days before ValidTo, so the note's "od 29.10.2018" follows from it.
        w.setEndDate(QDate(2018, 10, 29));
        w.CheckBox1->setChecked(returned);
        // The clerk types 1000 over the proposal; the booking must use the typed amount.
        w.CurrencyEdit1->setText(QStringLiteral("1000"));
        // One queued yes for the confirmation question.
        ui.answers = {true};
        w.Button1->click();

        // The question carries the typed amount and the returned state, with the spelling "vácena"
        // as the window shows it.
        QCOMPARE(ui.shown, QStringList{QStringLiteral("question: Zrušit parkovací kartu?      \nvrátit Kč: 1000\n")
                                       + (returned ? "karta BYLA vácena" : "karta NEbyla vácena")});
        QVERIFY(w.cancelled);
        QCOMPARE(w.result(), int(QDialog::Accepted));

        QSqlQuery d = db.exec(QStringLiteral("select * from platby"));
        QVERIFY(d.next());
        QCOMPARE(d.value("CISLODOKLA").toString(), QStringLiteral("1180403001"));
        QCOMPARE(d.value("POHYB").toString(), QStringLiteral("D"));
        QCOMPARE(d.value("DATUM").toDateTime(), Now);
        QCOMPARE(d.value("CAR_owner_id").toInt(), 55);
        QCOMPARE(d.value("CAR_cardNumber").toInt(), 10007);
        QVERIFY(d.value("TYP_PLATBY").isNull());
        // The refund is booked negative; at 21 % VAT 1000 splits into 1000 / 1.21 = 826.45 base
        // and 173.55 VAT.
        QCOMPARE(d.value("CENA").toString(), QStringLiteral("-1000.00"));
        QCOMPARE(d.value("ZAKLAD").toString(), QStringLiteral("-826.45"));
        QCOMPARE(d.value("DPH").toString(), QStringLiteral("-173.55"));
        QCOMPARE(d.value("DAN").toInt(), 21);
        QVERIFY2(d.value("POZNAMKA").toString().startsWith(textStart), qPrintable(d.value("POZNAMKA").toString()));
        QVERIFY(!d.next());

        const QSqlRecord card = storedCard();
        // After the old note: a blank line, the cancellation with its end date, the cash refund
        // with amount and document, then the returned or kept line.
        QCOMPARE(card.value("CAR_Note").toString(),
                 OldNote
                     + "\r\rzrušení karty, od 29.10.2018  [03.04.2018 10:12:05, JN]"
                       "\r vráceno hotově 03.04.2018 10:12:05  -1000 Kč, doklad 1180403001\r"
                     + lastLine);
        QCOMPARE(card.value("CAR_cardStatus").toInt(), status);
        // The card keeps a reference to its refund document and its date.
        QCOMPARE(card.value("CAR_contract_D_Number").toString(), QStringLiteral("1180403001"));
        QCOMPARE(card.value("CAR_date_D_contract").toDateTime(), Now);
        QCOMPARE(card.value("CAR_InfoTextSPZ").toString(), QStringLiteral("1AB 2345"));
        // The window updates the row it was given, so the caller sees the saved card.
        QCOMPARE(row.value("CAR_cardStatus").toInt(), status); // the editor's row holds the saved card

        // One receipt: vexprint started with /UCTE and the document number, waited for.
        QCOMPARE(launcher.calls.size(), 1);
        QVERIFY(launcher.calls[0].program.endsWith(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, (QStringList{QStringLiteral("/UCTE"), QStringLiteral("1180403001")}));
        QVERIFY(launcher.calls[0].wait);
    }

    // "No" to the question: nothing is written and the window stays open.
    void answeredNo()
    {
        QSqlRecord row = openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        // Taken before the window opens, to prove a "no" leaves the stored card untouched.
        const QSqlRecord before = storedCard();
        TFzruseni w(*ctx, row);
        w.setEndDate(QDate(2018, 10, 29));
        ui.answers = {false};
        w.Button1->click();
        // Only the question was shown, no error.
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY(!w.cancelled);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(documents(), 0);
        QCOMPARE(storedCard(), before);
        QVERIFY(launcher.calls.isEmpty());
    }

    // A save that fails after the refund was booked takes the refund back with
    // it: no document, the card still valid with its old note, the editing row
    // as it was, no receipt. Once the fault is gone the same window books it
    // once, under the first number of the day.
    void failedSaveStoresNothing_data()
    {
        QTest::addColumn<bool>("editorSaveFails");
        QTest::newRow("cards refuses the card") << false;
        QTest::newRow("editor's save fails after writing") << true;
    }
    void failedSaveStoresNothing()
    {
        QFETCH(bool, editorSaveFails);
        // Both rows use card type R without a box.
        QSqlRecord row = openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        const QSqlRecord before = storedCard();
        const QSqlRecord rowBefore = row;
        // Captured by reference, so the second attempt at the end can succeed in the same window.
        bool fail = true;
        TFzruseni w(*ctx, row);
        // saveCard stands in for the editor's save: it writes the row, then throws, so the booking
        // must undo a write that already happened.
        if (editorSaveFails)
            // As the card editor saves: into its own row, the one the window works on.
            w.saveCard = [&](QSqlRecord &r) {
                // Assigning both ways keeps the window's row and the test's row the same, as one
                // shared editor row would be.
                row = r;
                cards::saveEditingRow(*ctx, row);
                if (fail)
                    throw DbError(QStringLiteral("karta nejde uložit"));
                r = row;
            };
        else
            db.exec(QStringLiteral("CREATE TRIGGER refuse_card BEFORE INSERT ON cards FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'card refused'"));
        w.setEndDate(QDate(2018, 10, 29));
        ui.answers = {true};
        w.Button1->click();

        // The error text from either failure is shown to the clerk unchanged.
        QCOMPARE(ui.errors(),
                 QStringList{editorSaveFails ? QStringLiteral("karta nejde uložit") : QStringLiteral("card refused")});
        QVERIFY(!w.cancelled);
        QCOMPARE(documents(), 0);
        QCOMPARE(storedCard(), before);
        // The editing row must be back to its state before the click, not half updated.
        QCOMPARE(row, rowBefore);
        // The clerk's card table must also still hold the row as it was opened.
        QCOMPARE(ScratchTable(db, QStringLiteral("JN"), ScratchTable::Kind::Card).open(), rowBefore);
        QVERIFY(launcher.calls.isEmpty());

        fail = false;
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_card"));
        ui.answers = {true};
        w.Button1->click();
        QVERIFY(w.cancelled);
        // The failed attempt did not use up a number: the one document still gets 001.
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(CISLODOKLA) from platby")).toString(),
                 QStringLiteral("1180403001"));
        const QString note = storedCard().value("CAR_Note").toString();
        // Two attempts, but the note holds the cancellation block only once.
        QCOMPARE(note.count(QStringLiteral("zrušení karty")), 1);
        // The box was not ticked, so the card counts as kept, status 3.
        QCOMPARE(storedCard().value("CAR_cardStatus").toInt(), 3);
        QCOMPARE(launcher.calls.size(), 1);
    }

    // "Ukončení karty" of the card editor: the card is saved once, inside the
    // booking, with the clerk's remark after the cancellation lines, and the
    // editor closes with the card's number. A refused save leaves the editor
    // open on its unchanged row and books nothing.
    void fromTheCardEditor_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("cancelled") << false;
        QTest::newRow("save refused") << true;
    }
    void fromTheCardEditor()
    {
        QFETCH(bool, refused);
        // Only the stored card matters here; the editor loads its own row through prepareCardEdit.
        openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        cards::prepareCardEdit(db, QStringLiteral("JN"),
                               db.scalar(QStringLiteral("select ID from cards where CAR_cardNumber=10007")).toInt());
        TFcards editor(*ctx, cards::CardEditor::Edit);
        const QSqlRecord rowBefore = editor.editor().row();
        // The clerk's remark, expected after the cancellation lines in the saved note.
        editor.Memo1->setPlainText(QStringLiteral("vráceno osobně"));
        QVERIFY(editor.Button7->isEnabled());
        if (refused)
            db.exec(QStringLiteral("CREATE TRIGGER refuse_card BEFORE INSERT ON cards FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'card refused'"));
        // The button click below opens the cancellation window modally and does not return while
        // it is open, so this runs once the event loop shows it.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TFzruseni *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->CurrencyEdit1->setText(QStringLiteral("1000"));
            ui.answers = {true};
            w->Button1->click();
            // After a refused save the window stays open, so Zpět closes it and lets the click
            // return.
            if (refused)
                w->Button2->click();
        });
        editor.Button7->click();

        if (refused) {
            QCOMPARE(ui.errors(), QStringList{QStringLiteral("card refused")});
            // A refused save leaves the editor's row exactly as before.
            QCOMPARE(editor.editor().row(), rowBefore);
            QCOMPARE(editor.result(), int(QDialog::Rejected));
            QCOMPARE(documents(), 0);
            QCOMPARE(storedCard().value("CAR_cardStatus").toInt(), 1);
            return;
        }
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join('\n')));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The editor closes with the card's number as its result tag.
        QCOMPARE(editor.tag(), 10007);
        QCOMPARE(documents(), 1);
        const QSqlRecord card = storedCard();
        QCOMPARE(card.value("CAR_cardStatus").toInt(), 3);
        const QString note = card.value("CAR_Note").toString();
        // The remark follows the kept-card line after a blank line, with its own stamp, and ends
        // the note with \r\n.
        QVERIFY2(note.contains(QStringLiteral("karta NEbyla vrácena [03.04.2018 10:12:05, JN]\r\r[03.04.2018 "
                                              "10:12:05, JN]\rvráceno osobně\r\n")),
                 qPrintable(note));
    }

    // The editor's command: header with number and plate, today as end date.
    void openedByTheEditor()
    {
        QSqlRecord row = openCard(QStringLiteral("R"), 12, 1, QStringLiteral("1200"));
        // Starts true so that the check below proves openCancellation returned false.
        bool cancelled = true;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TFzruseni *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->Label4->title(), QStringLiteral("Vexlot - č.k. 10007, RZ 1AB 2345"));
            QCOMPARE(w->DateEdit1->date(), Now.date());
            // The end date defaults to today, 364 days before ValidTo, which is 11 whole months.
            QCOMPARE(w->Label3->text(), QStringLiteral("zbývá 11 / 12"));
            // 11/12 of 1200 is 1100.
            QCOMPARE(w->CurrencyEdit1->text(), QStringLiteral("1") + Nbsp + QStringLiteral("100,00"));
            // Zpět closes the window without booking.
            w->Button2->click();
        });
        // Blocks in the modal window until the timer's lambda closes it.
        cancelled = openCancellation(*ctx, row);
        QVERIFY(!cancelled);
        QCOMPARE(documents(), 0);
    }
};

// Creates the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TestCancellation)
#include "test_cancellation.moc"
