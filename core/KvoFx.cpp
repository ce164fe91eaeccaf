/*
 * Small helpers behind the office's statements and login history: rounding through a 64-bit
 * integer, fixed date-time texts, the workstation's names and address, the compiled-in version and
 * the program's folder. ZapisHistorieM draws on most of the others to fill one history row. It
 * binds each text through nonNull, so an unknown value is stored as '' rather than NULL. None
 * keeps state, and LocalIP alone waits on a name lookup.
 */
#include "KvoFx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QSysInfo>
#include <cmath>

#ifndef VEXLOT_VERSION_MAJOR
#define VEXLOT_VERSION_MAJOR 0
#define VEXLOT_VERSION_MINOR 0
#define VEXLOT_VERSION_PATCH 0
#define VEXLOT_VERSION_TWEAK 0
#endif

namespace kvofx {

double MyRound(double x)
{
    // Adding half in the direction of the sign and truncating toward zero rounds halves away from
    // zero: 2.5 gives 3.0 → 3, -2.5 gives -3.0 → -3, and -0.4 gives -0.9 → 0.
    const double s = x < 0 ? -1.0 : 1.0;
    // Through a whole number, as the office has always rounded.
    return static_cast<double>(static_cast<std::int64_t>(x + s * 0.5));
}

double Round_nDec(double x, std::int16_t n)
{
    // Scales so the wanted digits become whole: x=3.14159 and n=2 give 314.159, which rounds to
    // 314 and divides back to 3.14.
    const double f = std::pow(10.0, static_cast<double>(n));
    return MyRound(x * f) / f;
}

QString VratDatumCasMy(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString stampDateTime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString shortDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString lastIPv4(const QList<QHostAddress> &addresses)
{
    QString last;
    for (const QHostAddress &a : addresses) {
        bool ok = false;
        // The protocol test keeps only addresses that are IPv4 themselves; each later one replaces
        // the earlier, so the list's last wins and an empty list gives a null text.
        a.toIPv4Address(&ok);
        if (ok && a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    }
    return last;
}

QString LocalIP()
{
    const QString host = QHostInfo::localHostName().left(64);
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError)
        return {};
    return lastIPv4(info.addresses());
}

void GetBuildInfo(std::uint16_t &major, std::uint16_t &minor, std::uint16_t &release, std::uint16_t &build)
{
    major = VEXLOT_VERSION_MAJOR;
    minor = VEXLOT_VERSION_MINOR;
    release = VEXLOT_VERSION_PATCH;
    build = VEXLOT_VERSION_TWEAK;
}

QString buildVersionText()
{
    std::uint16_t a = 0, b = 0, c = 0, d = 0;
    GetBuildInfo(a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

QDateTime fileDateTime(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return zeroDateTime();
    return fi.lastModified();
}

QString computerUser()
{
    QString u = qEnvironmentVariable("USERNAME");
    if (u.isEmpty())
        u = qEnvironmentVariable("USER");
    return u;
}

QString computerName()
{
    if (qEnvironmentVariableIsSet("COMPUTERNAME"))
        return qEnvironmentVariable("COMPUTERNAME");
    return QSysInfo::machineHostName();
}

SqlStatement ZapisHistorieM(const QString &pc, const QString &stredisko, const QString &modul, const QString &misto)
{
    const QString exe = QCoreApplication::applicationFilePath();
    SqlStatement s;
    // The values follow the placeholders' order, not the parameters', so modul comes first, then
    // pc and stredisko; mdatumcas is the executable's own modification time, or the zero date-time
    // when the file cannot be found.
    s.sql = QStringLiteral("INSERT INTO historiem SET modul=?, pc=?, stredisko=?, datumcas=?, "
                           "ipadr=?, computeruser=?, computername=?, mdatumcas=?, mverze=?, misto=?");
    s.values = {nonNull(modul),          nonNull(pc),
                nonNull(stredisko),      VratDatumCasMy(QDateTime::currentDateTime()),
                nonNull(LocalIP()),      nonNull(computerUser()),
                nonNull(computerName()), VratDatumCasMy(fileDateTime(exe)),
                buildVersionText(),      nonNull(misto)};
    return s;
}

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    // Qt's '/' becomes the native separator: "C:/Vexlot" gives "C:\Vexlot\" on Windows.
    return QDir::toNativeSeparators(dir + QLatin1Char('/'));
}

QString programPath(const QString &name)
{
    return programDir() + executableName(name);
}

QString executableName(const QString &name)
{
#ifdef Q_OS_WIN
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

} // namespace kvofx
