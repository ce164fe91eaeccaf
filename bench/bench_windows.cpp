// The windows a clerk waits for, on a large office (the holders benchmark's
// generated office: 200 000 holders, 600 000 cards, 2 000 000 documents), in
// one process that runs vexlot itself: its start, the real main window, the
// login typed into the login window, then, each from the click to the painted
// window, beside the bare statements that the window runs (its floor):
//
// - the overview opened from the menu on a zone (its holders only, as the
//   overview opens) and on every holder;
// - the card editor opened on a card ("Opravit" under the cards);
// - a card issued: "Založení karty" on a filled editor until the receipt's
//   print helper has been started;
// - the search opened by a click on the holder list's heading, a phrase typed
//   and the list re-read; and the card search ("Hledat kartu") the same way;
//
// and vexlot's resident memory with the overview open.
//
// "Painted": once the window has been shown, the first pass of its event loop
// renders the whole window with QWidget::grab(), which paints every child
// widget and reads every row the grids show. The clock stops after that.
//
// The search re-reads its list 500 ms after the last key (a pause meant for
// typing): the phrase is typed key by key and the timer's slot is then called
// at once, so that pause is the one thing not counted.
//
// The floor of a window: every statement the program's connection sent while
// the window opened, as the server's general log recorded it in an unmeasured
// run, sent again as text on a connection of the benchmark and read to the
// last row. A card issue's floor is the bare INSERT of its card and of its
// document, in autocommit. Program run and floor run take turns, sample by
// sample.
//
//   vexbench_windows PORT DATABASE [SAMPLES] PROGRAM_DIR
//
// PROGRAM_DIR holds Vexlot.ini (naming the same server) and the print helper
// with its templates. Run it through bench/run_windows.sh, which prepares the
// program directory, starts the server on the holders benchmark's data and
// allows the benchmark's user to switch the general log.

#include "Figures.h"
#include "Target.h"
#include "app/Program.h"
#include "app/Style.h"
#include "app/heslo.h"
#include "cards/cards.h"
#include "core/Seams.h"
#include "data/Db.h"
#include "data/Session.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"
#include "widgets/QtCzech.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace {

QTextStream out(stdout);

// What the clerk would have read, kept for the end; every question is answered
// Yes (the issue asks before it books).
class RecordingUi : public Ui
{
public:
    QStringList errors;
    QStringList shown;
    void error(const QString &text) override { errors << text; }
    bool warning(const QString &text, bool) override
    {
        shown << text;
        return true;
    }
    bool question(const QString &) override { return true; }
    void information(const QString &text) override { shown << text; }
};

// The program's own launcher, with the print helper taken from the program
// directory (the benchmark's binary lies elsewhere); notes when a start returned.
class TimedLauncher : public Launcher
{
public:
    explicit TimedLauncher(QString programDir)
        : m_dir(std::move(programDir))
    {}
    QElapsedTimer *clock = nullptr; // running while an issue is timed
    double startedAtMs = -1;
    QStringList started;

    bool start(const QString &program, const QStringList &arguments, bool wait) override
    {
        const QString real = QDir(m_dir).filePath(QFileInfo(program).fileName());
        const bool ok = m_real.start(real, arguments, wait);
        if (clock)
            startedAtMs = clock->nsecsElapsed() / 1e6;
        started << QFileInfo(program).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
                       + (ok ? QString() : QStringLiteral(" (not started)"));
        return ok;
    }

private:
    QString m_dir;
    ProcessLauncher m_real;
};

// Runs an action on the next window of type W that is shown, in the first pass
// of that window's event loop (a modal window's own loop). An exception of the
// action never passes through Qt: it closes the window and is thrown again by
// rethrow(), which the code that opened the window calls when it returns.
class Windows : public QObject
{
public:
    Windows() { qApp->installEventFilter(this); }

    template <class W> void whenShown(std::function<void(W &)> act)
    {
        m_type = &W::staticMetaObject;
        m_act = [act](QWidget *w) { act(*static_cast<W *>(w)); };
    }
    void cancel() { m_act = nullptr; }
    void rethrow()
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && m_act && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()
            && o->metaObject()->inherits(m_type)) {
            auto *w = static_cast<QWidget *>(o);
            QTimer::singleShot(0, w, [this, w, act = std::exchange(m_act, nullptr)] {
                try {
                    act(w);
                } catch (...) {
                    m_error = std::current_exception();
                    w->close();
                }
            });
        }
        return false;
    }

