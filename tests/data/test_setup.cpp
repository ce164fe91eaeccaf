// A new office database made by vexsetup, run as a real process against the
// test server as an administrator: what it makes (database, accounts with their
// grants, schema with triggers, the supervisor), what the accounts it makes can
// and cannot do, what it refuses with nothing changed, and that a failure half
// way leaves nothing behind.
#include "../cards/CardFixture.h"
#include "Programs.h"
#include "TestDb.h"
#include "app/Login.h"
#include "cards/CardEditor.h"
#include "data/Ledger.h"
#include "data/Passwords.h"
#include "data/RevenueSummary.h"
#include "data/SqlScript.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Admin = QStringLiteral("vxs_admin");
const QString AdminPassword = QStringLiteral("Správce 1'\"x");
const QString SupervisorPassword = QStringLiteral("Šéfová-heslo 7");
const QString Database = QStringLiteral("vexlot_t_setup");

ProgramRun vexsetup(const QStringList &args, const QByteArray &input = {})
{
    return runProgram(QStringLiteral(VEXLOT_PROGRAM_DIR "/vexsetup"), args, input);
}

// The privileges of each grant line of an account, by what they are on
// ("*.*", "`db`.*"), each set sorted: the server's order of words is its own.
QMap<QString, QStringList> grants(Db &root, const QString &account)
{
    static const QRegularExpression line(QStringLiteral("^GRANT (.+) ON (\\S+) TO "));
    QMap<QString, QStringList> out;
    QSqlQuery q = root.exec(QStringLiteral("SHOW GRANTS FOR ") + account);
    while (q.next()) {
        const auto m = line.match(q.value(0).toString());
        QStringList privileges = m.captured(1).split(QStringLiteral(", "));
        privileges.sort();
        out.insert(m.captured(2), privileges);
    }
    return out;
}

// A text as an SQL literal (account statements take no bound values).
QString literal(QString text)
{
    return QLatin1Char('\'')
           + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"))
           + QLatin1Char('\'');
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The names of the tables or the triggers that schema.sql creates, sorted.
QStringList schemaObjects(const QString &kind)
{
    static const QRegularExpression created(QStringLiteral("^CREATE (TABLE|TRIGGER) (\\w+)"));
    QStringList names;
    for (const QString &s : sqlscript::statements(sqlscript::schemaText())) {
        const auto m = created.match(s);
        if (m.hasMatch() && m.captured(1) == kind)
            names << m.captured(2);
    }
    names.sort();
    return names;
}

QStringList texts(const QVariantList &values)
{
    QStringList l;
    for (const QVariant &v : values)
        l << v.toString();
    return sorted(l);
}

} // namespace

class TestSetup : public QObject
{
    Q_OBJECT

    Db root;
    QTemporaryDir dir;
    QString passwordFile;

    QString file(const QString &name) const { return dir.filePath(name); }

