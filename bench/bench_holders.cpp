// The holder overview on a large office: a town (200 000 holders, 600 000
// cards, 2 000 000 cash documents) or, with --city, a city (1 000 000 holders,
// 3 000 000 cards, 9 800 000 documents). Each figure is timed on the real
// window (offscreen), sample by sample in turn with the same step with the
// lists loaded but not painted and with the bare SQL of the same statements
// read to the last row (the floor):
// - opening the overview on all holders and on a zone (holder list painted,
//   the first holder's cards and the first card's documents loaded and painted);
// - moving to another holder;
// - re-selecting a remembered holder after the holder list is rebuilt;
// - one re-read of the search dialog with a phrase, on names, on cards and on boxes.
// At the end: the program's resident memory with the overview open and its
// list scrolled through, and the search's names and cards in memory.
//
//   vexbench_holders PORT DATABASE [SAMPLES] [--city]
//
// Run it through bench/run_holders.sh, which starts a private server, generates
// the data once (kept in the build directory) and stops the server afterwards.
// The last lines are "FIGURE <name> <median ms> <floor median ms>" (painted,
// and as <name>_loaded the lists loaded) and "MEMORY <name> <MB>", for scripts.

#include "Doubles.h"
#include "Figures.h"
#include "Target.h"
#include "data/AppContext.h"
#include "data/HolderLists.h"
#include "data/RevenueSummary.h"
#include "data/Session.h"
#include "data/SqlScript.h"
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
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);

using bench::median;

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

void paint(QTableView *grid)
{
    grid->viewport()->repaint();
}

struct Size {
    int holders;
    int documents;
};