private:
    const QMetaObject *m_type = nullptr;
    std::function<void(QWidget *)> m_act;
    std::exception_ptr m_error;
};

// The statements the program's connection sends, from the server's general
// log (switched on for one unmeasured run), and the same statements sent again.
class Floor
{
public:
    explicit Floor(Db &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
    }

    void startCapture()
    {
        m_db.exec(QStringLiteral("TRUNCATE TABLE mysql.general_log"));
        m_db.exec(QStringLiteral("SET GLOBAL general_log = 1"));
    }
    // The statements every other connection sent since startCapture().
    QStringList stopCapture()
    {
        m_db.exec(QStringLiteral("SET GLOBAL general_log = 0"));
        QStringList statements;
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT argument FROM mysql.general_log WHERE thread_id <> "
                                               "CONNECTION_ID() AND command_type IN ('Query', 'Execute')"));
        while (q.next())
            statements << QString::fromUtf8(q.value(0).toByteArray());
        return statements;
    }

    // Sends each statement as text and reads its rows to the last, every column.
    void replay(const QStringList &statements)
    {
        for (const QString &sql : statements) {
            try {
                QSqlQuery q = m_db.exec(sql);
                const int columns = q.record().count();
                while (q.next())
                    for (int i = 0; i < columns; ++i)
                        (void)q.value(i);
            } catch (const DbError &e) {
                if (failed.isEmpty())
                    failed = sql.left(200) + QStringLiteral(": ") + e.serverText();
                ++failures;
            }
        }
    }
    int failures = 0;
    QString failed;

private:
    Db &m_db;
};

struct Figure {
    QString name;
    QString what;
    bench::Paired samples;
    int statements = 0; // what one opening sends, as captured (the first variant)
    double targetMs = 150;
    bool withinTwiceFloor = true; // also wanted: at most twice the floor
};

class Bench
{
public:
    Bench(int samples, Db &floorDb, RecordingUi &ui, TimedLauncher &launcher)
        : m_samples(samples)
        , m_floorDb(floorDb)
        , m_floor(floorDb)
        , m_ui(ui)
        , m_launcher(launcher)
    {}

    QList<Figure> figures;
    long rssKb = -1;
    QString overviewState;
    QString failure; // what stopped the benchmark

