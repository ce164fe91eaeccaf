// The settings file and the connection it describes.
#include "TestDb.h"
#include "core/IniFile.h"
#include "data/Session.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Writes the bytes exactly as given, with no encoding or line-end conversion, to Vexlot.ini in dir
// and returns that path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Vexlot.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
// Returns the file's raw bytes so tests can compare encodings and line ends exactly. A file that
// cannot be opened reads as an empty array.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

// Test cases for reading the [LogON] keys, writing the remembered login name, choosing which
// settings files are used, the settings tool, and opening the database connection.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all slots and prepares the test database named "settings", whose logon
    // values connection() later takes from testdb.
    void initTestCase() { testdb::fresh(QStringLiteral("settings")); }

    // Rows expect the defaults for a missing file or section, and an empty string (not the
    // default) for a key present but empty. Names match without regard to case. The first = splits
    // key from value, so later = signs stay in the value. Values are raw, and the file may be
    // UTF-8 with or without a BOM, or Windows-1250.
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
        // Only the [logon] section counts, so the IP under [TFheslo] and the User under [Next] are
        // not taken. The port stays text even when it is not a number.
        QTest::newRow("names without regard to case, other sections ignored")
            << QByteArray("[TFheslo]\nIP=wrong\n[logon]\nip=right\nsqlPORT=abc\n[Next]\nUser=wrong\n")
            << QStringList{"right", "vexlot", "kvelp-RX", "abc", "vexlot"};
        // Lines without a proper key=value form, an unclosed section header, an empty key, a
        // comment and stray bytes are all passed over without failing. User=ann inside the real
        // [LogON] still counts.
        QTest::newRow("junk lines") << QByteArray(
            "garbage\n[LogON\n=x\n[LogON]\n;comment\nno equals sign\nUser=ann\n\xff\xfe\n")
                                    << QStringList{"127.0.0.1", "ann", "kvelp-RX", "3306", "vexlot"};
        QTest::newRow("value with comma, backslash and percent is raw")
            << QByteArray("[LogON]\nPassword=a,b\\c%41\n")
            << QStringList{"127.0.0.1", "vexlot", "a,b\\c%41", "3306", "vexlot"};
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[LogON]\nUser=žluťoučký\n")
                                        << QStringList{"127.0.0.1", "žluťoučký", "kvelp-RX", "3306", "vexlot"};
        QTest::newRow("UTF-8 without BOM")
            << QByteArray("[LogON]\r\nUser=Jiří\r\n") << QStringList{"127.0.0.1", "Jiří", "kvelp-RX", "3306", "vexlot"};
        // "Jiří Šťastný" as Czech Windows writes it.
        QTest::newRow("Windows-1250") << QByteArray("[LogON]\r\nUser=Ji\xf8\xed \x8a\x9d"
                                                    "astn\xfd\r\n")
                                      << QStringList{"127.0.0.1", "Jiří Šťastný", "kvelp-RX", "3306", "vexlot"};
        // Blanks around key and value are trimmed. Only a value wrapped in matching double quotes
        // is unwrapped, and it keeps its inner blanks; single quotes and an unmatched double quote
        // stay as typed.
        QTest::newRow("blanks around key and value, quotes unwrapped")
            << QByteArray(
                   "[LogON]\r\n  IP = 10.0.0.1 \r\n\tUser\t=\t\"  ann \"\r\nPassword='p=q'\r\nSQLport=\"3307\r\n")
            << QStringList{"10.0.0.1", "  ann ", "'p=q'", "\"3307", "vexlot"};
        // A value of only blanks, or an empty quoted pair, reads as empty and still overrides the
        // default.
        QTest::newRow("only blanks is empty")
            << QByteArray("[LogON]\nIP=   \nUser=\"\"\n") << QStringList{"", "", "kvelp-RX", "3306", "vexlot"};
    }
    void logOnValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // A null content column means no file at all; the path names a file that is never created.
        const QString path = content.isNull() ? dir.filePath(QStringLiteral("missing.ini")) : writeFile(dir, content);
        const LogOn l = LogOn::readFile(path);
        QCOMPARE((QStringList{l.ip, l.user, l.password, l.port, l.database}), expected);
    }

    // Rows expect writeLoginName to change only Edit1_Text in [TFheslo]. It matches both names
    // without regard to case and keeps their spelling, and it keeps every other byte and the
    // file's line-end style. A missing key goes after the section's last key line, before the
    // blank line. A missing section is appended after a blank line.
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
        // The file's unterminated last line gets a line end, and the missing final line end moves
        // to the new end of the file.
        QTest::newRow("section appended")
            << QByteArray("[LogON]\r\nIP=x") << "" << QByteArray("[LogON]\r\nIP=x\r\n\r\n[TFheslo]\r\nEdit1_Text=");
        // Every other byte stays: the Windows-1250 letters of other lines, the
        // blanks and quotes, the mixed line ends, the missing final line end.
        QTest::newRow("Windows-1250 file stays Windows-1250")
            << QByteArray("; kancel\xe1\xf8\r\n[LogON]\nIP = \"10.0.0.1\" "
                          "\r\n[TFheslo]\r\nEdit1_Text=Ji\xf8\xed\r\n[Dal\x9a\xed]\r\nx=\xe8")
            << "Růžena"
            << QByteArray("; kancel\xe1\xf8\r\n[LogON]\nIP = \"10.0.0.1\" "
                          "\r\n[TFheslo]\r\nEdit1_Text=R\xf9\x9e"
                          "ena\r\n[Dal\x9a\xed]\r\nx=\xe8");
        // A BOM, or non-ASCII UTF-8 text elsewhere in the file, keeps the file UTF-8 and the name
        // is written in UTF-8.
        QTest::newRow("UTF-8 file with BOM stays UTF-8")
            << QByteArray("\xEF\xBB\xBF[TFheslo]\nEdit1_Text=Jiří\n") << "Růžena"
            << QByteArray("\xEF\xBB\xBF[TFheslo]\nEdit1_Text=Růžena\n");
        QTest::newRow("UTF-8 file without BOM stays UTF-8")
            << QByteArray("[LogON]\r\nUser=Jiří\r\n") << "Růžena"
            << QByteArray("[LogON]\r\nUser=Jiří\r\n\r\n[TFheslo]\r\nEdit1_Text=Růžena\r\n");
        // A pure ASCII file gets the name in the Windows code page, unless the name has characters
        // that code page lacks; then the name is written in UTF-8.
        QTest::newRow("ASCII file takes the Windows code page") << QByteArray("[TFheslo]\r\nEdit1_Text=x\r\n") << "Jiří"
                                                                << QByteArray("[TFheslo]\r\nEdit1_Text=Ji\xf8\xed\r\n");
        QTest::newRow("ASCII file takes UTF-8 for what the code page lacks")
            << QByteArray("[TFheslo]\r\nEdit1_Text=x\r\n") << "Jiří 李"
            << QByteArray("[TFheslo]\r\nEdit1_Text=Jiří 李\r\n");
        // Line breaks in the name become blanks, so a name can never start a new section or key.
        QTest::newRow("a line break cannot add a line")
            << QByteArray("[TFheslo]\r\nEdit1_Text=x\r\n") << "a\r\n[LogON]\nIP=evil"
            << QByteArray("[TFheslo]\r\nEdit1_Text=a [LogON] IP=evil\r\n");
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
        // The read-back name must equal the written one with each CRLF and then each lone LF
        // turned into one blank. Replacing LF first would leave stray CR characters behind.
        QCOMPARE(readLoginName(path), QString(name)
                                          .replace(QLatin1String("\r\n"), QLatin1String(" "))
                                          .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    // A write that cannot be completed leaves the old file whole and says why.
    void interruptedWriteKeepsTheOldFile_data()
    {
        // Each row breaks the save a different way; the shared checks at the end require the same
        // outcome every time.
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only directory") << "read-only";
        QTest::newRow("device fails in the middle (full disk)") << "failing device";
        // Here the row's text itself is the name: it lies outside the code page of the file's
        // existing text, so the save must fail.
        QTest::newRow("name outside the file's code page") << "李";
    }
    void interruptedWriteKeepsTheOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QByteArray old("[LogON]\r\nIP=10.0.0.1\r\n[TFheslo]\r\nEdit1_Text=Ji\xf8\xed\r\n");
        const QString path = writeFile(dir, old);
        QString error;
        if (how == QLatin1String("failing device")) {
            // Writes half of the content, then fails as a full disk does.
            struct FullDisk : IniFile {
                using IniFile::IniFile;
                bool writeContent(QIODevice &file, const QByteArray &content) override
                {
                    file.write(content.left(content.size() / 2));
                    return false;
                }
            } ini(path);
            // The file is loaded, one key is changed and a save is attempted. save must return
            // false and leave an error text.
            ini.load();
            ini.setValue(QStringLiteral("TFheslo"), QStringLiteral("Edit1_Text"), QStringLiteral("Růžena"));
            QVERIFY(!ini.save());
            error = ini.errorString();
        } else {
            // Keeps the directory's permissions so every exit path, including QSKIP and QFAIL, can
            // give them back; otherwise the temporary directory may not be cleaned up.
            QFile::Permissions before = QFile::permissions(dir.path());
            if (how == QLatin1String("read-only")) {
                QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
                QFile probe(dir.filePath(QStringLiteral("probe")));
                // If a file can still be created, this user ignores permissions and the case
                // cannot be tested. The probe and the permissions are undone before skipping.
                if (probe.open(QIODevice::WriteOnly)) {
                    probe.remove();
                    QFile::setPermissions(dir.path(), before);
                    QSKIP("this user writes into read-only directories (root)");
                }
            }
            try {
                // In the read-only case an ordinary name is written, so only the directory blocks
                // the save; in the other case the name is the row's text.
                writeLoginName(path, how == QLatin1String("read-only") ? QStringLiteral("Růžena") : how);
                // Permissions go back before QFAIL because QFAIL returns from the slot at once.
                QFile::setPermissions(dir.path(), before);
                QFAIL("no error");
            } catch (const DbError &e) {
                error = e.text();
            }
            // Runs after a caught error, before any check that could return early.
            QFile::setPermissions(dir.path(), before);
            QVERIFY2(error.startsWith(QStringLiteral("Jméno uživatele se nepodařilo uložit do souboru")),
                     qPrintable(error));
        }
        // Common to all rows: an error text exists, the old bytes are untouched, and the directory
        // holds only Vexlot.ini, so no temporary or partial file is left.
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Vexlot.ini")});
    }

    // A directory created at the ini path can never be opened as a file. writeLoginName must throw
    // DbError with the same message prefix as the failed saves above.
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

    // Which file the programs read and write: beside the program in a portable
    // folder; installed, the office's keys from the system's folder and the
    // remembered name from the user's own file. Files: null for none.
    void settingsFiles_data()
    {
        // A null QByteArray means the file is absent. An empty but non-null one means the file
        // exists and is empty, which still makes the setup portable.
        QTest::addColumn<QByteArray>("besideProgram");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("server");       // [LogON] IP as read
        QTest::addColumn<QString>("remembered");   // the login name as read
        QTest::addColumn<QString>("sender");       // "program" or "system": where eet.ini is read
        QTest::addColumn<QByteArray>("userAfter"); // the user's file after "petr" is remembered
        const QByteArray none;
        const QByteArray office("[LogON]\r\nIP=10.0.0.2\r\n[TFheslo]\r\nEdit1_Text=kancelar\r\n");
        // A stale copy of an earlier server in the user's file shadows nothing.
        const QByteArray users("[LogON]\r\nIP=10.6.6.6\r\n[TFheslo]\r\nEdit1_Text=moje\r\n");
        // Portable: the file beside the program is read and written, so the office and user files
        // stay as they were and userAfter equals users.
        QTest::newRow("portable: read and written beside the program")
            << QByteArray("[LogON]\r\nIP=10.0.0.1\r\n[TFheslo]\r\nEdit1_Text=jana\r\n") << office << users << "10.0.0.1"
            << "jana"
            << "program" << users;
        QTest::newRow("portable even when empty") << QByteArray("") << office << none << "127.0.0.1"
                                                  << ""
                                                  << "program" << none;
        // Installed setups take [LogON] from the system file and the name from the user file, or
        // from the system file when no user file exists. The name is written only to the user
        // file, which is created with just [TFheslo] if absent.
        QTest::newRow("installed, no user file: the office's name, the user's file made")
            << none << office << none << "10.0.0.2"
            << "kancelar"
            << "system" << QByteArray("[TFheslo]\r\nEdit1_Text=petr\r\n");
        QTest::newRow("installed, user file: the user's name, the office's server")
            << none << office << users << "10.0.0.2"
            << "moje"
            << "system" << QByteArray("[LogON]\r\nIP=10.6.6.6\r\n[TFheslo]\r\nEdit1_Text=petr\r\n");
        QTest::newRow("installed, no system file: the defaults, as for a missing file")
            << none << none << users << "127.0.0.1"
            << "moje"
            << "system" << QByteArray("[LogON]\r\nIP=10.6.6.6\r\n[TFheslo]\r\nEdit1_Text=petr\r\n");
    }
    void settingsFiles()
    {
        QFETCH(QByteArray, besideProgram);
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, user);
        QFETCH(QString, server);
        QFETCH(QString, remembered);
        QFETCH(QString, sender);
        QFETCH(QByteArray, userAfter);
        QTemporaryDir root;
        // Builds a fake tree under the temporary root. The trailing slashes let file names be
        // appended directly, as the eet.ini expectation below does.
        const QString programDir = root.filePath(QStringLiteral("usr/lib/vexlot")) + QLatin1Char('/');
        const QString systemDir = root.filePath(QStringLiteral("etc/vexlot")) + QLatin1Char('/');
        const QString configHome = root.filePath(QStringLiteral("home/petr/.config"));
        const QString userFile = configHome + QStringLiteral("/vexlot/Vexlot.ini");
        // put skips null content so absent files really do not exist. A QVERIFY inside the lambda
        // returns only from the lambda, not from the test slot.
        const auto put = [](const QString &path, const QByteArray &content) {
            if (content.isNull())
                return;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        put(programDir + QStringLiteral("Vexlot.ini"), besideProgram);
        put(systemDir + QStringLiteral("Vexlot.ini"), system);
        put(userFile, user);
        // The program directory must exist even when no file is placed in it.
        QDir().mkpath(programDir);
        // The system and user folders are pointed into the fake tree through the environment. The
        // old values are saved first, and the scope guard puts them back when the slot exits,
        // including after a failed check.
        const QByteArray oldSysconf = qgetenv("VEXLOT_SYSCONFDIR");
        const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("VEXLOT_SYSCONFDIR", oldSysconf);
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        });
        qputenv("VEXLOT_SYSCONFDIR", systemDir.toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());

        const SettingsFiles files = SettingsFiles::mainFiles(programDir);
        QCOMPARE(LogOn::readFile(files.office()).ip, server);
        QCOMPARE(readLoginName(files), remembered);
        // eet.ini is expected beside the program in portable rows and in the system directory in
        // installed rows.
        QCOMPARE(SettingsFiles::senderFile(programDir),
                 (sender == QLatin1String("program") ? programDir : systemDir) + QStringLiteral("eet.ini"));

        writeLoginName(files, QStringLiteral("petr"));
        QCOMPARE(readLoginName(files), QStringLiteral("petr"));
        // The office's files stay as they were; only one file learns the name.
        QCOMPARE(readFile(systemDir + QStringLiteral("Vexlot.ini")), system.isNull() ? QByteArray() : system);
        QCOMPARE(readFile(userFile), userAfter.isNull() ? QByteArray() : userAfter);
        // Portable rows get the name at the end of the program's file; installed rows must not
        // create a file beside the program.
        if (besideProgram.isNull())
            QVERIFY(!QFile::exists(programDir + QStringLiteral("Vexlot.ini")));
        else
            QVERIFY(readFile(programDir + QStringLiteral("Vexlot.ini")).endsWith("Edit1_Text=petr\r\n"));
    }

    // The demo's tool sets [LogON] keys with the same code and keeps the rest,
    // the clerk's remembered name above all.
    void settingsToolChangesOnlyItsKeys()
    {
        // vexini takes a path, a section and key=value pairs. It must replace IP, add the missing
        // SQLport and Database after the section's last key, and keep the existing User bytes and
        // the [TFheslo] section exactly.
        QTemporaryDir dir;
        const QString path = writeFile(dir, QByteArray("[LogON]\r\nIP=10.0.0.1\r\nUser=Ji\xf8\xed\r\n"
                                                       "[TFheslo]\r\nEdit1_Text=R\xf9\x9e"
                                                       "ena\r\n"));
        QProcess p;
        p.start(QStringLiteral(VEXLOT_PROGRAM_DIR "/vexini"),
                {path, QStringLiteral("LogON"), QStringLiteral("IP=127.0.0.1"), QStringLiteral("SQLport=33306"),
                 QStringLiteral("Database=vexlot")});
        // Waits up to 30 seconds; a program that fails to start or hangs fails here.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(readFile(path), QByteArray("[LogON]\r\nIP=127.0.0.1\r\nUser=Ji\xf8\xed\r\nSQLport=33306\r\n"
                                            "Database=vexlot\r\n[TFheslo]\r\nEdit1_Text=R\xf9\x9e"
                                            "ena\r\n"));
    }

    // Each row changes at most one logon field from the test server's working values. errorPart is
    // text the error message must contain.
    void connection_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("errorPart"); // empty: the connection opens
        QTest::newRow("test server") << ""
                                     << "";
        QTest::newRow("letters in the port") << "port=abc"
                                             << "abc";
        QTest::newRow("server down") << "port=1"
                                     << "Nelze se spojit";
        QTest::newRow("wrong password") << "password=nope"
                                        << "odmítl přihlášení";
        QTest::newRow("no such database") << "database=vexlot_nonexistent"
                                          << "vexlot_nonexistent";
    }
    void connection()
    {
        QFETCH(QString, change);
        QFETCH(QString, errorPart);
        LogOn l = testdb::logOn(QStringLiteral("settings"));
        // section splits at the first '=', so a value may itself contain '='. An empty change
        // gives an empty key and leaves every field as it was.
        const QString key = change.section(QLatin1Char('='), 0, 0);
        const QString value = change.section(QLatin1Char('='), 1);
        if (key == QLatin1String("port"))
            l.port = value;
        else if (key == QLatin1String("password"))
            l.password = value;
        else if (key == QLatin1String("database"))
            l.database = value;
        // Each row opens its connection under a name built from its data tag, so no two rows share
        // a connection name.
        const QString name = QStringLiteral("conn-") + QString::fromLatin1(QTest::currentDataTag());
        try {
            // openConnection throws DbError when the connection fails. On success, a query
            // returning a non-ASCII letter must come back unchanged, which checks the connection's
            // character set.
            Db db(openConnection(l, name));
            QVERIFY2(errorPart.isEmpty(), "connected although it should not");
            QCOMPARE(db.scalar(QStringLiteral("SELECT 'ž'")).toString(), QStringLiteral("ž"));
        } catch (const DbError &e) {
            // An error passes only in rows that expect one, and only if its text contains the
            // expected part.
            QVERIFY2(!errorPart.isEmpty(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(errorPart), qPrintable(e.text()));
        }
        // No file with the password appears beside the program.
        QVERIFY(!QFile::exists(kvofx::programDir() + QStringLiteral("log.on")));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because this .cpp declares a Q_OBJECT
// class.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
