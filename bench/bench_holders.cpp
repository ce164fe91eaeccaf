// The holder overview on a large office: 200 000 holders, 600 000 cards and
// 2 000 000 cash documents. Each figure is timed on the real window (offscreen)
// beside the bare SQL of the same statements read to the last row (the floor):
// - opening the overview on a zone (holder list painted, the first holder's
//   cards and the first card's documents loaded and painted);
// - moving to another holder;
// - re-selecting a remembered holder after the holder list is rebuilt;
// - one re-read of the search dialog with a phrase.
// At the end: the program's resident memory with the full holder list open and
// scrolled from top to bottom.
//
//   vexbench_holders PORT DATABASE [SAMPLES]
//
// Run it through bench/run_holders.sh, which starts a private server, generates
// the data once (kept in the build directory) and stops the server afterwards.

#include "Doubles.h"
#include "Figures.h"
#include "Target.h"
#include "data/AppContext.h"
#include "data/Session.h"
#include "holders/Overview.h"
#include "holders/Search.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);

using bench::median;
using bench::timeMany;

// A statement read to its last row, every column: what any client pays.
QVariantList readAll(Db &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db.exec(sql, values);
    QVariantList first;
    const int columns = q.record().count();
    while (q.next()) {
        if (first.isEmpty())
            for (int i = 0; i < columns; ++i)
                first << q.value(i);
        else
            for (int i = 0; i < columns; ++i)
                (void)q.value(i);
    }
    return first;
}