    // Everything, on the running program's main window; closes it at the end.
    void run(QWidget *form)
    {
        try {
            runAll(form);
        } catch (const DbError &e) {
            failure = e.text() + QStringLiteral(" (") + e.serverText() + QLatin1Char(')');
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        form->close();
    }

private:
    int m_samples;
    Db &m_floorDb;
    Floor m_floor;
    RecordingUi &m_ui;
    TimedLauncher &m_launcher;
    Windows m_windows;

    [[noreturn]] void fail(const QString &what)
    {
        QString text = what;
        if (!m_ui.errors.isEmpty())
            text += QStringLiteral("; messages: ") + m_ui.errors.join(QStringLiteral(" / "));
        throw std::runtime_error(text.toStdString());
    }

    // From click() to the window W painted, plus the timed steps of more (the
    // phrase typed, say) when given; then close(w) shuts the window. With
    // capture, the program's statements until the clock stopped are kept.
    template <class W>
    double clickToPainted(const std::function<void()> &click, const std::function<void(W &)> &more,
                          const std::function<void(W &)> &close, QStringList *capture)
    {
        QElapsedTimer t;
        double ms = -1;
        m_windows.whenShown<W>([&](W &w) {
            w.grab();
            if (more)
                more(w);
            ms = t.nsecsElapsed() / 1e6;
            if (capture)
                *capture = m_floor.stopCapture();
            close(w);
        });
        if (capture)
            m_floor.startCapture();
        t.start();
        click();
        m_windows.rethrow();
        if (ms < 0) {
            m_windows.cancel();
            fail(QStringLiteral("%1 did not open").arg(QLatin1String(W::staticMetaObject.className())));
        }
        return ms;
    }

    // A window timed beside its floor; variants (the phrases typed) in turn,
    // each with its own captured statements. prepare(variant) runs untimed
    // before each opening.
    template <class W>
    Figure window(const QString &name, const QString &what, int variants, const std::function<void(int)> &prepare,
                  const std::function<void()> &click, const std::function<void(W &, int)> &more,
                  const std::function<void(W &)> &close)
    {
        Figure f;
        f.name = name;
        f.what = what;
        std::vector<QStringList> statements(static_cast<size_t>(variants));
        // One opening first, untimed and not captured: what a window reads
        // once a session (the searches' names and cards) is not its floor.
        prepare(0);
        clickToPainted<W>(
            click,
            [&](W &w) {
                if (more)
                    more(w, 0);
            },
            close, nullptr);
        for (int v = 0; v < variants; ++v) {
            prepare(v);
            clickToPainted<W>(
                click,
                [&](W &w) {
                    if (more)
                        more(w, v);
                },
                close, &statements[v]);
        }
        if (!m_ui.errors.isEmpty())
            fail(QStringLiteral("%1 showed an error").arg(what));
        f.statements = int(statements[0].size());
        f.samples = bench::interleave(
            m_samples,
            [&](int i) {
                const int v = i % variants;
                prepare(v);
                return clickToPainted<W>(
                    click,
                    [&](W &w) {
                        if (more)
                            more(w, v);
                    },
                    close, nullptr);
            },
            [&](int i) {
                QElapsedTimer t;
                t.start();
                m_floor.replay(statements[i % variants]);
                return t.nsecsElapsed() / 1e6;
            });
        if (m_floor.failures)
            out << "floor of \"" << what << "\": " << m_floor.failures
                << " statements failed, the first: " << m_floor.failed << '\n';
        m_floor.failures = 0;
        m_floor.failed.clear();
        return f;
    }

    void runAll(QWidget *form)
    {
        auto *overview = form->findChild<TFzakaznici *>();
        auto *zoneEntry = form->findChild<QAction *>(QStringLiteral("STARMSTO1"));
        auto *allEntry = form->findChild<QAction *>(QStringLiteral("Pehleddritel1"));
        if (!overview || !zoneEntry || !allEntry)
            fail(QStringLiteral("the main window has no holder overview or no menu entry for it"));

        // (a) The overview from the menu: on zone STARÉ MĚSTO, and on every holder.
        const auto closeOverview = [](TFzakaznici &o) { o.Button3->click(); };
        figures << window<TFzakaznici>(
            QStringLiteral("overview_zone"),
            QStringLiteral("open the overview on a zone (menu STARÉ MĚSTO; its holders only, as it starts)"), 1,
            [](int) {}, [zoneEntry] { zoneEntry->trigger(); }, {}, closeOverview);
        figures << window<TFzakaznici>(
            QStringLiteral("overview_all"), QStringLiteral("open the overview on every holder (Přehled držitelů)"), 1,
            [](int) {}, [allEntry] { allEntry->trigger(); }, {}, closeOverview);

        // The rest on the overview of the zone, open as the clerk has it now
        // (every holder listed: "Přehled držitelů" took the check box off).
        bool shown = false;
        m_windows.whenShown<TFzakaznici>([&](TFzakaznici &o) {
            shown = true;
            o.grab();
            rssKb = bench::residentKb();
            overviewState = QStringLiteral("%1 holders listed on zone %2, \"%3\" %4")
                                .arg(o.FDQuery1->rowCount())
                                .arg(o.zoneTag())
                                .arg(o.CheckBox1->text().trimmed(),
                                     o.CheckBox1->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            onOverview(o);
            o.Button3->click();
        });
        zoneEntry->trigger();
        m_windows.rethrow();
        if (!shown) {
            m_windows.cancel();
            fail(QStringLiteral("the overview did not open"));
        }
    }

    void onOverview(TFzakaznici &o)
    {
        const int rows = o.FDQuery1->rowCount();
        if (rows < 100)
            fail(QStringLiteral("the overview lists fewer than 100 holders"));
        // A holder from the rows read (from the middle on, the n-th such,
        // round the rows read) with a card listed, and that card.
        const auto selectHolder = [this, &o, rows](int n) {
            for (int k = 0; k < rows; ++k) {
                const int row = (rows / 2 + n * 7 + k) % rows;
                o.DBGrid1->setCurrentIndex(o.FDQuery1->index(row, 0));
                o.DBGrid1->scrollTo(o.FDQuery1->index(row, 0));
                if (o.FDQuery3->rowCount() > 0) {
                    o.DBGrid2->setCurrentIndex(o.FDQuery3->index(0, 0));
                    return;
                }
            }
            fail(QStringLiteral("no holder of the rows read has a card listed"));
        };
        const auto press = [this](QPushButton *b) {
            if (!b->isEnabled())
                fail(QStringLiteral("\"%1\" cannot be pressed").arg(b->text()));
            b->click();
        };

        // (b) The card editor on a card ("Opravit"), closed with "Zpět".
        figures << window<TFcards>(
            QStringLiteral("card_editor"), QStringLiteral("open the card editor on a card (Opravit)"), 1,
            [&](int) { selectHolder(0); }, [&] { press(o.Button5); }, {}, [](TFcards &w) { w.Button4->click(); });

        // (c) A card issued for cash.
        figures << issue(o, selectHolder, press);

        // (d), (e) The searches, a phrase after the other.
        int nameColumn = 0;
        for (int c = 0; c < o.FDQuery1->columns().size(); ++c)
            if (o.FDQuery1->columns()[c].field == QLatin1String("OWN_name"))
                nameColumn = c;
        const QStringList names{QStringLiteral("novák jan 1"), QStringLiteral("čern"), QStringLiteral("josef 77"),
                                QStringLiteral("král"), QStringLiteral("dvořák z")};
        figures << search(QStringLiteral("search_holder"),
                          QStringLiteral("open the holder search (heading of the names), type a phrase"), names,
                          [&o, nameColumn] { o.DBGrid1TitleClick(nameColumn); });
        const QStringList numbers{QStringLiteral("1000"), QStringLiteral("2000123"), QStringLiteral("30004"),
                                  QStringLiteral("4012"), QStringLiteral("50001")};
        figures << search(QStringLiteral("search_card"),
                          QStringLiteral("open the card search (Hledat kartu), type a number"), numbers,
                          [&] { press(o.Button9); });
    }

    Figure search(const QString &name, const QString &what, const QStringList &phrases,
                  const std::function<void()> &click)
    {
        return window<TFhledat>(
            name, what, int(phrases.size()), [](int) {}, click,
            [&phrases](TFhledat &d, int v) {
                d.Edit1->setFocus();
                // Key by key, Czech letters included; each key starts the
                // 500 ms timer again, whose slot then runs without the wait.
                for (const QChar c : phrases[v])
                    QTest::sendKeyEvent(QTest::Click, d.Edit1, Qt::Key_unknown, QString(c), Qt::NoModifier);
                d.Timer1Timer();
                d.grab();
            },
            [](TFhledat &d) { d.Button2->click(); });
    }

    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // "Přidat" under the cards opens the editor for a new card (untimed); the
    // type, the plate, the period and cash are chosen; the clock runs from the
    // click on "Založení karty" until the print helper of the receipt has been
    // started. The floor: the card's row and its document's row, each a bare
    // INSERT in autocommit.
    Figure issue(TFzakaznici &o, const std::function<void(int)> &selectHolder,
                 const std::function<void(QPushButton *)> &press)
    {
        Figure f;
        f.name = QStringLiteral("issue");
        f.what = QStringLiteral("issue a card for cash, click to the receipt started");
        f.targetMs = 300;
        f.withinTwiceFloor = false;
        const QString tomorrow = m_floorDb
                                     .scalar(QStringLiteral("select CONCAT('1', DATE_FORMAT(CURDATE() + INTERVAL 1 "
                                                            "DAY, '%y%m%d'))"))
                                     .toString();
        int plate = 0;
        const auto once = [&](int n) {
            selectHolder(n + 1);
            double ms = -1;
            m_windows.whenShown<TFcards>([&](TFcards &w) {
                choose(w.ComboBox1, 0);
                w.DBEdit3->setFocus();
                w.DBEdit3->selectAll();
                QTest::keyClicks(
                    w.DBEdit3,
                    QStringLiteral("%1 %2").arg(QLatin1String(PlatePrefix)).arg(++plate, 4, 10, QLatin1Char('0')));
                w.DBEdit3Exit();
                choose(w.ComboBox2, 0);
                choose(w.ComboBox3, 0);
                QElapsedTimer t;
                m_launcher.clock = &t;
                m_launcher.startedAtMs = -1;
                t.start();
                w.Button3->click();
                m_launcher.clock = nullptr;
                ms = m_launcher.startedAtMs;
                if (w.isVisible())
                    w.reject();
            });
            press(o.Button4);
            m_windows.rethrow();
            if (ms < 0)
                fail(QStringLiteral("the card was not issued or its receipt not started"));
            // The receipt prints beside the program; the next sample waits for it.
            QThread::msleep(400);
            return ms;
        };
        for (int i = 0; i < 3; ++i) // warming the statements
            once(i);
        f.samples = bench::interleave(
            m_samples, [&](int i) { return once(3 + i); },
            [&](int i) {
                QElapsedTimer t;
                t.start();
                m_floorDb.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=1, "
                                              "CAR_cardType=1, CAR_serialNumber='R', CAR_parkStreet=84, "
                                              "CAR_InfoTextSPZ=?, CAR_cardStatus=1, CELKEM=1200, DAN=21, "
                                              "CAR_Note='založení'"),
                               {900000000 + i, QLatin1String(PlatePrefix) + QStringLiteral(" FLOOR")});
                m_floorDb.exec(
                    QStringLiteral("INSERT into platby SET POHYB='P',CISLODOKLA=?,DATUM=Now(),CAR_owner_id=1,"
                                   "CAR_cardNumber=?,TYP_PLATBY='H',CENA=1200,DPH=208.26,ZAKLAD=991.74,DAN=21,"
                                   "POZNAMKA='úhrada poplatku za kartu'"),
                    {tomorrow + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), 900000000 + i});
                return t.nsecsElapsed() / 1e6;
            });
        return f;
    }

