// The helper library: rounding, money texts, date texts, the workstation's
// address and the program's version.
#include "core/KvoFx.h"
#include "core/Money.h"
#include "core/Seams.h"

#include <QTest>
#include <cmath>

// Qt Test cases for the rounding, money, date, address, version and program-path helpers and for
// the process launcher. Each _data slot fills a table that the slot of the same name without _data
// then runs once per row.
class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    // Rows expect half-way values to go away from zero in both signs. A negative n rounds to tens,
    // hundreds and so on: 1234.5 with n = -2 gives 1200, and 1250 gives 1300. The 1.005 row
    // expects 1.0 because the double nearest 1.005 lies just below it, so the result follows the
    // binary value, not the decimal text.
    void roundNDec_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("expected");
        QTest::newRow("41.322 to 2") << 41.322 << 2 << 41.32;
        QTest::newRow("0.125 is exact, goes up") << 0.125 << 2 << 0.13;
        QTest::newRow("-0.125 goes away from zero") << -0.125 << 2 << -0.13;
        QTest::newRow("1234.5 to 0") << 1234.5 << 0 << 1235.0;
        QTest::newRow("1.005 is a bit less in binary") << 1.005 << 2 << 1.0;
        QTest::newRow("2.5 half up") << 2.5 << 0 << 3.0;
        QTest::newRow("-2.5 half away") << -2.5 << 0 << -3.0;
        QTest::newRow("2.4999") << 2.4999 << 0 << 2.0;
        QTest::newRow("negative places") << 1234.5 << -2 << 1200.0;
        QTest::newRow("1250 to hundreds") << 1250.0 << -2 << 1300.0;
        // 1200 / 1.21 is about 991.7355, so rounding to two places must give 991.74.
        QTest::newRow("1200 / 1.21") << 1200 / 1.21 << 2 << 991.74;
    }
    void roundNDec()
    {
        QFETCH(double, x);
        QFETCH(int, n);
        QFETCH(double, expected);
        // The int column is narrowed to std::int16_t, the type Round_nDec takes; every n in the
        // table fits. QCOMPARE on doubles compares fuzzily, so tiny binary differences in the
        // result do not fail a row.
        QCOMPARE(kvofx::Round_nDec(x, static_cast<std::int16_t>(n)), expected);
    }

    // MyRound must give positive zero for -0.4. QCOMPARE alone would accept -0.0, because it
    // equals 0.0, so signbit checks the sign separately.
    void myRoundGivesPlainZero()
    {
        const double r = kvofx::MyRound(-0.4);
        QCOMPARE(r, 0.0);
        QVERIFY(!std::signbit(r));
        QCOMPARE(kvofx::MyRound(0), 0.0);
        QCOMPARE(kvofx::MyRound(-2.5), -3.0);
    }

    // Units are ten-thousandths, so 1200 is 12000000 units and 0,0001 is 1 unit. Input takes a
    // comma or a point as the decimal mark. SQL text uses a point and note text a comma, and both
    // drop trailing zeros and a bare decimal mark.
    void moneyTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("note");
        QTest::newRow("whole") << "1200" << qint64(12000000) << "1200"
                               << "1200";
        QTest::newRow("comma") << "1200,5" << qint64(12005000) << "1200.5"
                               << "1200,5";
        QTest::newRow("point") << "991.74" << qint64(9917400) << "991.74"
                               << "991,74";
        QTest::newRow("negative") << "-41.32" << qint64(-413200) << "-41.32"
                                  << "-41,32";
        QTest::newRow("four decimals") << "0,0001" << qint64(1) << "0.0001"
                                       << "0,0001";
        QTest::newRow("trailing zeros dropped") << "50,00" << qint64(500000) << "50"
                                                << "50";
        // " 12 242,10 " with the outer and thousands blanks removed is 12242.10, so 122421000
        // units and texts without the final zero.
        QTest::newRow("blanks as thousands") << " 12 242,10 " << qint64(122421000) << "12242.1"
                                             << "12242,1";
        QTest::newRow("comma, no decimals") << "12," << qint64(120000) << "12"
                                            << "12";
        QTest::newRow("zero") << "0" << qint64(0) << "0"
                              << "0";
        QTest::newRow("below one, negative") << "-0,5" << qint64(-5000) << "-0.5"
                                             << "-0,5";
    }
    void moneyTexts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, units);
        QFETCH(QString, sql);
        QFETCH(QString, note);
        const auto m = Money::parse(typed);
        QVERIFY(m.has_value());
        QCOMPARE(m->units(), units);
        QCOMPARE(m->toSqlText(), sql);
        QCOMPARE(m->toNoteText(), note);
    }

    void moneyRefusesHalfTypedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        // Each rejected text is also its row's name. The rejects cover more than four decimals,
        // several marks, letters, a doubled sign and exponent notation.
        for (const char *t : {"", "abc", "1,2,3", "1.23456", "12a", "--5", ",5x", "1e5"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void moneyRefusesHalfTypedAmounts()
    {
        QFETCH(QString, typed);
        QVERIFY(!Money::parse(typed).has_value());
    }

    // fromVariant turns the database's decimal text into exact units. A null variant yields zero
    // units instead of failing.
    void moneyFromDatabaseIsExact()
    {
        QCOMPARE(Money::fromVariant(QVariant(QStringLiteral("991.74"))).units(), qint64(9917400));
        QCOMPARE(Money::fromVariant(QVariant()).units(), qint64(0));
        // 0.1 + 0.2 in binary is not 0.3; in money it is.
        QCOMPARE((*Money::parse(QStringLiteral("0,1")) + *Money::parse(QStringLiteral("0,2"))).toSqlText(),
                 QStringLiteral("0.3"));
    }

    // One fixed moment printed three ways: VratDatumCasMy gives the year-first SQL style, while
    // stampDateTime and shortDate give day-first forms with dots.
    void dateTexts()
    {
        const QDateTime t(QDate(2018, 4, 3), QTime(9, 2, 5));
        QCOMPARE(kvofx::VratDatumCasMy(t), QStringLiteral("2018-04-03 09:02:05"));
        QCOMPARE(kvofx::stampDateTime(t), QStringLiteral("03.04.2018 09:02:05"));
        QCOMPARE(kvofx::shortDate(t.date()), QStringLiteral("03.04.2018"));
        // For a file that does not exist, fileDateTime returns a value that prints as midnight of
        // 1899-12-30.
        QCOMPARE(kvofx::VratDatumCasMy(kvofx::fileDateTime(QStringLiteral("/no/such/file"))),
                 QStringLiteral("1899-12-30 00:00:00"));
    }

    // lastIPv4 returns the last IPv4 address in the list and passes over IPv6 entries. An empty
    // list gives an empty string.
    void lastAddressOfTheList()
    {
        using A = QHostAddress;
        QCOMPARE(kvofx::lastIPv4({A(QStringLiteral("10.0.0.5")), A(QStringLiteral("192.168.1.7"))}),
                 QStringLiteral("192.168.1.7"));
        QCOMPARE(kvofx::lastIPv4({A(QStringLiteral("10.0.0.5")), A(QStringLiteral("fe80::1"))}),
                 QStringLiteral("10.0.0.5"));
        QCOMPARE(kvofx::lastIPv4({}), QString());
    }

    // The version text must split on dots into exactly four parts, each of which parses as an
    // unsigned short.
    void versionHasFourNumbers()
    {
        const QStringList parts = kvofx::buildVersionText().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 4);
        for (const QString &p : parts) {
            bool ok = false;
            p.toUShort(&ok);
            QVERIFY(ok);
        }
    }

    // programDir must end in a separator and name the executable's directory; links are resolved
    // before the comparison. programPath must build its names inside that directory.
    void programPathIsBesideTheExecutable()
    {
        const QString dir = kvofx::programDir();
        QVERIFY(dir.endsWith(QDir::separator()));
        QCOMPARE(QFileInfo(dir).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
        QVERIFY(kvofx::programPath(QStringLiteral("vexprint")).startsWith(dir));
    }

    // The production launcher starts a real program, waiting for it or not.
    void launcherStartsRealPrograms()
    {
        // VEXLOT_PROGRAM_DIR is a string macro pasted in front of "/vexprint". start must return
        // true for an existing program both when waiting (third argument true) and when not, and
        // false for a missing program either way.
        ProcessLauncher launcher;
        const QString vexprint = QStringLiteral(VEXLOT_PROGRAM_DIR "/vexprint");
        QVERIFY(launcher.start(vexprint, {QStringLiteral("--version")}, true));
        QVERIFY(launcher.start(vexprint, {QStringLiteral("--version")}, false));
        QVERIFY(!launcher.start(QStringLiteral("/no/such/program"), {QStringLiteral("/UCTE")}, true));
        QVERIFY(!launcher.start(QStringLiteral("/no/such/program"), {}, false));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because this .cpp declares a Q_OBJECT
// class.
QTEST_MAIN(TestHelpers)
#include "test_helpers.moc"
