// The holder windows at the keyboard: Tab orders, Enter writes the holder and
// takes over the searched row, Escape is "zpět", Ctrl+F or F3 in the overview
// puts the cursor into the holder search, and the names a screen reader reads.
#include "Doubles.h"
#include "Fixture.h"
#include "Keyboard.h"
#include "data/AppContext.h"
#include "holders/historie.h"
#include "holders/hledat.h"
#include "holders/owners.h"
#include "holders/zakaznici.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

class TestHolderKeys : public QObject, fixture::Workstation
{
    Q_OBJECT

    std::unique_ptr<TFhledat> search;
    std::unique_ptr<TFzakaznici> w;

    // Opens the holder editor from the overview and lets steps act on it shown.
    int edit(int id, const std::function<void(TFowners &)> &steps)
    {
        int result = -1;
        w->runHolderEditor = [&](TFowners &e) {
            if (!keyboard::activate(&e))
                return -1;
            steps(e);
            e.hide();
            return result = int(e.result());
        };
        w->ComboBox1->setCurrentIndex(0);
        w->FormShow();
        if (id == 0) {
            w->Button1Click();
        } else {
            if (!w->selectHolder(id))
                return -1;
            w->Button2Click();
        }
        return result;
    }
    QVariant stored(int id, const QString &column)
    {
        return db.scalar(QStringLiteral("select %1 from owners where ID_owner=?").arg(column), {id});
    }

private slots:
    void initTestCase() { openOffice(QStringLiteral("holderkeys")); }
    void init()
    {
        fixture::load(db);
        ui.shown.clear();
        ui.answers.clear();
        search = std::make_unique<TFhledat>(*ctx);
        w = std::make_unique<TFzakaznici>(*ctx, search.get());
    }
    void cleanup()
    {
        w.reset();
        search.reset();
    }

