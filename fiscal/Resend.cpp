/*
 * Drives the external sender "eet" through two waited runs and reads each run's outcome back from
 * one log in the working folder. resendReceipts counts with mode "2", takes the day range from the
 * second line of the same log, asks through confirm, then sends with mode "3". runSender deletes
 * the log before each run, so readSenderCount can tell a run that wrote nothing. ResendResult
 * carries the counts and builds the question, information and status texts. A missing or empty log
 * stops the sequence through the error text, and a count that is not a number throws DbError.
 */
#include "Resend.h"

#include "core/IniFile.h"
#include "core/KvoFx.h"
#include "core/Seams.h"
#include "core/SettingsFiles.h"
#include "data/Db.h"
#include "data/Session.h"

#include <QFile>
#include <QSaveFile>

namespace fiscal {

namespace {
// These texts become ResendResult::error, which resendReceipts checks to stop before the next run.
const QString LogMissing = QStringLiteral("Chyba souboru LOG - neni");
const QString LogEmpty = QStringLiteral("Chyba souboru LOG - nic");

// One sender run: the old log goes first, so a run that writes nothing is seen.
int runSender(Launcher &launcher, const QString &dir, const QString &mode, QString &error)
{
    const QString log = senderLogPath(dir);
    // Without this, a count left by an earlier run would be read as this run's.
    QFile::remove(log);
    // One argument, such as "2|True"; true makes the launcher wait for the run to end.
    launcher.start(dir + kvofx::executableName(QStringLiteral("eet")), {mode + QStringLiteral("|True")}, true);
    return readSenderCount(log, error);
}

// The days the count run wrote after its count ("dny 2026-12-01 2026-12-13");
// nothing when it wrote none.
void readSenderDays(const QString &logPath, QDate &first, QDate &last)
{
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The first line holds the count, which readSenderCount reads.
    f.readLine();
    const QStringList words = QString::fromUtf8(f.readLine()).simplified().split(QLatin1Char(' '));
    // Any other shape leaves first and last as they were, so question() falls back to the text
    // without days.
    if (words.size() != 3 || words[0] != QLatin1String("dny"))
        return;
    const QDate a = QDate::fromString(words[1], QStringLiteral("yyyy-MM-dd"));
    const QDate b = QDate::fromString(words[2], QStringLiteral("yyyy-MM-dd"));
    // Both dates must parse; if only one does, neither is set.
    if (a.isValid() && b.isValid()) {
        first = a;
        last = b;
    }
}

QString czechDate(const QDate &d)
{
    return d.toString(QStringLiteral("d.M.yyyy"));
}
} // namespace

QString senderLogPath(const QString &dir)
{
    return workFile(dir, QStringLiteral("eet_vysl.log"));
}

QString ResendResult::summary() const
{
    return QStringLiteral("k odeslání %1\nodesláno %2\nzbývá (neodesláno) %3").arg(toSend).arg(sent).arg(remainder());
}

QString ResendResult::question(const QDate &fromDay) const
{
    QString text;
    // Equal days give the single-day wording; differing days give the range wording.
    if (firstDay.isValid() && lastDay.isValid())
        text = firstDay == lastDay
                   ? QStringLiteral("K odeslání je %1 účtenek dokladů ze dne %2.").arg(toSend).arg(czechDate(firstDay))
                   : QStringLiteral("K odeslání je %1 účtenek dokladů ze dnů %2 až %3.")
                         .arg(toSend)
                         .arg(czechDate(firstDay), czechDate(lastDay));
    else
        text = QStringLiteral("K odeslání je %1 účtenek.").arg(toSend);
    text += QLatin1Char('\n');
    if (fromDay.isValid())
        text += QStringLiteral("Evidují se doklady ode dne %1 (eet.ini, oddíl [EET], klíč evidovatOd).")
                    .arg(czechDate(fromDay));
    else
        text += QStringLiteral("Soubor eet.ini neurčuje den, od kterého se doklady evidují (oddíl [EET], klíč "
                               "evidovatOd): odešlou se všechny doklady bez účtenky.");
    return text + QStringLiteral("\nOdeslat je?");
}

QDate registeredFrom(const QString &dir)
{
    IniFile ini(SettingsFiles::senderFile(dir));
    ini.load();
    const QString t = ini.value(QStringLiteral("EET"), QStringLiteral("evidovatOd")).trimmed();
    // The day-first format is tried before ISO. A missing or empty key parses in neither and
    // yields a null date.
    for (const QString &format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return {};
}

QString ResendResult::statusText() const
{
    // Zero or below, including more sent than counted, gives an empty panel.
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
    // A UTF-8 byte-order mark would otherwise make the number unreadable.
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    // A log with bare CR line ends arrives as one line, so it is cut at the first CR: "12\r7"
    // reads as 12.
    const int cr = first.indexOf('\r');
    if (cr >= 0)
        first.truncate(cr);
    const QString line = QString::fromUtf8(first).trimmed();
    if (line.isEmpty()) {
        error = LogEmpty;
        return 0;
    }
    bool ok = false;
    // Base 10 accepts "-3" but rejects "3.0" or "3 x", which throw.
    const int n = line.toInt(&ok, 10);
    if (!ok)
        throw DbError(QStringLiteral("„%1“ není platné celé číslo (soubor %2).").arg(line, logPath));
    return n;
}

ResendResult resendReceipts(Launcher &launcher, const QString &dir, const std::function<bool(const QString &)> &confirm)
{
    ResendResult r;
    r.toSend = runSender(launcher, dir, QStringLiteral("2"), r.error);
    if (!r.error.isEmpty())
        return r;
    readSenderDays(senderLogPath(dir), r.firstDay, r.lastDay);
    // With nothing counted, or with no confirm given, the sending run follows without a question.
    if (r.toSend > 0 && confirm && !confirm(r.question(registeredFrom(dir)))) {
        r.declined = true;
        return r;
    }
    // Any error from the second run replaces r.error, while toSend is kept.
    r.sent = runSender(launcher, dir, QStringLiteral("3"), r.error);
    return r;
}

void writePrinterList(const QString &path, const QStringList &names)
{
    // QSaveFile replaces the earlier file only on commit, so a failed write leaves it intact.
    QSaveFile f(path);
    QByteArray out;
    for (const QString &n : names)
        out += n.toUtf8() + '\n';
    // Text mode writes each '\n' as CRLF on Windows.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text) || f.write(out) != out.size() || !f.commit())
        throw DbError(QStringLiteral("Seznam tiskáren nelze zapsat do %1: %2").arg(path, f.errorString()));
}

} // namespace fiscal
