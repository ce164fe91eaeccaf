// A backup made by scripts/backup.sh while a workstation issues cards, loaded
// by scripts/restore.sh into a new database: the copy is the office's database
// as of one moment during the dump (every table at the same moment, the
// revenue summary equal to the documents, vexupgrade --check clean), and only
// the newest backups are kept.
#include "../cards/CardFixture.h"
#include "Programs.h"
#include "TestDb.h"
#include "cards/CardEditor.h"
#include "core/IniFile.h"
#include "data/DbSetup.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

const QString Source = QStringLiteral("vexlot_t_backup");
const QString Copy = QStringLiteral("vexlot_t_backup_copy");
const QString BackupAccount = QStringLiteral("'vxb_bak'@'127.0.0.1'");
// Documents stored before the workstation starts: enough for the dump to take
// a while, so that cards are issued while it runs.
constexpr int OldDocuments = 100000;

// A workstation issuing cards in cash, one after another, on a connection of
// its own, until told to stop.
class Workstation
{
public:
    void start()
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
    void stop()
    {
        m_stop = true;
        m_thread->wait();
    }
    int issued() const { return m_issued; }
    // Waits until at least n cards are issued (or the workstation failed).
    bool waitFor(int n) const
    {
        for (int i = 0; i < 3000 && m_issued < n && failure().isEmpty(); ++i)
            QThread::msleep(10);
        return m_issued >= n;
    }
    QString failure() const
    {
        QMutexLocker lock(&m_mutex);
        return m_failure;
    }

private:
    void run()
    {
        try {
            Db db(testdb::connect(QStringLiteral("backup"), QStringLiteral("backup-workstation")));
            cardfixture::Desk desk(db, QStringLiteral("JN"));
            int plate = 0;
            while (!m_stop) {
                cards::prepareNewCard(db, desk.ctx.cisloPC, desk.clock, cardfixture::Holder, 81);
                cards::CardEditor e(desk.ctx, cards::CardEditor::New);
                e.chooseType(0);
                e.setValue(QStringLiteral("CAR_InfoTextSPZ"), QStringLiteral("1AB %1").arg(++plate));
                e.choosePeriod(0);
                e.choosePayment(0);
                desk.ui.answers = {true};
                if (!e.issue(QString()))
                    throw DbError(desk.ui.shown.join(QLatin1Char('\n')));
                ++m_issued;
            }
        } catch (const DbError &e) {
            QMutexLocker lock(&m_mutex);
            m_failure = e.text() + QLatin1Char(' ') + e.serverText();
        }
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_issued{0};
    mutable QMutex m_mutex;
    QString m_failure;
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

    Db source;
    Db root;
    QTemporaryDir dir;

    QString clientOptions() const
    {
        return QStringLiteral("--defaults-extra-file=") + dir.filePath(QStringLiteral("backup.cnf"));
    }

    ProgramRun backup(int keep)
    {
        return runProgram(testdb::sourcePath(QStringLiteral("scripts/backup.sh")),
                          {Source, dir.filePath(QStringLiteral("zalohy")), QString::number(keep), clientOptions()});
    }

    // Rows and a sum of a hash of every row (each column quoted, NULL as NULL)
    // of a table of a database, restricted by where; the sum in whole numbers,
    // exact whatever the order of the rows.
    QString digest(const QString &database, const QString &table, const QString &where)
    {
        QStringList columns;
        for (const QVariant &c :
             root.column(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                        "TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"),
                         {Source, table}))
            columns << QStringLiteral("QUOTE(`%1`)").arg(c.toString());
        const QVariantList row = root.firstRow(
            QStringLiteral(
                "SELECT count(*), COALESCE(SUM(CAST(CONV(LEFT(MD5(CONCAT_WS('|', %1)), 15), 16, 10) AS UNSIGNED)), 0) "
                "FROM `%2`.`%3` WHERE %4")
                .arg(columns.join(QStringLiteral(", ")), database, table, where));
        return QStringLiteral("%1 rows, %2").arg(row.value(0).toString(), row.value(1).toString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        source = Db(testdb::fresh(QStringLiteral("backup")));
        root = Db(openConnection(testdb::rootLogOn(), QStringLiteral("backup-root")));
        cardfixture::seed(source);
        source.exec(QStringLiteral(
                        "INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA, "
                        "ZKRATKA) SELECT CONCAT('1', DATE_FORMAT(d, '%y%m%d'), LPAD(n, 3, '0')), 'P', d, "
                        "IF(n MOD 3 = 0, 'K', 'H'), c, ROUND(c / 1.21, 2), c - ROUND(c / 1.21, 2), 21, 'poplatek', "
                        "IF(n MOD 5 = 0, NULL, 'JN') FROM (SELECT DATE('2016-01-01') + INTERVAL (seq DIV 60) DAY "
                        "+ INTERVAL 9 HOUR AS d, seq MOD 60 + 1 AS n, (seq MOD 7 + 1) * 50 AS c "
                        "FROM seq_0_to_%1) s")
                        .arg(OldDocuments - 1));
        // The backup account as the set-up makes it.
        root.exec(QStringLiteral("DROP USER IF EXISTS ") + BackupAccount);
        root.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'zaloha-1'").arg(BackupAccount));
        root.exec(QStringLiteral("GRANT %1 ON `%2`.* TO %3").arg(dbsetup::backupPrivileges(), Source, BackupAccount));
        QFile cnf(dir.filePath(QStringLiteral("backup.cnf")));
        QVERIFY(cnf.open(QIODevice::WriteOnly));
        cnf.write(QStringLiteral("[client]\nuser=vxb_bak\npassword=zaloha-1\nhost=127.0.0.1\nport=%1\n")
                      .arg(testdb::port())
                      .toUtf8());
    }

    void cleanupTestCase() { root.exec(QStringLiteral("DROP USER IF EXISTS ") + BackupAccount); }

    void backupWhileCardsAreIssuedRestoresOneMoment()
    {
        Workstation desk;
        desk.start();
        QVERIFY2(desk.waitFor(3), qPrintable(desk.failure()));
        const int atStart = desk.issued();
        const ProgramRun made = backup(2);
        const int atEnd = desk.issued();
        QVERIFY2(desk.waitFor(atEnd + 3), qPrintable(desk.failure()));
        desk.stop();
        QVERIFY2(desk.failure().isEmpty(), qPrintable(desk.failure()));
        QVERIFY2(made.code == 0, qPrintable(made.all()));
        QVERIFY2(atEnd > atStart, "no card was issued while the dump ran");
        const int issued = desk.issued();

        const QString ini = dir.filePath(QStringLiteral("Vexlot.ini"));
        IniFile settings(ini);
        for (const auto &[key, value] :
             QList<std::pair<QString, QString>>{{QStringLiteral("IP"), QStringLiteral("127.0.0.1")},
                                                {QStringLiteral("SQLport"), QString::number(testdb::port())},
                                                {QStringLiteral("Database"), Copy},
                                                {QStringLiteral("User"), QStringLiteral("root")},
                                                {QStringLiteral("Password"), QString()}})
            settings.setValue(QStringLiteral("LogON"), key, value);
        QVERIFY(settings.save());
        root.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Copy));
        QProcessEnvironment env;
        env.insert(QStringLiteral("VEXUPGRADE"), QStringLiteral(VEXLOT_PROGRAM_DIR "/vexupgrade"));
        const ProgramRun restored =
            runProgram(testdb::sourcePath(QStringLiteral("scripts/restore.sh")),
                       {QStringLiteral("--check"), ini, made.out.trimmed(), Copy, QStringLiteral("--no-defaults"),
                        QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(testdb::port()),
                        QStringLiteral("--user=root")},
                       {}, env);
        // vexupgrade --check: the schema, triggers included, and a revenue summary equal to the documents.
        QVERIFY2(restored.code == 0, qPrintable(restored.all()));
        QVERIFY2(restored.out.contains(QStringLiteral("Databáze odpovídá schématu, není co měnit.")),
                 qPrintable(restored.all()));