public:
    // The plates of the cards this benchmark issues, which also finds them
    // again for the cleaning.
    static constexpr const char *PlatePrefix = "9BN";
};

// The catalogue a card issue needs and a clerk to log in with, where the
// generated office has none; and nothing left of an earlier run.
void prepareOffice(Db &db)
{
    db.exec(QStringLiteral("INSERT IGNORE INTO streets (ID, streetName, STR_CardLabel) VALUES "
                           "(80, 'STARÉ MĚSTO', 'Zóna A'), (81, 'NOVÉ MĚSTO', 'Zóna B'), "
                           "(82, 'MEROV KOMPLET', 'Zóna C'), (83, 'DRAVNICE', 'PD'), (84, 'Radiriv Avurira', 'RA')"));
    db.exec(QStringLiteral("INSERT IGNORE INTO card_type (ID, cardType, shortTypeName, basic_card_type, "
                           "issueCardForStreet, cardCount) VALUES (1, 'Rezident A', 'R', 1, 80, 0)"));
    db.exec(QStringLiteral("INSERT IGNORE INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) "
                           "VALUES (11, 1, 'roční', 12, 1200, 21)"));
    // The city's generator books more cash documents a day than a day's
    // series holds (999): today's generated ones go, so that the benchmark's
    // issues get numbers. The town's days stay below it and keep theirs.
    db.exec(QStringLiteral("DELETE FROM platby WHERE CISLODOKLA LIKE CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), "
                           "'%') AND (SELECT max(CISLODOKLA) FROM platby WHERE CISLODOKLA LIKE CONCAT('1', "
                           "DATE_FORMAT(CURDATE(), '%y%m%d'), '%')) > CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), "
                           "'900')"));
    if (db.scalar(QStringLiteral("select count(*) from user where USER='lavice'")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO user (USER, PASS, ZKRATKA, JMENO, SUPERVISOR) VALUES "
                               "('lavice', 'lavice', 'BN', 'Lavice Měřicí', 0)"));
}

