// The card editor window: both modes as the overview prepares them, the enabled
// commands, choosing type and period, the totals shown, the warnings, the plate
// line, a whole issue through the window and the hand-over to the cancellation.
#include "CardFixture.h"
#include "cards/cards.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"
#include "widgets/HouseHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace cardfixture;
using cards::CardEditor;

class TestCardEditorWindow : public QObject
{
    Q_OBJECT

    Db db;

    // This prepares the new-card row for owner Holder in the given zone, then opens the window in
    // New mode on the prepared row. The preparation has to come first.
    std::unique_ptr<TFcards> newCard(Desk &desk, int zone)
    {
        cards::prepareNewCard(db, desk.ctx.cisloPC, desk.clock, Holder, zone);
        return std::make_unique<TFcards>(desk.ctx, CardEditor::New);
    }
    // This prepares the existing card with the given ID for this workstation, then opens the
    // window in Edit mode on it.
    std::unique_ptr<TFcards> editCard(Desk &desk, int id)
    {
        cards::prepareCardEdit(db, desk.ctx.cisloPC, id);
        return std::make_unique<TFcards>(desk.ctx, CardEditor::Edit);
    }
    // setCurrentIndex does not emit activated, because Qt emits that signal only on a user's
    // choice. It is emitted here by hand so that the window's handlers run as they would after a
    // click.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // This reads the enabled state of eight controls as a string of 1s and 0s. The order is the
    // one named in newCardChoosingTypeAndPeriod: Založení, Ukončení, Kopie, Uložit, Zpět, type
    // list, date, payment. For example, "10001111" means only issue, Zpět and the three inputs are
    // enabled.
    static QString enabled(TFcards &w)
    {
        QString s;
        for (QWidget *b :
             {static_cast<QWidget *>(w.Button3), static_cast<QWidget *>(w.Button7), static_cast<QWidget *>(w.Button2),
              static_cast<QWidget *>(w.Button6), static_cast<QWidget *>(w.Button4), static_cast<QWidget *>(w.ComboBox1),
              static_cast<QWidget *>(w.DateEdit1), static_cast<QWidget *>(w.ComboBox3)})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

private slots:
    // One fresh database serves the whole class. init reseeds it before each test.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("cardeditor"))); }

    void init()
    {
        seed(db);
        // Fixing the server clock at 2018-04-03 10:12:05 makes the end dates and note stamps below
        // exact.
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
    }

    void newCardChoosingTypeAndPeriod()
    {
        Desk desk(db);
        // The owner already holds a valid card of the resident type. Choosing that type for a new
        // card must therefore warn.
        Card held; // a valid card of the counted resident type
        addCard(db, held);
        auto w = newCard(desk, 80);
        // The row as the overview's "Přidat" prepares it.
        const CardEditor &e = w->editor();
        // The prepared row has ID 0 and status 1, the owner and zone passed to newCard, and a
        // start at the desk clock's time.
        QCOMPARE((QVariantList{e.value("ID"), e.value("CAR_cardStatus"), e.value("CAR_owner_id"),
                               e.value("CAR_parkStreet"), e.value("CAR_validFrom")}),
                 (QVariantList{0, 1, Holder, 80, desk.clock.time}));
        QCOMPARE(w->header->title(), QStringLiteral("Vexlot - zadání nové parkovací karty"));
        QCOMPARE(w->windowTitle(), QStringLiteral(" parkovací karta"));
        // Založení, Ukončení, Kopie, Uložit, Zpět, type list, date, payment.
        QCOMPARE(enabled(*w), QStringLiteral("10001111"));
        // The deposit check box is hidden in zone 80. The count stays locked until a monthly
        // period is chosen.
        QVERIFY(w->CheckBox1->isHidden());
        QVERIFY(!w->SpinEdit1->isEnabled());
        QCOMPARE(w->ComboBox1->currentIndex(), -1);

        // Choosing the type the holder already has shows one error, with the held card's number
        // and end date. The type is still taken: the zone label fills, and the three periods are
        // listed with none chosen.
        choose(w->ComboBox1, 0);
        QCOMPARE(desk.ui.shown,
                 QStringList{QStringLiteral(
                     "error: POZOR. Držitel již tuto kartu vlastní.   \rčíslo 10001, platnost do 09.01.2019")});
        QCOMPARE(w->DBEdit2->text(), QStringLiteral("Zóna A"));
        QCOMPARE(w->ComboBox2->count(), 3);
        QCOMPARE(w->ComboBox2->currentIndex(), -1);

        // A yearly period gives a price and total of 1 200,00 and leaves the count locked. Its end
        // is 2019-04-02, a year less a day after 2018-04-03.
        choose(w->ComboBox2, 0); // yearly: bought once
        QCOMPARE(w->DBEdit5->text(), QStringLiteral("1 200,00"));
        QCOMPARE(w->DBEdit6->text(), QStringLiteral("1 200,00"));
        QVERIFY(!w->SpinEdit1->isEnabled());
        QCOMPARE(w->DateEdit2->date(), QDate(2019, 4, 2));

        // A monthly period unlocks the count. One step up makes two months: the total becomes
        // 300,00 and the end 2018-06-02. Moving the start to 2018-05-01 recomputes the end as
        // 2018-06-30.
        choose(w->ComboBox2, 1); // monthly: the count may change
        QVERIFY(w->SpinEdit1->isEnabled());
        w->SpinEdit1->stepUp();
        QCOMPARE(w->DBEdit6->text(), QStringLiteral("300,00"));
        QCOMPARE(w->DateEdit2->date(), QDate(2018, 6, 2));
        w->DateEdit1->setDate(QDate(2018, 5, 1));
        QCOMPARE(w->DateEdit2->date(), QDate(2018, 6, 30));

        // The document field is editable only while payment index 2 is chosen. Choosing index 0
        // locks it again.
        QVERIFY(w->DBEdit7->isReadOnly());
        choose(w->ComboBox3, 2);
        QVERIFY(!w->DBEdit7->isReadOnly());
        choose(w->ComboBox3, 0);
        QVERIFY(w->DBEdit7->isReadOnly());
    }

    void depositOfZone83()
    {
        Desk desk(db);
        auto w = newCard(desk, 83);
        // In zone 83 the deposit check box is shown.
        QVERIFY(!w->CheckBox1->isHidden());
        choose(w->ComboBox1, 0);
        choose(w->ComboBox2, 0);
        // Ticking the deposit raises the total from 1200 to 1442. The split at 21 % gives 1442 /
        // 1.21 = 1191.74 as base and 250.26 as VAT. Unticking returns the total to 1200.
        w->CheckBox1->click();
        QCOMPARE(w->DBEdit6->text(), QStringLiteral("1 442,00"));
        QCOMPARE(w->editor().text(QStringLiteral("ZAKLAD")), QStringLiteral("1191.74"));
        QCOMPARE(w->editor().text(QStringLiteral("DPH")), QStringLiteral("250.26"));
        w->CheckBox1->click();
        QCOMPARE(w->DBEdit6->text(), QStringLiteral("1 200,00"));
    }

    void existingCardCommands_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QDate>("validTo");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("enabled");
        // A valid card allows ending, copying, saving and Zpět. An expired card and a status-3
        // card allow only copying and Zpět. A valid card of letter C allows ending and saving but
        // not copying.
        QTest::newRow("valid") << 1 << QDate(2019, 1, 9) << "R"
                               << "01111000";
        QTest::newRow("expired") << 1 << QDate(2018, 3, 1) << "R"
                                 << "00101000";
        QTest::newRow("cancelled") << 3 << QDate(2019, 1, 9) << "R"
                                   << "00101000";
        QTest::newRow("valid C card") << 1 << QDate(2019, 1, 9) << "C"
                                      << "01011000";
    }
    void existingCardCommands()
    {
        QFETCH(int, status);
        QFETCH(QDate, validTo);
        QFETCH(QString, letter);
        Card c;
        c.status = status;
        c.to = QDateTime(validTo, QTime(0, 0));
        c.letter = letter;
        Desk desk(db);
        // The card is stored first and then opened by its new ID, so the window shows the stored
        // number, type, period and note.
        auto w = editCard(desk, addCard(db, c));
        QCOMPARE(w->header->title(), QStringLiteral("Vexlot - oprava parkovací karty"));
        QTEST(enabled(*w), "enabled");
        QVERIFY(w->CheckBox1->isHidden());
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("Rezident A"));
        QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("roční"));
        QCOMPARE(w->DBEdit1->text(), QStringLiteral("10001"));
        QVERIFY(w->Memo2->toPlainText().startsWith(QStringLiteral("založení")));
    }

    void plateLineOnEveryLeave()
    {
        Desk desk(db);
        auto w = editCard(desk, addCard(db, Card{}));
        // setText does not emit textEdited, which fires only on user edits. It is emitted by hand
        // so that the window registers the plate change.
        w->DBEdit3->setText(QStringLiteral("5XY 9999"));
        emit w->DBEdit3->textEdited(w->DBEdit3->text());
        // Each leave of the plate field appends a change line, even the second leave, which
        // follows no new edit. The note therefore ends with the same line twice.
        w->DBEdit3Exit();
        w->DBEdit3Exit();
        const QString line = QStringLiteral("\r\rzměna RZ: 1AB 2345 -> 5XY 9999  [03.04.2018 10:12:05, JN]");
        QCOMPARE(w->editor().text(QStringLiteral("CAR_Note")), Card{}.note + line + line);
    }

    void boxOccupancy_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("shown");
        // A box already held by another card in zone 83 warns with that card's end date. A free
        // box, a box text containing a quote, and a non-numeric box text all warn nothing.
        QTest::newRow("taken") << "12" << QStringList{"error: POZOR. Tento box je obsazen.   \rplatnost do 09.01.2019"};
        QTest::newRow("free") << "13" << QStringList{};
        QTest::newRow("quote in the box") << "1'2" << QStringList{};
        QTest::newRow("not a number") << "a-b" << QStringList{};
    }
    void boxOccupancy()
    {
        // This card occupies box 12 in zone 83 with number 40001, under type Box and letter T.
        Card taken;
        taken.number = 40001;
        taken.type = Box;
        taken.letter = QStringLiteral("T");
        taken.zone = 83;
        taken.box = QStringLiteral("12");
        addCard(db, taken);
        Desk desk(db);
        auto w = newCard(desk, 83);
        QFETCH(QString, box);
        w->DBEdit4->setText(box);
        emit w->DBEdit4->textEdited(box);
        w->DBEdit4Exit();
        QTEST(desk.ui.shown, "shown");
    }

    // This is a whole issue through the window: type, plate, yearly period, payment index 1 and a
    // remark in Memo1, with one yes to the confirmation.
    void issueThroughTheWindow()
    {
        Desk desk(db);
        auto w = newCard(desk, 81);
        choose(w->ComboBox1, 0);
        w->DBEdit3->setText(QStringLiteral("2CD 3456"));
        emit w->DBEdit3->textEdited(w->DBEdit3->text());
        choose(w->ComboBox2, 0);
        choose(w->ComboBox3, 1);
        w->Memo1->setPlainText(QStringLiteral("bez dokladu totožnosti"));
        desk.ui.answers = {true};
        w->Button3->click();
        // A successful issue accepts the dialog and tags it with the new number, 20001, the first
        // of zone 81.
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(w->tag(), 20001);
        const QString note = storedCard(db, 20001).value(QStringLiteral("CAR_Note")).toString();
        // The stored note carries the payment line with the document number, and ends with the
        // remark followed by CRLF. The launcher is called exactly once.
        QVERIFY(note.contains(QStringLiteral(" zaplaceno Kartou 03.04.2018 10:12:05  1200 Kč, doklad 1180403001")));
        QVERIFY(note.endsWith(QStringLiteral("bez dokladu totožnosti\r\n")));
        QCOMPARE(desk.launcher.calls.size(), 1);
    }

    void overviewOpensTheEditorAndSelectsTheIssuedCard()
    {
        Desk desk(db);
        Card earlier;
        earlier.number = 10004;
        earlier.type = Subscriber;
        addCard(db, earlier);
        TFhledat search(desk.ctx);
        TFzakaznici overview(desk.ctx, &search);
        // The overview's hook is routed to the real openCardEditor, with the overview as parent.
        // This lets findChild locate the editor window.
        overview.openCardEditor = [&](const TFzakaznici::CardEditorRequest &r) {
            return cards::openCardEditor(desk.ctx, r.mode, r.ownerId, r.zone, r.cardId, &overview);
        };
        overview.ComboBox1->setCurrentIndex(1);
        overview.FormShow();
        QVERIFY(overview.selectHolder(Holder));
        // Fill the modal editor once it is open, as the clerk would.
        bool filled = false;
        // Button4Click blocks in the modal editor, so the filling runs from a timer. The timer
        // polls every 10 ms until the window is visible, then acts as the clerk.
        std::function<void()> fill = [&] {
            auto *w = overview.findChild<TFcards *>();
            if (!w || !w->isVisible()) {
                QTimer::singleShot(10, this, fill);
                return;
            }
            choose(w->ComboBox1, 0);
            w->DBEdit3->setText(QStringLiteral("4EF 5678"));
            emit w->DBEdit3->textEdited(w->DBEdit3->text());
            choose(w->ComboBox2, 2);
            choose(w->ComboBox3, 0);
            desk.ui.answers = {true};
            filled = true;
            w->Button3->click();
            // If the issue stopped, the window would stay open and Button4Click would never
            // return. Rejecting it ends the modal loop, so the checks below fail instead of the
            // test hanging.
            if (w->isVisible()) // the issue stopped: fail instead of waiting
                w->reject();
        };
        QTimer::singleShot(0, this, fill);
        overview.Button4Click();
        QVERIFY(filled);
        // After the issue the overview has selected the new card. Its number is 10005, the next
        // after the existing 10004.
        QCOMPARE(overview.card(QStringLiteral("CAR_cardNumber")).toInt(), 10005);
        QCOMPARE(overview.card(QStringLiteral("CAR_InfoTextSPZ")).toString(), QStringLiteral("4EF 5678"));
        QCOMPARE(desk.launcher.calls.size(), 1);
    }

    void endingHandsOverToTheCancellation()
    {
        Desk desk(db);
        const int id = addCard(db, Card{});
        QString header;
        // The cancellation window is a static hook. It is replaced here so that no second modal
        // window opens: it records the header it is given and sets status 4, as a confirmed
        // cancellation would.
        TFcards::cancellationWindow() = [&](TFcards &editor) {
            header = editor.editor().cancellationHeader();
            editor.editor().setValue(QStringLiteral("CAR_cardStatus"), 4);
            return true;
        };
        auto w = editCard(desk, id);
        w->Button7->click();
        TFcards::cancellationWindow() = nullptr;
        QCOMPARE(header, QStringLiteral("Vexlot - č.k. 10001, RZ 1AB 2345"));
        // After the cancellation the editor stores the card with status 4, accepts, and tags
        // itself with the card's number.
        QCOMPARE(w->tag(), 10001);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(storedCard(db, 10001).value(QStringLiteral("CAR_cardStatus")).toInt(), 4);
    }
};

// QTEST_MAIN creates a full QApplication, which the windows in these tests need.
QTEST_MAIN(TestCardEditorWindow)
#include "test_cardeditor.moc"