        // The copy holds the cards issued before one moment of the dump, each
        // whole with its document and journal row, and nothing after it.
        const int inCopy =
            root.scalar(QStringLiteral("SELECT count(*) FROM `%1`.cards WHERE CAR_parkStreet = 81").arg(Copy)).toInt();
        QVERIFY2(
            inCopy >= atStart && inCopy <= atEnd,
            qPrintable(
                QStringLiteral("%1 cards in the copy, %2 to %3 during the dump").arg(inCopy).arg(atStart).arg(atEnd)));
        QCOMPARE(root.scalar(QStringLiteral("SELECT count(*) FROM `%1`.platby").arg(Copy)).toInt(),
                 OldDocuments + inCopy);
        const QString lastDocument =
            root.scalar(QStringLiteral("SELECT max(CISLODOKLA) FROM `%1`.platby").arg(Copy)).toString();
        const int lastCard =
            root.scalar(QStringLiteral("SELECT COALESCE(max(ID), 0) FROM `%1`.cards").arg(Copy)).toInt();
        const QHash<QString, QString> upTo{
            {QStringLiteral("platby"), QStringLiteral("CISLODOKLA <= '%1'").arg(lastDocument)},
            {QStringLiteral("cards"), QStringLiteral("ID <= %1").arg(lastCard)},
            {QStringLiteral("akce"), QStringLiteral("DOKLAD <= '%1'").arg(lastDocument)}};
        const QVariantList tables =
            root.column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                       "TABLE_SCHEMA = ? AND TABLE_NAME NOT LIKE 'tmp%' ORDER BY 1"),
                        {Source});
        // Tables the server keeps from others by triggers (the revenue summary
        // and the like) follow the cards issued since, so they are not compared
        // with the source; vexupgrade --check above compared the revenue summary
        // with the copy's own documents.
        QSet<QString> kept;
        static const QRegularExpression written(QStringLiteral("\\b(?:INSERT INTO|UPDATE|DELETE FROM)\\s+(\\w+)"));
        for (const QVariant &statement : root.column(
                 QStringLiteral("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = ?"),
                 {Source}))
            for (const auto &m : written.globalMatch(statement.toString()))
                kept << m.captured(1);
        QVERIFY(kept.contains(QStringLiteral("trzby_mesice")));
        for (const QVariant &t : tables) {
            const QString table = t.toString();
            if (table == QLatin1String("citace") || kept.contains(table))
                continue; // the counters below
            const QString where = upTo.value(table, QStringLiteral("TRUE"));
            QCOMPARE(table + QLatin1Char(' ') + digest(Copy, table, where),
                     table + QLatin1Char(' ') + digest(Source, table, where));
        }
        // Each issue took the document and the card counter once: the copy's
        // counters stand as many issues behind the source's as it lacks.
        QSqlQuery q = root.exec(QStringLiteral("SELECT s.RADA, s.PRIDELENO, c.PRIDELENO FROM `%1`.citace s "
                                               "LEFT JOIN `%2`.citace c ON c.RADA = s.RADA")
                                    .arg(Source, Copy));
        int counters = 0;
        while (q.next()) {
            ++counters;
            QCOMPARE(q.value(2).toLongLong(), q.value(1).toLongLong() - (issued - inCopy));
        }
        QCOMPARE(counters, 2);
        // The clerk's scratch tables stay out of the backup.
        QCOMPARE(root.scalar(QStringLiteral("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND "
                                            "TABLE_NAME LIKE 'tmp%'"),
                             {Copy})
                     .toInt(),
                 0);
        // A restore refuses a database that holds tables.
        const ProgramRun again =
            runProgram(testdb::sourcePath(QStringLiteral("scripts/restore.sh")),
                       {made.out.trimmed(), Copy, QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                        QStringLiteral("--port=%1").arg(testdb::port()), QStringLiteral("--user=root")});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(QStringLiteral("already holds")), qPrintable(again.all()));
    }

    // Backups beyond the newest KEEP are deleted; the newest stay.
    void keepsTheNewest()
    {
        QStringList made;
        for (int i = 0; i < 3; ++i) {
            const ProgramRun r = backup(2);
            QVERIFY2(r.code == 0, qPrintable(r.all()));
            made << QFileInfo(r.out.trimmed()).fileName();
        }
        QStringList kept = QDir(dir.filePath(QStringLiteral("zalohy"))).entryList(QDir::Files);
        kept.sort();
        QCOMPARE(kept, made.mid(1));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