void cleanOffice(Db &db)
{
    // DELETE, not TRUNCATE: the revenue summary's triggers take the rows out of it.
    // The benchmark's cards first, then their documents by card number through
    // its index: a DELETE with the subquery scans every document of a city.
    const QVariantList plates{QLatin1String(Bench::PlatePrefix) + QLatin1Char('%')};
    QVariantList numbers;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT CAR_cardNumber FROM cards WHERE CAR_InfoTextSPZ LIKE ? "
                                             "AND CAR_cardNumber IS NOT NULL"),
                              plates);
        while (q.next())
            numbers << q.value(0);
    }
    for (qsizetype from = 0; from < numbers.size(); from += 500) {
        const QVariantList part = numbers.mid(from, 500);
        db.exec(QStringLiteral("DELETE FROM platby WHERE CAR_cardNumber IN (%1)")
                    .arg(QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                part);
    }
    db.exec(QStringLiteral("DELETE FROM cards WHERE CAR_InfoTextSPZ LIKE ?"), plates);
    db.exec(QStringLiteral("DELETE FROM akce WHERE ZKRATKA = 'BN'"));
}

QString ms(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installQtCzech(app);
    applyHouseStyle(app);
    const auto target = bench::target(app.arguments(), "vexbench_windows", 30);
    if (!target)
        return 2;
    if (app.arguments().size() < 5) {
        QTextStream(stderr) << "usage: vexbench_windows PORT DATABASE SAMPLES PROGRAM_DIR\n";
        return 2;
    }
    const QString programDir = app.arguments()[4];
    try {
        Db floorDb(openConnection(target->logOn, QStringLiteral("floor"), bench::fillingLimits()),
                   bench::fillingLimits());
        prepareOffice(floorDb);
        cleanOffice(floorDb);
        const int holders = floorDb.scalar(QStringLiteral("select count(*) from owners")).toInt();
        const int cards = floorDb.scalar(QStringLiteral("select count(*) from cards")).toInt();
        const int documents = floorDb.scalar(QStringLiteral("select count(*) from platby")).toInt();
        out << "office: " << holders << " holders, " << cards << " cards, " << documents << " documents; "
            << target->samples << " samples per figure, milliseconds (median)\n\n";
        out.flush();

        RecordingUi ui;
        TimedLauncher launcher(programDir);
        SystemClock clock;
        Bench bench(target->samples, floorDb, ui, launcher);
        QWidget *mainWindow = nullptr;

        // The login as the clerk types it; then the benchmark, once no modal
        // window is open any more.
        Windows login;
        std::function<void()> startWhenIdle = [&] {
            if (QApplication::activeModalWidget() || !mainWindow)
                QTimer::singleShot(10, qApp, startWhenIdle);
            else
                bench.run(mainWindow);
        };
        login.whenShown<TFheslo>([&](TFheslo &w) {
            w.Edit1->setText(QStringLiteral("lavice"));
            w.Edit2->setText(QStringLiteral("lavice"));
            w.Button1->click();
            QTimer::singleShot(10, qApp, startWhenIdle);
        });
        const QString ini = QDir(programDir).filePath(QStringLiteral("Vexlot.ini"));
        runVexlot(ui, launcher, clock, ini, [&](QWidget *w) { mainWindow = w; });

        out << "| window | vexlot, click to painted | floor (its statements, bare) | ratio | statements | target "
               "|\n|---|---|---|---|---|---|\n";
        QStringList lines;
        for (const Figure &f : bench.figures) {
            const double ours = bench::median(f.samples.ours), floor = bench::median(f.samples.floor);
            const QString target = f.withinTwiceFloor ? QStringLiteral("< %1 ms, <= 2x floor").arg(f.targetMs)
                                                      : QStringLiteral("< %1 ms").arg(f.targetMs);
            const bool met = ours < f.targetMs && (!f.withinTwiceFloor || ours <= 2 * floor);
            out << "| " << f.what << " | " << ms(ours) << " | " << ms(floor) << " | "
                << QString::number(ours / floor, 'f', 2) << " | "
                << (f.statements ? QString::number(f.statements) : QStringLiteral("2 (bare)")) << " | " << target
                << (met ? "" : " (not met)") << " |\n";
            lines << bench::figureLine(QStringLiteral("windows.%1.%2").arg(holders).arg(f.name), ours, floor, target,
                                       met);
        }
        const double mb = bench.rssKb / 1024.0;
        const double limitMb = holders <= 200000 ? 150 : 200;
        out << "\nresident memory with the overview open (" << bench.overviewState
            << "): " << QString::number(mb, 'f', 0) << " MB\n";
        lines << bench::figureLine(QStringLiteral("windows.%1.memory_MB").arg(holders), mb, std::nullopt,
                                   QStringLiteral("< %1 MB").arg(limitMb), bench.rssKb > 0 && mb < limitMb);
        if (!launcher.started.isEmpty())
            out << "programs started: " << launcher.started.size() << " (the first: " << launcher.started.first()
                << ")\n";
        if (!ui.shown.isEmpty())
            out << "messages shown: " << ui.shown.join(QStringLiteral(" / ")) << '\n';
        out << '\n';
        for (const QString &line : lines)
            out << line << '\n';
        out.flush();
        cleanOffice(floorDb);
        if (!bench.failure.isEmpty() || !ui.errors.isEmpty()) {
            QTextStream(stderr) << "vexbench_windows: " << bench.failure << ' ' << ui.errors.join(QStringLiteral(" / "))
                                << '\n';
            return 1;
        }
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_windows: " << e.text() << " (" << e.serverText() << ")\n";
        return 1;
    }
    return 0;
}