QVariantList keysPage(Db &db, const QString &keysSql, const QVariantList &values, int from, QVariantList *keysOut)
{
    QSqlQuery q = db.exec(keysSql, values);
    QVariantList keys;
    while (q.next())
        keys << q.value(0);
    QVariantList page;
    QStringList marks;
    for (int i = from; i < std::min<int>(from + holders::ListModel::PageSize, keys.size()); ++i) {
        page << keys[i];
        marks << QStringLiteral("?");
    }
    if (keysOut)
        *keysOut = keys;
    return page.isEmpty() ? QVariantList() : page;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void paint(QTableView *grid)
{
    grid->viewport()->repaint();
}

void generate(Db &db)
{
    if (db.scalar(QStringLiteral("select count(*) from owners")).toInt() >= 200000)
        return;
    out << "generating 200 000 holders, 600 000 cards, 2 000 000 documents ...\n";
    out.flush();
    QElapsedTimer t;
    t.start();
    for (const char *table : {"owners", "cards", "platby"})
        db.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(table)));
    db.exec(QStringLiteral(
        "INSERT INTO owners (ID_owner, OWN_ownerTypeName, OWN_ownerType, OWN_name, OWN_identOrICO, OWN_streetCP, "
        "OWN_PSC, OWN_city, OWN_ownersEmail, OWN_ownersPhone, OWN_dateAdd, OWN_note_owner) "
        "SELECT seq, ELT(1 + seq % 5, 'Rezident', 'Abonent', 'Předplatitel', 'Dravnice', 'Radiriv Avurira'), "
        "1 + seq % 5, "
        "CONCAT(ELT(1 + seq % 16, 'Novák', 'Svoboda', 'Novotný', 'Dvořák', 'Černý', 'Procházka', 'Kučera', "
        "'Veselý', 'Horák', 'Němec', 'Marek', 'Pospíšil', 'Pokorný', 'Hájek', 'Král', 'Jelínek'), ' ', "
        "ELT(1 + (seq DIV 16) % 12, 'Jan', 'Petr', 'Josef', 'Pavel', 'Martin', 'Tomáš', 'Jaroslav', 'Miroslav', "
        "'Zdeněk', 'Václav', 'Michal', 'František'), ' ', seq), "
        "CONCAT(LPAD(seq, 6, '0'), '/', seq % 9973), "
        "CONCAT(ELT(1 + seq % 8, 'Husova', 'Palackého', 'Nádražní', 'Komenského', 'Žižkova', 'Tyršova', "
        "'Riegrova', 'Školní'), ' ', 1 + seq % 150), "
        "LPAD(39000 + seq % 200, 5, '0'), 'Merov', CONCAT('drzitel', seq, '@example.cz'), "
        "CONCAT('7', LPAD(seq, 8, '0')), NOW() - INTERVAL (seq % 3650) DAY, "
        "CONCAT('[01.02.2020 10:00:00, RF]', CHAR(13), 'založení držitele', CHAR(13), "
        "'[03.04.2021 11:12:13, VD]', CHAR(13), 'změna Ulice: Husova 1 -> Husova 2', CHAR(13), "
        "REPEAT('poznámka ', 20)) "
        "FROM seq_1_to_200000"));
    // Three cards a holder, zones in turn; numbers unique (the zone digit and seven digits).
    db.exec(QStringLiteral(
        "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, CAR_parkStreet, "
        "CAR_streetName, CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, CAR_validTo, "
        "CAR_DateIssue, CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, TYP_PLATBY, "
        "CAR_contractNumber, CAR_Note) "
        "SELECT seq, (1 + seq % 5) * 10000000 + seq, (seq - 1) DIV 3 + 1, 1, 'R', 80 + seq % 5, 'Zóna', 1, "
        "CONCAT(seq % 9, 'A', seq % 7, ' ', LPAD(seq % 10000, 4, '0')), IF(seq % 5 = 3, seq % 500, ''), "
        "CURDATE() - INTERVAL (seq % 700) DAY, CURDATE() - INTERVAL (seq % 700) DAY + INTERVAL 1 YEAR, "
        "CURDATE() - INTERVAL (seq % 700) DAY, IF(seq % 7 = 0, 3, IF(seq % 11 = 0, 4, 1)), 1, 1200, 1200, "
        "991.74, 208.26, 21, IF(seq % 2 = 0, 'H', 'K'), '', "
        "CONCAT('založení   [01.02.2020 10:00:00, RF]', CHAR(13), REPEAT('řádek poznámky ', 10)) "
        "FROM seq_1_to_600000"));
    // Documents of the cards, over ten years: day seq mod 3650, that day's
    // (seq div 3650)-th document.
    db.exec(QStringLiteral(
        "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, ZAKLAD, "
        "DPH, DAN, POZNAMKA) "
        "SELECT CONCAT('1', DATE_FORMAT(d.day, '%y%m%d'), LPAD(d.k, 3, '0')), IF(d.c % 13 = 0, 'D', 'P'), "
        "d.day + INTERVAL 9 HOUR, (d.c - 1) DIV 3 + 1, (1 + d.c % 5) * 10000000 + d.c, 'H', 1200, 991.74, "
        "208.26, 21, CONCAT('úhrada poplatku za kartu ', d.c, CHAR(13), 'na období 01.02.2020 - 31.01.2021') "
        "FROM (SELECT CURDATE() - INTERVAL (seq % 3650) DAY AS day, seq DIV 3650 + 1 AS k, "
        "(seq * 7919) % 600000 + 1 AS c FROM seq_1_to_2000000) d"));
    for (const char *table : {"owners", "cards", "platby"})
        db.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
    out << "generated in " << t.elapsed() / 1000.0 << " s\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto target = bench::target(app.arguments(), "vexbench_holders", 30);
    if (!target)
        return 2;
    const int samples = target->samples;
    const LogOn &logOn = target->logOn;
    try {
        // The data is made on this connection in statements of minutes.
        const DbLimits filling = bench::fillingLimits();
        Db db(openConnection(logOn, QStringLiteral("bench"), filling), filling);
        generate(db);
        const long rssBefore = residentKb();

        FakeUi ui;
        FakeLauncher launcher;
        SystemClock clock;
        AppContext ctx{db, ui, launcher, clock, QString(), QStringLiteral("BENCH")};
        TFhledat search(ctx);
        TFzakaznici w(ctx, &search);
        w.resize(1220, 780);
        w.show();
        QCoreApplication::processEvents();

        struct Row {
            QString what;
            std::vector<double> ours;
            std::vector<double> floor;
            std::vector<double> bare; // the lists loaded, nothing painted
        };
        QList<Row> rows;

        // Opening the overview: all holders (index 0), and a zone listing only
        // its holders (index 1 with the check box).
        for (const int index : {0, 1}) {
            const bool onlyZone = index != 0;
            Row r;
            r.what = index == 0 ? QStringLiteral("open overview, all 200 000 holders")
                                : QStringLiteral("open overview on zone 80 (its holders only)");
            r.ours = timeMany(
                samples,
                [&](int) {
                    w.ComboBox1->setCurrentIndex(index);
                    w.CheckBox1->setChecked(onlyZone);
                    w.DBGrid1->setCurrentIndex({});
                },
                [&](int) {
                    // The menu entry: the index is applied when the window is shown.
                    w.FormShow();
                    paint(w.DBGrid1);
                    paint(w.DBGrid2);
                    paint(w.DBGrid3);
                });
            r.floor = timeMany(
                samples, [](int) {},
                [&](int) {
                    QVariantList keys;
                    keysPage(db, holders::holderKeysSql(), {}, 0, &keys);
                    if (onlyZone) {
                        QSet<qlonglong> zoneKeys;
                        QSqlQuery q = db.exec(holders::zoneHoldersSql(), {holders::zoneTag(index)});
                        while (q.next())
                            zoneKeys.insert(q.value(0).toLongLong());
                        QVariantList kept;
                        for (const QVariant &k : keys)
                            if (zoneKeys.contains(k.toLongLong()))
                                kept << k;
                        keys = kept;
                    }
                    const QVariantList page = keys.mid(0, holders::ListModel::PageSize);
                    QStringList marks(page.size(), QStringLiteral("?"));
                    readAll(db, holders::holderPageSql().arg(marks.join(QLatin1Char(','))), page);
                    const QVariantList card = readAll(db, holders::cardListSql(true), {page.first()});
                    if (!card.isEmpty())
                        readAll(db, holders::paymentListSql(), {card[1], card[4]});
                });
            r.bare = timeMany(
                samples,
                [&](int) {
                    w.ComboBox1->setCurrentIndex(index);
                    w.CheckBox1->setChecked(onlyZone);
                    w.DBGrid1->setCurrentIndex({});
                },
                [&](int) {
                    w.FormShow();
                    (void)w.FDQuery1->value(0, QStringLiteral("OWN_name"));
                });
            rows << r;
        }

        // Moving to the next holder of the full list.
        w.ComboBox1->setCurrentIndex(0);
        w.FormShow();
        {
            Row r;
            r.what = QStringLiteral("move to another holder");
            const int start = 1000;
            r.ours = timeMany(
                samples, [](int) {},
                [&](int i) {
                    w.DBGrid1->setCurrentIndex(w.FDQuery1->index(start + i, 0));
                    paint(w.DBGrid1);
                    paint(w.DBGrid2);
                    paint(w.DBGrid3);
                });
            r.bare = timeMany(
                samples, [](int) {},
                [&](int i) { w.DBGrid1->setCurrentIndex(w.FDQuery1->index(start + samples + i, 0)); });
            r.floor = timeMany(
                samples, [](int) {},
                [&](int i) {
                    const QVariant id = w.FDQuery1->value(start + 2 * samples + i, QStringLiteral("ID_owner"));
                    const QVariantList card = readAll(db, holders::cardListSql(true), {id});
                    if (!card.isEmpty())
                        readAll(db, holders::paymentListSql(), {card[1], card[4]});
                });
            rows << r;
        }

        // Re-selecting a remembered holder in the middle of the list after a rebuild.
        {
            Row r;
            r.what = QStringLiteral("rebuild and re-select a remembered holder");
            const int middle = w.FDQuery1->rowCount() / 2;
            r.ours = timeMany(
                samples, [&](int i) { w.DBGrid1->setCurrentIndex(w.FDQuery1->index(middle + i * 37, 0)); },
                [&](int) {
                    w.CheckBox1Click();
                    paint(w.DBGrid1);
                    paint(w.DBGrid2);
                    paint(w.DBGrid3);
                });
            r.bare = timeMany(
                samples, [&](int i) { w.DBGrid1->setCurrentIndex(w.FDQuery1->index(middle + i * 37, 0)); },
                [&](int) {
                    w.CheckBox1Click();
                    (void)w.FDQuery1->value(w.holderRow(), QStringLiteral("OWN_name"));
                });
            r.floor = timeMany(
                samples, [](int) {},
                [&](int i) {
                    QVariantList keys;
                    keysPage(db, holders::holderKeysSql(), {}, 0, &keys);
                    const int row = middle + i * 37;
                    const int from = row - row % holders::ListModel::PageSize;
                    QVariantList page = keys.mid(from, holders::ListModel::PageSize);
                    QStringList marks(page.size(), QStringLiteral("?"));
                    readAll(db, holders::holderPageSql().arg(marks.join(QLatin1Char(','))), page);
                    const QVariantList card = readAll(db, holders::cardListSql(true), {keys[row]});
                    if (!card.isEmpty())
                        readAll(db, holders::paymentListSql(), {card[1], card[4]});
                });
            rows << r;
        }

        // The search dialog, holder names, one re-read with a phrase.
        {
            Row r;
            r.what = QStringLiteral("search dialog re-read, phrase in 200 000 names");
            search.tag = 1;
            search.sloup = QStringLiteral("OWN_name");
            search.zone = 0;
            search.show();
            const QStringList phrases{QStringLiteral("novák jan 1"), QStringLiteral("čern"), QStringLiteral("josef 77"),
                                      QStringLiteral("král"), QStringLiteral("dvořák z")};
            r.ours = timeMany(
                samples, [&](int i) { search.Edit1->setText(phrases[i % phrases.size()]); },
                [&](int) {
                    search.Timer1Timer();
                    paint(search.DBGrid1);
                });
            r.bare = timeMany(
                samples, [&](int i) { search.Edit1->setText(phrases[i % phrases.size()]); },
                [&](int) {
                    search.Timer1Timer();
                    (void)search.FDQuery2->value(0, QStringLiteral("nazev"));
                });
            r.floor = timeMany(
                samples, [](int) {},
                [&](int i) {
                    const holders::SearchQuery q = holders::searchQuery(
                        holders::SearchMode::Holder, QStringLiteral("OWN_name"), 0, false, phrases[i % phrases.size()]);
                    const QVariantList page = keysPage(db, q.keysSql, q.values, 0, nullptr);
                    if (!page.isEmpty()) {
                        QStringList marks(page.size(), QStringLiteral("?"));
                        readAll(db, q.pageSql.arg(marks.join(QLatin1Char(','))), page);
                    }
                });
            search.reject();
            rows << r;
        }

        out << "\nsamples per figure: " << samples << ", times in ms (median)\n\n";
        out << "| operation | vexlot, painted | vexlot, lists loaded | bare SQL (floor) | painted / floor |"
               " loaded / floor |\n|---|---|---|---|---|---|\n";
        for (const Row &r : rows) {
            const double ours = median(r.ours), floor = median(r.floor);
            const double bare = r.bare.empty() ? ours : median(r.bare);
            out << "| " << r.what << " | " << QString::number(ours, 'f', 1) << " | " << QString::number(bare, 'f', 1)
                << " | " << QString::number(floor, 'f', 1) << " | " << QString::number(ours / floor, 'f', 2) << " | "
                << QString::number(bare / floor, 'f', 2) << " |\n";
        }

        // Memory: the full list open, scrolled from top to bottom.
        w.ComboBox1->setCurrentIndex(0);
        w.FormShow();
        QScrollBar *bar = w.DBGrid1->verticalScrollBar();
        for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->maximum() / 400)) {
            bar->setValue(v);
            paint(w.DBGrid1);
        }
        out << "\nresident memory: " << rssBefore / 1024 << " MB before the window, " << residentKb() / 1024
            << " MB with all " << w.FDQuery1->rowCount() << " holders open and scrolled through\n";
        if (!ui.shown.isEmpty())
            out << "messages shown: " << ui.shown.join(QStringLiteral(" / ")) << "\n";
    } catch (const DbError &e) {
        QTextStream(stderr) << "database error: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
