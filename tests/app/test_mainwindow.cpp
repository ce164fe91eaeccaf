// The main window: its menu, the status bar, the supervisor entries after each
// login, leaving the program and the database keep-alive.
#include "Doubles.h"
#include "TestDb.h"
#include "app/Unit1.h"
#include "data/AppContext.h"
#include "widgets/HouseHeader.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Each test builds its own AppContext over the shared db, ui, launcher and clock, so state held by
// these fields carries from one test to the next unless init or initTestCase resets it.
class TestMainWindow : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;

    // One scripted answer to a login: cisloPC is written into the context and tag is returned as
    // the runner's result. In these tests tag 1 leaves the supervisor actions enabled, 0 and 2
    // disable them, and an empty cisloPC ends the program.
    struct Login {
        QString cisloPC;
        int tag;
    };

    // A window whose login answers from a queue instead of showing the dialog.
    std::unique_ptr<TForm1> window(AppContext &ctx, QList<Login> &logins, int &loginCount)
    {
        auto w = std::make_unique<TForm1>(ctx);
        // The runner captures logins and loginCount by reference, so both must outlive the window.
        // Each login pops one queued answer, so a test must queue at least as many answers as the
        // logins it causes.
        w->setLoginRunner([&logins, &loginCount](AppContext &c) {
            ++loginCount;
            const Login l = logins.takeFirst();
            c.cisloPC = l.cisloPC;
            return l.tag;
        });
        return w;
    }

