// The upgrade of an office's existing database: the real vexupgrade command on a
// database in the old shape, first with rows that would break the new keys,
// then with those resolved, then once more.
#include "TestDb.h"
#include "data/RevenueSummary.h"
#include "data/SchemaUpgrade.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList Tables{"owners", "cards", "card_type", "basic_period", "streets",
                         "platby", "eet",   "user",      "historiem"};

QStringList lines(QSqlQuery q)
{
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// Every row of every table, in a fixed order.
QStringList rows(Db &db)
{
    QStringList out;
    for (const QString &t : Tables) {
        // The office's own columns of the documents; the added clerk and
        // workstation are looked at apart.
        const QString columns = t == QLatin1String("platby")
                                    ? QStringLiteral("CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, "
                                                     "TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA")
                                    : QStringLiteral("*");
        out << t + QLatin1Char(':')
                   + lines(db.exec(QStringLiteral("SELECT %1 FROM `%2` ORDER BY 1, 2, 3").arg(columns, t)))
                         .join(QLatin1Char(';'));
    }
    return out;
}

// What the upgrade may change: keys and indexes, column attributes, checks. The
// columns our own schema adds (eet.ID, historiem.ID) are left out when the
// database has none.
QStringList structure(Db &db, const QString &schema)
{
    QStringList out;
    out << lines(db.exec(QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME "
                                        "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=? "
                                        "AND NOT (TABLE_NAME IN ('eet', 'historiem') AND COLUMN_NAME='ID') "
                                        "ORDER BY 1, 2, 4"),
                         {schema}));
    out << lines(db.exec(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                                        "EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=? "
                                        "AND NOT (TABLE_NAME IN ('eet', 'historiem') AND COLUMN_NAME='ID') "
                                        "ORDER BY 1, 2"),
                         {schema}));
    out << lines(db.exec(QStringLiteral("SELECT c.TABLE_NAME, c.CONSTRAINT_NAME, k.CHECK_CLAUSE "
                                        "FROM information_schema.TABLE_CONSTRAINTS c "
                                        "JOIN information_schema.CHECK_CONSTRAINTS k ON k.CONSTRAINT_SCHEMA = "
                                        "c.TABLE_SCHEMA AND k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
                                        "AND k.TABLE_NAME = c.TABLE_NAME "
                                        "WHERE c.TABLE_SCHEMA=? AND c.CONSTRAINT_TYPE='CHECK' ORDER BY 1, 2"),
                         {schema}));
    out << lines(db.exec(QStringLiteral("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, "
                                        "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=? "
                                        "ORDER BY 1"),
                         {schema}));
    return out;
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

    Db db;

    // Runs the real command against database vexlot_t_<name>; its output and exit code.
    std::pair<int, QString> vexupgrade(const QString &name, const QStringList &extra = {})
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[LogON]\r\nIP = 127.0.0.1\r\nSQLport=%1\r\nDatabase=\"vexlot_t_%2\"\r\n")
                    .arg(testdb::port())
                    .arg(name)
                    .toUtf8());
        f.close();
        QProcess p;
        p.start(QStringLiteral(VEXLOT_PROGRAM_DIR "/vexupgrade"), QStringList{QStringLiteral("--ini"), ini} + extra);
        if (!p.waitForFinished(120000))
            return {-1, QStringLiteral("did not end")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

private slots:
    void oldShapeDatabase()
    {
        db = Db(testdb::fresh(QStringLiteral("upgrade_old"), QStringLiteral("tests/data/old-shape.sql")));
        // A decade's rows: a holder numbered 0, two documents with one number (each
        // with its fiscal row and recorded as its card's contract), two cards with
        // one number, a document with two fiscal rows, a period the supervisor
        // typed (3 months at 12 %).
        for (const char *sql : {
                 "INSERT INTO owners (ID_owner, OWN_name, OWN_residence0, OWN_residence1) VALUES "
                 "(0, 'nula', 0, 0), (1, 'Nováková', 0, 0), (2, 'Dvořák', 1, 1)",
                 "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardStatus, DAN, CAR_contractNumber, "
                 "CAR_DateIssue) VALUES (1, 10007, 1, 1, 21, '1180403001', '2018-04-03 08:00:00'), "
                 "(2, 10007, 2, 1, 21, '1180403001', '2018-04-03 08:00:01'), "
                 "(3, 20001, 2, 3, 15, NULL, NULL), (4, NULL, 2, 1, NULL, NULL, NULL)",
                 "INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, cardCount) "
                 "VALUES (1, 'Rezident', 'R', 1, 80, 1)",
                 "INSERT INTO basic_period (ID, IDCardType, basicPeriod, monthsCount, CENA, DAN) VALUES "
                 "(1, 1, 'rok', 12, 1200, 21), (2, 1, 'čtvrtletí', 3, 300, 12)",
                 "INSERT INTO streets (ID, streetName) VALUES (80, 'STARÉ MĚSTO')",
                 "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA) VALUES "
                 "('1180403001', 'P', '2018-04-03 08:00:00', 1, 10007, 'H', 1200), "
                 "('1180403001', 'P', '2018-04-03 08:00:01', 2, 10007, 'K', 1200), "
                 "('1180403003', 'D', '2018-04-03 09:00:00', 2, 20001, NULL, -300)",
                 "INSERT INTO eet (uctenka_cislo, fik) VALUES ('1180403001', 'f-1'), ('1180403001', 'f-2'), "
                 "('1180403003', 'f-3'), ('1180403003', 'f-3b')",
                 "INSERT INTO user (ID, USER, PASS, ZKRATKA, SUPERVISOR) VALUES (1, 'jana', 'x', 'JČ', 1)",
                 "INSERT INTO historiem (modul, pc) VALUES ('Vexlot', 'JČ')",
             })
            db.exec(QString::fromUtf8(sql));
        const QString schema = QStringLiteral("vexlot_t_upgrade_old");
        const QStringList oldStructure = structure(db, schema);
        const QStringList oldRows = rows(db);

        // With duplicates: the rows are listed and nothing changes.
        auto [rc, out] = vexupgrade(QStringLiteral("upgrade_old"));
        QVERIFY2(rc == 1, qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\\n  platby: [^\\n]*primární klíč \\(CISLODOKLA\\)"))),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CISLODOKLA=1180403001, POHYB=P, DATUM=2018-04-03 08:00:00")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CISLODOKLA=1180403001, POHYB=P, DATUM=2018-04-03 08:00:01")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CAR_cardNumber=10007, ID=1")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CAR_cardNumber=10007, ID=2")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("CAR_cardNumber=20001")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Nic nebylo změněno.")), qPrintable(out));
        QCOMPARE(structure(db, schema), oldStructure);
        QCOMPARE(rows(db), oldRows);

        // Each step is told before it runs, the duplicate searches among them.
        QVERIFY2(out.contains(QStringLiteral("zjišťuji: hledám v platby řádky se stejným CISLODOKLA")),
                 qPrintable(out));
        QVERIFY2(out.indexOf(QStringLiteral("zjišťuji: hledám v cards řádky se stejným CAR_cardNumber"))
                     < out.indexOf(QStringLiteral("Tyto řádky brání změnám")),
                 qPrintable(out));
        // How to put them right: the earlier document and card keep their
        // numbers; the later document takes the day's next free number (002 and
        // 003 are taken or in use: the day's highest is 003), the later card its
        // zone's; nothing is deleted.
        for (const char *advice : {
                 "doklad 1180403001 z 2018-04-03 08:00:00 (karta 10007, držitel 1, P 1200.00 Kč): číslo ponechá i "
                 "první "
                 "řádek eet.",
                 "doklad 1180403001 z 2018-04-03 08:00:01 (karta 10007, držitel 2, P 1200.00 Kč): přečíslujte na "
                 "1180403004 (další volné číslo dne 03.04.2018)",
                 "karta 10007 (ID 1, držitel 1): číslo ponechá.",
                 "karta 10007 (ID 2, držitel 2): přečíslujte na 10008",
                 "Žádný doklad nemažte",
                 // Two fiscal rows of one document are listed, without stopping the upgrade.
                 "eet: více řádků (fiskálních údajů) pod jedním číslem dokladu.",
                 "uctenka_cislo=1180403003, radku_eet=2, dokladu=1",
             })
            QVERIFY2(out.contains(QString::fromUtf8(advice)), advice);

        // The office runs the statements proposed, in their order.
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("UPDATE ")))
                db.exec(line.trimmed().chopped(1));
        }
        QCOMPARE(lines(db.exec(
                     QStringLiteral("SELECT CISLODOKLA, CAST(DATUM AS CHAR), CAR_owner_id, CAR_cardNumber FROM platby "
                                    "ORDER BY DATUM"))),
                 (QStringList{QStringLiteral("1180403001|2018-04-03 08:00:00|1|10007"),
                              QStringLiteral("1180403004|2018-04-03 08:00:01|2|10008"),
                              QStringLiteral("1180403003|2018-04-03 09:00:00|2|20001")}));
        QCOMPARE(lines(db.exec(QStringLiteral("SELECT uctenka_cislo, fik FROM eet ORDER BY fik"))),
                 (QStringList{QStringLiteral("1180403001|f-1"), QStringLiteral("1180403004|f-2"),
                              QStringLiteral("1180403003|f-3"), QStringLiteral("1180403003|f-3b")}));
        QCOMPARE(lines(db.exec(QStringLiteral("SELECT ID, CAR_cardNumber, CAR_contractNumber FROM cards ORDER BY ID"))),
                 (QStringList{QStringLiteral("1|10007|1180403001"), QStringLiteral("2|10008|1180403004"),
                              QStringLiteral("3|20001|NULL"), QStringLiteral("4|NULL|NULL")}));
        const QStringList resolvedRows = rows(db);

        // The check alone reports and changes nothing; that there is something
        // to change shows in its exit code.
        std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"), {QStringLiteral("--check")});
        QVERIFY2(rc == 1 && out.contains(QStringLiteral("jen kontrola")), qPrintable(out));
        QCOMPARE(structure(db, schema), oldStructure);

        std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"));
        QVERIFY2(rc == 0, qPrintable(out));
        // Told as it starts, then as it is done; every change of a table in one
        // statement, so that the server copies or rebuilds each table once.
        const QRegularExpression cardsStarted(
            QStringLiteral("provádím: cards: [^\\n]*unikátní klíč \\(CAR_cardNumber\\)[^\\n]*\\.\\.\\.\\n"));
        const QRegularExpression cardsDone(QStringLiteral("hotovo: cards: [^\\n]*unikátní klíč \\(CAR_cardNumber\\)"));
        QVERIFY2(out.contains(cardsDone), qPrintable(out));
        QVERIFY2(out.indexOf(cardsStarted) >= 0 && out.indexOf(cardsStarted) < out.indexOf(cardsDone), qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(
                     QStringLiteral("hotovo: platby: [^\\n]*primární klíč \\(CISLODOKLA\\)[^\\n]*index \\(DATUM\\)"
                                    "[^\\n]*kontrola CAST\\(POHYB AS CHAR CHARSET BINARY\\) IN \\('P', 'D'\\), "
                                    "kontrola TYP_PLATBY IN \\('H', 'K', 'P'\\)\\n"))),
                 qPrintable(out));
        for (const char *table : {"owners", "cards", "platby"})
            QVERIFY2(out.count(QStringLiteral("provádím: %1: ").arg(QLatin1String(table))) == 1, qPrintable(out));
        // The day of the move is proposed as the day from which documents are
        // registered: the earlier ones have no fiscal rows.
        QVERIFY2(
            out.contains(QStringLiteral("evidovatOd=")
                         + db.scalar(QStringLiteral("SELECT CURDATE()")).toDate().toString(QStringLiteral("d.M.yyyy"))
                         + QLatin1Char('\n')),
            qPrintable(out));
        // No row deleted or rewritten: the holder numbered 0 keeps its 0.
        QCOMPARE(rows(db), resolvedRows);
        // The documents gain the clerk and workstation columns, empty: booked
        // before anybody was recorded.
        QVERIFY2(out.contains(QStringLiteral("platby: nový sloupec ZKRATKA")), qPrintable(out));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM platby WHERE ZKRATKA IS NULL AND PRACOVISTE IS NULL"))
                     .toInt(),
                 3);

        // The keys, defaults and checks of a database made from our schema.
        {
            const QString fresh = QStringLiteral("vexlot_t_upgrade_new");
            Db reference(testdb::fresh(QStringLiteral("upgrade_new")));
            QStringList want = structure(reference, fresh);
            QStringList got = structure(db, schema);
            QCOMPARE(got, want);
        }

        // The revenue summary is made, with its triggers, and filled from the
        // documents of before.
        QVERIFY2(out.contains(QStringLiteral("hotovo: trzby_mesice: naplnit z dokladů")), qPrintable(out));
        const auto exact = [&] {
            const QStringList differences = revenuesummary::differences(db);
            return differences.isEmpty() ? QString() : differences.join(QLatin1Char('\n'));
        };
        QCOMPARE(exact(), QString());
        QCOMPARE(db.scalar(QStringLiteral("SELECT SUM(DOKLADU) FROM trzby_mesice")).toInt(), 3);

        // Twice: the second run changes nothing.
        std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"));
        QVERIFY2(rc == 0 && out.contains(QStringLiteral("není co měnit")), qPrintable(out));
        QCOMPARE(rows(db), resolvedRows);

        // A summary that does not match the documents, or a trigger missing or of
        // another shape: the check says so and exits 1 (changing nothing), the
        // upgrade puts it right, and the check then exits 0.
        const auto summaryRows = [&] {
            return lines(db.exec(QStringLiteral("SELECT * FROM trzby_mesice ORDER BY 1, 2, 3, 4, 5, 6")));
        };
        struct Case {
            const char *name;
            QStringList breakIt;
            QString reported; // by the check
            QString done;     // by the upgrade
        };
        const QList<Case> cases{
            {"summary changed by hand",
             {QStringLiteral("UPDATE trzby_mesice SET PLATBY = PLATBY + 1")},
             QStringLiteral("trzby_mesice neodpovídá dokladům (měsíc 201804"),
             QStringLiteral("hotovo: trzby_mesice neodpovídá")},
            {"summary restored without its rows",
             {QStringLiteral("DELETE FROM trzby_mesice")},
             QStringLiteral("v souhrnu nic, v dokladech 1 dokladů"),
             QStringLiteral("hotovo: trzby_mesice neodpovídá")},
            {"a document booked while a trigger was missing",
             {QStringLiteral("DROP TRIGGER trzby_platby_ins"),
              QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, "
                             "CENA) VALUES ('1180502001', 'P', '2018-05-02 10:00:00', 1, 10007, 'K', 600)")},
             QStringLiteral("trigger trzby_platby_ins (AFTER INSERT ON platby)\n"),
             QStringLiteral("hotovo: trzby_mesice: naplnit z dokladů")},
            {"a trigger of another shape",
             {QStringLiteral("DROP TRIGGER trzby_platby_ins"),
              QStringLiteral("CREATE TRIGGER trzby_platby_ins AFTER INSERT ON platby FOR EACH ROW SET @x = 1")},
             QStringLiteral("trigger trzby_platby_ins (AFTER INSERT ON platby): nová podoba"),
             QStringLiteral("hotovo: trigger trzby_platby_ins")},
        };
        for (const Case &c : cases) {
            for (const QString &sql : c.breakIt)
                db.exec(sql);
            const QStringList brokenStructure = structure(db, schema);
            const QStringList brokenSummary = summaryRows();
            std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"), {QStringLiteral("--check")});
            QVERIFY2(rc == 1 && out.contains(c.reported) && out.contains(QStringLiteral("jen kontrola")),
                     qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": rc %1\n").arg(rc) + out));
            QCOMPARE(structure(db, schema), brokenStructure);
            QCOMPARE(summaryRows(), brokenSummary);
            std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"));
            QVERIFY2(rc == 0 && out.contains(c.done),
                     qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": rc %1\n").arg(rc) + out));
            QCOMPARE(exact(), QString());
            std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_old"), {QStringLiteral("--check")});
            QVERIFY2(rc == 0 && out.contains(QStringLiteral("není co měnit")),
                     qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": rc %1\n").arg(rc) + out));
        }

        // The programs' statements work on it: a new holder gets a new number, a
        // document number cannot be booked twice.
        const int id =
            db.exec(QStringLiteral("INSERT INTO owners SET ID_owner=0, OWN_name='nový'")).lastInsertId().toInt();
        QCOMPARE(id, 3);
        db.exec(QStringLiteral("INSERT INTO user SET ID=0, ZKRATKA=?"), {QString(56, QChar(0x010C))});
        try {
            db.exec(QStringLiteral("INSERT INTO platby SET CISLODOKLA='1180403004', POHYB='P'"));
            QFAIL("a document number stored twice");
        } catch (const DbError &e) {
            QCOMPARE(e.nativeCode(), 1062);
        }
    }

    // A movement written in lower case passed the earlier check, which compared
    // by the table's collation: the upgrade lists such documents, changes
    // nothing until they are put right, then makes the check exact.
    void lowerCaseMovementsListed()
    {
        db = Db(testdb::fresh(QStringLiteral("upgrade_movement")));
        QVERIFY(schemaupgrade::plan(db).changes.isEmpty());
        db.exec(QStringLiteral("ALTER TABLE platby DROP CONSTRAINT ck_platby_pohyb, "
                               "ADD CONSTRAINT ck_platby_pohyb CHECK (POHYB IN ('P', 'D'))"));
        db.exec(QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_cardNumber, CENA) VALUES "
                               "('1180403001', 'P', '2018-04-03 08:00:00', 10001, 1200), "
                               "('1180403002', 'd', '2018-04-03 09:00:00', 10001, -300), "
                               "('1180403003', 'p', '2018-04-03 10:00:00', 10002, 50)"));
        const QString schema = QStringLiteral("vexlot_t_upgrade_movement");
        const QStringList before = structure(db, schema);
        const QStringList rowsBefore = rows(db);

        auto [rc, out] = vexupgrade(QStringLiteral("upgrade_movement"));
        QVERIFY2(rc == 1, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("platby: kontrola CAST(POHYB AS CHAR CHARSET BINARY) IN ('P', 'D') místo "
                                             "dosavadní")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CISLODOKLA=1180403002, POHYB=d, DATUM=2018-04-03 09:00:00")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CISLODOKLA=1180403003, POHYB=p")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("CISLODOKLA=1180403001")), qPrintable(out));
        QCOMPARE(structure(db, schema), before);
        QCOMPARE(rows(db), rowsBefore);

        // Put right by the office, the check is made exact, and only once.
        db.exec(QStringLiteral("UPDATE platby SET POHYB = UPPER(POHYB)"));
        std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_movement"));
        QVERIFY2(rc == 0 && out.contains(QStringLiteral("hotovo: platby: kontrola")), qPrintable(out));
        {
            Db reference(testdb::fresh(QStringLiteral("upgrade_new")));
            QCOMPARE(structure(db, schema), structure(reference, QStringLiteral("vexlot_t_upgrade_new")));
        }
        std::tie(rc, out) = vexupgrade(QStringLiteral("upgrade_movement"), {QStringLiteral("--check")});
        QVERIFY2(rc == 0 && out.contains(QStringLiteral("není co měnit")), qPrintable(out));
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("INSERT INTO platby (CISLODOKLA, POHYB) VALUES ('1180403004', 'd')")));
    }

    // A program of this version on a database the upgrade has not reached:
    // the clerk reads what is missing and who puts it right, never the
    // server's English (which stays beside it for the log).
    void notUpgradedDatabaseIsToldInCzech_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("told");
        QTest::newRow("table") << "SELECT * FROM drzitele_zony" << "chybí tabulka drzitele_zony";
        QTest::newRow("column") << "SELECT ZKRATKA_NOVA FROM platby" << "chybí sloupec ZKRATKA_NOVA";
    }
    void notUpgradedDatabaseIsToldInCzech()
    {
        QFETCH(QString, sql);
        QFETCH(QString, told);
        db = Db(testdb::fresh(QStringLiteral("upgrade_missing")));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS drzitele_zony"));
        try {
            db.exec(sql);
            QFAIL("the statement ran");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Databáze ještě není upravena pro tuto verzi programu"))
                         && e.text().contains(told) && e.text().contains(QLatin1String("vexupgrade")),
                     qPrintable(e.text()));
            QVERIFY(!e.text().contains(QLatin1String("exist")) && !e.text().contains(QLatin1String("Unknown")));
            QVERIFY(!e.serverText().isEmpty());
            QVERIFY(!e.retryTransaction());
        }
    }

    // Our schema takes what the period catalogue lets a supervisor type; a
    // database made by an earlier schema that refused it loses those checks.
    void anyPeriodLengthAndRate()
    {
        db = Db(testdb::fresh(QStringLiteral("upgrade_period")));
        QVERIFY(schemaupgrade::plan(db).changes.isEmpty());
        db.exec(QStringLiteral("ALTER TABLE basic_period ADD CONSTRAINT ck_basic_period_months "
                               "CHECK (monthsCount IN (12, 1, 0))"));
        db.exec(QStringLiteral("ALTER TABLE basic_period ADD CONSTRAINT ck_basic_period_rate "
                               "CHECK (DAN IN (0, 10, 15, 21))"));
        const schemaupgrade::Plan p = schemaupgrade::plan(db);
        QCOMPARE(p.changes.size(), 1); // both checks dropped in one statement
        QVERIFY(p.conflicts.isEmpty());
        schemaupgrade::apply(db, p);
        QVERIFY(schemaupgrade::plan(db).changes.isEmpty());
        db.exec(QStringLiteral("INSERT INTO basic_period SET ID=0, IDCardType=1, basicPeriod='3 měsíce', "
                               "monthsCount=3, CENA=300, DAN=12"));
        QSqlQuery q = db.exec(QStringLiteral("SELECT monthsCount, DAN FROM basic_period"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QCOMPARE(q.value(1).toInt(), 12);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "test_upgrade.moc"
