// The holder list read a page at a time and the search by name from memory,
// on an office of a few pages: the list's order and content across page
// boundaries (from its start and from a holder in the middle, both ways), the
// selection kept on a rebuild, a jump to a holder beyond the pages read, and
// the names found equal to the server's own phrase match.
#include "Doubles.h"
#include "Fixture.h"
#include "data/AppContext.h"
#include "holders/NameIndex.h"
#include "holders/Overview.h"
#include "holders/hledat.h"
#include "holders/zakaznici.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace holders;

class TestHolderPaging : public QObject, fixture::Workstation
{
    Q_OBJECT

    std::unique_ptr<TFhledat> search;
    std::unique_ptr<TFzakaznici> w;

    static constexpr int Holders = 2 * ListModel::PageSize + 61;

    QList<qint64> keys(const QString &sql, const QVariantList &values = {})
    {
        QList<qint64> out;
        QSqlQuery q = db.exec(sql, values);
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }
    // The overview's order as the server sorts the whole list.
    QList<qint64> expected(int zone)
    {
        if (zone == 0)
            return keys(QStringLiteral("select ID_owner from owners order by OWN_name, ID_owner"));
        return keys(QStringLiteral("select ID_owner from owners where ID_owner IN (select CAR_owner_id from cards "
                                   "where CAR_parkStreet=?) order by OWN_name, ID_owner"),
                    {zone});
    }
    QList<qint64> listed()
    {
        QList<qint64> out;
        for (int i = 0; i < w->FDQuery1->rowCount(); ++i)
            out << w->FDQuery1->value(i, QStringLiteral("ID_owner")).toLongLong();
        return out;
    }
    void open(int index, bool onlyZone)
    {
        w->ComboBox1->setCurrentIndex(index);
        w->CheckBox1->setChecked(onlyZone);
        w->CheckBox1Click();
    }

private slots:
    void initTestCase()
    {
        openOffice(QStringLiteral("holderpaging"));
        fixture::load(db);
        // Names that sort together whatever their case or accents, names equal
        // but for their key, a holder without a name, and some on a page
        // boundary; every second holder has a card of zone 81.
        db.exec(QStringLiteral(
                    "INSERT INTO owners (ID_owner, OWN_name) SELECT 100 + seq, "
                    "ELT(1 + seq % 9, 'Novák Jan', 'NOVÁK JAN', 'Novak Jan', 'Černý', 'Čech', 'Chalupa', 'Hrubý', "
                    "'O''Brien', CONCAT('Zelený ', seq)) FROM seq_1_to_%1")
                    .arg(Holders));
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=99, OWN_name=NULL"));
        db.exec(QStringLiteral("INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_parkStreet) "
                               "SELECT 0, 30000 + seq, 100 + seq, 81 FROM seq_1_to_%1 WHERE seq % 2 = 0")
                    .arg(Holders));
    }
    void init()
    {
        ui.shown.clear();
        search = std::make_unique<TFhledat>(*ctx);
        w = std::make_unique<TFzakaznici>(*ctx, search.get());
    }
    void cleanup()
    {
        w.reset();
        search.reset();
        QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.shown.join(QLatin1Char('\n'))));
    }

    // Read from its start, page after page, the list is the server's whole
    // list in its order; read from a holder in the middle, the pages before it
    // come in front until the start.
    void pagesMakeTheWholeListInOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("onlyZone");
        QTest::newRow("all holders") << 0 << false;
        QTest::newRow("zone 81, its holders only") << 2 << true;
        QTest::newRow("zone 81 with the check box off: all holders") << 2 << false;
    }
    void pagesMakeTheWholeListInOrder()
    {
        QFETCH(int, index);
        QFETCH(bool, onlyZone);
        const QList<qint64> whole = expected(holderZone(index, onlyZone));
        open(index, onlyZone);
        QCOMPARE(w->FDQuery1->rowCount(), std::min<int>(whole.size(), ListModel::PageSize));
        while (w->FDQuery1->canFetchMore())
            w->FDQuery1->fetchMore();
        QCOMPARE(listed(), whole);

        // From a holder beyond the first page: the pages around it, then
        // those before.
        open(index, onlyZone);
        const qint64 middle = whole[ListModel::PageSize + 10];
        QVERIFY(w->selectHolder(middle));
        QVERIFY(w->FDQuery1->rowCount() < whole.size());
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toLongLong(), middle);
        while (w->FDQuery1->canFetchEarlier())
            w->FDQuery1->fetchEarlier();
        while (w->FDQuery1->canFetchMore())
            w->FDQuery1->fetchMore();
        QCOMPARE(listed(), whole);
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toLongLong(), middle);
    }

    // The clerk scrolls up to the first holder read: the page before it comes
    // in and the grid stays on the holders it showed.
    void scrollingUpReadsThePageBefore()
    {
        w->show();
        open(0, false);
        const QList<qint64> whole = expected(0);
        const qint64 deep = whole[whole.size() - 5];
        QVERIFY(w->selectHolder(deep));
        const int before = w->FDQuery1->rowCount();
        w->DBGrid1->setCurrentIndex(w->FDQuery1->index(0, 0));
        const qint64 top = w->holder(QStringLiteral("ID_owner")).toLongLong();
        QTRY_VERIFY(w->FDQuery1->rowCount() > before);
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toLongLong(), top);
        QVERIFY(w->holderRow() > 0);
    }

    // A rebuild keeps the holder the clerk had selected, wherever it stands;
    // a holder the new list does not hold leaves the first one selected.
    void rebuildKeepsTheSelection_data()
    {
        QTest::addColumn<int>("position"); // in the full list
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on the first page") << 5 << 0 << true;
        QTest::newRow("beyond the first page") << ListModel::PageSize + 20 << 0 << true;
        QTest::newRow("the last holder") << -1 << 0 << true;
        QTest::newRow("a holder of the zone, zone list") << -2 << 2 << true;
        QTest::newRow("a holder outside the zone, zone list") << -3 << 2 << false;
    }
    void rebuildKeepsTheSelection()
    {
        QFETCH(int, position);
        QFETCH(int, index);
        QFETCH(bool, kept);
        const QList<qint64> whole = expected(0);
        const QList<qint64> zone = expected(81);
        qint64 holder = position >= 0 ? whole[position] : whole.last();
        if (position == -2)
            holder = zone[zone.size() / 2];
        if (position == -3)
            for (const qint64 k : whole)
                if (!zone.contains(k) && k > 100) {
                    holder = k;
                    break;
                }
        open(0, false);
        QVERIFY(w->selectHolder(holder));
        w->ComboBox1->setCurrentIndex(index);
        w->CheckBox1->setChecked(index != 0);
        w->CheckBox1Click();
        const qint64 first = index == 0 ? whole.first() : zone.first();
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toLongLong(), kept ? holder : first);
    }

    // The search hands over a holder beyond the pages read: the overview
    // selects it and shows its cards.
    void searchJumpsBeyondThePagesRead()
    {
        open(0, false);
        w->CheckBox2->setChecked(false);
        const qint64 last = expected(0).last();
        QVERIFY(w->FDQuery1->findRow(QStringLiteral("ID_owner"), last) < 0);
        w->runSearch = [&](TFhledat &d) {
            d.FormShow();
            d.vyhl = QString::number(last);
            return int(QDialog::Accepted);
        };
        w->DBGrid1TitleClick(0);
        QCOMPARE(w->holder(QStringLiteral("ID_owner")).toLongLong(), last);
        QCOMPARE(w->FDQuery3->rowCount(),
                 db.scalar(QStringLiteral("select count(*) from cards where CAR_owner_id=?"), {last}).toInt());
    }

    // Scrolling through a long list keeps a bounded number of rows read: the
    // oldest go from the front and come back, in order, when the clerk
    // scrolls back up.
    void longScrollKeepsABoundedWindow()
    {
        const int limit = ListModel::MaxCachedPages * ListModel::PageSize;
        db.exec(QStringLiteral("INSERT INTO owners (ID_owner, OWN_name) SELECT 10000 + seq, CONCAT('Dlouhý ', seq) "
                               "FROM seq_1_to_%1")
                    .arg(limit));
        const QList<qint64> whole = expected(0);
        open(0, false);
        int dropped = 0;
        connect(w->FDQuery1, &ListModel::rowsDroppedInFront, this, [&](int n) { dropped += n; });
        while (w->FDQuery1->canFetchMore())
            w->FDQuery1->fetchMore();
        QCOMPARE(w->FDQuery1->rowCount(), limit);
        QCOMPARE(dropped, whole.size() - limit);
        QCOMPARE(listed(), whole.mid(whole.size() - limit));
        while (w->FDQuery1->canFetchEarlier())
            w->FDQuery1->fetchEarlier();
        QCOMPARE(w->FDQuery1->rowCount(), limit);
        QCOMPARE(listed(), whole.mid(0, limit));
        QVERIFY(w->FDQuery1->canFetchMore());
        db.exec(QStringLiteral("DELETE FROM owners WHERE ID_owner > 10000"));
    }

    // The names found in memory are those the server's match finds, in the
    // list's order, for every kind of phrase, in all holders and in a zone;
    // a holder added or renamed on another workstation is found at the next
    // search.
    void nameSearchEqualsTheServersMatch_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::newRow("empty: everyone") << QString();
        QTest::newRow("lower case") << QStringLiteral("novák");
        QTest::newRow("diacritics count") << QStringLiteral("novak");
        QTest::newRow("č and ch") << QStringLiteral("č");
        QTest::newRow("within a word") << QStringLiteral("ALUP");
        QTest::newRow("blank inside") << QStringLiteral("k j");
        QTest::newRow("apostrophe") << QStringLiteral("o'b");
        QTest::newRow("pattern characters") << QStringLiteral("%_\\");
        QTest::newRow("hostile") << QStringLiteral("'); DROP TABLE owners; --");
        QTest::newRow("longer than every name") << QStringLiteral("Zelený 12345678901234567890123456789");
        QTest::newRow("digits of many names") << QStringLiteral("1");
    }
    void nameSearchEqualsTheServersMatch()
    {
        QFETCH(QString, phrase);
        const QString match = phrase.isEmpty() ? QStringLiteral("1")
                                               : QStringLiteral("INSTR(UPPER(OWN_name) COLLATE utf8mb4_bin, ?) > 0");
        const QVariantList values = phrase.isEmpty() ? QVariantList() : QVariantList{phrase.toUpper()};
        for (const int zone : {0, 81}) {
            NameIndex names(db, zone);
            const QString inZone = zone == 0 ? QString()
                                             : QStringLiteral(" and ID_owner IN (select CAR_owner_id from cards "
                                                              "where CAR_parkStreet=%1)")
                                                   .arg(zone);
            const QList<qint64> server = keys(
                QStringLiteral("select ID_owner from owners where %1%2 order by OWN_name, ID_owner").arg(match, inZone),
                values);
            QCOMPARE(QList<qint64>(names.find(phrase)), server);
        }
    }

    void nameSearchFollowsChanges()
    {
        NameIndex all(db, 0);
        NameIndex zone(db, 81);
        QCOMPARE(all.find(QStringLiteral("Šimon")).size(), 0);
        QVERIFY(!all.refresh());
        db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=5000, OWN_name='Šimon Šťastný'"));
        QCOMPARE(QList<qint64>(all.find(QStringLiteral("šimon"))), QList<qint64>{5000});
        QCOMPARE(zone.find(QStringLiteral("šimon")).size(), 0);
        db.exec(QStringLiteral("INSERT INTO cards SET ID=0, CAR_cardNumber=39999, CAR_owner_id=5000, "
                               "CAR_parkStreet=81"));
        QCOMPARE(QList<qint64>(zone.find(QStringLiteral("šimon"))), QList<qint64>{5000});
        db.exec(QStringLiteral("UPDATE owners SET OWN_name='Adam Šťastný' WHERE ID_owner=5000"));
        QCOMPARE(all.find(QStringLiteral("šimon")).size(), 0);
        QCOMPARE(all.find(QStringLiteral("ADAM Š")).first(), 5000);
        db.exec(QStringLiteral("DELETE FROM cards WHERE CAR_cardNumber=39999"));
        QCOMPARE(zone.find(QStringLiteral("šťastný")).size(), 0);
        db.exec(QStringLiteral("DELETE FROM owners WHERE ID_owner=5000"));
        QCOMPARE(all.find(QStringLiteral("šťastný")).size(), 0);
    }
};

QTEST_MAIN(TestHolderPaging)
#include "test_holderpaging.moc"