    // The holder editor: Tab goes down the holder's fields, the identity block,
    // the second address, the note, "Zapsat" and "Zpět", and round; Tab leaves
    // the note and Ctrl+Tab writes a tab into it.
    void holderEditorTabOrder()
    {
        const QStringList order{"DBEdit10", "DBEdit14", "DBEdit15", "DBEdit8", "DBEdit9", "DBEdit23", "DBEdit25",
                                "DBEdit18", "DBEdit21", "DBEdit22", "DBMemo1", "Button1", "Button2",  "DBEdit7"};
        QStringList walked, back, note;
        edit(3, [&](TFowners &e) {
            e.DBEdit7->setFocus();
            walked = keyboard::tabWalk(order.size());
            back = keyboard::tabWalk(3, true);
            e.DBMemo1->setFocus();
            QTest::keyClick(e.DBMemo1, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(e.DBMemo1, Qt::Key_Tab, Qt::ControlModifier);
            note << keyboard::nameOf(QApplication::focusWidget()) << e.DBMemo1->toPlainText().right(1);
        });
        QCOMPARE(walked, order);
        QCOMPARE(back, (QStringList{"Button2", "Button1", "DBMemo1"}));
        QCOMPARE(note, (QStringList{"DBMemo1", "\t"}));
    }

    // Enter in a field writes the holder; Escape leaves without writing.
    void holderEditorEnterAndEscape_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("storedCity");
        QTest::newRow("Enter is Zapsat") << int(Qt::Key_Return) << int(QDialog::Accepted) << "Pisek";
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << int(QDialog::Accepted) << "Pisek";
        QTest::newRow("Escape is Zpět") << int(Qt::Key_Escape) << int(QDialog::Rejected) << "Tábor";
    }
    void holderEditorEnterAndEscape()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, storedCity);
        const int r = edit(3, [&](TFowners &e) {
            e.DBEdit15->setFocus();
            e.DBEdit15->selectAll();
            QTest::keyClicks(e.DBEdit15, QStringLiteral("Pisek"));
            QTest::keyClick(e.DBEdit15, Qt::Key(key));
        });
        QCOMPARE(r, result);
        QCOMPARE(stored(3, QStringLiteral("OWN_city")).toString(), storedCity);
        QCOMPARE(ui.shown, QStringList());
    }

    // The search: Enter takes over the row the phrase found, also when it comes
    // before the delayed read of the list; Escape takes over nothing.
    void searchEnterAndEscape_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("waitForList");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("taken");
        QTest::newRow("Enter after the list")
            << "delta" << true << int(Qt::Key_Return) << int(QDialog::Accepted) << "4";
        QTest::newRow("Enter right after typing")
            << "beta" << false << int(Qt::Key_Return) << int(QDialog::Accepted) << "2";
        QTest::newRow("Enter in the list") << "" << true << int(Qt::Key_Down) << int(QDialog::Accepted) << "2";
        QTest::newRow("Escape") << "delta" << true << int(Qt::Key_Escape) << int(QDialog::Rejected) << "";
    }
    void searchEnterAndEscape()
    {
        QFETCH(QString, phrase);
        QFETCH(bool, waitForList);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, taken);
        search->tag = 1;
        search->sloup = QStringLiteral("OWN_name");
        search->vyhl.clear();
        QVERIFY(keyboard::activate(search.get()));
        QCOMPARE(keyboard::nameOf(QApplication::focusWidget()), QStringLiteral("Edit1"));
        QTest::keyClicks(search->Edit1, phrase);
        if (waitForList)
            search->Timer1Timer();
        if (key == Qt::Key_Down) { // into the list, one row down, Enter
            QCOMPARE(keyboard::tabWalk(1), QStringList{"DBGrid1"});
            QTest::keyClick(search->DBGrid1, Qt::Key_Down);
            QTest::keyClick(search->DBGrid1, Qt::Key_Return);
        } else {
            QTest::keyClick(search->Edit1, Qt::Key(key));
        }
        QVERIFY(!search->isVisible());
        QCOMPARE(search->result(), result);
        QCOMPARE(search->vyhl, taken);
    }

    // Ctrl+F or F3 in the overview opens the holder search by name with the
    // cursor in the phrase; the holder taken over is selected.
    void overviewFindKey_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("F3") << QKeySequence(Qt::Key_F3);
    }
    void overviewFindKey()
    {
        QFETCH(QKeySequence, key);
        QString focus, column;
        w->runSearch = [&](TFhledat &s) {
            if (!keyboard::activate(&s))
                return int(QDialog::Rejected);
            focus = keyboard::nameOf(QApplication::focusWidget());
            column = s.sloup;
            QTest::keyClicks(s.Edit1, QStringLiteral("cyril"));
            QTest::keyClick(s.Edit1, Qt::Key_Return);
            return s.result();
        };
        QVERIFY(keyboard::activate(w.get()));
        w->DBGrid1->setFocus();
        QTest::keySequence(w.get(), key);
        QCOMPARE(focus, QStringLiteral("Edit1"));
        QCOMPARE(column, QStringLiteral("OWN_name"));
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toInt(), 3);
    }

    // The overview on all zones: Tab from the holder list over its commands to
    // the card and payment lists and their commands (no new card without a
    // zone); Escape closes it.
    void overviewTabOrderAndEscape()
    {
        QVERIFY(keyboard::activate(w.get()));
        QVERIFY(w->selectHolder(1));
        w->DBGrid1->setFocus();
        const QStringList order{"ComboBox1", "CheckBox1", "Button8",  "Button1",  "Button2",   "Button3",
                                "DBGrid2",   "DBGrid3",   "Button9",  "Button13", "CheckBox2", "Button7",
                                "Button5",   "Button6",   "Button12", "Button10", "DBGrid1"};
        QCOMPARE(keyboard::tabWalk(order.size()), order);
        QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    // Every holder window: controls read by their captions or labels, no Alt
    // letter claimed twice, the captions the clerk reads unchanged.
    void namesAndAltLetters()
    {
        QVERIFY(keyboard::activate(w.get()));
        QVERIFY(w->selectHolder(1));
        QStringList faults = keyboard::accessibleNameFaults(w.get()) + keyboard::clashingMnemonics(w.get());
        QStringList captions;
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b != w->Button11) // its caption names the payment's switch
                captions << keyboard::accessibleName(b);
        captions.sort();
        QCOMPARE(captions, (QStringList{"Historie", "Historie", "Hledat BOX", "Hledat kartu", "Opravit", "Opravit",
                                        "Poplatek", "Přidat", "Přidat", "Tisk účtenky", "Tisky", "Zpět"}));
        search->show();
        faults += keyboard::accessibleNameFaults(search.get()) + keyboard::clashingMnemonics(search.get());
        search->hide();
        edit(1, [&](TFowners &e) { faults += keyboard::accessibleNameFaults(&e) + keyboard::clashingMnemonics(&e); });
        TFhistorie history;
        history.show();
        faults += keyboard::accessibleNameFaults(&history) + keyboard::clashingMnemonics(&history);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestHolderKeys)
#include "test_holderkeys.moc"
