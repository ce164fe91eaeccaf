// The streets and users editors: rows edited in the grid and stored when the
// grid moves on, refused rows kept in edit with their reason, deleting after a
// confirmation, the clerk's abbreviation check, and the supervisor entries of
// the main window that open the catalogue windows.
#include "Doubles.h"
#include "Keyboard.h"
#include "TestDb.h"
#include "app/Unit1.h"
#include "catalogues/CatalogueGrid.h"
#include "catalogues/CatalogueTable.h"
#include "catalogues/Clerks.h"
#include "catalogues/typy.h"
#include "catalogues/ulice.h"
#include "catalogues/uzivatele.h"
#include "data/AppContext.h"
#include "data/Passwords.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

class TestCatalogueEditors : public QObject
{
    Q_OBJECT

    Db db;
    FakeUi ui;
    FakeLauncher launcher;
    FixedClock clock;

    AppContext context() { return AppContext{db, ui, launcher, clock, QString(), QStringLiteral("VD")}; }

    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = db.exec(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    static int col(CatalogueEditor &w, const char *name)
    {
        return w.FDTable1->record().indexOf(QString::fromLatin1(name));
    }

    // Sets a cell as the grid's editor would.
    static void setCell(CatalogueEditor &w, int row, const char *name, const QVariant &value)
    {
        QVERIFY(w.FDTable1->setData(w.FDTable1->index(row, col(w, name)), value));
    }

    // Moves the grid to another row, which stores the row it leaves.
    static void moveTo(CatalogueEditor &w, int row)
    {
        w.DBGrid1->setCurrentIndex(w.FDTable1->index(row, 1));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static QString cell(CatalogueEditor &w, int row, const char *name)
    {
        return w.FDTable1->data(w.FDTable1->index(row, col(w, name))).toString();
    }

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("catalogueeditors"))); }

    void init()
    {
        ui.shown.clear();
        ui.answers.clear();
        testdb::clear(db, {QStringLiteral("user"), QStringLiteral("streets"), QStringLiteral("cards"),
                           QStringLiteral("nastaveni")});
        db.exec(QStringLiteral("insert into user (ID, USER, PASS, ZKRATKA, JMENO, SUPERVISOR, DATUM) values "
                               "(1, 'vedouci', 'v', 'VD', 'Jana Vedoucí', 1, '2026-01-05 08:00:00'), "
                               "(2, 'referent', 'r', 'RF', 'Petr Referent', 0, '2026-01-05 08:00:00')"));
        db.exec(QStringLiteral("insert into streets (ID, streetName, STR_CardLabel) values (1, 'Husova', null), "
                               "(80, 'STARÉ MĚSTO', 'Zóna A - Staré Město')"));
    }

    void abbreviationCheck_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("zkratka");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("new clerk, new abbreviation") << QVariant() << "NK"
                                                     << "";
        QTest::newRow("own abbreviation kept") << QVariant(1) << "VD"
                                               << "";
        QTest::newRow("with digits and underscore") << QVariant() << "K_2"
                                                    << "";
        QTest::newRow("empty") << QVariant() << ""
                               << "nesmí být prázdná";
        QTest::newRow("blank only") << QVariant(1) << "  "
                                    << "nesmí být prázdná";
        QTest::newRow("blank inside") << QVariant() << "J N"
                                      << "nelze uložit";
        QTest::newRow("dot") << QVariant() << "J.N"
                             << "nelze uložit";
        QTest::newRow("backtick") << QVariant() << "J`N"
                                  << "nelze uložit";
        QTest::newRow("another clerk's") << QVariant() << "RF"
                                         << "už má uživatel „referent“";
        QTest::newRow("another clerk's in other case") << QVariant(1) << "rf"
                                                       << "už má uživatel „referent“";
    }
    void abbreviationCheck()
    {
        QFETCH(QVariant, id);
        QFETCH(QString, zkratka);
        QFETCH(QString, refusal);
        try {
            catalogues::checkClerkAbbreviation(db, id, zkratka);
            QVERIFY2(refusal.isEmpty(), "accepted, but should be refused");
        } catch (const DbError &e) {
            QVERIFY2(!refusal.isEmpty() && e.text().contains(refusal), qPrintable(e.text()));
            // One way of quoting in the message.
            QVERIFY2(!e.text().contains(QLatin1Char('"')), qPrintable(e.text()));
        }
    }

    void usersEditorLayout()
    {
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("uživatelé"));
        // As wide as the columns need, never narrower than it was drawn.
        QVERIFY2(w.width() >= 635 && w.height() == 255,
                 qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        // The test database is not named "vexlot": the editor works on the connection's database.
        QStringList shown;
        for (int c = 0; c < w.FDTable1->columnCount(); ++c) {
            if (!w.DBGrid1->isColumnHidden(c))
                shown << w.FDTable1->headerData(c, Qt::Horizontal).toString() + QLatin1Char(':')
                             + QString::number(w.DBGrid1->columnWidth(c));
        }
        const auto width = [&](const char *name) { return QString::number(w.DBGrid1->columnWidth(col(w, name))); };
        QCOMPARE(shown, (QStringList{"USER:100", "PASS:100", "zkratka:" + width("ZKRATKA"), "Jméno, Příjmení:150",
                                     "SUPERVISOR:" + width("SUPERVISOR"), "DATUM:120"}));
        // No heading cut ("SUPERVISO"), and every column whole in the window.
        int total = 0;
        for (int c = 0; c < w.FDTable1->columnCount(); ++c) {
            if (w.DBGrid1->isColumnHidden(c))
                continue;
            QVERIFY2(w.DBGrid1->columnWidth(c) >= w.DBGrid1->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(w.FDTable1->headerData(c, Qt::Horizontal).toString()));
            total += w.DBGrid1->columnWidth(c);
        }
        QVERIFY(w.DBGrid1->columnWidth(col(w, "ZKRATKA")) >= 45);
        QVERIFY(w.DBGrid1->columnWidth(col(w, "SUPERVISOR")) > 70);
        QVERIFY2(w.DBGrid1->viewport()->width() >= total, qPrintable(QString::number(total)));
        // Ordered by ID; the password shows in plain text.
        QCOMPARE(w.FDTable1->rowCount(), 2);
        QCOMPARE(cell(w, 0, "USER"), QStringLiteral("vedouci"));
        QCOMPARE(cell(w, 0, "PASS"), QStringLiteral("v"));
        QCOMPARE(w.FDTable1->data(w.FDTable1->index(0, col(w, "SUPERVISOR")), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignCenter));
        QVERIFY(ui.shown.isEmpty());
    }

    void newClerkStoredWhenTheGridMovesOn()
    {
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        w.DBGrid1->appendRow();
        QCOMPARE(w.FDTable1->rowCount(), 3);
        setCell(w, 2, "USER", QStringLiteral("nova"));
        setCell(w, 2, "PASS", QStringLiteral("heslo"));
        setCell(w, 2, "ZKRATKA", QStringLiteral("NV"));
        setCell(w, 2, "SUPERVISOR", 0);
        moveTo(w, 0);
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(column(QStringLiteral("select concat(ID, ' ', USER, ' ', ZKRATKA) from user order by ID")),
                 (QStringList{"1 vedouci VD", "2 referent RF", "3 nova NV"}));
        // The grid shows the ID the server gave and stays where the clerk moved.
        QCOMPARE(w.FDTable1->data(w.FDTable1->index(2, col(w, "ID"))).toInt(), 3);
        QCOMPARE(w.DBGrid1->currentIndex().row(), 0);
    }

    // Escape first drops a new row's changes (the grid's), then is "zpět";
    // the controls are read by their captions.
    void escapeDropsTheRowThenLeaves()
    {
        AppContext ctx = context();
        TFulice w(ctx);
        QVERIFY(keyboard::activate(&w));
        QCOMPARE(keyboard::accessibleNameFaults(&w).join(QLatin1Char('\n')), QString());
        w.DBGrid1->setFocus();
        w.DBGrid1->appendRow();
        QTest::keyClick(w.DBGrid1, Qt::Key_Escape);
        QCOMPARE(w.FDTable1->pendingRow(), -1);
        QVERIFY(w.isVisible());
        QTest::keyClick(w.DBGrid1, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(column(QStringLiteral("select count(*) from streets")), QStringList{"2"});
    }

    void appendedRowLeftEmptyIsDropped()
    {
        AppContext ctx = context();
        TFulice w(ctx);
        w.show();
        w.DBGrid1->appendRow();
        moveTo(w, 0);
        QCOMPARE(w.FDTable1->rowCount(), 2);
        QCOMPARE(column(QStringLiteral("select count(*) from streets")), QStringList{"2"});
    }

    // A new street takes the lowest number that no street holds, below the
    // zones (80 and up), whatever number the server would hand out next; when
    // every number below the zones is taken, the street is refused and stays in
    // edit.
    void newStreetStaysBelowTheZones_data()
    {
        QTest::addColumn<QList<int>>("taken"); // besides 1 Husova and zone 80
        QTest::addColumn<int>("expected");     // 0: refused
        QTest::newRow("next after Husova, with every zone there") << QList<int>{81, 82, 83, 84} << 2;
        QTest::newRow("a gap left by a deleted street") << QList<int>{2, 4, 81} << 3;
        QTest::newRow("a row above the zones made the server count on") << QList<int>{85} << 2;
        QList<int> full;
        for (int id = 2; id <= 79; ++id)
            full << id;
        QTest::newRow("every number below the zones taken") << full << 0;
    }
    void newStreetStaysBelowTheZones()
    {
        QFETCH(QList<int>, taken);
        QFETCH(int, expected);
        for (int id : taken)
            db.exec(QStringLiteral("insert into streets (ID, streetName) values (?, ?)"),
                    {id, QStringLiteral("ulice %1").arg(id)});
        db.exec(QStringLiteral("delete from streets where ID = 85"));
        const QString zones = QStringLiteral("select count(*) from streets where ID >= 80");
        const QStringList zonesBefore = column(zones);
        const int before = column(QStringLiteral("select count(*) from streets")).first().toInt();
        AppContext ctx = context();
        TFulice w(ctx);
        w.show();
        w.DBGrid1->appendRow();
        const int row = w.FDTable1->rowCount() - 1;
        setCell(w, row, "streetName", QStringLiteral("Nová ulice"));
        moveTo(w, 0);
        if (expected != 0) {
            QCOMPARE(ui.shown, QStringList());
            QCOMPARE(column(QStringLiteral("select ID from streets where streetName = 'Nová ulice'")),
                     QStringList{QString::number(expected)});
            QCOMPARE(column(zones), zonesBefore);
            return;
        }
        QCOMPARE(ui.errors(),
                 QStringList{QStringLiteral("Novou ulici nelze přidat: všechna čísla ulic 1 až 79 jsou obsazena a "
                                            "čísla od 80 výš patří parkovacím zónám. Přejmenujte ulici, která se už "
                                            "nepoužívá.")});
        QCOMPARE(column(QStringLiteral("select count(*) from streets")).first().toInt(), before);
        QCOMPARE(w.FDTable1->pendingRow(), row);
        QCOMPARE(cell(w, row, "streetName"), QStringLiteral("Nová ulice"));
        QTest::keyClick(w.DBGrid1, Qt::Key_Escape);
        QCOMPARE(w.FDTable1->pendingRow(), -1);
    }

    void refusedAbbreviationStaysInEdit()
    {
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        moveTo(w, 1);
        setCell(w, 1, "ZKRATKA", QStringLiteral("P R"));
        setCell(w, 1, "JMENO", QStringLiteral("Petr Referent ml."));
        moveTo(w, 0);
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(ui.errors().first().startsWith(QStringLiteral("Zkratku „P R“ nelze uložit.")));
        // Nothing stored; the grid is back on the row, which keeps its values.
        QCOMPARE(column(QStringLiteral("select concat(ZKRATKA, '/', JMENO) from user where ID = 2")),
                 QStringList{"RF/Petr Referent"});
        QCOMPARE(w.DBGrid1->currentIndex().row(), 1);
        QCOMPARE(w.FDTable1->pendingRow(), 1);
        QCOMPARE(cell(w, 1, "JMENO"), QStringLiteral("Petr Referent ml."));

        // Closing with the refused row asks, with the reason, whether to drop its
        // changes; No keeps the window open on it; a usable one is stored on closing.
        ui.shown.clear();
        w.Button1->click();
        QVERIFY(w.isVisible());
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY2(ui.shown.first().startsWith(QStringLiteral("question: Změny řádku nelze uložit:\nZkratku „P R“ "
                                                            "nelze uložit.")),
                 qPrintable(ui.shown.first()));
        QVERIFY2(ui.shown.first().endsWith(QStringLiteral("Zahodit změny řádku a zavřít okno?")),
                 qPrintable(ui.shown.first()));
        QCOMPARE(w.FDTable1->pendingRow(), 1);
        setCell(w, 1, "ZKRATKA", QStringLiteral("PR"));
        w.Button1->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(column(QStringLiteral("select concat(ZKRATKA, '/', JMENO) from user where ID = 2")),
                 QStringList{"PR/Petr Referent ml."});
    }

    // "zpět" on a refused row does not repeat the refusal: it offers to drop
    // the row (a new one) or its changes. Yes drops it and closes the window,
    // storing nothing; No keeps the window on the row, which keeps its values.
    void zpetOffersToDropARefusedRow_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<bool>("drop");
        QTest::newRow("new clerk, dropped") << true << true;
        QTest::newRow("new clerk, kept") << true << false;
        QTest::newRow("changed clerk, changes dropped") << false << true;
        QTest::newRow("changed clerk, kept") << false << false;
    }
    void zpetOffersToDropARefusedRow()
    {
        QFETCH(bool, newRow);
        QFETCH(bool, drop);
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        int row = 1;
        if (newRow) {
            w.Button2->click();
            row = 2;
            setCell(w, row, "USER", QStringLiteral("nova"));
        }
        setCell(w, row, "ZKRATKA", QStringLiteral("RF.2"));
        const QStringList before = column(QStringLiteral("select concat(ID, USER, ZKRATKA) from user order by ID"));

        ui.answers = {drop};
        w.Button1->click();
        QCOMPARE(ui.shown.size(), 1);
        const QString question = newRow ? QStringLiteral("question: Nový řádek nelze uložit:\n")
                                        : QStringLiteral("question: Změny řádku nelze uložit:\n");
        QVERIFY2(ui.shown.first().startsWith(question + QStringLiteral("Zkratku „RF.2“ nelze uložit.")),
                 qPrintable(ui.shown.first()));
        QCOMPARE(ui.errors(), QStringList());
        QCOMPARE(w.isVisible(), !drop);
        QCOMPARE(column(QStringLiteral("select concat(ID, USER, ZKRATKA) from user order by ID")), before);
        if (drop) {
            QCOMPARE(w.FDTable1->pendingRow(), -1);
            return;
        }
        QCOMPARE(w.FDTable1->pendingRow(), row);
        QCOMPARE(cell(w, row, "ZKRATKA"), QStringLiteral("RF.2"));
        QCOMPARE(w.DBGrid1->currentIndex().row(), row);
        // Asked again on the next zpět, and once each time.
        ui.shown.clear();
        ui.answers = {true};
        w.Button1->click();
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(column(QStringLiteral("select concat(ID, USER, ZKRATKA) from user order by ID")), before);
    }

    // Adding and dropping a row by the buttons under the grid: a new row is
    // appended and stored on closing; "Smazat řádek" drops a row not stored yet
    // without asking, and asks before it deletes a stored one.
    void rowsAddedAndDroppedByButtons()
    {
        AppContext ctx = context();
        TFulice w(ctx);
        w.show();
        QCOMPARE(w.Button2->text(), QStringLiteral("Přidat řádek"));
        QCOMPARE(w.Button3->text(), QStringLiteral("Smazat řádek"));
        QVERIFY(w.Button2->isVisible() && w.Button3->isVisible());

        w.Button2->click();
        QCOMPARE(w.FDTable1->rowCount(), 3);
        QCOMPARE(w.DBGrid1->currentIndex().row(), 2);
        setCell(w, 2, "streetName", QStringLiteral("Zahozená"));
        w.Button3->click();
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(w.FDTable1->rowCount(), 2);
        QCOMPARE(w.FDTable1->pendingRow(), -1);

        w.Button2->click();
        setCell(w, 2, "streetName", QStringLiteral("Nová"));
        moveTo(w, 0);
        QCOMPARE(column(QStringLiteral("select streetName from streets order by ID")),
                 (QStringList{"Husova", "Nová", "STARÉ MĚSTO"}));
        QCOMPARE(w.DBGrid1->currentIndex().row(), 0);
        ui.answers = {true};
        w.Button3->click();
        QCOMPARE(ui.shown, QStringList{QStringLiteral("question: Smazat záznam?")});
        QCOMPARE(column(QStringLiteral("select streetName from streets order by ID")),
                 (QStringList{"Nová", "STARÉ MĚSTO"}));
        w.Button1->click();
        QVERIFY(!w.isVisible());
    }

    void otherChangesOfAClerkNeedNoNewCheck()
    {
        // A clerk stored before the check existed can still get a new password.
        db.exec(QStringLiteral("update user set ZKRATKA = 'R F' where ID = 2"));
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        moveTo(w, 1);
        setCell(w, 1, "PASS", QStringLiteral("nove"));
        moveTo(w, 0);
        QCOMPARE(ui.shown, QStringList());
        QCOMPARE(column(QStringLiteral("select PASS from user where ID = 2")), QStringList{"nove"});
    }

    // Once the office keeps hashes, the users editor stores what a supervisor
    // types as its hash; a row stored for another change keeps its hash.
    void passwordsAfterTheHashingStep_data()
    {
        QTest::addColumn<QString>("column"); // of the referent's row; empty: a new clerk
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("password"); // the one that now logs the clerk in
        QTest::newRow("new password") << "PASS"
                                      << "nové 'heslo'"
                                      << "nové 'heslo'";
        const QString longOne = QStringLiteral("dlouhé heslo ").repeated(16).left(200);
        QTest::newRow("password of 200 characters") << "PASS" << longOne << longOne;
        QTest::newRow("name changed, the hash kept") << "JMENO"
                                                     << "Petr Nový"
                                                     << "r";
        QTest::newRow("new clerk") << ""
                                   << "heslo"
                                   << "heslo";
    }
    void passwordsAfterTheHashingStep()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, password);
        QCOMPARE(passwords::hashAll(db), 2);
        const QString hashBefore = db.scalar(QStringLiteral("select PASS from user where ID = 2")).toString();
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        int row = 1;
        if (column.isEmpty()) {
            w.Button2->click();
            row = 2;
            setCell(w, row, "USER", QStringLiteral("nova"));
            setCell(w, row, "ZKRATKA", QStringLiteral("NV"));
            setCell(w, row, "PASS", value);
        } else {
            moveTo(w, row);
            setCell(w, row, column.toLatin1().constData(), value);
        }
        moveTo(w, 0);
        QCOMPARE(ui.shown, QStringList());
        const QString stored = db.scalar(QStringLiteral("select PASS from user where USER = ?"),
                                         {column.isEmpty() ? QStringLiteral("nova") : QStringLiteral("referent")})
                                   .toString();
        QVERIFY2(passwords::isHash(stored), qPrintable(stored));
        QVERIFY(passwords::verify(stored, password));
        QCOMPARE(stored == hashBefore, column == QLatin1String("JMENO"));
        QCOMPARE(cell(w, row, "PASS"), stored);
    }

    // A row the server refuses keeps what the supervisor typed in its cells,
    // not the hash that was to be stored, and the stored row stays as it was.
    void refusedRowKeepsTheTypedPassword()
    {
        passwords::hashAll(db);
        const QString hashBefore = db.scalar(QStringLiteral("select PASS from user where ID = 2")).toString();
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        moveTo(w, 1);
        setCell(w, 1, "PASS", QStringLiteral("nove"));
        setCell(w, 1, "JMENO", QString(101, QLatin1Char('x'))); // one more than the column takes
        moveTo(w, 0);
        QCOMPARE(ui.errors().size(), 1);
        QCOMPARE(cell(w, 1, "PASS"), QStringLiteral("nove"));
        QCOMPARE(db.scalar(QStringLiteral("select PASS from user where ID = 2")).toString(), hashBefore);
        // Shortened, the row is stored with the hash of what was typed.
        setCell(w, 1, "JMENO", QStringLiteral("Petr Referent"));
        moveTo(w, 0);
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY(
            passwords::verify(db.scalar(QStringLiteral("select PASS from user where ID = 2")), QStringLiteral("nove")));
    }

    void rowRejectedByTheServerShowsItsText()
    {
        // A fixture of this test only: login names unique, so the server refuses a second "referent".
        db.exec(QStringLiteral("alter table user add unique key ux_test_login (USER)"));
        AppContext ctx = context();
        TFuziva w(ctx);
        w.show();
        w.DBGrid1->appendRow();
        setCell(w, 2, "USER", QStringLiteral("referent"));
        setCell(w, 2, "ZKRATKA", QStringLiteral("R2"));
        moveTo(w, 0);
        db.exec(QStringLiteral("alter table user drop key ux_test_login"));
        QCOMPARE(ui.errors().size(), 1);
        QVERIFY2(ui.errors().first().contains(QStringLiteral("Duplicate entry 'referent'")),
                 qPrintable(ui.errors().first()));
        QCOMPARE(w.DBGrid1->currentIndex().row(), 2);
        QCOMPARE(cell(w, 2, "ZKRATKA"), QStringLiteral("R2"));
        QCOMPARE(column(QStringLiteral("select count(*) from user")), QStringList{"2"});
        // Escape drops the row.
        QTest::keyClick(w.DBGrid1, Qt::Key_Escape);
        QCOMPARE(w.FDTable1->rowCount(), 2);
        QCOMPARE(w.FDTable1->pendingRow(), -1);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the row") << false;
        QTest::newRow("Yes deletes it") << true;
    }
    void deletingAsksFirst()
    {
        QFETCH(bool, yes);
        AppContext ctx = context();
        TFulice w(ctx);
        w.show();
        moveTo(w, 0);
        ui.answers << yes;
        QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ui.shown, QStringList{QStringLiteral("question: Smazat záznam?")});
        QCOMPARE(column(QStringLiteral("select streetName from streets order by ID")),
                 yes ? QStringList{"STARÉ MĚSTO"} : (QStringList{"Husova", "STARÉ MĚSTO"}));
        QCOMPARE(w.FDTable1->rowCount(), yes ? 1 : 2);
    }

    void streetLabelChangeLeavesIssuedCards()
    {
        db.exec(QStringLiteral("insert into cards (ID, CAR_cardNumber, CAR_parkStreet, CAR_streetName) values "
                               "(1, 10001, 80, 'Zóna A - Staré Město')"));
        AppContext ctx = context();
        TFulice w(ctx);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("ulice"));
        QCOMPARE(w.size(), QSize(546, 501));
        QCOMPARE(w.DBGrid1->columnWidth(col(w, "streetName")), 250);
        QCOMPARE(w.FDTable1->headerData(col(w, "STR_CardLabel"), Qt::Horizontal).toString(),
                 QStringLiteral("popis, tisk"));
        QVERIFY(w.DBGrid1->isColumnHidden(col(w, "ID")));
        moveTo(w, 1);
        setCell(w, 1, "STR_CardLabel", QStringLiteral("Zóna A – centrum"));
        w.Button1->click(); // the row being edited is stored on closing
        QVERIFY(!w.isVisible());
        QCOMPARE(column(QStringLiteral("select STR_CardLabel from streets where ID = 80")),
                 QStringList{"Zóna A – centrum"});
        QCOMPARE(column(QStringLiteral("select CAR_streetName from cards")), QStringList{"Zóna A - Staré Město"});
    }

    void supervisorEntriesOpenTheWindows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("Uživatelé") << "Uivatel2"
                                   << "TFuziva";
        QTest::newRow("Typy karet") << "typykaret1"
                                    << "TFtypy";
        QTest::newRow("Ulice") << "Ulice1"
                               << "TFulice";
    }
    void supervisorEntriesOpenTheWindows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        AppContext ctx = context();
        int tag = 0;
        TForm1 main(ctx);
        main.setLoginRunner([&tag](AppContext &c) {
            c.cisloPC = tag == 1 ? QStringLiteral("VD") : QStringLiteral("RF");
            return tag;
        });
        QAction *action = main.findChild<QAction *>(entry);
        QStringList opened;
        auto closeWhatOpened = [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened << modal->objectName();
                modal->close();
            }
        };

        // A clerk: the entry is disabled and opens nothing.
        tag = 0;
        main.Prihlaseni1Click();
        QVERIFY(!action->isEnabled());
        QTimer::singleShot(0, closeWhatOpened);
        action->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(opened, QStringList());

        // A supervisor: the window opens modally and is gone after closing.
        tag = 1;
        main.Prihlaseni1Click();
        QVERIFY(action->isEnabled());
        QTimer::singleShot(0, closeWhatOpened);
        action->trigger();
        QCOMPARE(opened, QStringList{window});
        QVERIFY(main.findChildren<QDialog *>().isEmpty());
        QCOMPARE(ui.shown, QStringList());
    }
};

QTEST_MAIN(TestCatalogueEditors)
#include "test_catalogueeditors.moc"