private slots:
    // The database is made once for the whole class; every test then wraps it in a fresh
    // AppContext.
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("mainwindow"))); }
    // Clears ui.shown before each test, so a test that expects no box (opravduCloses) is not
    // failed by boxes from an earlier one.
    void init() { ui.shown.clear(); }

    // Renders each top menu as "caption: entry|entry", with "-" for a separator, so one QCOMPARE
    // checks captions, order and separators together. It also checks the state before any login:
    // an empty first panel, "DU" in the second, and the keep-alive timer running at 59000 ms.
    void menuCaptionsInOrder()
    {
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        QStringList got;
        for (QAction *top : w.menuBar()->actions()) {
            QStringList entries;
            for (QAction *a : top->menu()->actions())
                entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            got << top->text() + QStringLiteral(": ") + entries.join(QLatin1Char('|'));
        }
        const QStringList expected{
            " Držitelé : Přehled držitelů|-|STARÉ MĚSTO|NOVÉ MĚSTO|MEROV KOMPLET|DRAVNICE|Radiriv Avurira",
            " EET : Znovu odeslat účtenky|Tisk pokladního dokladu",
            " Sestavy : Výstupy",
            " Uživatel : Přihlášení",
            " Nastavení : Kontrola nové verze|-|Uživatelé|Typy karet|Ulice|EET|Tiskárny",
            " Konec : Opravdu",
        };
        QCOMPARE(got, expected);
        QCOMPARE(w.windowTitle(), QStringLiteral("     Vexlot"));
        QCOMPARE(w.statusText(0), QString());
        QCOMPARE(w.statusText(1), QStringLiteral("DU"));
        QCOMPARE(w.findChild<HouseHeader *>()->title(), QStringLiteral("Vexlot - parkovací karty Merov"));
        QCOMPARE(w.Timer1Test->interval(), 59000);
        QVERIFY(w.Timer1Test->isActive());
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.width(), 645);
        // No login has run yet, so every supervisor action is still enabled.
        for (QAction *a : w.supervisorActions())
            QVERIFY(a->isEnabled());
    }

    void zoneEntriesOpenTheOverviewAtTheirIndex()
    {
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        QSignalSpy spy(&w, &TForm1::holdersRequested);
        // The first menu holds one overview entry, a separator and five zones, which gives six
        // entries that are not separators.
        const QList<QAction *> entries = w.menuBar()->actions().first()->menu()->actions();
        for (QAction *a : entries) {
            if (!a->isSeparator())
                a->trigger();
        }
        QCOMPARE(spy.size(), 6);
        // The signal argument is the position among the non-separator entries: 0 for the overview
        // and 1 to 5 for the zones in menu order. The separator does not shift the numbering.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(spy.at(i).at(0).toInt(), i);
    }

    // A screen reader reads the status bar with the clerk's abbreviation, and
    // the panel by the abbreviation it shows.
    void statusBarReadsTheClerk()
    {
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        // Two answers: one for the login started by show, one for the login from the menu.
        QList<Login> logins{{"JN", 1}, {"PK", 0}};
        int count = 0;
        auto w = window(ctx, logins, count);
        w->show();
        // The first login runs from the event loop after show, so the test has to wait for it
        // rather than check at once.
        QTRY_COMPARE(count, 1);
        auto read = [&](QWidget *widget) {
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(widget);
            return i ? i->text(QAccessible::Name) : QString();
        };
        auto *panel = w->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
        QCOMPARE(read(w->statusBar()), QStringLiteral("uživatel JN"));
        QCOMPARE(read(panel), QStringLiteral("JN"));
        // The accessible names are read right after trigger without waiting, so the menu login
        // updates the status bar before trigger returns.
        w->findChild<QAction *>(QStringLiteral("Prihlaseni1"))->trigger();
        QCOMPARE(read(w->statusBar()), QStringLiteral("uživatel PK"));
        QCOMPARE(read(panel), QStringLiteral("PK"));
    }

    void supervisorEntriesFollowEachLogin()
    {
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        // The answers are used in order: JN/1 at show, then PK/0, XX/2 and JN/1 from the menu. The
        // final count of 4 proves that no extra login ran.
        QList<Login> logins{{"JN", 1}, {"PK", 0}, {"XX", 2}, {"JN", 1}};
        int count = 0;
        auto w = window(ctx, logins, count);
        w->show();
        // The login runs as soon as the window is shown.
        QTRY_COMPARE(count, 1);
        QCOMPARE(w->statusText(1), QStringLiteral("JN"));
        for (QAction *a : w->supervisorActions())
            QVERIFY(a->isEnabled());

        QAction *login = w->findChild<QAction *>(QStringLiteral("Prihlaseni1"));
        login->trigger();
        QCOMPARE(w->statusText(1), QStringLiteral("PK"));
        for (QAction *a : w->supervisorActions())
            QVERIFY(!a->isEnabled());
        // Other entries never depend on the clerk.
        QVERIFY(w->findChild<QAction *>(QStringLiteral("iskrny1"))->isEnabled());
        QVERIFY(w->findChild<QAction *>(QStringLiteral("Kontrolanovverze1"))->isEnabled());

        login->trigger(); // SUPERVISOR 2 is an ordinary clerk
        for (QAction *a : w->supervisorActions())
            QVERIFY(!a->isEnabled());
        login->trigger();
        for (QAction *a : w->supervisorActions())
            QVERIFY(a->isEnabled());
        // A login that names a clerk keeps the window open, unlike the empty answer in
        // leavingTheLoginEndsTheProgram.
        QVERIFY(w->isVisible());
        QCOMPARE(count, 4);
    }

    void leavingTheLoginEndsTheProgram_data()
    {
        QTest::addColumn<bool>("loggedInBefore");
        QTest::newRow("first login") << false;
        QTest::newRow("later login from the menu") << true;
    }
    void leavingTheLoginEndsTheProgram()
    {
        QFETCH(bool, loggedInBefore);
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        QList<Login> logins;
        if (loggedInBefore)
            logins << Login{"JN", 1};
        // An empty cisloPC with tag 0 is the answer that leaves the login. The row decides whether
        // it comes at show or from the menu.
        logins << Login{"", 0};
        int count = 0;
        auto w = window(ctx, logins, count);
        w->show();
        QTRY_COMPARE(count, 1);
        if (loggedInBefore) {
            QVERIFY(w->isVisible());
            w->findChild<QAction *>(QStringLiteral("Prihlaseni1"))->trigger();
        }
        // In both rows the window ends hidden and no clerk number stays in the context.
        QVERIFY(!w->isVisible());
        QVERIFY(ctx.cisloPC.isEmpty());
    }

    void opravduCloses()
    {
        AppContext ctx{db, ui, launcher, clock, QString(), QString()};
        QList<Login> logins{{"JN", 0}};
        int count = 0;
        auto w = window(ctx, logins, count);
        w->show();
        QTRY_COMPARE(count, 1);
        w->findChild<QAction *>(QStringLiteral("Opravdu1"))->trigger();
        QVERIFY(!w->isVisible());
        // Opravdu1 closes without asking: no box of any kind was shown.
        QVERIFY(ui.shown.isEmpty());
    }

    // The keep-alive is quiet while the connection answers or can be opened
    // again; a server that stays unreachable is reported once, at the second
    // check in a row.
    void keepAliveSurvivesAFailingQuery()
    {
        // A Db built without the test database gives the keep-alive a connection that never opens.
        Db closed;
        AppContext ctx{closed, ui, launcher, clock, QString(), QString()};
        TForm1 w(ctx);
        // The timer slot is called directly instead of waiting 59 s. After one tick there is still
        // no error. After the second tick there is one error, and the third tick does not add
        // another, so exactly one message remains.
        w.Timer1TestTimer();
        QVERIFY(ui.errors().isEmpty());
        w.Timer1TestTimer();
        w.Timer1TestTimer();
        QCOMPARE(ui.errors(), QStringList{QStringLiteral("Databáze není připojena.")});
        // A failure neither stops the timer nor changes its interval.
        QVERIFY(w.Timer1Test->isActive());
        QCOMPARE(w.Timer1Test->interval(), 59000);

        // This window shares ui with the failing one, so a count that stays at 1 proves that a
        // tick on the live database reports nothing.
        AppContext live{db, ui, launcher, clock, QString(), QString()};
        TForm1 w2(live);
        w2.Timer1TestTimer();
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(w2.Timer1Test->isActive());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
