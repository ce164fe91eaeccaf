// The print menu: each print button starts the print helper with its switch,
// the card's ID and the clerk logged in now, does not wait, and closes.
#include "Doubles.h"
#include "TestDb.h"
#include "cards/tisky.h"
#include "data/AppContext.h"

#include <QPushButton>
#include <QTest>

class TestPrintMenu : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;

private slots:
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("cardId");
        QTest::addColumn<QStringList>("arguments"); // empty: nothing started
        QTest::newRow("Smlouva") << "Button1" << 123 << QStringList{"/TSML", "123", "ON"};
        QTest::newRow("Parkovací karta") << "Button2" << 123 << QStringList{"/TPK", "123", "ON"};
        QTest::newRow("no card selected") << "Button2" << 0 << QStringList{"/TPK", "0", "ON"};
        QTest::newRow("Zpět") << "Button5" << 123 << QStringList{};
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, cardId);
        QFETCH(QStringList, arguments);
        launcher.calls.clear();
        // The card was issued by JN; ON prints it.
        AppContext ctx{db, ui, launcher, clock, QString(), QStringLiteral("ON")};
        TFtisky menu(ctx);
        menu.cardId = cardId;
        menu.show();
        menu.findChild<QPushButton *>(button)->click();

        QVERIFY(!menu.isVisible());
        QVERIFY(ui.shown.isEmpty());
        if (arguments.isEmpty()) {
            QVERIFY(launcher.calls.isEmpty());
            return;
        }
        QCOMPARE(launcher.calls.size(), 1);
        QVERIFY(launcher.calls[0].program.endsWith(QStringLiteral("vexprint")));
        QCOMPARE(launcher.calls[0].arguments, arguments);
        QVERIFY(!launcher.calls[0].wait);
    }
};

QTEST_MAIN(TestPrintMenu)
#include "test_printmenu.moc"
