// Allocating a card number and a whole cash issue of a card on a decade of
// cards, at two sizes, beside the bare INSERT of one card (the floor: no lock,
// no numbering, no transaction) and the former first-digit scan of cards.
//
//   vexbench_cards PORT DATABASE [SAMPLES]
//
// Run it through bench/run.sh, which starts a private server and loads the schema.

#include "Figures.h"
#include "Target.h"
#include "cards/CardEditor.h"
#include "cards/CardNumbers.h"
#include "data/Db.h"
#include "data/Ledger.h"
#include "data/RevenueSummary.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

using bench::figures;
using bench::Figures;
using bench::row;

// Answers every question Yes and shows nothing.
class YesUi : public Ui
{
public:
    void error(const QString &text) override { throw DbError(text); }
    bool warning(const QString &, bool) override { return true; }
    bool question(const QString &) override { return true; }
    void information(const QString &) override {}
};

class NoLauncher : public Launcher
{
public:
    bool start(const QString &, const QStringList &, bool) override { return true; }
};

void catalogue(Db &db)
{
    db.exec(QStringLiteral("INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES (80, 'STARÉ MĚSTO', 'Zóna A'), "
                           "(81, 'NOVÉ MĚSTO', 'Zóna B'), (82, 'MEROV KOMPLET', 'Zóna C'), (83, 'DRAVNICE', 'PD'), "
                           "(84, 'Radiriv Avurira', 'RA')"));
    db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, "
                           "cardCount) VALUES (1, 'Rezident A', 'R', 1, 80, 0)"));
    db.exec(QStringLiteral("INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) VALUES "
                           "(11, 1, 'roční', 12, 1200, 21)"));
    db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=1, OWN_name='Novák Jan'"));
}

// count cards over the five zones, a fifth each: d0001 to d9999 first, then
// the zone's six-digit and seven-digit numbers; issued over ten years, a third
// still valid.
void fill(Db &db, int count)
{
    // TRUNCATE runs no trigger: the revenue summary goes with the tables.
    for (const char *table : {"cards", "platby", revenuesummary::Table})
        db.exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(table)));
    db.exec(QStringLiteral(
                "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, CAR_parkStreet, "
                "CAR_streetName, CAR_Basic_Period, CAR_InfoTextSPZ, CAR_validFrom, CAR_validTo, CAR_DateIssue, "
                "CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, TYP_PLATBY, CAR_Note) "
                "SELECT 0, IF(k <= 9999, d * 10000 + k, IF(k <= 109999, d * 100000 + k - 10000, d * 1000000 + k - "
                "110000)), 1000 + seq MOD 50000, 1, 'R', 79 + d, "
                "'Zóna', 11, CONCAT('1A', seq), day, day + INTERVAL 1 YEAR, day, IF(seq MOD 3 = 0, 1, 3), 1, 1200, "
                "1200, 991.74, 208.26, 21, 'H', 'založení' "
                "FROM (SELECT seq, (seq - 1) MOD 5 + 1 AS d, (seq - 1) DIV 5 + 1 AS k, "
                "CURDATE() - INTERVAL (seq MOD 3650) DAY AS day FROM seq_1_to_%1) s")
                .arg(count));
    db.exec(QStringLiteral("ANALYZE TABLE cards"));
}

// The revenue summary's triggers taken away while the cards and documents go
// in, and put back after; the summary is then filled from the documents at
// once: the tables end as an office's, in a fraction of the time that the
// triggers take row by row.
void withoutSummaryTriggers(Db &db, const std::function<void()> &fill)
{
    const QList<revenuesummary::Trigger> &triggers = revenuesummary::triggers();
    for (const revenuesummary::Trigger &t : triggers)
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS `%1`").arg(t.name));
    fill();
    for (const revenuesummary::Trigger &t : triggers)
        db.exec(t.sql);
    revenuesummary::fill(db);
}

