/*
 * Reads PDFs back by running pdftotext, pdfinfo, pdftoppm and zbarimg as child processes and
 * parsing what they print. Every process goes through run(). info() picks one field out of
 * pdfinfo's output, which pageCount and pageSize build on. qrCodes renders the first page to a PNG
 * in a temporary folder and hands that file to qrCodesInImage.
 */
#include "PdfTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pdftools {

namespace {
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A process that cannot start or runs past 60 seconds yields an empty string, not partial
    // output; standard error is never read.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString info(const QString &pdfPath, const QString &key)
{
    const QString out = run(QStringLiteral("pdfinfo"), {pdfPath});
    // MultilineOption lets ^ and $ anchor at each line, so a line "Pages:   3" captures "3"; a key
    // that is absent gives an empty string.
    const QRegularExpression re(QStringLiteral("^") + key + QStringLiteral(":\\s*(.*)$"),
                                QRegularExpression::MultilineOption);
    return re.match(out).captured(1).trimmed();
}
} // namespace

QString text(const QString &pdfPath)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
}

int pageCount(const QString &pdfPath)
{
    // An empty or missing value converts to 0.
    return info(pdfPath, QStringLiteral("Pages")).toInt();
}

QString pageSize(const QString &pdfPath)
{
    // pdfinfo prints a line such as "595.276 x 841.89 pts (A4)"; both numbers are rounded, giving
    // "595 x 842", and a line that does not match gives an empty string.
    const QRegularExpression re(QStringLiteral("^([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch m = re.match(info(pdfPath, QStringLiteral("Page size")));
    return m.hasMatch()
               ? QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()))
               : QString();
}

QStringList qrCodesInImage(const QString &imagePath)
{
    const QString out = run(QStringLiteral("zbarimg"),
                            {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus"), imagePath});
    QStringList codes = out.split(QLatin1Char('\n'));
    // Drops the empty piece after the trailing newline, so no output at all becomes an empty list.
    codes.removeAll(QString());
    return codes;
}

QStringList qrCodes(const QString &pdfPath)
{
    QTemporaryDir dir;
    // Page 1 only, at 300 dpi; -singlefile makes the file page.png with no page number, and a
    // failed render simply yields no codes.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
         QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdfPath,
         dir.filePath(QStringLiteral("page"))});
    return qrCodesInImage(dir.filePath(QStringLiteral("page.png")));
}

} // namespace pdftools
