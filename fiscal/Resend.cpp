#include "Resend.h"

#include "core/KvoFx.h"
#include "core/Seams.h"
#include "data/Db.h"

#include <QFile>
#include <QSaveFile>

namespace fiscal {

namespace {
const QString LogMissing = QStringLiteral("Chyba souboru LOG - neni");
const QString LogEmpty = QStringLiteral("Chyba souboru LOG - nic");

// One sender run: the old log goes first, so a run that writes nothing is seen.
int runSender(Launcher &launcher, const QString &dir, const QString &mode, QString &error)
{
    const QString log = senderLogPath(dir);
    QFile::remove(log);
    launcher.start(dir + kvofx::executableName(QStringLiteral("eet")), {mode + QStringLiteral("|True")}, true);
    return readSenderCount(log, error);
}
} // namespace

QString senderLogPath(const QString &dir)
{
    return dir + QStringLiteral("eet_vysl.log");
}

QString ResendResult::summary() const
{
    return QStringLiteral("k odeslání %1\nodesláno %2\nzbývá (neodesláno) %3").arg(toSend).arg(sent).arg(remainder());
}

QString ResendResult::statusText() const
{
    if (remainder() <= 0)
        return QString();
    return QStringLiteral("  EET: %1 neodeslaných účtenek").arg(remainder());
}

int readSenderCount(const QString &logPath, QString &error)
{
    QFile f(logPath);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        error = LogMissing;
        return 0;
    }
    // Only the first line counts; whatever follows it is the sender's own.
    QByteArray first = f.readLine();
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    const int cr = first.indexOf('\r');
    if (cr >= 0)
        first.truncate(cr);
    const QString line = QString::fromUtf8(first).trimmed();
    if (line.isEmpty()) {
        error = LogEmpty;
        return 0;
    }
    bool ok = false;
    const int n = line.toInt(&ok, 10);
    if (!ok)
        throw DbError(QStringLiteral("„%1“ není platné celé číslo (soubor %2).").arg(line, logPath));
    return n;
}

ResendResult resendReceipts(Launcher &launcher, const QString &dir)
{
    ResendResult r;
    r.toSend = runSender(launcher, dir, QStringLiteral("2"), r.error);
    if (!r.error.isEmpty())
        return r;
    r.sent = runSender(launcher, dir, QStringLiteral("3"), r.error);
    return r;
}

void writePrinterList(const QString &path, const QStringList &names)
{
    QSaveFile f(path);
    QByteArray out;
    for (const QString &n : names)
        out += n.toUtf8() + '\n';
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text) || f.write(out) != out.size() || !f.commit())
        throw DbError(QStringLiteral("Seznam tiskáren nelze zapsat do %1: %2").arg(path, f.errorString()));
}

} // namespace fiscal
