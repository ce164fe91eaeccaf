// The card windows at the keyboard: where Tab goes in the card editor before
// and after a period is chosen, Tab out of the note, Enter and Escape, the
// Alt letters, and the names a screen reader reads.
#include "CardFixture.h"
#include "Keyboard.h"
#include "cards/cards.h"
#include "cards/tisky.h"
#include "cards/zmenaSPZ.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

using namespace cardfixture;
using cards::CardEditor;

class TestCardKeys : public QObject
{
    Q_OBJECT

    Db db;

    std::unique_ptr<TFcards> newCard(Desk &desk)
    {
        cards::prepareNewCard(db, desk.ctx.cisloPC, desk.clock, Holder, 80);
        return std::make_unique<TFcards>(desk.ctx, CardEditor::New);
    }
    std::unique_ptr<TFcards> editCard(Desk &desk, int id)
    {
        cards::prepareCardEdit(db, desk.ctx.cisloPC, id);
        return std::make_unique<TFcards>(desk.ctx, CardEditor::Edit);
    }
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("cardkeys"))); }

    void init()
    {
        seed(db);
        db.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2018-04-03 10:12:05')"));
    }

    // Tab walks the fields a clerk fills in the order they are seen, skips the
    // shown values (lokalita, prices, total, a receipt's number) and the
    // commands not available, stops once on each date (blank or not) and comes
    // round; Shift+Tab walks back the same way.
    void newCardTabOrder_data()
    {
        QTest::addColumn<int>("period"); // -1: none chosen, "platí DO" blank
        QTest::addColumn<int>("payment");
        QTest::addColumn<QStringList>("order");
        const QStringList head{"DBEdit3", "DBEdit4", "ComboBox2"};
        QTest::newRow("no period yet") << -1 << 0 << head + QStringList{"DateEdit1", "DateEdit2", "ComboBox3", "Memo1",
                                                                        "Button3",   "Button4",   "ComboBox1"};
        QTest::newRow("monthly, the count may change")
            << 1 << 0 << head + QStringList{"SpinEdit1", "DateEdit1", "DateEdit2", "ComboBox3",
                                            "Memo1",     "Button3",   "Button4",   "ComboBox1"};
        QTest::newRow("by transfer, the invoice number is typed")
            << 0 << 2 << head + QStringList{"DateEdit1", "DateEdit2", "ComboBox3", "DBEdit7",
                                            "Memo1",     "Button3",   "Button4",   "ComboBox1"};
    }
    void newCardTabOrder()
    {
        QFETCH(int, period);
        QFETCH(int, payment);
        QFETCH(QStringList, order);
        Desk desk(db);
        auto w = newCard(desk);
        choose(w->ComboBox1, 0);
        if (period >= 0)
            choose(w->ComboBox2, period);
        if (payment > 0)
            choose(w->ComboBox3, payment);
        QVERIFY(keyboard::activate(w.get()));
        QCOMPARE(w->DateEdit2->text().trimmed().isEmpty(), period < 0);
        w->ComboBox1->setFocus();
        QCOMPARE(keyboard::tabWalk(order.size()), order);

        QStringList back = order;
        std::reverse(back.begin(), back.end());
        back.removeFirst();
        back << "ComboBox1";
        QCOMPARE(keyboard::tabWalk(back.size(), true), back);
        QVERIFY(w->isVisible());
    }

    // An existing card opens in the note: Tab goes on to the commands and
    // writes nothing, Ctrl+Tab writes a tab, Shift+Tab goes back.
    void tabLeavesTheNote()
    {
        Desk desk(db);
        auto w = editCard(desk, addCard(db, Card{}));
        QVERIFY(keyboard::activate(w.get()));
        QCOMPARE(keyboard::nameOf(QApplication::focusWidget()), QStringLiteral("Memo1"));
        QTest::keyClicks(w->Memo1, QStringLiteral("ab"));
        QCOMPARE(keyboard::tabWalk(1), QStringList{"Button7"});
        QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("ab"));
        QCOMPARE(keyboard::tabWalk(1, true), QStringList{"Memo1"});
        QTest::keyClick(w->Memo1, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("ab\t"));
        QCOMPARE(keyboard::nameOf(QApplication::focusWidget()), QStringLiteral("Memo1"));
    }

    // Enter issues nothing (money is taken by a button only); Escape is "Zpět".
    void enterAndEscape()
    {
        Desk desk(db);
        auto w = newCard(desk);
        choose(w->ComboBox1, 0);
        choose(w->ComboBox2, 0);
        QVERIFY(keyboard::activate(w.get()));
        w->DBEdit3->setFocus();
        QTest::keyClicks(w->DBEdit3, QStringLiteral("1AB 2345"));
        QTest::keyClick(w->DBEdit3, Qt::Key_Return);
        QVERIFY(w->isVisible());
        QCOMPARE(count(db, QStringLiteral("platby")), 0);
        QTest::keyClick(w->DBEdit3, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(count(db, QStringLiteral("cards")), 0);
    }

    // The card windows: every control is read by its caption or label, no
    // Alt letter is claimed twice, and the captions read as they always did.
    void namesAndAltLetters()
    {
        Desk desk(db);
        const int id = addCard(db, Card{});
        auto created = newCard(desk);
        auto edited = editCard(desk, id);
        TFtisky prints(desk.ctx);
        TFzmenaSPZ fee(desk.ctx, Holder, 10001);
        for (QWidget *w : {static_cast<QWidget *>(created.get()), static_cast<QWidget *>(edited.get()),
                           static_cast<QWidget *>(&prints), static_cast<QWidget *>(&fee)}) {
            w->show();
            const QStringList faults = keyboard::accessibleNameFaults(w);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(w->objectName() + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
            QCOMPARE(keyboard::clashingMnemonics(w), QStringList());
            w->hide();
        }
        QStringList captions;
        for (QPushButton *b :
             {created->Button3, created->Button7, created->Button2, created->Button6, created->Button4})
            captions << keyboard::accessibleName(b);
        QCOMPARE(captions, (QStringList{"Založení karty", "Ukončení karty", "Kopie karty", "Uložit a zapsat", "Zpět"}));
    }
};

QTEST_MAIN(TestCardKeys)
#include "test_cardkeys.moc"
