// The reports on a large office: 200 000 holders, 600 000 cards and 2 000 000
// cash documents over ten years (about 550 a day). Timed, each beside the bare
// SQL of its statement read to the last row (the floor):
// - the cash book of one day;
// - the cash book of one month;
// - revenue by zone, card type and month over the ten years.
//
//   vexbench_reports PORT DATABASE [SAMPLES]
//
// Run it through bench/run_reports.sh, which starts a private server, generates
// the data once (kept in the build directory) and stops the server afterwards.

#include "Figures.h"
#include "Target.h"
#include "data/RevenueSummary.h"
#include "data/Session.h"
#include "reports/ReportSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);

// The figures of a step run the given number of times.
bench::Figures timed(int samples, const std::function<void()> &fn)
{
    return bench::figures(bench::timeMany(samples, {}, [&](int) { fn(); }));
}

// A statement read to its last row, every column: what any client pays.
qlonglong readAll(Db &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db.exec(sql, values);
    const int columns = q.record().count();
    qlonglong rows = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            (void)q.value(i);
        ++rows;
    }
    return rows;
}

void generate(Db &db)
{
    if (db.scalar(QStringLiteral("select count(*) from platby")).toInt() >= 2000000)
        return;
    out << "generating 200 000 holders, 600 000 cards, 2 000 000 documents ...\n";
    out.flush();
    QElapsedTimer t;
    t.start();
    // TRUNCATE runs no trigger: the revenue summary is emptied with the documents.
    for (const char *table : {"owners", "cards", "platby", "card_type", "streets", "user", revenuesummary::Table})
        db.exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(table)));
    db.exec(QStringLiteral("INSERT INTO streets (ID, streetName) VALUES (80, 'STARÉ MĚSTO'), (81, 'NOVÉ MĚSTO'), "
                           "(82, 'MEROV KOMPLET'), (83, 'DRAVNICE'), (84, 'Radiriv Avurira')"));
    db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet) "
                           "SELECT seq, CONCAT(ELT(1 + seq % 3, 'Rezident', 'Abonent', 'Předplatitel'), ' ', "
                           "80 + seq % 5), ELT(1 + seq % 3, 'R', 'A', 'P'), 1 + seq % 3, 80 + seq % 5 "
                           "FROM seq_1_to_15"));
    db.exec(QStringLiteral("INSERT INTO user (USER, ZKRATKA, JMENO, SUPERVISOR) VALUES ('a', 'JN', 'Jan Novák', 0), "
                           "('b', 'PR', 'Petr Referent', 0), ('c', 'VD', 'Jana Vedoucí', 1)"));
    db.exec(QStringLiteral(
        "INSERT INTO owners (ID_owner, OWN_ownerTypeName, OWN_ownerType, OWN_name, OWN_ownersEmail, OWN_ownersPhone) "
        "SELECT seq, 'Rezident', 1, CONCAT(ELT(1 + seq % 8, 'Novák', 'Svoboda', 'Dvořák', 'Černý', 'Procházka', "
        "'Kučera', 'Veselý', 'Horák'), ' ', seq), IF(seq % 4 = 0, NULL, CONCAT('drzitel', seq, '@example.cz')), "
        "CONCAT('7', LPAD(seq, 8, '0')) FROM seq_1_to_200000"));
    // Three cards a holder; the zone digit and seven digits keep the numbers unique.
    db.exec(QStringLiteral(
        "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, CAR_parkStreet, "
        "CAR_InfoTextSPZ, CAR_validFrom, CAR_validTo, CAR_DateIssue, CAR_cardStatus, CELKEM, TYP_PLATBY) "
        "SELECT seq, (1 + seq % 5) * 10000000 + seq, (seq - 1) DIV 3 + 1, 1 + seq % 15, 'R', 80 + seq % 5, "
        "CONCAT(seq % 9, 'A', seq % 7, ' ', LPAD(seq % 10000, 4, '0')), CURDATE() - INTERVAL (seq % 3650) DAY, "
        "CURDATE() - INTERVAL (seq % 3650) DAY + INTERVAL 1 YEAR, CURDATE() - INTERVAL (seq % 3650) DAY, "
        "IF(seq % 7 = 0, 3, 1), 1200, IF(seq % 3 = 0, 'K', 'H') FROM seq_1_to_600000"));
    // 548 documents a day over 3650 days up to yesterday, in number order from
    // 8:00, every 13th a refund without a payment type, two in five by card.
    db.exec(QStringLiteral(
        "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, ZAKLAD, DPH, "
        "DAN, POZNAMKA, ZKRATKA, PRACOVISTE) "
        "SELECT CONCAT('1', DATE_FORMAT(d.day, '%y%m%d'), LPAD(d.k, 3, '0')), IF(d.s % 13 = 0, 'D', 'P'), "
        "d.day + INTERVAL 8 HOUR + INTERVAL d.k * 50 SECOND, (d.c - 1) DIV 3 + 1, (1 + d.c % 5) * 10000000 + d.c, "
        "IF(d.s % 13 = 0, NULL, IF(d.s % 5 < 2, 'K', 'H')), IF(d.s % 13 = 0, -1000.00, 1200.10), "
        "IF(d.s % 13 = 0, -826.45, 991.82), IF(d.s % 13 = 0, -173.55, 208.28), 21, "
        "CONCAT('úhrada poplatku za kartu ', d.c, CHAR(13), 'na období 01.02.2020 - 31.01.2021'), "
        "IF(d.s > 1500000, ELT(1 + d.s % 3, 'JN', 'PR', 'VD'), NULL), IF(d.s > 1500000, 'PC-POKLADNA', NULL) "
        "FROM (SELECT seq AS s, CURDATE() - INTERVAL 3650 DAY + INTERVAL ((seq - 1) DIV 548) DAY AS day, "
        "(seq - 1) % 548 + 1 AS k, (seq * 7919) % 600000 + 1 AS c FROM seq_1_to_2000000) d"));
    for (const char *table : {"owners", "cards", "platby"})
        db.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
    out << "generated in " << t.elapsed() / 1000.0 << " s\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto target = bench::target(app.arguments(), "vexbench_reports", 20);
    if (!target)
        return 2;
    const int samples = target->samples;
    const LogOn &logOn = target->logOn;
    try {
        Db db(prehledy::openReadOnly(logOn, QStringLiteral("bench")));
        {
            const DbLimits filling = bench::fillingLimits();
            Db writer(openConnection(logOn, QStringLiteral("generate"), filling), filling);
            generate(writer);
        }
        const bool summary = revenuesummary::installed(db);
        out << (summary ? "revenue reads whole months from the summary the server keeps\n"
                        : "no revenue summary in this database (run vexupgrade on it): revenue reads documents\n");
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QDate first = yesterday.addDays(-3649);
        struct Case {
            const char *name;
            prehledy::Kind kind;
            QDate from, to;
            int samples;
            const char *figure; // its name among all the figures
            double targetMs;
        };
        const QDate month(yesterday.year(), yesterday.month(), 1);
        const QDate fullMonth = month.addMonths(-2);
        const std::vector<Case> cases = {
            {"cash book, one day", prehledy::Kind::CashBook, yesterday.addDays(-100), yesterday.addDays(-100), samples,
             "reports.cashbook.day", 100},
            {"cash book, one month", prehledy::Kind::CashBook, fullMonth, fullMonth.addMonths(1).addDays(-1), samples,
             "reports.cashbook.month", 300},
            {"revenue by zone, type and month, ten years to yesterday", prehledy::Kind::Revenue, first, yesterday,
             std::max(3, samples / 4), "reports.revenue.ten_years_to_yesterday", 2000},
            {"revenue by zone, type and month, ten calendar years", prehledy::Kind::Revenue,
             QDate(yesterday.year() - 10, 1, 1), QDate(yesterday.year() - 1, 12, 31), std::max(3, samples / 4),
             "reports.revenue.ten_calendar_years", 2000},
        };
        QStringList figureLines;
        out << "report | rows | bare SQL median | p90 | report median | p90 | report / bare\n";
        for (const Case &c : cases) {
            prehledy::Params p;
            p.from = c.from;
            p.to = c.to;
            const QList<prehledy::Statement> sql = prehledy::statements(c.kind, p, summary);
            qlonglong rows = 0;
            const auto bareRun = [&] {
                rows = 0;
                for (const prehledy::Statement &st : sql)
                    rows += readAll(db, st.sql, st.values);
            };
            // One unmeasured run each, so both start from a warm buffer pool.
            bareRun();
            prehledy::run(c.kind, db, p);
            int shown = 0;
            const bench::Paired paired = bench::timeInterleaved(
                c.samples, {}, [&](int) { shown = int(prehledy::run(c.kind, db, p).rows.size()); },
                [&](int) { bareRun(); });
            const bench::Figures bare = bench::figures(paired.floor);
            const bench::Figures full = bench::figures(paired.ours);
            out << c.name << " | " << rows << " (" << shown << " shown) | " << bare.median << " | " << bare.p90 << " | "
                << full.median << " | " << full.p90 << " | " << full.median / bare.median << "\n";
            out.flush();
            figureLines << bench::figureLine(QString::fromLatin1(c.figure), full.median, bare.median,
                                             QStringLiteral("< %1 ms").arg(c.targetMs), full.median < c.targetMs);
        }
        prehledy::Params all;
        all.from = first;
        all.to = yesterday;
        if (summary) {
            // What the summary saves: the same ten years read from the documents.
            const bench::Figures documents = timed(3, [&] {
                for (const prehledy::Statement &st : prehledy::statements(prehledy::Kind::Revenue, all, false))
                    readAll(db, st.sql, st.values);
            });
            out << "revenue ten years to yesterday from the documents alone, bare SQL: median " << documents.median
                << " | p90 " << documents.p90 << "\n";
        }
        for (const prehledy::Statement &st : prehledy::statements(prehledy::Kind::Revenue, all, summary)) {
            QSqlQuery explain = db.exec(QStringLiteral("EXPLAIN ") + st.sql, st.values);
            out << "plan of " << st.sql << "\n";
            while (explain.next()) {
                QStringList cells;
                for (int i = 0; i < explain.record().count(); ++i)
                    cells << explain.record().fieldName(i) + QLatin1Char('=') + explain.value(i).toString();
                out << "  " << cells.join(QStringLiteral(", ")) << "\n";
            }
        }
        out << '\n';
        for (const QString &line : figureLines)
            out << line << '\n';
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_reports: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
