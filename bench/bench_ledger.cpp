// Allocating and booking one cash document on a ledger of ten years, at three
// sizes, beside the bare INSERT of the same row (the floor: no numbering, no
// lock, no transaction) and the whole-table day query that the range replaced.
//
//   vexbench_ledger PORT DATABASE [SAMPLES]
//
// Run it through bench/run.sh, which starts a private server and loads the schema.

#include "Figures.h"
#include "Target.h"
#include "data/Db.h"
#include "data/Ledger.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

using bench::figures;
using bench::Figures;
using bench::row;

// Ten years of documents, ending yesterday: the n-th row falls on day n mod 3650
// and is that day's (n div 3650)-th document, so numbers keep their real form.
void fill(Db &db, int count)
{
    db.exec(QStringLiteral("TRUNCATE TABLE platby"));
    db.exec(
        QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, "
                       "ZAKLAD, DPH, DAN, POZNAMKA) "
                       "SELECT CONCAT('1', DATE_FORMAT(d.day, '%y%m%d'), LPAD(d.k, 3, '0')), 'P', "
                       "d.day + INTERVAL (28800 + d.k * 60) SECOND, 1000 + d.k, 10000 + d.k, 'H', 1200, 991.74, "
                       "208.26, 21, CONCAT('úhrada poplatku za kartu ', 10000 + d.k) "
                       "FROM (SELECT CURDATE() - INTERVAL (3650 - (seq - 1) % 3650) DAY AS day, "
                       "(seq - 1) DIV 3650 + 1 AS k FROM seq_1_to_%1) d")
            .arg(count));
    db.exec(QStringLiteral("ANALYZE TABLE platby"));
}

void clearToday(Db &db)
{
    db.exec(QStringLiteral("DELETE FROM platby WHERE DATUM >= CURDATE()"));
}

struct Concurrent {
    std::vector<double> ms; // every booking's time
    double seconds = 0;     // wall time of all rounds
    int bookings = 0;
};

// `workstations` connections book `each` documents apiece at the same moment,
// `rounds` times (the day is cleared between rounds: a day holds 999 documents).
Concurrent concurrent(Db &db, const LogOn &logOn, int workstations, int each, int rounds)
{
    Concurrent result;
    for (int round = 0; round < rounds; ++round) {
        clearToday(db);
        QSemaphore ready;
        QSemaphore go;
        QMutex lock;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < workstations; ++w) {
            threads.emplace_back(QThread::create([&, w] {
                const QString name = QStringLiteral("bench-ws%1").arg(w);
                std::vector<double> mine;
                {
                    Db ws(openConnection(logOn, name));
                    const SystemClock clock;
                    ledger::Booking b;
                    b.ownerId = 1000 + w;
                    b.cardNumber = 10000 + w;
                    b.typPlatby = QStringLiteral("H");
                    b.amount = Money::fromKc(50);
                    b.text = QStringLiteral("poplatek za změnu RZ\rparkovací karta  %1").arg(b.cardNumber);
                    ready.release();
                    go.acquire();
                    QElapsedTimer t;
                    for (int i = 0; i < each; ++i) {
                        t.start();
                        ledger::book(ws, clock, b);
                        mine.push_back(t.nsecsElapsed() / 1e6);
                    }
                    ws.handle().close();
                }
                QSqlDatabase::removeDatabase(name);
                QMutexLocker l(&lock);
                result.ms.insert(result.ms.end(), mine.begin(), mine.end());
            }));
            threads.back()->start();
        }
        ready.acquire(workstations);
        QElapsedTimer wall;
        wall.start();
        go.release(workstations);
        for (auto &t : threads)
            t->wait();
        result.seconds += wall.nsecsElapsed() / 1e9;
        result.bookings += workstations * each;
    }
    clearToday(db);
    return result;
}

// What one step costs the server, from the session's status counters read
// around it (the two readings taken off): the statements it ran (Questions,
// which counts every executed prepared statement too), plus the commands that
// are answered but not counted there (preparing, resetting a prepared
// statement, fetching from its cursor), and every command counter that moved.
struct RoundTrips {
    int statements = 0;
    int uncounted = 0;
    QStringList moved; // "Com_xxx n"
    QString text() const
    {
        return QStringLiteral("%1 round trips (%2 statements and %3 prepares, resets or fetches: %4)")
            .arg(statements + uncounted)
            .arg(statements)
            .arg(uncounted)
            .arg(moved.join(QStringLiteral(", ")));
    }
};

RoundTrips roundTrips(Db &db, const std::function<void()> &step)
{
    const auto counters = [&] {
        QHash<QString, int> c;
        QSqlQuery q = db.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name = 'Questions' OR "
                                             "Variable_name LIKE 'Com\\_%'"));
        while (q.next())
            c.insert(q.value(0).toString(), q.value(1).toInt());
        return c;
    };
    const QHash<QString, int> before = counters();
    step();
    const QHash<QString, int> after = counters();
    RoundTrips r;
    QStringList names = after.keys();
    names.sort();
    for (const QString &name : names) {
        int delta = after.value(name) - before.value(name);
        if (name == QLatin1String("Questions") || name == QLatin1String("Com_show_status"))
            --delta; // the second reading itself
        if (delta <= 0)
            continue;
        if (name == QLatin1String("Questions"))
            r.statements = delta;
        else
            r.moved << QStringLiteral("%1 %2").arg(name).arg(delta);
        if (name == QLatin1String("Com_stmt_prepare") || name == QLatin1String("Com_stmt_reset")
            || name == QLatin1String("Com_stmt_fetch"))
            r.uncounted += delta;
    }
    return r;
}