// The ledger of an office with these cards: documents over the ten years up
// to yesterday (548 a day from 8:00), each for one of the cards.
void fillLedger(Db &db, int cards, int documents)
{
    // The card of a document: card s of fill() (zone d, its k-th number).
    db.exec(QStringLiteral(
                "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, "
                "ZAKLAD, DPH, DAN, POZNAMKA) "
                "SELECT CONCAT('1', DATE_FORMAT(x.day, '%y%m%d'), LPAD(x.n, 3, '0')), IF(x.seq % 13 = 0, 'D', 'P'), "
                "x.day + INTERVAL 8 HOUR + INTERVAL x.n * 50 SECOND, 1000 + x.s MOD 50000, "
                "IF(x.k <= 9999, x.d * 10000 + x.k, IF(x.k <= 109999, x.d * 100000 + x.k - 10000, "
                "x.d * 1000000 + x.k - 110000)), IF(x.seq % 13 = 0, NULL, IF(x.seq % 5 < 2, 'K', 'H')), "
                "IF(x.seq % 13 = 0, -1000.00, 1200.00), IF(x.seq % 13 = 0, -826.45, 991.74), "
                "IF(x.seq % 13 = 0, -173.55, 208.26), 21, CONCAT('úhrada poplatku za kartu ', x.s) "
                "FROM (SELECT seq, s, (s - 1) MOD 5 + 1 AS d, (s - 1) DIV 5 + 1 AS k, "
                "CURDATE() - INTERVAL 3650 DAY + INTERVAL ((seq - 1) DIV 548) DAY AS day, (seq - 1) % 548 + 1 AS n "
                "FROM (SELECT seq, (seq * 7919) % %1 + 1 AS s FROM seq_1_to_%2) q) x")
                .arg(cards)
                .arg(documents));
    db.exec(QStringLiteral("ANALYZE TABLE platby"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto target = bench::target(app.arguments(), "vexbench_cards", 200);
    if (!target)
        return 2;
    const int samples = target->samples;
    const LogOn &logOn = target->logOn;
    try {
        // The data is made on this connection in statements of minutes.
        const DbLimits filling = bench::fillingLimits();
        Db db(openConnection(logOn, QStringLiteral("bench"), filling), filling);
        SystemClock clock;
        YesUi ui;
        NoLauncher launcher;
        AppContext ctx{db, ui, launcher, clock, QString(), QStringLiteral("BENCH")};
        catalogue(db);

        out << "samples per figure: " << samples << ", times in ms\n\n";
        out << "| cards | operation | median | p90 | mean |\n|---|---|---|---|---|\n";
        out.flush();
        QStringList figureLines;
        double issueAtSmall = 0;
        // Each size of the card table with a ledger of the size such an office has.
        for (const auto &[count, documents] : {std::pair{60000, 200000}, std::pair{600000, 2000000}}) {
            QElapsedTimer t;
            t.start();
            double fillSeconds = 0;
            withoutSummaryTriggers(db, [&, count = count, documents = documents] {
                fill(db, count);
                fillSeconds = t.elapsed() / 1000.0;
                fillLedger(db, count, documents);
            });
            const double ledgerSeconds = t.elapsed() / 1000.0 - fillSeconds;
            const int cardsPresent = db.scalar(QStringLiteral("select count(*) from cards")).toInt();
            const int documentsPresent = db.scalar(QStringLiteral("select count(*) from platby")).toInt();

            std::vector<double> allocate;
            for (int i = 0; i < samples; ++i) {
                t.restart();
                db.transaction([&] { cards::nextCardNumber(db, 80 + i % 5); });
                allocate.push_back(t.nsecsElapsed() / 1e6);
            }

            // A whole cash issue: checks, lock, number, notes, booking, write-back,
            // commit. The editor is opened and filled beforehand, untimed, as the
            // clerk fills it in. Its floor: the card's row and its document's row,
            // each a bare INSERT in autocommit (the document with tomorrow's
            // digits, out of the way of the day's numbering).
            std::unique_ptr<cards::CardEditor> editor;
            const auto open = [&] {
                cards::prepareNewCard(db, ctx.cisloPC, clock, 1, 80);
                editor = std::make_unique<cards::CardEditor>(ctx, cards::CardEditor::New);
                editor->chooseType(0);
                editor->setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB 2345"));
                editor->choosePeriod(0);
                editor->choosePayment(0);
            };
            for (int i = 0; i < 5; ++i) { // the first few warm the statements
                open();
                editor->issue(QString());
            }
            const QString tomorrow = QStringLiteral("1") + clock.now().addDays(1).toString(QStringLiteral("yyMMdd"));
            const VatSplit split = splitVat(Money::fromKc(1200));
            const bench::Paired issue = bench::timeInterleaved(
                samples,
                [&](int, bool floorNext) {
                    if (!floorNext)
                        open();
                },
                [&](int) { editor->issue(QString()); },
                [&](int i) {
                    db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=1, "
                                           "CAR_cardType=1, CAR_serialNumber='R', CAR_parkStreet=84, "
                                           "CAR_InfoTextSPZ='1AB 2345', CAR_cardStatus=1, CELKEM=1200, DAN=21, "
                                           "CAR_Note='založení'"),
                            {900000000 + i});
                    db.exec(QStringLiteral("INSERT into platby SET POHYB=?,CISLODOKLA=?,DATUM=Now(),CAR_owner_id=?,"
                                           "CAR_cardNumber=?,TYP_PLATBY=?,CENA=?,DPH=?,ZAKLAD=?,DAN=?,POZNAMKA=?"),
                            {QStringLiteral("P"), tomorrow + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                             1, 900000000 + i, QStringLiteral("H"), QStringLiteral("1200.00"), split.vat.toSqlText(),
                             split.base.toSqlText(), 21, QStringLiteral("úhrada poplatku za kartu")});
                });
            editor.reset();
            db.exec(QStringLiteral("DELETE FROM platby WHERE DATUM >= CURDATE()"));

            // The former search by the first digit, which reads every card.
            std::vector<double> oldQuery;
            for (int i = 0; i < 5; ++i) {
                t.restart();
                db.scalar(
                    QStringLiteral("select max(`CAR_cardNumber`) as mcis from cards where left(CAR_cardNumber,1)='1'"));
                oldQuery.push_back(t.nsecsElapsed() / 1e6);
            }

            const QString n = QString::number(count);
            out << row(n + QStringLiteral(" | allocate a card number (lock + ranges)"), figures(allocate)) << '\n'
                << row(n + QStringLiteral(" | whole cash issue"), figures(issue.ours)) << '\n'
                << row(n + QStringLiteral(" | bare INSERTs of the card and its document"), figures(issue.floor))
                << '\n'
                << row(n + QStringLiteral(" | old first-digit scan (5 runs)"), figures(oldQuery)) << '\n';
            out << "<!-- " << cardsPresent << " cards (made in " << QString::number(fillSeconds, 'f', 1) << " s) and "
                << documentsPresent << " documents (made in " << QString::number(ledgerSeconds, 'f', 1)
                << " s with the revenue summary filled after) present while booking -->\n";
            out.flush();
            const double issueMs = bench::median(issue.ours);
            if (count == 60000)
                issueAtSmall = issueMs;
            figureLines << bench::figureLine(QStringLiteral("cards.allocate.%1").arg(count), bench::median(allocate),
                                             std::nullopt, QStringLiteral("< 20 ms"), bench::median(allocate) < 20);
            figureLines << bench::figureLine(
                QStringLiteral("cards.issue.%1_cards_%2_documents").arg(cardsPresent).arg(documentsPresent), issueMs,
                bench::median(issue.floor),
                count == 60000 ? QStringLiteral("< 20 ms") : QStringLiteral("< 20 ms, <= 2x the issue at 60000"),
                issueMs < 20 && (count == 60000 || issueMs <= 2 * issueAtSmall));
        }
        out << '\n';
        for (const QString &line : figureLines)
            out << line << '\n';
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_cards: " << e.text() << '\n';
        return 1;
    }
    return 0;
}