    // The administrator's part of every command line: server, account, database
    // and account names that begin with prefix.
    QStringList command(const QString &database, const QString &prefix) const
    {
        return {QStringLiteral("--host"),
                QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),
                QString::number(testdb::port()),
                QStringLiteral("--admin"),
                Admin,
                QStringLiteral("--admin-password-file"),
                passwordFile,
                QStringLiteral("--database"),
                database,
                QStringLiteral("--app-user"),
                prefix + QStringLiteral("_app"),
                QStringLiteral("--upgrade-user"),
                prefix + QStringLiteral("_upg")};
    }

    // Removes what a set-up with these names may have left from an earlier run.
    void forget(const QString &database, const QString &prefix)
    {
        root.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        const QVariantList accounts = root.column(
            QStringLiteral("SELECT CONCAT('''', User, '''@''', Host, '''') FROM mysql.user WHERE User LIKE ?"),
            {prefix + QStringLiteral("\\_%")});
        for (const QVariant &a : accounts)
            root.exec(QStringLiteral("DROP USER ") + a.toString());
    }

    // What there is of a set-up: the accounts of the prefix and the tables of the database.
    QStringList state(const QString &database, const QString &prefix)
    {
        QStringList s;
        for (const QVariant &a :
             root.column(QStringLiteral("SELECT CONCAT(User, '@', Host) FROM mysql.user WHERE User LIKE ? ORDER BY 1"),
                         {prefix + QStringLiteral("\\_%")}))
            s << QStringLiteral("account ") + a.toString();
        for (const QVariant &t : root.column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                            "TABLE_SCHEMA = ? ORDER BY 1"),
                                             {database}))
            s << QStringLiteral("table ") + t.toString();
        if (root.scalar(QStringLiteral("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"),
                        {database})
                .toInt())
            s << QStringLiteral("database");
        return s;
    }

    // The app account's connection, from the Vexlot.ini the set-up wrote.
    Db appDb(const QString &connectionName)
    {
        return Db(openConnection(LogOn::readFile(file(QStringLiteral("Vexlot.ini"))), connectionName));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        root = Db(openConnection(testdb::rootLogOn(), QStringLiteral("setup-root")));
        root.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(Admin));
        root.exec(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2").arg(Admin, literal(AdminPassword)));
        root.exec(QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO '%1'@'127.0.0.1' WITH GRANT OPTION").arg(Admin));
        passwordFile = file(QStringLiteral("admin-password"));
        QFile f(passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(AdminPassword.toUtf8() + "\n");
    }

    // On an empty server: the database, three accounts with exactly their
    // grants, the schema with its triggers run as vexupgrade's account, and a
    // supervisor who logs in through the programs' own login with the password
    // typed once, which appears nowhere else.
    void setsUpAnEmptyServer()
    {
        forget(Database, QStringLiteral("vxs1"));
        const ProgramRun r =
            vexsetup(command(Database, QStringLiteral("vxs1"))
                         + QStringList{QStringLiteral("--backup-user"), QStringLiteral("vxs1_bak"),
                                       QStringLiteral("--backup-host"), QStringLiteral("127.0.0.1"),
                                       QStringLiteral("--supervisor"), QStringLiteral("sefova"),
                                       QStringLiteral("--supervisor-abbreviation"), QStringLiteral("SF"),
                                       QStringLiteral("--supervisor-name"), QStringLiteral("Jana Šéfová"),
                                       QStringLiteral("--supervisor-password-stdin"), QStringLiteral("--ini"),
                                       file(QStringLiteral("Vexlot.ini")), QStringLiteral("--upgrade-ini"),
                                       file(QStringLiteral("upgrade.ini")), QStringLiteral("--backup-cnf"),
                                       file(QStringLiteral("backup.cnf"))},
                     SupervisorPassword.toUtf8() + "\n");
        QVERIFY2(r.code == 0, qPrintable(r.all()));
        QVERIFY(!r.all().contains(SupervisorPassword));
        QVERIFY(!root.scalar(QStringLiteral("SELECT count(*) FROM `%1`.user WHERE PASS LIKE ?").arg(Database),
                             {QStringLiteral("%") + SupervisorPassword + QStringLiteral("%")})
                     .toInt());
        QDirIterator files(dir.path(), QDir::Files);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(SupervisorPassword.toUtf8()), qPrintable(f.fileName()));
        }
        // The backup account's password is for the administrator alone.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile(file(QStringLiteral("backup.cnf"))).permissions() & others, QFile::Permissions());

        const QString on = QStringLiteral("`%1`.*").arg(Database);
        const QStringList usage{QStringLiteral("USAGE")};
        QCOMPARE(grants(root, QStringLiteral("'vxs1_app'@'%'")),
                 (QMap<QString, QStringList>{{QStringLiteral("*.*"), usage},
                                             {on, sorted({"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP",
                                                          "CREATE TEMPORARY TABLES"})}}));
        QCOMPARE(grants(root, QStringLiteral("'vxs1_upg'@'%'")),
                 (QMap<QString, QStringList>{{QStringLiteral("*.*"), usage},
                                             {on, sorted({"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "ALTER",
                                                          "INDEX", "TRIGGER", "CREATE TEMPORARY TABLES"})}}));
        QCOMPARE(grants(root, QStringLiteral("'vxs1_bak'@'127.0.0.1'")),
                 (QMap<QString, QStringList>{{QStringLiteral("*.*"), usage},
                                             {on, sorted({"SELECT", "SHOW VIEW", "TRIGGER", "EVENT"})}}));

        // Every table and trigger of the schema, the triggers run as vexupgrade's account.
        const QStringList schemaTables = schemaObjects(QStringLiteral("TABLE"));
        const QStringList schemaTriggers = schemaObjects(QStringLiteral("TRIGGER"));
        QVERIFY(schemaTriggers.size() >= 6);
        QCOMPARE(texts(root.column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                  "TABLE_SCHEMA = ?"),
                                   {Database})),
                 schemaTables);
        QSqlQuery t = root.exec(QStringLiteral("SELECT TRIGGER_NAME, DEFINER FROM information_schema.TRIGGERS WHERE "
                                               "TRIGGER_SCHEMA = ? ORDER BY 1"),
                                {Database});
        QStringList triggers;
        while (t.next()) {
            triggers << t.value(0).toString();
            QCOMPARE(t.value(1).toString(), QStringLiteral("vxs1_upg@%"));
        }
        QCOMPARE(triggers, schemaTriggers);

        // [LogON] for the programs names the app account; the supervisor logs in with it.
        const LogOn logOn = LogOn::readFile(file(QStringLiteral("Vexlot.ini")));
        QCOMPARE(logOn.user, QStringLiteral("vxs1_app"));
        QCOMPARE(logOn.database, Database);
        QCOMPARE(logOn.port, QString::number(testdb::port()));
        Db app = appDb(QStringLiteral("setup-login"));
        const std::optional<Clerk> clerk = findClerk(app, QStringLiteral("sefova"), SupervisorPassword);
        QVERIFY(clerk);
        QCOMPARE(clerk->zkratka, QStringLiteral("SF"));
        QCOMPARE(clerk->supervisor, 1);
        QVERIFY(!findClerk(app, QStringLiteral("sefova"), SupervisorPassword.toUpper()));
        QCOMPARE(app.scalar(QStringLiteral("SELECT JMENO FROM user")).toString(), QStringLiteral("Jana Šéfová"));
        // Stored as its hash alone, in a database that keeps hashes.
        QVERIFY(passwords::hashed(app));
        QVERIFY(passwords::isHash(app.scalar(QStringLiteral("SELECT PASS FROM user")).toString()));
    }

    // The app account runs the office: a login's history row, a card issued in
    // cash with its document (scratch table, numbering, journal, the summary's
    // triggers), a fee, and the reports' check that the summary is there and
    // equal to the documents (a temporary table).
    void appAccountRunsTheOffice()
    {
        Db db = appDb(QStringLiteral("setup-app"));
        cardfixture::seed(db);
        recordLogin(db, QStringLiteral("SF"));
        cardfixture::Desk desk(db, QStringLiteral("SF"));
        cards::prepareNewCard(db, desk.ctx.cisloPC, desk.clock, cardfixture::Holder, 81);
        cards::CardEditor e(desk.ctx, cards::CardEditor::New);
        e.chooseType(0);
        e.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB 2345"));
        e.choosePeriod(0);
        e.choosePayment(0);
        desk.ui.answers = {true};
        QVERIFY2(e.issue(QString()), qPrintable(desk.ui.shown.join(QLatin1Char('\n'))));
        const int card = e.tag();
        ledger::Ledger ledger(db, desk.clock, desk.launcher, desk.ctx.cisloPC);
        ledger.fee(cardfixture::Holder, card, audit::Fee::PlateChange, QStringLiteral("K"), false);
        QCOMPARE(cardfixture::count(db, QStringLiteral("platby")), 2);
        QCOMPARE(cardfixture::count(db, QStringLiteral("akce")), 2);
        QCOMPARE(cardfixture::count(db, QStringLiteral("historiem")), 1);
        QVERIFY(revenuesummary::installed(db));
        QCOMPARE(revenuesummary::differences(db), QStringList());
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(DOKLADU) FROM trzby_mesice")).toInt(), 2);
    }

    // What changes the database's shape or the server's accounts is not the
    // programs' business: refused for the app account.
    void appAccountChangesNoShape_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("add a column") << "ALTER TABLE platby ADD COLUMN X INT";
        QTest::newRow("add an index") << "CREATE INDEX ix_x ON platby (POZNAMKA(10))";
        QTest::newRow("drop a trigger") << "DROP TRIGGER trzby_platby_ins";
        QTest::newRow("make a trigger") << "CREATE TRIGGER x BEFORE INSERT ON platby FOR EACH ROW SET NEW.CENA = 0";
        QTest::newRow("make an account") << "CREATE USER 'vxs1_x'@'%'";
        QTest::newRow("grant") << "GRANT SELECT ON mysql.* TO 'vxs1_app'@'%'";
        QTest::newRow("read another database") << "SELECT count(*) FROM mysql.user";
    }
    void appAccountChangesNoShape()
    {
        QFETCH(QString, sql);
        Db db = appDb(QStringLiteral("setup-shape-") + QLatin1String(QTest::currentDataTag()));
        try {
            db.exec(sql);
            QFAIL("the app account was allowed to do it");
        } catch (const DbError &e) {
            QVERIFY2(QList<int>({1044, 1142, 1143, 1227, 1045}).contains(e.nativeCode()),
                     qPrintable(QString::number(e.nativeCode()) + QLatin1Char(' ') + e.serverText()));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                          "DATABASE() AND TABLE_NAME = 'platby' AND COLUMN_NAME = 'X'"))
                     .toInt(),
                 0);
    }

    // vexupgrade's account: the new database needs nothing; and an office's
    // old database, loaded into an empty one made with --no-schema, is brought
    // to the schema by that account alone (keys, indexes, checks, the summary
    // with its triggers).
    void upgradeAccountUpgrades()
    {
        const QString upgrade = QStringLiteral(VEXLOT_PROGRAM_DIR "/vexupgrade");
        ProgramRun r = runProgram(
            upgrade, {QStringLiteral("--check"), QStringLiteral("--ini"), file(QStringLiteral("upgrade.ini"))});
        QVERIFY2(r.code == 0, qPrintable(r.all()));

        const QString old = QStringLiteral("vexlot_t_setup_old");
        forget(old, QStringLiteral("vxs2"));
        r = vexsetup(command(old, QStringLiteral("vxs2"))
                     + QStringList{QStringLiteral("--no-schema"), QStringLiteral("--ini"),
                                   file(QStringLiteral("old.ini")), QStringLiteral("--upgrade-ini"),
                                   file(QStringLiteral("old-upgrade.ini"))});
        QVERIFY2(r.code == 0, qPrintable(r.all()));
        QCOMPARE(state(old, QStringLiteral("vxs2")),
                 (QStringList{QStringLiteral("account vxs2_app@%"), QStringLiteral("account vxs2_upg@%"),
                              QStringLiteral("database")}));
        root.exec(QStringLiteral("USE `%1`").arg(old));
        testdb::runFile(root, testdb::sourcePath(QStringLiteral("tests/data/old-shape.sql")));
        root.exec(QStringLiteral("USE mysql"));
        r = runProgram(upgrade, {QStringLiteral("--ini"), file(QStringLiteral("old-upgrade.ini"))});
        QVERIFY2(r.code == 0, qPrintable(r.all()));
        r = runProgram(upgrade,
                       {QStringLiteral("--check"), QStringLiteral("--ini"), file(QStringLiteral("old-upgrade.ini"))});
        QVERIFY2(r.code == 0, qPrintable(r.all()));
        // The schema's triggers, made by vexupgrade's account, run as it.
        QCOMPARE(texts(root.column(QStringLiteral("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE "
                                                  "TRIGGER_SCHEMA = ? AND DEFINER = 'vxs2_upg@%'"),
                                   {old})),
                 schemaObjects(QStringLiteral("TRIGGER")));
    }

    // What vexsetup must not touch: it says why, exits 1 and changes nothing.
    void refusesWithNothingChanged_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("said");
        const QString db = QStringLiteral("vexlot_t_setup_used");
        QTest::newRow("database holds tables")
            << QStringLiteral("CREATE DATABASE %1; CREATE TABLE %1.platby (CISLODOKLA CHAR(10))").arg(db)
            << QStringList() << QStringLiteral("vexupgrade");
        QTest::newRow("app account exists for another host")
            << QStringLiteral("CREATE USER 'vxs3_app'@'10.0.0.%'") << QStringList()
            << QStringLiteral("'vxs3_app'@'10.0.0.%'");
        QTest::newRow("upgrade account is the app account")
            << QString() << QStringList{QStringLiteral("--upgrade-user"), QStringLiteral("vxs3_app")}
            << QStringLiteral("zadán dvakrát");
        QTest::newRow("abbreviation cannot name tables")
            << QString() << QStringList{QStringLiteral("--supervisor-abbreviation"), QStringLiteral("V D")}
            << QStringLiteral("V D");
        QTest::newRow("database name with a quote")
            << QString() << QStringList{QStringLiteral("--database"), QStringLiteral("vexlot`x")}
            << QStringLiteral("Název databáze");
        QTest::newRow("empty supervisor password") << QString() << QStringList() << QStringLiteral("Heslo vedoucího");
    }
    void refusesWithNothingChanged()
    {
        QFETCH(QString, prepare);
        QFETCH(QStringList, extra);
        QFETCH(QString, said);
        const QString db = QStringLiteral("vexlot_t_setup_used");
        forget(db, QStringLiteral("vxs3"));
        for (const QString &s : prepare.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            root.exec(s);
        const QStringList before = state(db, QStringLiteral("vxs3"));
        const QByteArray password =
            QByteArray(QTest::currentDataTag()) == "empty supervisor password" ? "\n" : "heslo\n";
        const ProgramRun r = vexsetup(command(db, QStringLiteral("vxs3")) + extra
                                          + QStringList{QStringLiteral("--supervisor-password-stdin")},
                                      password);
        QVERIFY2(r.code == 1, qPrintable(r.all()));
        QVERIFY2(r.out.contains(said), qPrintable(r.all()));
        QVERIFY(r.out.contains(QStringLiteral("Nic nebylo změněno.")));
        QCOMPARE(state(db, QStringLiteral("vxs3")), before);
    }

    // A wrong administrator's password: said plainly, nothing made.
    void wrongAdminPassword()
    {
        forget(QStringLiteral("vexlot_t_setup_pw"), QStringLiteral("vxs4"));
        const QString wrong = file(QStringLiteral("wrong-password"));
        QFile f(wrong);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("nespravne\n");
        f.close();
        QStringList args = command(QStringLiteral("vexlot_t_setup_pw"), QStringLiteral("vxs4"));
        args[args.indexOf(passwordFile)] = wrong;
        const ProgramRun r = vexsetup(args + QStringList{QStringLiteral("--supervisor-password-stdin")}, "heslo\n");
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("odmítl přihlášení správce „vxs_admin“")), qPrintable(r.all()));
        QVERIFY(r.err.contains(QStringLiteral("Nic se nezměnilo")));
        QCOMPARE(state(QStringLiteral("vexlot_t_setup_pw"), QStringLiteral("vxs4")), QStringList());
    }

    // A step the server refuses half way (an administrator who may make accounts
    // and the database but not triggers run as another account): everything
    // made before it is removed again, and the administrator is told so.
    void failureHalfWayLeavesNothing()
    {
        const QString db = QStringLiteral("vexlot_t_setup_half");
        forget(db, QStringLiteral("vxs5"));
        root.exec(QStringLiteral("DROP USER IF EXISTS 'vxs_limited'@'127.0.0.1'"));
        root.exec(QStringLiteral("CREATE USER 'vxs_limited'@'127.0.0.1' IDENTIFIED BY %1").arg(literal(AdminPassword)));
        root.exec(
            QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO 'vxs_limited'@'127.0.0.1' WITH GRANT OPTION").arg(db));
        root.exec(QStringLiteral("GRANT CREATE USER ON *.* TO 'vxs_limited'@'127.0.0.1'"));
        root.exec(QStringLiteral("GRANT SELECT ON mysql.user TO 'vxs_limited'@'127.0.0.1'"));
        QStringList args = command(db, QStringLiteral("vxs5"));
        args[args.indexOf(Admin)] = QStringLiteral("vxs_limited");
        const ProgramRun r = vexsetup(args + QStringList{QStringLiteral("--supervisor-password-stdin")}, "heslo\n");
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("zakládám tabulky a triggery: server příkaz odmítl (chyba 1227")),
                 qPrintable(r.all()));
        QVERIFY2(r.err.contains(QStringLiteral("bylo zase odstraněno")), qPrintable(r.all()));
        QCOMPARE(state(db, QStringLiteral("vxs5")), QStringList());
        root.exec(QStringLiteral("DROP USER 'vxs_limited'@'127.0.0.1'"));
    }
};

QTEST_GUILESS_MAIN(TestSetup)
#include "test_setup.moc"
