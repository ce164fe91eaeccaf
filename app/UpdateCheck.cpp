/*
 * Checks the update server for a newer program and can fetch the updater. zjistinv downloads the
 * version file into the working folder and takes the date-time text from its second line with
 * serverText. It compares that text with the installed file's date, records both in verze.log and,
 * on "A" with download, fetches the updater and marks it executable. DownloadURL_NOCache streams
 * each reply into a QSaveFile inside a local event loop and commits only a complete success, so a
 * failed download never replaces an existing file. File problems are raised as DbError.
 */
#include "UpdateCheck.h"

#include "data/Db.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>

namespace update {

namespace {
// No byte for this long ends a download; the server is then taken as unreachable.
constexpr int StallTimeoutMs = 60000;

// The system's proxy settings, except for the workstation itself.
class SystemProxies : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

bool isSuccess(QNetworkReply *reply)
{
    // A reply with no HTTP status yields 0, which fails the range check. Redirects, 304 and 404
    // also count as failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

// The lines of a text file, split at CR LF, LF or CR alone.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Soubor %1 nelze číst: %2").arg(path, f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    if (text.isEmpty())
        return {};
    // "\r\n" comes first in the alternation, so a CR LF pair is one break, not two. For example
    // "a\r\nb\n" splits into "a", "b" and "", and the trailing empty piece is dropped below.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Only one trailing empty line is removed; blank lines inside the text stay as empty entries.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeLog(const QString &path, const QString &local, const QString &server)
{
    // Through QSaveFile the log is replaced whole on commit, and a failed write leaves the
    // previous verze.log as it was.
    QSaveFile f(path);
    const QByteArray out =
        (QStringLiteral("Verze programu: ") + local + QStringLiteral("\nVerze internet: ") + server + QLatin1Char('\n'))
            .toUtf8();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text) || f.write(out) != out.size() || !f.commit())
        throw DbError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, f.errorString()));
}
} // namespace

QString fileUrl(const QString &fileName)
{
    return QStringLiteral("http://") + QString::fromLatin1(LogOn::DefaultHost) + QStringLiteral(":8082/soubory/")
           + fileName;
}

bool DownloadURL_NOCache(const QString &url, const QString &target)
{
    QNetworkAccessManager manager;
    // The manager takes ownership of the factory and deletes it with itself.
    manager.setProxyFactory(new SystemProxies);
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kordan"));
    // The Qt cache is neither read nor filled, and the two headers ask proxies and the server for
    // a fresh copy as well.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // A stall of this length aborts the reply with an error, so isSuccess fails and the download
    // returns false, not a timeout exception.
    request.setTransferTimeout(StallTimeoutMs);

    // The body goes to a temporary file beside the target, which replaces the
    // target only when the whole answer has arrived.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Soubor %1 nelze vytvořit: %2").arg(target, file.errorString()));

    QNetworkReply *reply = manager.get(request);
    QString writeError;
    // Each piece is read even after a failure so the buffer drains. It is written only while the
    // status is a success and no earlier write has failed.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray piece = reply->readAll();
        if (!isSuccess(reply) || !writeError.isEmpty())
            return;
        if (file.write(piece) != piece.size()) {
            writeError = file.errorString();
            // Aborting ends the reply, which emits finished and ends the loop. The recorded
            // writeError then takes precedence over the plain false return.
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would never emit finished again, so the loop is entered
    // only while it is still running.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Data still buffered after the last readyRead is written only when the whole reply succeeded.
    const QByteArray rest = reply->readAll();
    const bool ok = isSuccess(reply) && writeError.isEmpty();
    if (ok && file.write(rest) != rest.size())
        writeError = file.errorString();
    reply->deleteLater();
    // A write failure throws, while a server or network failure only returns false. In both cases
    // the temporary file is discarded and target is left untouched.
    if (!writeError.isEmpty()) {
        file.cancelWriting();
        throw DbError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(target, writeError));
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    // The commit replaces the target with the completed temporary file in one step.
    if (!file.commit())
        throw DbError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(target, file.errorString()));
    return true;
}

QString serverText(const QString &line, const QString &programFile)
{
    QString t = line;
    // For example, with programFile "prog.exe" the line "PROG.EXE 12.000" becomes "| 12.000", and
    // after the next replacement "| 12|". The text between the first two bars, trimmed, is "12".
    if (!programFile.isEmpty())
        t.replace(programFile, QStringLiteral("|"), Qt::CaseInsensitive);
    t.replace(QStringLiteral(".000"), QStringLiteral("|"));
    const int first = t.indexOf(QLatin1Char('|'));
    if (first < 0)
        return QString();
    const int second = t.indexOf(QLatin1Char('|'), first + 1);
    const int end = second < 0 ? t.size() : second;
    // Without a second bar, the text runs from the first bar to the end of the line.
    return t.mid(first + 1, end - first - 1).trimmed();
}

QString zjistinv(const QString &name, const QString &programFile, bool download, const QString &dir)
{
    const QString versionFile = name + QStringLiteral(".ver");
    const QString versionPath = workFile(dir, versionFile);

    // The old copy is removed first because a failed download leaves target as it was. Only then
    // does the existence test below tell a fresh file from a stale one.
    QFile::remove(versionPath);
    // The return value is not used, since the file's existence decides. A DbError from writing
    // still propagates to the caller.
    DownloadURL_NOCache(fileUrl(versionFile), versionPath);
    if (!QFileInfo::exists(versionPath))
        return QStringLiteral("N");

    const QStringList lines = fileLines(versionPath);
    if (lines.size() < 2)
        throw DbError(
            QStringLiteral("Soubor %1 ze serveru aktualizací nemá druhý řádek s datem programu.").arg(versionFile));
    const QString server = serverText(lines.at(1), programFile);
    const QString local = kvofx::VratDatumCasMy(GetFileDateTime(dir + programFile));
    // A plain comparison of the two texts, character by character.
    QString result = server > local ? QStringLiteral("A") : QStringLiteral("N");
    // The log is written before the updater download, so it records the comparison even when that
    // download then fails.
    writeLog(workFile(dir, QStringLiteral("verze.log")), local, server);

    if (result == QLatin1String("A") && download) {
        const QString updaterPath = update::updaterPath(name, dir);
        // Unlike the version file, a failing updater download is caught and turned into "E"
        // instead of propagating.
        try {
            if (DownloadURL_NOCache(fileUrl(kvofx::executableName(name)), updaterPath)) {
                // The execute bits are added so the launcher can start the stored updater.
                QFile::setPermissions(updaterPath, QFile::permissions(updaterPath) | QFile::ExeOwner | QFile::ExeUser
                                                       | QFile::ExeGroup);
            } else {
                result = QStringLiteral("E");
            }
        } catch (const DbError &) {
            result = QStringLiteral("E");
        }
    }
    return result;
}

QString updaterPath(const QString &name, const QString &dir)
{
    return workFile(dir, kvofx::executableName(name));
}

QString ownProgramFile()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace update