// The office is made with the triggers off (each would run once a row) and
// the server's summaries built once afterwards from the rows.
void generate(Db &db, const Size &size)
{
    QStringList wantedTriggers;
    for (const QString &statement : sqlscript::statements(sqlscript::schemaText()))
        if (statement.startsWith(QLatin1String("CREATE TRIGGER ")))
            wantedTriggers << statement;
    const bool filled = db.scalar(QStringLiteral("select count(*) from owners")).toInt() >= size.holders;
    const bool finished =
        db.scalar(QStringLiteral("select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = DATABASE()"))
            .toInt()
        == wantedTriggers.size();
    if (filled && finished)
        return;
    const int cards = 3 * size.holders;
    out << "generating " << size.holders << " holders, " << cards << " cards, " << size.documents << " documents ...\n";
    out.flush();
    QElapsedTimer t;
    t.start();
    QElapsedTimer part;
    part.start();
    const auto done = [&](const char *what) {
        out << "  " << what << ": " << part.elapsed() / 1000.0 << " s\n";
        out.flush();
        part.restart();
    };
    const auto dropTriggers = [&] {
        QSqlQuery q = db.exec(QStringLiteral("select TRIGGER_NAME from information_schema.TRIGGERS "
                                             "where TRIGGER_SCHEMA = DATABASE()"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        for (const QString &name : names)
            db.exec(QStringLiteral("DROP TRIGGER `%1`").arg(name));
    };
    if (!filled) {
        dropTriggers();
        for (const char *table :
             {"owners", "cards", "platby", "trzby_mesice", "drzitele_zony", "drzitele_zmeny", "karty_zmeny"})
            db.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(table)));
        // The secondary indexes of the big tables are made after their rows (one
        // sort each) rather than row by row in random order.
        struct Index {
            QString table, name, definition;
        };
        QList<Index> indexes;
        {
            QSqlQuery q = db.exec(QStringLiteral(
                "select TABLE_NAME, INDEX_NAME, max(NON_UNIQUE), "
                "group_concat(concat('`', COLUMN_NAME, '`') order by SEQ_IN_INDEX) from information_schema.STATISTICS "
                "where TABLE_SCHEMA = DATABASE() and TABLE_NAME in ('cards', 'platby') and INDEX_NAME <> 'PRIMARY' "
                "group by TABLE_NAME, INDEX_NAME"));
            while (q.next())
                indexes.append({q.value(0).toString(), q.value(1).toString(),
                                QStringLiteral("%1 `%2` (%3)")
                                    .arg(q.value(2).toInt() == 0 ? QStringLiteral("UNIQUE KEY") : QStringLiteral("KEY"),
                                         q.value(1).toString(), q.value(3).toString())});
        }
        for (const Index &i : indexes)
            db.exec(QStringLiteral("ALTER TABLE %1 DROP KEY `%2`").arg(i.table, i.name));
        db.exec(QStringLiteral("SET SESSION unique_checks = 0"));
        const QString holders = QString::number(size.holders);
        db.exec(
            QStringLiteral(
                "INSERT INTO owners (ID_owner, OWN_ownerTypeName, OWN_ownerType, OWN_name, OWN_identOrICO, "
                "OWN_streetCP, OWN_PSC, OWN_city, OWN_ownersEmail, OWN_ownersPhone, OWN_dateAdd, OWN_note_owner) "
                "SELECT seq, ELT(1 + seq % 5, 'Rezident', 'Abonent', 'Předplatitel', 'Dravnice', 'Radiriv Avurira'), "
                "1 + seq % 5, "
                "CONCAT(ELT(1 + seq % 16, 'Novák', 'Svoboda', 'Novotný', 'Dvořák', 'Černý', 'Procházka', 'Kučera', "
                "'Veselý', 'Horák', 'Němec', 'Marek', 'Pospíšil', 'Pokorný', 'Hájek', 'Král', 'Jelínek'), ' ', "
                "ELT(1 + (seq DIV 16) % 12, 'Jan', 'Petr', 'Josef', 'Pavel', 'Martin', 'Tomáš', 'Jaroslav', "
                "'Miroslav', 'Zdeněk', 'Václav', 'Michal', 'František'), ' ', seq), "
                "CONCAT(LPAD(seq, 7, '0'), '/', seq % 9973), "
                "CONCAT(ELT(1 + seq % 8, 'Husova', 'Palackého', 'Nádražní', 'Komenského', 'Žižkova', 'Tyršova', "
                "'Riegrova', 'Školní'), ' ', 1 + seq % 150), "
                "LPAD(39000 + seq % 200, 5, '0'), 'Merov', CONCAT('drzitel', seq, '@example.cz'), "
                "CONCAT('7', LPAD(seq, 8, '0')), NOW() - INTERVAL (seq % 3650) DAY, "
                "CONCAT('[01.02.2020 10:00:00, RF]', CHAR(13), 'založení držitele', CHAR(13), "
                "'[03.04.2021 11:12:13, VD]', CHAR(13), 'změna Ulice: Husova 1 -> Husova 2', CHAR(13), "
                "REPEAT('poznámka ', 20)) "
                "FROM seq_1_to_%1")
                .arg(holders));
        done("holders");
        // Three cards a holder, zones in turn; numbers unique (the zone digit and seven digits).
        db.exec(QStringLiteral(
                    "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, "
                    "CAR_parkStreet, CAR_streetName, CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, "
                    "CAR_validTo, CAR_DateIssue, CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, TYP_PLATBY, "
                    "CAR_contractNumber, CAR_Note) "
                    "SELECT seq, (1 + seq % 5) * 10000000 + seq, (seq - 1) DIV 3 + 1, 1, 'R', 80 + seq % 5, 'Zóna', 1, "
                    "CONCAT(seq % 9, 'A', seq % 7, ' ', LPAD(seq % 10000, 4, '0')), IF(seq % 5 = 3, seq % 500, ''), "
                    "CURDATE() - INTERVAL (seq % 700) DAY, CURDATE() - INTERVAL (seq % 700) DAY + INTERVAL 1 YEAR, "
                    "CURDATE() - INTERVAL (seq % 700) DAY, IF(seq % 7 = 0, 3, IF(seq % 11 = 0, 4, 1)), 1, 1200, 1200, "
                    "991.74, 208.26, 21, IF(seq % 2 = 0, 'H', 'K'), '', "
                    "CONCAT('založení   [01.02.2020 10:00:00, RF]', CHAR(13), REPEAT('řádek poznámky ', 10)) "
                    "FROM seq_1_to_%1")
                    .arg(cards));
        done("cards");
        // Documents of the cards, over ten years: day seq mod 3650, that day's
        // (seq div 3650)-th document (numbered 1 to 999 under each first digit).
        db.exec(QStringLiteral(
                    "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, "
                    "ZAKLAD, DPH, DAN, POZNAMKA) "
                    "SELECT CONCAT(1 + (d.k - 1) DIV 999, DATE_FORMAT(d.day, '%y%m%d'), LPAD(1 + (d.k - 1) % 999, 3, "
                    "'0')), "
                    "IF(d.c % 13 = 0, 'D', 'P'), d.day + INTERVAL 9 HOUR, (d.c - 1) DIV 3 + 1, "
                    "(1 + d.c % 5) * 10000000 + d.c, 'H', 1200, 991.74, 208.26, 21, "
                    "CONCAT('úhrada poplatku za kartu ', d.c, CHAR(13), 'na období 01.02.2020 - 31.01.2021') "
                    "FROM (SELECT CURDATE() - INTERVAL (seq % 3650) DAY AS day, seq DIV 3650 + 1 AS k, "
                    "(seq * 7919) % %2 + 1 AS c FROM seq_1_to_%1) d")
                    .arg(size.documents)
                    .arg(cards));
        done("documents");
        db.exec(QStringLiteral("SET SESSION unique_checks = 1"));
        for (const char *table : {"cards", "platby"}) {
            QStringList adds;
            for (const Index &i : indexes)
                if (i.table == QLatin1String(table))
                    adds << QStringLiteral("ADD ") + i.definition;
            if (!adds.isEmpty())
                db.exec(QStringLiteral("ALTER TABLE %1 ").arg(QLatin1String(table)) + adds.join(QStringLiteral(", ")));
        }
        done("indexes of cards and documents");
    }
    // A fill stopped after the rows goes on from here; an office made by an
    // older build gets the tables it lacks.
    dropTriggers();
    for (const QString &table :
         {holderlists::tableDefinition(), holderlists::changesDefinition(), holderlists::cardChangesDefinition()})
        db.exec(QString(table).replace(QLatin1String("CREATE TABLE "), QLatin1String("CREATE TABLE IF NOT EXISTS ")));
    revenuesummary::fill(db);
    holderlists::fill(db);
    done("revenue summary and holder lists");
    for (const QString &statement : wantedTriggers)
        db.exec(statement);
    for (const char *table : {"owners", "cards", "platby", "drzitele_zony"})
        db.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
    done("triggers and statistics");
    out << "generated in " << t.elapsed() / 1000.0 << " s\n";
    out.flush();
}

