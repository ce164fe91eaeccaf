// The administrator's hashing step: what it stores, that it can run twice,
// that it waits for the schema upgrade, and the command itself as a real
// process of an installed program (settings from the system's folder).
#include "TestDb.h"
#include "data/Passwords.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestPasswords : public QObject
{
    Q_OBJECT

    Db db;

    // The stored passwords by login name (ID order).
    QStringList stored()
    {
        QStringList out;
        QSqlQuery q = db.exec(QStringLiteral("SELECT USER, PASS FROM user ORDER BY ID"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=')
                       + (q.value(1).isNull() ? QStringLiteral("NULL") : q.value(1).toString());
        return out;
    }

    // vexupgrade --hash-passwords as an installed program: no Vexlot.ini beside
    // it, the connection from the system's folder. Returns its standard output.
    QString runCommand(int expectedExit)
    {
        QTemporaryDir program;
        QTemporaryDir system;
        const QString exe = program.filePath(QStringLiteral("vexupgrade"));
        if (!QFile::copy(QStringLiteral(VEXLOT_PROGRAM_DIR "/vexupgrade"), exe))
            return QStringLiteral("<no copy>");
        const LogOn l = testdb::logOn(QStringLiteral("passwords"));
        QFile ini(system.filePath(QStringLiteral("Vexlot.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return QStringLiteral("<no settings>");
        ini.write(QStringLiteral("[LogON]\r\nIP=%1\r\nUser=%2\r\nPassword=%3\r\nSQLport=%4\r\nDatabase=%5\r\n")
                      .arg(l.ip, l.user, l.password, l.port, l.database)
                      .toUtf8());
        ini.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXLOT_SYSCONFDIR"), system.path());
        p.setProcessEnvironment(env);
        p.start(exe, {QStringLiteral("--hash-passwords")});
        if (!p.waitForFinished(120000))
            return QStringLiteral("<did not end>");
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() != expectedExit)
            return QStringLiteral("<exit %1> ").arg(p.exitCode()) + out + QString::fromUtf8(p.readAllStandardError());
        return out;
    }

private slots:
    void initTestCase() { db = Db(testdb::fresh(QStringLiteral("passwords"))); }

    void init()
    {
        testdb::clear(db, {QStringLiteral("user"), QStringLiteral("nastaveni")});
        db.exec(QStringLiteral("INSERT INTO user (ID, USER, PASS, ZKRATKA) VALUES (1, 'jana', 'stejne', 'JN'), "
                               "(2, 'petr', 'stejne', 'PR'), (3, 'O''Neil', 'a''b\"c', 'ON'), "
                               "(4, 'bezhesla', NULL, 'BH'), (5, 'prazdne', '', 'PZ')"));
    }

    void hashesEveryPasswordOnce()
    {
        QVERIFY(!passwords::hashed(db));
        QCOMPARE(passwords::hashAll(db), 4);
        QVERIFY(passwords::hashed(db));
        const QStringList after = stored();
        const QStringList typed{"stejne", "stejne", "a'b\"c", QString(), ""};
        for (int i = 0; i < typed.size(); ++i) {
            const QString value = after[i].section(QLatin1Char('='), 1);
            if (typed[i].isNull()) {
                QCOMPARE(value, QStringLiteral("NULL")); // nothing to hash
                continue;
            }
            QVERIFY2(value.startsWith(QLatin1String("$argon2id$")), qPrintable(after[i]));
            QVERIFY(value != typed[i]);
            QVERIFY(passwords::verify(value, typed[i]));
            QVERIFY(!passwords::verify(value, typed[i] + QLatin1Char('x')));
        }
        // Salted: two clerks with one password get two different texts.
        QVERIFY(after[0] != after[1]);
        QCOMPARE(after[0].section(QLatin1Char('='), 1).size(), after[1].section(QLatin1Char('='), 1).size());

        // Again: nothing left to hash, nothing changed.
        QCOMPARE(passwords::hashAll(db), 0);
        QCOMPARE(stored(), after);

        // A password stored as typed meanwhile (by hand, or the earlier
        // program) is the only one the next run hashes.
        db.exec(QStringLiteral("UPDATE user SET PASS = 'nove' WHERE ID = 2"));
        QCOMPARE(passwords::hashAll(db), 1);
        const QStringList third = stored();
        QVERIFY(passwords::verify(third[1].section(QLatin1Char('='), 1), QStringLiteral("nove")));
        QCOMPARE(third[0], after[0]);
        QCOMPARE(third[2], after[2]);
    }

    // What a supervisor's editor stores: as typed until the step, then hashes.
    void storedFormFollowsTheMark()
    {
        const QVariant typed(QStringLiteral("heslo"));
        QVariant before;
        db.transaction([&] { before = passwords::storedForm(db, typed); });
        QCOMPARE(before, typed);
        QCOMPARE(passwords::storedForm(db, QVariant()), QVariant());
        passwords::hashAll(db);
        QVariant after;
        db.transaction([&] { after = passwords::storedForm(db, typed); });
        QVERIFY(passwords::isHash(after.toString()));
        QVERIFY(passwords::verify(after, typed.toString()));
        // A hash already there is not hashed again.
        QCOMPARE(passwords::storedForm(db, after), after);
        QVERIFY(passwords::storedForm(db, QVariant()).isNull());
    }

    // A database the upgrade has not reached: the step changes nothing and
    // says what to run first.
    void waitsForTheSchemaUpgrade()
    {
        Db old(testdb::fresh(QStringLiteral("passwords_old"), QStringLiteral("tests/data/old-shape.sql")));
        old.exec(QStringLiteral("INSERT INTO user (ID, USER, PASS, ZKRATKA) VALUES (1, 'jana', 'tajne', 'JN')"));
        const QString blocked = passwords::hashingBlocked(old);
        QVERIFY2(blocked.contains(QStringLiteral("nemá tabulku nastaveni"))
                     && blocked.contains(QStringLiteral("sloupec user.PASS pojme jen 50 znaků"))
                     && blocked.contains(QLatin1String("vexupgrade (bez --hash-passwords)")),
                 qPrintable(blocked));
        QVERIFY_THROWS_EXCEPTION(DbError, passwords::hashAll(old));
        QCOMPARE(old.scalar(QStringLiteral("SELECT PASS FROM user")).toString(), QStringLiteral("tajne"));
        QVERIFY(!passwords::hashed(old));
        QVERIFY(passwords::hashingBlocked(db).isEmpty());
    }

    void commandOfAnInstalledProgram()
    {
        const QString first = runCommand(0);
        QVERIFY2(first.contains(QStringLiteral("Zašifrováno hesel: 4.")), qPrintable(first));
        QVERIFY(passwords::hashed(db));
        const QStringList after = stored();
        const QString second = runCommand(0);
        QVERIFY2(second.contains(QStringLiteral("Zašifrováno hesel: 0.")), qPrintable(second));
        QCOMPARE(stored(), after);
    }
};

QTEST_MAIN(TestPasswords)
#include "test_passwords.moc"
