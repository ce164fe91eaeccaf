// The smaller windows at the keyboard, side by side: where Tab goes from the
// control that has the focus when the window opens, what Enter and Escape do,
// and, for every window of both programs, the names a screen reader reads.
// (The card editor, the holder overview and the cancellation have tests of
// their own beside their windows.)
#include "../cards/CardFixture.h"
#include "Keyboard.h"
#include "app/Unit1.h"
#include "app/heslo.h"
#include "cards/cards.h"
#include "cards/tisky.h"
#include "cards/zmenaSPZ.h"
#include "cards/zruseni.h"
#include "catalogues/typy.h"
#include "catalogues/ulice.h"
#include "catalogues/uzivatele.h"
#include "holders/historie.h"
#include "holders/historie1.h"
#include "holders/hledat.h"
#include "holders/owners.h"
#include "holders/zakaznici.h"
#include "reports/prehledy.h"

#include <QTest>
#include <functional>
#include <memory>
#include <vector>

using namespace cardfixture;

namespace {

// What a key did to the window.
enum class Outcome { Nothing, Closed };

struct WindowCase {
    std::function<std::unique_ptr<QWidget>(Desk &)> open;
    QStringList tabOrder; // from the control focused when the window opens, round to it
    Outcome enter;
    Outcome escape;
};

} // namespace

Q_DECLARE_METATYPE(WindowCase)

class TestWindowKeys : public QObject
{
    Q_OBJECT

    Db db;

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("windowkeys"))); }

    void init()
    {
        seed(db);
        addCard(db, Card{});
    }

    // The table: each window's Tab order, Enter and Escape. Enter never takes
    // money nor logs in by itself (it closes only the note viewer, whose one
    // command is "Zpět"); Escape is the window's "zpět", except in the login,
    // where neither key does anything (leaving it ends the program).
    void keys_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::newRow("login") << WindowCase{[](Desk &d) { return std::make_unique<TFheslo>(d.ctx); },
                                             {"Edit2", "Button1", "Button2", "Edit1"},
                                             Outcome::Nothing,
                                             Outcome::Nothing};
        QTest::newRow("plate-change fee")
            << WindowCase{[](Desk &d) { return std::make_unique<TFzmenaSPZ>(d.ctx, Holder, 10001); },
                          {"ComboBox2", "CheckBox1", "Button1", "Button2", "ComboBox1"},
                          Outcome::Nothing,
                          Outcome::Closed};
        QTest::newRow("print menu") << WindowCase{[](Desk &d) { return std::make_unique<TFtisky>(d.ctx); },
                                                  {"Button2", "Button5", "Button1"},
                                                  Outcome::Nothing,
                                                  Outcome::Closed};
        QTest::newRow("history") << WindowCase{[](Desk &) { return std::make_unique<TFhistorie>(); },
                                               {"Button3", "Memo1"},
                                               Outcome::Closed,
                                               Outcome::Closed};
        QTest::newRow("card types") << WindowCase{[](Desk &d) { return std::make_unique<TFtypy>(d.ctx); },
                                                  {"Button1", "Button2", "Button3", "DBGrid2", "Button7", "Button8",
                                                   "DBGrid1"},
                                                  Outcome::Nothing,
                                                  Outcome::Closed};
    }
    void keys()
    {
        QFETCH(WindowCase, window);
        Desk desk(db);
        const int documents = count(db, QStringLiteral("platby"));
        std::unique_ptr<QWidget> w = window.open(desk);
        QVERIFY(keyboard::activate(w.get()));
        const QString first = keyboard::nameOf(QApplication::focusWidget());
        const QStringList walked = keyboard::tabWalk(window.tabOrder.size());
        QCOMPARE(walked, window.tabOrder);
        QCOMPARE(walked.last(), first);

        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            return w->isVisible() ? Outcome::Nothing : Outcome::Closed;
        };
        QCOMPARE(press(Qt::Key_Return), window.enter);
        QCOMPARE(count(db, QStringLiteral("platby")), documents);
        if (!w->isVisible())
            QVERIFY(keyboard::activate(w.get()));
        QCOMPARE(press(Qt::Key_Escape), window.escape);
        QCOMPARE(desk.ui.shown, QStringList());
    }

    // Every window of both programs in one sweep: each shown control is read by
    // its caption or its label, a label showing a value is read by that value,
    // and no Alt letter is claimed twice.
    void everyWindowIsReadByItsCaptions()
    {
        Desk desk(db);
        auto search = std::make_unique<TFhledat>(desk.ctx);
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.push_back(std::make_unique<TForm1>(desk.ctx));
        windows.push_back(std::make_unique<TFheslo>(desk.ctx));
        windows.push_back(std::make_unique<TFzakaznici>(desk.ctx, search.get()));
        windows.push_back(std::make_unique<TFhistorie>());
        windows.push_back(std::make_unique<TFhistorie1>());
        cards::prepareNewCard(db, desk.ctx.cisloPC, desk.clock, Holder, 80);
        windows.push_back(std::make_unique<TFcards>(desk.ctx, cards::CardEditor::New));
        windows.push_back(std::make_unique<TFtisky>(desk.ctx));
        windows.push_back(std::make_unique<TFzmenaSPZ>(desk.ctx, Holder, 10001));
        windows.push_back(std::make_unique<TFtypy>(desk.ctx));
        windows.push_back(std::make_unique<TFulice>(desk.ctx));
        windows.push_back(std::make_unique<TFuziva>(desk.ctx));
        windows.push_back(std::make_unique<prehledy::TFprehledy>(db, testdb::logOn(QStringLiteral("windowkeys")), desk.ui,
                                                              testdb::sourcePath(QStringLiteral("fr3/"))));
        QStringList faults;
        QList<QWidget *> shown{search.get()};
        for (const auto &w : windows)
            shown << w.get();
        for (QWidget *w : shown) {
            w->show();
            for (const QString &f : keyboard::accessibleNameFaults(w) + keyboard::clashingMnemonics(w))
                faults << w->objectName() + QStringLiteral(": ") + f;
            w->hide();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWindowKeys)
#include "test_windowkeys.moc"
