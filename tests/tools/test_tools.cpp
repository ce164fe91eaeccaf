// The QR code generator and the image converter, run as the real programs.
#include "PdfTools.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qrencode.h>

namespace {
// Runs the built program from VEXLOT_PROGRAM_DIR and returns its exit code. It returns -1 when the
// program has not finished within 30 seconds and -2 when it crashed, so a hang or crash never
// matches an expected 0, 1 or 2.
int runTool(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VEXLOT_PROGRAM_DIR "/") + name, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}
// The image the tool draws for a matrix: modules of 5 pixels, 4 modules of quiet zone.
QImage drawn(const QRcode *code)
{
    // Four quiet modules on each side add 8 to the width, and each module is 5 pixels, e.g. a
    // version 1 matrix of 21 gives (21 + 8) * 5 = 145 pixels.
    const int side = (code->width + 8) * 5;
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the low bit of each libqrencode module byte marks a dark module; the other bits
            // are ignored.
            if (code->data[y * code->width + x] & 1)
                for (int dy = 0; dy < 5; ++dy)
                    for (int dx = 0; dx < 5; ++dx)
                        img.setPixel((x + 4) * 5 + dx, (y + 4) * 5 + dy, 0);
        }
    }
    return img;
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
        QTest::newRow("plate with a letter outside ASCII") << "10002|1AB 2345 Ž"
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
        // The tool draws 5-pixel modules at the row's level, and png2jpg then writes qrc.jpg
        // beside the PNG, keeping its base name.
        QCOMPARE(runTool(QStringLiteral("qrcode"), {"-o", png, "-s", "5", "-l", level, text}), 0);
        QCOMPARE(runTool(QStringLiteral("png2jpg"), {"-i", png, "-o", dir.path()}), 0);
        const QString jpg = dir.filePath(QStringLiteral("qrc.jpg"));
        QVERIFY(QFile::exists(jpg));
        // The JPEG must decode to exactly the one text, so lossy compression must not break any
        // module.
        QCOMPARE(pdftools::qrCodesInImage(jpg), QStringList{text});
        // Modules of 5 pixels with the quiet zone of 4 modules on each side.
        const QImage img(png);
        QCOMPARE(img.width() % 5, 0);
        // 21 is the smallest matrix width, so any valid image is at least 145 pixels wide.
        QVERIFY(img.width() >= (21 + 8) * 5);
    }

    // ASCII text is encoded as plain bytes, as it always was; other text is
    // marked as UTF-8 (its image differs from the plain bytes' one) and reads
    // back exactly (checked above).
    void utf8MarkedOnlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ASCII plate") << "10001|3C4 1234" << true;
        QTest::newRow("no plate") << "10001|" << true;
        QTest::newRow("letter outside ASCII") << "10002|1AB 2345 Ž" << false;
    }
    void utf8MarkedOnlyWhenNeeded()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("qrc.png"));
        QCOMPARE(runTool(QStringLiteral("qrcode"), {"-o", png, "-s", "5", "-l", "H", text}), 0);
        const QByteArray bytes = text.toUtf8();
        // Version 0 lets the library pick the smallest version that fits, at level H with no ECI
        // header: this is the plain-bytes encoding the tool should reproduce for ASCII text.
        QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                         0, QR_ECLEVEL_H);
        QVERIFY(code);
        const QImage bytesOnly = drawn(code);
        QRcode_free(code);
        // The PNG is converted to Grayscale8 so that only pixels are compared. They match only
        // when the tool added no ECI header.
        QCOMPARE(QImage(png).convertToFormat(QImage::Format_Grayscale8) == bytesOnly, plain);
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Command-line mistakes end with 2, and files that cannot be read or written end with 1.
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
        // "@" becomes the temporary folder, so "@/no/dir/x.png" points into a subfolder that does
        // not exist.
        for (QString &a : args)
            a.replace(QLatin1Char('@'), dir.path());
        QCOMPARE(runTool(tool, args), exitCode);
    }
};

QTEST_MAIN(TestTools)
#include "test_tools.moc"
