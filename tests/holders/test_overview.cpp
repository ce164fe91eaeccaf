// The holder overview against a real database: the zone selector and its check
// box, the linked lists, the card row colours, the payment-type command and its
// switch, the commands on empty lists, the searches' hand-over and the viewers.
#include "Doubles.h"
#include "Fixture.h"
#include "data/AppContext.h"
#include "holders/Overview.h"
#include "holders/historie.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace holders;

// Runs the holder overview against the office database the fixture opens, with the fixture's
// message recorder (ui), program launcher and clock standing in for the clerk, the printer and the
// time of day.
class TestOverview : public QObject, fixture::Workstation
{
    Q_OBJECT

    std::unique_ptr<TFhledat> search;
    // Built in init from the search dialog's pointer and reset first in cleanup, so the overview
    // never outlives the dialog it was given.
    std::unique_ptr<TFzakaznici> w;

    // Reads only the rows the holder list holds at the moment; the fixture's few holders all fit
    // on its first page.
    QStringList holderNames()
    {
        QStringList names;
        for (int i = 0; i < w->FDQuery1->rowCount(); ++i)
            names << w->FDQuery1->value(i, QStringLiteral("OWN_name")).toString();
        return names;
    }
    // Works for any list of the overview (cards in FDQuery3, payments in FDQuery4); values come
    // back as text, so card numbers compare as strings such as "10001".
    QStringList column(holders::ListModel *m, const QString &field)
    {
        QStringList out;
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->value(i, field).toString();
        return out;
    }
    // The overview opened from the menu at a selector index.
    void open(int index)
    {
        // The selector is set before FormShow so the lists are built for that zone; open(1) must
        // give zone tag 80.
        w->ComboBox1->setCurrentIndex(index);
        w->FormShow();
    }

private slots:
    // The office is opened once; its data is reloaded before each test instead.
    void initTestCase() { openOffice(QStringLiteral("overview")); }
    void init()
    {
        // Reloaded for every test because some tests write to it, for example the payment-type
        // switch changes platby and cards.
        fixture::load(db);
        // Messages, prepared answers and launches are cleared so each test sees only its own.
        ui.shown.clear();
        ui.answers.clear();
        launcher.calls.clear();
        search = std::make_unique<TFhledat>(*ctx);
        w = std::make_unique<TFzakaznici>(*ctx, search.get());
    }
    void cleanup()
    {
        w.reset();
        search.reset();
        // Any error message a test leaves fails it; tests that expect errors clear ui.shown after
        // checking them.
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join(QLatin1Char('\n'))));
    }

    // The selector starts with its check box on; switching between "all" (index 0) and a zone
    // turns it off and keeps the selected holder, and "Přidat" (Button4) is enabled only for a
    // zone.
    void zoneSelectorAndItsCheckBox()
    {
        QCOMPARE(w->ComboBox1->count(), 6);
        QCOMPARE(w->ComboBox1->itemText(4), QStringLiteral("Dravnice"));
        QVERIFY(w->CheckBox1->isChecked());

        // A zone with the check box: only holders with a card there, valid or not.
        open(1);
        // Only the tag is checked here, as the overview reports it; index 0 gives 79 further down.
        QCOMPARE(w->zoneTag(), 80);
        QCOMPARE(holderNames(), (QStringList{"Adam Alfa", "Dana Delta"}));
        QVERIFY(w->Button4->isEnabled());

        // The selected holder stays selected across a rebuild.
        QVERIFY(w->selectHolder(4));
        open(0);
        // Opening index 0 turns the box off even though it was on before.
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(w->zoneTag(), 79);
        QCOMPARE(holderNames(), (QStringList{"Adam Alfa", "Božena Beta", "Cyril Cé", "Dana Delta"}));
        QCOMPARE(w->holder(QStringLiteral("OWN_name")).toString(), QStringLiteral("Dana Delta"));
        QVERIFY(!w->Button4->isEnabled());

        // A zone opened afterwards lists everyone until the clerk checks the box again,
        // while new cards are for that zone.
        open(2);
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(holderNames().size(), 4);
        QVERIFY(w->Button4->isEnabled());
        w->CheckBox1->setChecked(true);
        w->CheckBox1Click();
        QCOMPARE(holderNames(), QStringList{"Božena Beta"});
        // Checking the box again rebuilds the list, and the only holder left becomes the
        // selection.
        QCOMPARE(w->holder(QStringLiteral("OWN_name")).toString(), QStringLiteral("Božena Beta"));
    }

    // With "only valid" on, holder 1 shows two of its five cards, the second being the one whose
    // end falls on the current day; with it off all five come, and column 6 shows the period as
    // text.
    void cardListWithAndWithoutOnlyValid()
    {
        open(0);
        QVERIFY(w->selectHolder(1));
        // Valid cards and the one ending today.
        QCOMPARE(column(w->FDQuery3, QStringLiteral("CAR_cardNumber")), (QStringList{"10001", "10002"}));
        w->CheckBox2->setChecked(false);
        w->CheckBox2Click();
        QCOMPARE(column(w->FDQuery3, QStringLiteral("CAR_cardNumber")),
                 (QStringList{"10001", "10002", "10003", "10004", "10005"}));
        QCOMPARE(w->FDQuery3->data(w->FDQuery3->index(0, 6)).toString(), QStringLiteral("roční"));
        QCOMPARE(w->FDQuery3->headerData(0, Qt::Horizontal).toString(), QStringLiteral("číslo karty"));
    }

    // The clock's current moment lies later on the day that the "ends today" rows end, so an end
    // at 00:00 has passed and one at 23:00 has not; for example status 1 ending at midnight gives
    // silver and red, while selected rows turn orange, or light orange once ended.
    void cardRowColours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("validTo");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("background");
        QTest::addColumn<bool>("red");
        const int N = CardPaint::Normal, S = CardPaint::Silver, L = CardPaint::LightOrange, O = CardPaint::Orange;
        QTest::newRow("valid") << 1 << "2019-01-01 00:00:00" << false << N << false;
        QTest::newRow("valid, selected") << 1 << "2019-01-01 00:00:00" << true << O << false;
        QTest::newRow("ends today, moment passed") << 1 << "2018-04-03 00:00:00" << false << S << true;
        QTest::newRow("ends later today") << 1 << "2018-04-03 23:00:00" << false << N << false;
        QTest::newRow("ended, selected") << 1 << "2018-04-02 00:00:00" << true << L << true;
        QTest::newRow("status 3 ahead") << 3 << "2019-01-01 00:00:00" << false << S << false;
        QTest::newRow("status 3 passed") << 3 << "2018-01-01 00:00:00" << true << L << true;
        QTest::newRow("status 2 passed") << 2 << "2018-01-01 00:00:00" << false << S << true;
        QTest::newRow("status 4 passed, never red") << 4 << "2018-01-01 00:00:00" << false << S << false;
    }
    void cardRowColours()
    {
        QFETCH(int, status);
        QFETCH(QString, validTo);
        QFETCH(bool, selected);
        QFETCH(int, background);
        QFETCH(bool, red);
        // cardPaint is called directly, without the window, with the fixture clock's time as the
        // current moment.
        const CardPaint p = cardPaint(status, QDateTime::fromString(validTo, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      clock.now(), selected);
        QCOMPARE(int(p.background), background);
        QCOMPARE(p.red, red);
    }

    // The caption names the current payment type, then the new one; documents from an earlier day,
    // refunds, and cards without documents show "->" and leave the command off.
    void paymentTypeCommand_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cash of today") << 1 << 10001 << "1180403001"
                                       << "H -> K" << true;
        QTest::newRow("yesterday") << 1 << 10001 << "1180402001"
                                   << "->" << false;
        QTest::newRow("card payment of today") << 2 << 20001 << "1180403002"
                                               << "K -> H" << true;
        QTest::newRow("refund of today") << 2 << 20001 << "1180403003"
                                         << "->" << false;
        QTest::newRow("card without documents") << 1 << 10002 << ""
                                                << "->" << false;
    }
    void paymentTypeCommand()
    {
        QFETCH(int, owner);
        QFETCH(int, card);
        QFETCH(QString, document);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        open(0);
        QVERIFY(w->selectHolder(owner));
        QVERIFY(w->selectCard(QStringLiteral("CAR_cardNumber"), card));
        // With no document, the payment list must be empty rather than having something selected.
        if (!document.isEmpty())
            QVERIFY(w->selectPayment(document));
        else
            QCOMPARE(w->FDQuery4->rowCount(), 0);
        QCOMPARE(w->Button11->text(), caption);
        QCOMPARE(w->Button11->isEnabled(), enabled);
        // The reprint command (Button10) follows only whether a payment is selected, not the
        // switch rules.
        QCOMPARE(w->Button10->isEnabled(), !document.isEmpty());
    }

    void paymentListShowsDocumentsOfTheCard()
    {
        open(0);
        QVERIFY(w->selectHolder(2));
        // The first document's stored CENA is 12242.50 (checked in the switch test), and it shows
        // as "12 243", so half a crown rounds up; the refund shows as -92.
        QCOMPARE(column(w->FDQuery4, QStringLiteral("CISLODOKLA")), (QStringList{"1180403002", "1180403003"}));
        // "Částka" as whole Kč with a blank between thousands.
        QCOMPARE(w->FDQuery4->data(w->FDQuery4->index(0, 3)).toString(), QStringLiteral("12 243"));
        QCOMPARE(w->FDQuery4->data(w->FDQuery4->index(1, 3)).toString(), QStringLiteral("-92"));
        QCOMPARE(w->FDQuery4->data(w->FDQuery4->index(0, 1)).toString(), QStringLiteral("03.04.2018"));
    }

    // The switch asks first and changes nothing on No; on Yes it changes the type on the document
    // and the card, appends a note line to the card and prints the receipt again.
    void paymentTypeSwitchThereAndBack()
    {
        open(0);
        QVERIFY(w->selectHolder(2));
        QVERIFY(w->selectPayment(QStringLiteral("1180403002")));

        // No: nothing changes.
        ui.answers = {false};
        w->Button11Click();
        // The two lines of the question are joined with a carriage return.
        QCOMPARE(ui.shown, QStringList{QStringLiteral("question: Změnit typ platby?\rz platba Kartou na Hotově")});
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180403002'")).toString(),
                 QStringLiteral("K"));
        QVERIFY(db.scalar(QStringLiteral("select CAR_Note from cards where CAR_cardNumber=20001")).isNull());
        QVERIFY(launcher.calls.isEmpty());

        // One Yes for each of the two clicks that follow, since each click asks again.
        ui.answers = {true, true};
        w->Button11Click();
        QCOMPARE(w->Button11->text(), QStringLiteral("H -> K"));
        // The same document stays selected after the rebuild the switch causes.
        QCOMPARE(w->payment(QStringLiteral("CISLODOKLA")).toString(), QStringLiteral("1180403002"));
        QCOMPARE(w->card(QStringLiteral("TYP_PLATBY")).toString(), QStringLiteral("H"));
        w->Button11Click();
        QCOMPARE(w->Button11->text(), QStringLiteral("K -> H"));

        // Two switches make a round trip, so the document is back at K while the card's note keeps
        // both lines.
        QCOMPARE(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180403002'")).toString(),
                 QStringLiteral("K"));
        QSqlQuery q = db.exec(QStringLiteral("select TYP_PLATBY, CAR_Note from cards where CAR_cardNumber=20001"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("K"));
        // A NULL note starts with the carriage return of the first line.
        QCOMPARE(q.value(1).toString(),
                 QStringLiteral("\rzměna Typu platby: K -> H , doklad 1180403002  [03.04.2018 10:12:05, JN]"
                                "\rzměna Typu platby: H -> K , doklad 1180403002  [03.04.2018 10:12:05, JN]"));
        // The amount and the other document stay as they were.
        QCOMPARE(db.scalar(QStringLiteral("select CENA from platby where CISLODOKLA='1180403002'")).toString(),
                 QStringLiteral("12242.50"));
        // The refund document on the same card keeps its NULL type.
        QVERIFY(db.scalar(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA='1180403003'")).isNull());
        // The receipt is printed again each time, and the program waits for it.
        QCOMPARE(launcher.calls.size(), 2);
        // The reprint runs the receipt program with /UCTE and the document number.
        QVERIFY(launcher.calls[0].program.contains(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, (QStringList{"/UCTE", "1180403002"}));
        QVERIFY(launcher.calls[0].wait && launcher.calls[1].wait);
    }

    // A reprint from Button10 starts the same program but does not wait for it, unlike the reprint
    // inside the switch.
    void receiptReprintDoesNotWait()
    {
        open(0);
        QVERIFY(w->selectHolder(1));
        QVERIFY(w->selectPayment(QStringLiteral("1180402001")));
        w->Button10Click();
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(launcher.calls[0].arguments, (QStringList{"/UCTE", "1180402001"}));
        QVERIFY(!launcher.calls[0].wait);
    }

    // Holder 3 has no cards, so the card and payment lists are empty and every command acting on a
    // card or payment is off.
    void commandsOnEmptyListsAreOff()
    {
        open(0);
        QVERIFY(w->selectHolder(3)); // no cards
        QCOMPARE(w->FDQuery3->rowCount(), 0);
        QCOMPARE(w->FDQuery4->rowCount(), 0);
        QCOMPARE(w->Button11->text(), QStringLiteral("->"));
        for (QPushButton *b : {w->Button5, w->Button6, w->Button7, w->Button10, w->Button11, w->Button12})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Called anyway, they refuse with a message and start nothing.
        w->Button5Click();
        w->Button7Click();
        w->Button10Click();
        // One error per call: Button5, Button7 and Button10.
        QCOMPARE(ui.errors().size(), 3);
        QVERIFY(launcher.calls.isEmpty());
        // Cleared so cleanup does not count the expected errors.
        ui.shown.clear();

        // No holder at all: a zone without holders.
        w->CheckBox1->setChecked(true);
        open(5);
        QCOMPARE(w->FDQuery1->rowCount(), 0);
        for (QPushButton *b : {w->Button2, w->Button8, w->Button4})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        w->Button2Click();
        w->Button4Click();
        // Button2 and Button4 each refuse with the same text when no holder is selected.
        QCOMPARE(ui.errors(), (QStringList{"Není vybrán žádný držitel.", "Není vybrán žádný držitel."}));
        ui.shown.clear();
    }

    // Without an openCardEditor hook, both "Přidat" and "Opravit" only show an information
    // message.
    void cardEditorNotThereYet()
    {
        open(1);
        QVERIFY(w->selectHolder(1));
        w->Button4Click();
        w->Button5Click();
        QCOMPARE(ui.shown.size(), 2);
        QVERIFY(ui.shown[0].startsWith(QStringLiteral("information: Editor karet zatím není k dispozici")));

        // Hooked in, "Přidat" asks for a new card of the holder in the zone and
        // reselects the saved card.
        int requests = 0;
        TFzakaznici::CardEditorRequest request;
        w->openCardEditor = [&](const TFzakaznici::CardEditorRequest &r) {
            ++requests;
            request = r;
            // The returned number is taken as the saved card, which the overview then selects.
            return 10002;
        };
        w->Button4Click();
        QCOMPARE(requests, 1);
        QCOMPARE(request.ownerId, 1);
        QCOMPARE(request.zone, 80);
        // Mode 0 is what "Přidat" sends.
        QCOMPARE(request.mode, 0);
        QCOMPARE(w->card(QStringLiteral("CAR_cardNumber")).toInt(), 10002);
        ui.shown.clear();
    }

    // The card editor closed without saving ("Opravit" or "Přidat", then
    // "Zpět"): the card list comes back on the card the clerk had selected.
    void cardEditorClosedWithoutSavingKeepsTheClerksCard_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Opravit") << 5;
        QTest::newRow("Přidat") << 4;
    }
    void cardEditorClosedWithoutSavingKeepsTheClerksCard()
    {
        QFETCH(int, button);
        open(1);
        QVERIFY(w->selectHolder(1));
        w->CheckBox2->setChecked(false);
        w->CheckBox2Click();
        QVERIFY(w->selectCard(QStringLiteral("CAR_cardNumber"), 10003));
        // The card must not be in the first row, so a list that fell back to its first row would
        // fail the check below.
        QVERIFY(w->cardRow() > 0);
        // The hook returns the request's mode (0 for "Přidat") in place of a saved card's number,
        // which stands for closing without saving.
        w->openCardEditor = [&](const TFzakaznici::CardEditorRequest &r) { return r.mode; };
        button == 5 ? w->Button5Click() : w->Button4Click();
        QCOMPARE(w->card(QStringLiteral("CAR_cardNumber")).toInt(), 10003);
        QCOMPARE(ui.shown, QStringList());
    }

    // runViewer replaces showing the history window, so each viewer's title, caption and note text
    // are collected without a dialog; the card viewer opens on holder 1's first card, 10001.
    void noteViewers()
    {
        open(0);
        QVERIFY(w->selectHolder(1));
        QStringList seen;
        w->runViewer = [&](TFhistorie &v) {
            seen << v.windowTitle() + QLatin1Char('|') + v.title() + QLatin1Char('|') + v.Memo1->toPlainText();
            return 0;
        };
        w->Button8Click();
        w->Button7Click();
        QCOMPARE(seen,
                 (QStringList{
                     "Historie držitele, poznámky|Vexlot - Adam Alfa|[02.01.2018 08:00:00, JN]\nzaložení držitele",
                     "Historie karty, poznámky|Vexlot - č.k. 10001, RZ 1A1 0001|založení",
                 }));
    }

    // Button9 searches card numbers and Button13 boxes; the phrase "7 " keeps its trailing blank.
    void cardSearchShowsEveryCardOfTheFoundHolder_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("caption");
        QTest::newRow("card number") << 9 << "10004"
                                     << "    vyhledat číslo karty";
        QTest::newRow("box") << 13 << "7 "
                             << "    vyhledat číslo BOXu";
    }
    // The search starts from zone 80 with holder 4 selected, but the found card must show with
    // every holder and every card: both boxes are turned off and the selector returns to index 0.
    void cardSearchShowsEveryCardOfTheFoundHolder()
    {
        QFETCH(int, button);
        QFETCH(QString, phrase);
        QFETCH(QString, caption);
        open(1);
        QVERIFY(w->selectHolder(4));
        QString shownCaption;
        w->runSearch = [&](TFhledat &d) {
            shownCaption = d.windowTitle();
            d.FormShow();
            d.Edit1->setText(phrase);
            // The search's timer handler is called directly to run the delayed search at once.
            d.Timer1Timer();
            d.Button1Click();
            return int(d.result());
        };
        button == 9 ? w->Button9Click() : w->Button13Click();
        QCOMPARE(shownCaption, caption);
        QVERIFY(!w->CheckBox2->isChecked());
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(w->ComboBox1->currentIndex(), 0);
        QCOMPARE(w->FDQuery1->rowCount(), 4);
        if (button == 9) {
            QCOMPARE(w->holder(QStringLiteral("ID_owner")).toInt(), 1);
            QCOMPARE(w->card(QStringLiteral("CAR_cardNumber")).toInt(), 10004);
            // All five of holder 1's cards are listed, not only the valid ones.
            QCOMPARE(w->FDQuery3->rowCount(), 5);
        } else {
            QCOMPARE(w->holder(QStringLiteral("ID_owner")).toInt(), 2);
            QCOMPARE(w->card(QStringLiteral("CAR_Area_ID")).toString(), QStringLiteral("7"));
        }
    }

    void holderSearchByColumnTitle()
    {
        open(1); // zone 80 with the check box: the search stays inside the zone
        int zone = -1;
        // Records the zone the overview hands the search dialog, then searches by the lower-case
        // "delta".
        w->runSearch = [&](TFhledat &d) {
            zone = d.zone;
            d.FormShow();
            d.Edit1->setText(QStringLiteral("delta"));
            d.Timer1Timer();
            d.Button1Click();
            return int(d.result());
        };
        w->DBGrid1TitleClick(0);
        // A search opened from a zone list with the box on is limited to that zone.
        QCOMPARE(zone, 80);
        QCOMPARE(w->holder(QStringLiteral("OWN_name")).toString(), QStringLiteral("Dana Delta"));
    }
};

QTEST_MAIN(TestOverview)
#include "test_overview.moc"