double percentile(std::vector<double> ms, double p)
{
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * p))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto target = bench::target(app.arguments(), "vexbench_ledger", 300);
    if (!target)
        return 2;
    const int samples = target->samples;
    const LogOn &logOn = target->logOn;
    try {
        // Filling a million documents is one long statement.
        const DbLimits filling = bench::fillingLimits();
        Db db(openConnection(logOn, QStringLiteral("bench"), filling), filling);
        const SystemClock clock;

        ledger::Booking booking;
        booking.ownerId = 1234;
        booking.cardNumber = 10007;
        booking.typPlatby = QStringLiteral("H");
        booking.amount = Money::fromKc(1200);
        booking.text = QStringLiteral("úhrada poplatku za kartu 10007\rna období 03.04.2018 - 02.04.2019");
        const VatSplit split = splitVat(booking.amount);
        const QString bareInsert =
            QStringLiteral("INSERT into platby SET POHYB=?,CISLODOKLA=?,DATUM=Now(),CAR_owner_id=?,CAR_cardNumber=?,"
                           "TYP_PLATBY=?,CENA=?,DPH=?,ZAKLAD=?,DAN=?,POZNAMKA=?");
        const QString tomorrow = QStringLiteral("1") + clock.now().addDays(1).toString(QStringLiteral("yyMMdd"));

        QStringList figureLines;
        out << "samples per figure: " << samples << ", times in ms\n\n";
        out << "| documents | operation | median | p90 | mean |\n|---|---|---|---|---|\n";
        out.flush();
        for (const int count : {10000, 100000, 1000000}) {
            QElapsedTimer t;
            t.start();
            fill(db, count);
            const double fillSeconds = t.elapsed() / 1000.0;
            clearToday(db);

            // Warm the caches and the statements, then book, each booking
            // beside a bare INSERT of the same row. The bare rows carry
            // tomorrow's digits, so the booking's maximum of today never meets them.
            for (int i = 0; i < 10; ++i)
                ledger::book(db, clock, booking);
            clearToday(db);
            const bench::Paired paired = bench::timeInterleaved(
                samples, {}, [&](int) { ledger::book(db, clock, booking); },
                [&](int i) {
                    const QString number = tomorrow + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                    db.exec(bareInsert, {QStringLiteral("P"), number, booking.ownerId, booking.cardNumber,
                                         booking.typPlatby, booking.amount.toSqlText(), split.vat.toSqlText(),
                                         split.base.toSqlText(), booking.dan, booking.text});
                });
            const std::vector<double> &booked = paired.ours;
            const std::vector<double> &bare = paired.floor;
            const RoundTrips trips = roundTrips(db, [&] { ledger::book(db, clock, booking); });
            clearToday(db);

            // The former day query, which reads every document ever booked.
            std::vector<double> oldQuery;
            for (int i = 0; i < 5; ++i) {
                t.restart();
                db.scalar(QStringLiteral("select max(CISLODOKLA) from platby where date(DATUM)=DATE(NOW())"));
                oldQuery.push_back(t.nsecsElapsed() / 1e6);
            }
            clearToday(db);

            const QString n = QString::number(count);
            out << row(n + QStringLiteral(" | allocate + book"), figures(booked)) << '\n'
                << row(n + QStringLiteral(" | bare INSERT"), figures(bare)) << '\n'
                << row(n + QStringLiteral(" | old day query date(DATUM)= (5 runs)"), figures(oldQuery)) << '\n';
            out << "<!-- filled " << n << " documents in " << QString::number(fillSeconds, 'f', 1)
                << " s (the revenue summary kept by its triggers); one booking: " << trips.text() << " -->\n";
            out.flush();
            const double ours = bench::median(booked), floor = bench::median(bare);
            figureLines << bench::figureLine(QStringLiteral("ledger.book.%1").arg(count), ours, floor,
                                             QStringLiteral("< 5 ms"), ours < 5);
            figureLines << bench::figureLine(QStringLiteral("ledger.fill.%1_documents").arg(count), fillSeconds * 1000);
        }

        // Workstations booking at the same moment, on the ledger of a million
        // documents: each books 120 documents per round (8 x 120 fit a day).
        out << "\n| workstations | bookings/s | median | p99 |\n|---|---|---|---|\n";
        for (const int workstations : {1, 8}) {
            const int each = 120;
            const int rounds = std::max(1, samples * 8 / (workstations * each));
            const Concurrent c = concurrent(db, logOn, workstations, each, rounds);
            out << QStringLiteral("| %1 | %2 | %3 | %4 |")
                       .arg(workstations)
                       .arg(c.bookings / c.seconds, 0, 'f', 0)
                       .arg(percentile(c.ms, 0.5), 0, 'f', 3)
                       .arg(percentile(c.ms, 0.99), 0, 'f', 3)
                << "\n";
            out << "<!-- " << c.bookings << " bookings -->\n";
            out.flush();
            figureLines << bench::figureLine(QStringLiteral("ledger.book.%1_workstations").arg(workstations),
                                             percentile(c.ms, 0.5));
        }
        out << '\n';
        for (const QString &line : figureLines)
            out << line << '\n';
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_ledger: " << e.text() << '\n';
        return 1;
    }
    return 0;
}
