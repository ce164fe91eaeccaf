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
#include "data/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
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
    db.exec(QStringLiteral("TRUNCATE TABLE cards"));
    db.exec(QStringLiteral("TRUNCATE TABLE platby"));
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
        for (const int count : {60000, 600000}) {
            QElapsedTimer t;
            t.start();
            fill(db, count);
            const double fillSeconds = t.elapsed() / 1000.0;

            std::vector<double> allocate;
            for (int i = 0; i < samples; ++i) {
                t.restart();
                db.transaction([&] { cards::nextCardNumber(db, 80 + i % 5); });
                allocate.push_back(t.nsecsElapsed() / 1e6);
            }

            // A whole cash issue: checks, lock, number, notes, booking, write-back,
            // commit. The editor is opened beforehand, as the clerk fills it in.
            std::vector<double> issue;
            for (int i = 0; i < samples + 5; ++i) {
                cards::prepareNewCard(db, ctx.cisloPC, clock, 1, 80);
                cards::CardEditor e(ctx, cards::CardEditor::New);
                e.chooseType(0);
                e.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB 2345"));
                e.choosePeriod(0);
                e.choosePayment(0);
                t.restart();
                e.issue(QString());
                if (i >= 5) // the first few warm the statements
                    issue.push_back(t.nsecsElapsed() / 1e6);
            }
            db.exec(QStringLiteral("DELETE FROM platby WHERE DATUM >= CURDATE()"));

            std::vector<double> bare;
            for (int i = 0; i < samples; ++i) {
                t.restart();
                db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=?, CAR_owner_id=1, CAR_cardType=1, "
                                       "CAR_serialNumber='R', CAR_parkStreet=84, CAR_InfoTextSPZ='1AB 2345', "
                                       "CAR_cardStatus=1, CELKEM=1200, DAN=21, CAR_Note='založení'"),
                        {900000000 + i});
                bare.push_back(t.nsecsElapsed() / 1e6);
            }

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
                << row(n + QStringLiteral(" | whole cash issue"), figures(issue)) << '\n'
                << row(n + QStringLiteral(" | bare INSERT of a card"), figures(bare)) << '\n'
                << row(n + QStringLiteral(" | old first-digit scan (5 runs)"), figures(oldQuery)) << '\n';
            out << "<!-- filled " << n << " cards in " << QString::number(fillSeconds, 'f', 1) << " s -->\n";
            out.flush();
        }
    } catch (const DbError &e) {
        QTextStream(stderr) << "vexbench_cards: " << e.text() << '\n';
        return 1;
    }
    return 0;
}
