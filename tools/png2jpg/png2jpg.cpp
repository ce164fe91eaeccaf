// png2jpg: converts an image to JPEG.
//
//   png2jpg -i FILE -o DIR
//
// Writes DIR/<FILE's base name>.jpg ("qrc.png" gives "qrc.jpg"), replacing a
// file of that name.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

namespace {
// Command-line errors end with exit code 2, while images that cannot be read or written end with
// 1.
int usage(const QString &why)
{
    QTextStream(stderr) << "png2jpg: " << why << "\nusage: png2jpg -i FILE -o DIR\n";
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString in;
    QString dir;
    for (int i = 0; i < args.size(); ++i) {
        // The value is checked before args[++i] is read, so a trailing "-o" gives a usage error
        // instead of reading past the end.
        if ((args[i] == QLatin1String("-i") || args[i] == QLatin1String("-o")) && i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(args[i]));
        if (args[i] == QLatin1String("-i"))
            in = args[++i];
        else if (args[i] == QLatin1String("-o"))
            dir = args[++i];
        else
            return usage(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    if (in.isEmpty() || dir.isEmpty())
        return usage(QStringLiteral("both -i and -o are needed"));

    QImageReader reader(in);
    QImage img = reader.read();
    if (img.isNull()) {
        QTextStream(stderr) << "png2jpg: cannot read " << in << ": " << reader.errorString() << "\n";
        return 1;
    }
    // JPEG has no transparency: a transparent pixel becomes white.
    QImage flat = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < flat.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(flat.scanLine(y));
        for (int x = 0; x < flat.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Composites over white: a = 0 gives 255, a = 255 keeps c, and a = 128 over c = 0
            // gives (0 + 255 * 127) / 255 = 127.
            const auto over = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
            line[x] = qRgb(over(qRed(line[x])), over(qGreen(line[x])), over(qBlue(line[x])));
        }
    }
    // The opaque result drops its alpha channel before it is saved as a JPEG at quality 95.
    flat = flat.convertToFormat(QImage::Format_RGB32);
    // completeBaseName keeps all but the last suffix, so "a.b.png" becomes "a.b.jpg".
    const QString out = QDir(dir).filePath(QFileInfo(in).completeBaseName() + QStringLiteral(".jpg"));
    if (!flat.save(out, "JPG", 95)) {
        QTextStream(stderr) << "png2jpg: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
