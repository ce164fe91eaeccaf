// The QR code generator and the image converter, run as the real programs.
#include "PdfTools.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
int runTool(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + name, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}
} // namespace

class TestTools : public QObject
{
    Q_OBJECT
private slots:
    // The card's QR text comes back exactly from the JPEG the card template shows.
    void qrTextSurvivesTheJpeg_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("level");
        QTest::newRow("plate with a blank") << "10001|3C4 1234"
                                            << "H";
        QTest::newRow("no plate") << "10001|"
                                  << "H";
        QTest::newRow("Czech letters and quotes") << "50001|ŽLUŤOUČKÝ \"KŮŇ\" 'x'"
                                                  << "L";
    }
    void qrTextSurvivesTheJpeg()
    {
        QFETCH(QString, text);
        QFETCH(QString, level);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("qrc.png"));
        QCOMPARE(runTool(QStringLiteral("qrcode"), {"-o", png, "-s", "5", "-l", level, text}), 0);
        QCOMPARE(runTool(QStringLiteral("png2jpg"), {"-i", png, "-o", dir.path()}), 0);
        const QString jpg = dir.filePath(QStringLiteral("qrc.jpg"));
        QVERIFY(QFile::exists(jpg));
        QCOMPARE(pdftools::qrCodesInImage(jpg), QStringList{text});
        // Modules of 5 pixels with the quiet zone of 4 modules on each side.
        const QImage img(png);
        QCOMPARE(img.width() % 5, 0);
        QVERIFY(img.width() >= (21 + 8) * 5);
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("qrcode without text") << "qrcode" << QStringList{"-o", "@/x.png"} << 2;
        QTest::newRow("qrcode without file") << "qrcode" << QStringList{"text"} << 2;
        QTest::newRow("qrcode bad level") << "qrcode" << QStringList{"-o", "@/x.png", "-l", "X", "t"} << 2;
        QTest::newRow("qrcode unwritable file") << "qrcode" << QStringList{"-o", "@/no/dir/x.png", "t"} << 1;
        QTest::newRow("png2jpg missing input") << "png2jpg" << QStringList{"-i", "@/none.png", "-o", "@"} << 1;
        QTest::newRow("png2jpg without output") << "png2jpg" << QStringList{"-i", "@/none.png"} << 2;
    }
    void badCommandLines()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        for (QString &a : args)
            a.replace(QLatin1Char('@'), dir.path());
        QCOMPARE(runTool(tool, args), exitCode);
    }
};

QTEST_MAIN(TestTools)
#include "test_tools.moc"
