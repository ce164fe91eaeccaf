// The settings file and the connection it describes.
#include "TestDb.h"
#include "core/IniFile.h"
#include "data/Session.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Vexlot.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testdb::fresh(QStringLiteral("settings")); }

    void logOnValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // ip, user, password, port, database
        const QStringList defaults{"127.0.0.1", "vexlot", "kvelp-RX", "3306", "vexlot"};
        QTest::newRow("no file") << QByteArray() << defaults;
        QTest::newRow("no LogON section") << QByteArray("[Other]\r\nIP=10.1.1.1\r\n") << defaults;
        QTest::newRow("all keys") << QByteArray(
            "[LogON]\r\nIP=db.example\r\nUser=u\r\nPassword=p=q;r\r\nSQLport=3307\r\nDatabase=x\r\n")
                                  << QStringList{"db.example", "u", "p=q;r", "3307", "x"};
        QTest::newRow("empty key is empty, not the default")
            << QByteArray("[LogON]\nIP=\nPassword=\n") << QStringList{"", "vexlot", "", "3306", "vexlot"};
        QTest::newRow("names without regard to case, other sections ignored")
            << QByteArray("[TFheslo]\nIP=wrong\n[logon]\nip=right\nsqlPORT=abc\n[Next]\nUser=wrong\n")
            << QStringList{"right", "vexlot", "kvelp-RX", "abc", "vexlot"};
        QTest::newRow("junk lines") << QByteArray(
            "garbage\n[LogON\n=x\n[LogON]\n;comment\nno equals sign\nUser=ann\n\xff\xfe\n")
                                    << QStringList{"127.0.0.1", "ann", "kvelp-RX", "3306", "vexlot"};
        QTest::newRow("value with comma, backslash and percent is raw")
            << QByteArray("[LogON]\nPassword=a,b\\c%41\n")
            << QStringList{"127.0.0.1", "vexlot", "a,b\\c%41", "3306", "vexlot"};
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[LogON]\nUser=žluťoučký\n")
                                        << QStringList{"127.0.0.1", "žluťoučký", "kvelp-RX", "3306", "vexlot"};
    }
    void logOnValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = content.isNull() ? dir.filePath(QStringLiteral("missing.ini")) : writeFile(dir, content);
        const LogOn l = LogOn::readFile(path);
        QCOMPARE((QStringList{l.ip, l.user, l.password, l.port, l.database}), expected);
    }

    void loginNameWrite_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("file created") << QByteArray() << "jana" << QByteArray("[TFheslo]\r\nEdit1_Text=jana\r\n");
        QTest::newRow("key replaced, other lines kept")
            << QByteArray(
                   "; office settings\r\n[LogON]\r\nIP=10.0.0.1\r\n\r\n[tfHESLO]\r\nedit1_text=old\r\nOther=1\r\n")
            << "O'Neil"
            << QByteArray(
                   "; office settings\r\n[LogON]\r\nIP=10.0.0.1\r\n\r\n[tfHESLO]\r\nedit1_text=O'Neil\r\nOther=1\r\n");
        QTest::newRow("key added to its section")
            << QByteArray("[TFheslo]\nOther=1\n\n[LogON]\nIP=x\n") << "ann"
            << QByteArray("[TFheslo]\nOther=1\nEdit1_Text=ann\n\n[LogON]\nIP=x\n");
        QTest::newRow("section appended")
            << QByteArray("[LogON]\r\nIP=x") << "" << QByteArray("[LogON]\r\nIP=x\r\n\r\n[TFheslo]\r\nEdit1_Text=");
    }
    void loginNameWrite()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = before.isNull() ? dir.filePath(QStringLiteral("Vexlot.ini")) : writeFile(dir, before);
        writeLoginName(path, name);
        QCOMPARE(readFile(path), after);
        QCOMPARE(readLoginName(path), name);
    }

    void unwritableFileGivesAClearMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vexlot.ini"));
        QDir().mkpath(path);
        try {
            writeLoginName(path, QStringLiteral("x"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY(e.text().startsWith(QStringLiteral("Jméno uživatele se nepodařilo uložit do souboru")));
        }
    }

    void connection_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("errorPart"); // empty: the connection opens
        QTest::newRow("test server") << ""
                                     << "";
        QTest::newRow("letters in the port") << "port=abc"
                                             << "abc";
        QTest::newRow("server down") << "port=1"
                                     << "Can't connect";
        QTest::newRow("wrong password") << "password=nope"
                                        << "Access denied";
        QTest::newRow("no such database") << "database=vexlot_nonexistent"
                                          << "vexlot_nonexistent";
    }
    void connection()
    {
        QFETCH(QString, change);
        QFETCH(QString, errorPart);
        LogOn l = testdb::logOn(QStringLiteral("settings"));
        const QString key = change.section(QLatin1Char('='), 0, 0);
        const QString value = change.section(QLatin1Char('='), 1);
        if (key == QLatin1String("port"))
            l.port = value;
        else if (key == QLatin1String("password"))
            l.password = value;
        else if (key == QLatin1String("database"))
            l.database = value;
        const QString name = QStringLiteral("conn-") + QString::fromLatin1(QTest::currentDataTag());
        try {
            Db db(openConnection(l, name));
            QVERIFY2(errorPart.isEmpty(), "connected although it should not");
            QCOMPARE(db.scalar(QStringLiteral("SELECT 'ž'")).toString(), QStringLiteral("ž"));
        } catch (const DbError &e) {
            QVERIFY2(!errorPart.isEmpty(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(errorPart), qPrintable(e.text()));
        }
        // No file with the password appears beside the program.
        QVERIFY(!QFile::exists(kvofx::programDir() + QStringLiteral("log.on")));
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
