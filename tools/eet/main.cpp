// eet: the fiscal-receipt sender of the office.
//
//   eet "2|True"   writes the number of cash documents without fiscal results
//                  as the first line of eet_vysl.log, and the days of the
//                  first and last of them on the second ("dny 2026-12-01 2026-12-13")
//   eet "3|True"   registers those documents in the eet table and writes how
//                  many it registered
//
// It reads the connection from Vexlot.ini and its own settings from section
// [EET] of eet.ini, both beside it (an installed sender: both in the system's
// settings folder, see core/SettingsFiles.h); evidovatOd there is the day from which
// documents are registered (earlier ones, from before the office moved in,
// never are). The log lies beside it in a portable folder, else in the working
// folder of the user who runs it (fiscal::senderLogPath), where the office
// program looks for it. On any failure it writes no log, so the
// office program reports the run as failed.
#include "Sender.h"
#include "core/KvoFx.h"
#include "core/SettingsFiles.h"
#include "data/Db.h"
#include "data/Session.h"
#include "fiscal/Resend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {
void writeResult(const QString &path, const QByteArray &out)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw DbError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, f.errorString()));
}

int fail(const QString &text)
{
    std::fprintf(stderr, "eet: %s\n", text.toLocal8Bit().constData());
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The flag after "|" is accepted as the office program passes it; this
    // sender never shows a window either way.
    const int mode = args.size() > 1 ? args.at(1).section(QLatin1Char('|'), 0, 0).trimmed().toInt() : 0;
    if (mode != 2 && mode != 3)
        return fail(QStringLiteral("použití: eet \"2|True\" (počet neodeslaných) nebo \"3|True\" (odeslání)"));

    const QString dir = kvofx::programDir();
    int rc = 0;
    try {
        const QString senderIni = SettingsFiles::senderFile(dir);
        const SenderSettings settings =
            SenderSettings::read(senderIni, QFileInfo(senderIni).absolutePath() + QLatin1Char('/'));
        std::optional<SigningKey> key;
        if (mode == 3 && !settings.keyPath.isEmpty())
            key = SigningKey::fromPkcs12(settings.keyPath, settings.keyPassword);
        Db db(openConnection(LogOn::readFile(settingsPath()), QStringLiteral("eet")));
        const QByteArray log = mode == 2 ? countLog(countWaiting(db, settings))
                                         : QByteArray::number(registerWaiting(db, settings, key)) + "\r\n";
        writeResult(fiscal::senderLogPath(dir), log);
    } catch (const DbError &e) {
        rc = fail(e.text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("eet"));
    return rc;
}