// The bare SQL of a page of the holder list: after the given row (from the
// start without one), or before it.
QString listPageSql(const holders::PagedList &l, bool after, bool inclusive, const QVariant &name, const QVariant &key,
                    QVariantList &values, int limit = holders::ListModel::PageSize)
{
    values = l.values;
    QString condition = l.condition;
    if (key.isValid())
        condition = QStringLiteral("(%1) AND ").arg(condition)
                    + holders::keysetCondition(l.orderName, l.orderKey, after, inclusive, name, key, values);
    const QString direction = after ? QString() : QStringLiteral(" DESC");
    return QStringLiteral("select %1, %2 from %3 where %4 order by %2%5, %6%5 limit %7")
        .arg(l.columns, l.orderName, l.from, condition, direction, l.orderKey)
        .arg(limit);
}

// The first holder's (or the given holder's) cards and its first card's documents.
void cardsAndDocuments(Db &db, const QVariant &owner)
{
    const QVariantList card = readAll(db, holders::cardListSql(true), {owner});
    if (!card.isEmpty())
        readAll(db, holders::paymentListSql(), {card[1], card[4]});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool city = args.removeAll(QStringLiteral("--city")) > 0;
    const auto target = bench::target(args, "vexbench_holders", 30);
    if (!target)
        return 2;
    const int samples = target->samples;
    const LogOn &logOn = target->logOn;
    const Size size = city ? Size{1000000, 9800000} : Size{200000, 2000000};
    const QString office = city ? QStringLiteral("1 000 000") : QStringLiteral("200 000");
    try {
        // The data is made on this connection in statements of minutes.
        const DbLimits filling = bench::fillingLimits();
        Db db(openConnection(logOn, QStringLiteral("bench"), filling), filling);
        generate(db, size);
        const long rssBefore = bench::residentKb();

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
            QString name; // for the FIGURE line
            std::vector<double> ours;
            std::vector<double> bare; // the lists loaded, nothing painted
            std::vector<double> floor;
        };
        QList<Row> rows;
        // Each sample i runs the window painted, the window unpainted and the
        // floor one after the other, so that the machine's load falls on all three.
        const auto timeInTurn = [&](Row &r, const std::function<void(int)> &prepare,
                                    const std::function<void(int)> &painted, const std::function<void(int)> &loaded,
                                    const std::function<void(int)> &floor, int samples) {
            const auto once = [](const std::function<void(int)> &fn, int i) {
                QElapsedTimer t;
                t.start();
                fn(i);
                return t.nsecsElapsed() / 1e6;
            };
            for (int i = 0; i < samples; ++i) {
                prepare(i);
                r.ours.push_back(once(painted, i));
                prepare(i);
                r.bare.push_back(once(loaded, i));
                r.floor.push_back(once(floor, i));
                QCoreApplication::processEvents();
            }
        };

        // Opening the overview: all holders (index 0), and a zone listing only
        // its holders (index 1 with the check box).
        for (const int index : {0, 1}) {
            const bool onlyZone = index != 0;
            Row r;
            r.what = index == 0 ? QStringLiteral("open overview, all %1 holders").arg(office)
                                : QStringLiteral("open overview on zone 80 (its holders only)");
            r.name = index == 0 ? QStringLiteral("open_all") : QStringLiteral("open_zone80");
            const holders::PagedList list = holders::holderList(holders::holderZone(index, onlyZone));
            timeInTurn(
                r,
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
                },
                [&](int) {
                    w.FormShow();
                    (void)w.FDQuery1->value(0, QStringLiteral("OWN_name"));
                },
                [&](int) {
                    QVariantList values;
                    const QVariantList first =
                        readAll(db, listPageSql(list, true, false, QVariant(), QVariant(), values), values);
                    cardsAndDocuments(db, first.value(0));
                },
                samples);
            rows << r;
        }

        // Moving to the next holder of the full list.
        w.ComboBox1->setCurrentIndex(0);
        w.FormShow();
        {
            Row r;
            r.what = QStringLiteral("move to another holder");
            r.name = QStringLiteral("move_holder");
            int row = 0;
            timeInTurn(
                r, [](int) {},
                [&](int) {
                    w.DBGrid1->setCurrentIndex(w.FDQuery1->index(++row, 0));
                    paint(w.DBGrid1);
                    paint(w.DBGrid2);
                    paint(w.DBGrid3);
                },
                [&](int) { w.DBGrid1->setCurrentIndex(w.FDQuery1->index(++row, 0)); },
                [&](int) { cardsAndDocuments(db, w.FDQuery1->value(row + 1, QStringLiteral("ID_owner"))); }, samples);
            rows << r;
        }

        // Re-selecting a remembered holder in the middle of the office after a
        // rebuild: the holders are taken from all over the list.
        {
            Row r;
            r.what = QStringLiteral("rebuild and re-select a remembered holder");
            r.name = QStringLiteral("rebuild_reselect");
            const holders::PagedList list = holders::holderList(0);
            const auto remembered = [&](int i) { return QVariant(size.holders / 2 + i * 7919 % (size.holders / 3)); };
            timeInTurn(
                r, [&](int i) { w.selectHolder(remembered(i)); },
                [&](int) {
                    w.CheckBox1Click();
                    paint(w.DBGrid1);
                    paint(w.DBGrid2);
                    paint(w.DBGrid3);
                },
                [&](int) {
                    w.CheckBox1Click();
                    (void)w.FDQuery1->value(w.holderRow(), QStringLiteral("OWN_name"));
                },
                [&](int i) {
                    const QVariant key = remembered(i);
                    QVariantList values = list.values;
                    values << key;
                    const QVariant name = db.scalar(QStringLiteral("select %1 from %2 where (%3) and %4 = ?")
                                                        .arg(list.orderName, list.from, list.condition, list.orderKey),
                                                    values);
                    const QString before =
                        listPageSql(list, false, false, name, key, values, holders::ListModel::PageSize / 2);
                    readAll(db, before, values);
                    readAll(db, listPageSql(list, true, true, name, key, values), values);
                    cardsAndDocuments(db, key);
                },
                samples);
            rows << r;
        }

        // The search dialog, one re-read with a phrase: holder names, then card
        // numbers (the card's number, plate, zone and holder's name).
        const QStringList namePhrases{QStringLiteral("novák jan 1"), QStringLiteral("čern"), QStringLiteral("josef 77"),
                                      QStringLiteral("král"), QStringLiteral("dvořák zdeněk 123")};
        const QStringList cardPhrases{QStringLiteral("3A5"), QStringLiteral("1234"), QStringLiteral("2000017"),
                                      QStringLiteral("veselý"), QStringLiteral("0A1 0")};
        double firstNameSearch = 0, firstCardSearch = 0;
        long namesKb = 0, cardsKb = 0; // resident memory the first search of each kind added
        const QStringList boxPhrases{QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("413"),
                                     QStringLiteral("veselý"), QStringLiteral("2A")};
        for (const int tag : {1, 2, 3}) {
            const QStringList &phrases = tag == 1 ? namePhrases : tag == 2 ? cardPhrases : boxPhrases;
            Row r;
            const QString cards = city ? QStringLiteral("3 000 000") : QStringLiteral("600 000");
            r.what = tag == 1 ? QStringLiteral("search dialog re-read, phrase in %1 names").arg(office)
                     : tag == 2
                         ? QStringLiteral("search dialog re-read, phrase in %1 cards with their holders").arg(cards)
                         : QStringLiteral("search dialog re-read (Hledat BOX), phrase in the boxes of %1 cards "
                                          "with their holders")
                               .arg(cards);
            r.name = tag == 1   ? QStringLiteral("search_name")
                     : tag == 2 ? QStringLiteral("search_card")
                                : QStringLiteral("search_box");
            search.tag = tag;
            search.sloup = tag == 1 ? QStringLiteral("OWN_name") : QString();
            search.zone = 0;
            search.jenPlatne = false;
            QElapsedTimer first;
            const long rssBeforeSearch = bench::residentKb();
            first.start();
            search.show();
            if (tag < 3) {
                (tag == 1 ? firstNameSearch : firstCardSearch) = first.nsecsElapsed() / 1e6;
                (tag == 1 ? namesKb : cardsKb) = bench::residentKb() - rssBeforeSearch;
            }
            const auto phrase = [&](int i) { return phrases[i % phrases.size()]; };
            timeInTurn(
                r, [&](int i) { search.Edit1->setText(phrase(i)); },
                [&](int) {
                    search.Timer1Timer();
                    paint(search.DBGrid1);
                },
                [&](int) {
                    search.Timer1Timer();
                    (void)search.FDQuery2->value(0, QStringLiteral("nazev"));
                },
                [&](int i) {
                    const holders::SearchQuery q =
                        holders::searchQuery(static_cast<holders::SearchMode>(tag), search.sloup, 0, false, phrase(i));
                    QVariantList page;
                    if (q.fromNames || q.fromCards) {
                        // The statements of a search from memory: whether the
                        // names (and the cards) changed, and the rows on screen.
                        db.firstRow(QStringLiteral("select count(*), max(SEQ) from drzitele_zmeny "
                                                   "where SEQ > ? and ZONA in (?, ?)"),
                                    {0, 0, holderlists::AllLists});
                        if (q.fromCards)
                            db.firstRow(QStringLiteral("select count(*), max(SEQ) from karty_zmeny where SEQ > ?"),
                                        {0});
                        for (int k = 0; k < std::min(search.FDQuery2->rowCount(), holders::ListModel::PageSize); ++k)
                            page << search.FDQuery2->value(k, q.fields.first());
                    } else {
                        QSqlQuery keys = db.exec(q.keysSql, q.values);
                        while (keys.next())
                            if (page.size() < holders::ListModel::PageSize)
                                page << keys.value(0);
                    }
                    if (!page.isEmpty())
                        readAll(db, q.pageSql.arg(QStringList(page.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                page);
                },
                samples);
            search.reject();
            rows << r;
        }

        out << "\nsamples per figure: " << samples << ", times in ms (median)\n\n";
        out << "| operation | vexlot, painted | vexlot, lists loaded | bare SQL (floor) | painted / floor |"
               " loaded / floor |\n|---|---|---|---|---|---|\n";
        for (const Row &r : rows) {
            const double ours = median(r.ours), floor = median(r.floor), bare = median(r.bare);
            out << "| " << r.what << " | " << QString::number(ours, 'f', 1) << " | " << QString::number(bare, 'f', 1)
                << " | " << QString::number(floor, 'f', 1) << " | " << QString::number(ours / floor, 'f', 2) << " | "
                << QString::number(bare / floor, 'f', 2) << " |\n";
        }
        out << "\nfirst name search after the start (the names read into memory): "
            << QString::number(firstNameSearch, 'f', 1) << " ms\n";
        out << "first card search after the start (the cards read into memory): "
            << QString::number(firstCardSearch, 'f', 1) << " ms\n";
        out << "resident memory the first searches added: names " << namesKb / 1024 << " MB, cards " << cardsKb / 1024
            << " MB\n";

        // Memory: the full list open, scrolled through 400 steps down from its start.
        w.ComboBox1->setCurrentIndex(0);
        w.FormShow();
        QScrollBar *bar = w.DBGrid1->verticalScrollBar();
        for (int step = 0; step < 400; ++step) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            paint(w.DBGrid1);
        }
        const long rss = bench::residentKb();
        out << "\nresident memory: " << rssBefore / 1024 << " MB before the window, " << rss / 1024
            << " MB with the overview open (" << w.FDQuery1->rowCount()
            << " holders read by scrolling) and the search's names and cards in memory\n";
        if (!ui.shown.isEmpty())
            out << "messages shown: " << ui.shown.join(QStringLiteral(" / ")) << "\n";
        out << "\n";
        for (const Row &r : rows) {
            const QString name =
                QStringLiteral("holders_") + (city ? QStringLiteral("city_") : QStringLiteral("town_")) + r.name;
            const QString floor = QString::number(median(r.floor), 'f', 1);
            out << "FIGURE " << name << " " << QString::number(median(r.ours), 'f', 1) << " " << floor << "\n";
            out << "FIGURE " << name << "_loaded " << QString::number(median(r.bare), 'f', 1) << " " << floor << "\n";
        }
        out << "MEMORY holders_" << (city ? "city" : "town") << "_overview_open " << rss / 1024 << "\n";
    } catch (const DbError &e) {
        QTextStream(stderr) << "database error: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
