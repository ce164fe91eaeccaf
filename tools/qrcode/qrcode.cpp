// qrcode: writes the QR code of a text as a PNG image.
//
//   qrcode -o FILE -s SIZE -l L|M|Q|H TEXT
//
// SIZE is the width of one module in pixels (default 3), -l the error
// correction level (default L). The text is encoded as UTF-8 bytes, exactly as
// given; a text with letters outside ASCII is marked with the ECI designator of
// UTF-8 (26), so that readers decode it exactly instead of guessing a code page.
// ASCII text carries no designator. The image has the usual quiet zone of four
// modules.
#include <QCoreApplication>
#include <QImage>
#include <QTextStream>

#include <qrencode.h>

#include <algorithm>

namespace {
int usage(const QString &why)
{
    QTextStream(stderr) << "qrcode: " << why << "\nusage: qrcode -o FILE -s SIZE -l L|M|Q|H TEXT\n";
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString out;
    QString text;
    bool haveText = false;
    int size = 3;
    QRecLevel level = QR_ECLEVEL_L;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == QLatin1String("-o") || a == QLatin1String("-s") || a == QLatin1String("-l")) && i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(a));
        if (a == QLatin1String("-o")) {
            out = args[++i];
        } else if (a == QLatin1String("-s")) {
            bool ok = false;
            size = args[++i].toInt(&ok);
            if (!ok || size < 1 || size > 100)
                return usage(QStringLiteral("size must be a number from 1 to 100"));
        } else if (a == QLatin1String("-l")) {
            const QString l = args[++i].toUpper();
            if (l == QLatin1String("L"))
                level = QR_ECLEVEL_L;
            else if (l == QLatin1String("M"))
                level = QR_ECLEVEL_M;
            else if (l == QLatin1String("Q"))
                level = QR_ECLEVEL_Q;
            else if (l == QLatin1String("H"))
                level = QR_ECLEVEL_H;
            else
                return usage(QStringLiteral("level must be L, M, Q or H"));
        } else if (!haveText) {
            text = a;
            haveText = true;
        } else {
            return usage(QStringLiteral("more than one text"));
        }
    }
    if (out.isEmpty())
        return usage(QStringLiteral("no output file"));
    if (!haveText)
        return usage(QStringLiteral("no text"));

    const QByteArray data = text.toUtf8();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const bool ascii = std::all_of(data.cbegin(), data.cend(), [](char c) { return uchar(c) < 0x80; });
    QRcode *code = nullptr;
    if (ascii) {
        code = QRcode_encodeData(int(data.size()), bytes, 0, level);
    } else {
        constexpr unsigned EciUtf8 = 26;
        QRinput *input = QRinput_new2(0, level);
        if (input && QRinput_appendECIheader(input, EciUtf8) == 0
            && QRinput_append(input, QR_MODE_8, int(data.size()), bytes) == 0)
            code = QRcode_encodeInput(input);
        if (input)
            QRinput_free(input);
    }
    if (!code) {
        QTextStream(stderr) << "qrcode: the text cannot be encoded\n";
        return 1;
    }
    constexpr int Quiet = 4;
    const int modules = code->width + 2 * Quiet;
    QImage img(modules * size, modules * size, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < size; ++dy) {
                uchar *line = img.scanLine((y + Quiet) * size + dy);
                for (int dx = 0; dx < size; ++dx)
                    line[(x + Quiet) * size + dx] = 0;
            }
        }
    }
    QRcode_free(code);
    if (!img.save(out, "PNG")) {
        QTextStream(stderr) << "qrcode: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
