#pragma once
// The office's small helper library: rounding, date texts, the history row of a
// login, the workstation's address, the program's version and directory.
// Pure functions: no widgets, no database.

#include <QDate>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QVariantList>
#include <cstdint>

namespace kvofx {

// An empty text that binds as '' and never as NULL.
inline QString nonNull(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// The text of a database value; NULL gives '' (never a null string).
inline QString textOf(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("") : v.toString();
}

// One SQL statement with its bound values (positional '?' placeholders).
struct SqlStatement {
    QString sql;
    QVariantList values;
};

// The nearest whole number, halves away from zero; passes through a 64-bit
// integer, so MyRound(-0.4) is a plain 0, never -0.
double MyRound(double x);

// x rounded to n decimal places in binary floating point, without any decimal
// correction: Round_nDec(1.005, 2) is 1.00 because 1.005 is stored as a bit less.
double Round_nDec(double x, std::int16_t n);

// "yyyy-mm-dd hh:nn:ss", the date-time form of statements and history rows.
QString VratDatumCasMy(const QDateTime &dt);

// The date-time of audit stamps and of documents in notes: "dd.MM.yyyy HH:mm:ss".
QString stampDateTime(const QDateTime &dt);
// The short date of notes and document texts: "dd.MM.yyyy".
QString shortDate(const QDate &d);

// The workstation's IPv4 address: its host name resolved, the last IPv4
// address of the list; empty when the name does not resolve.
QString LocalIP();
// The last IPv4 address of a resolved list, or empty.
QString lastIPv4(const QList<QHostAddress> &addresses);

// The running program's version (the project version compiled in).
void GetBuildInfo(std::uint16_t &major, std::uint16_t &minor, std::uint16_t &release, std::uint16_t &build);
// "major.minor.release.build".
QString buildVersionText();

// The history row of a login, as an insert with bound values: the clerk's
// abbreviation and the workstation's names are stored exactly as they are.
SqlStatement ZapisHistorieM(const QString &pc, const QString &stredisko, const QString &modul, const QString &misto);

// The directory of the running executable, with a trailing separator.
QString programDir();
// The path of a program in the program directory, with the platform's suffix.
QString programPath(const QString &name);
// A program's file name with the platform's suffix ("eet.exe" on Windows, "eet" elsewhere).
QString executableName(const QString &name);
// Last-modified time of a file; the zero date-time 1899-12-30 00:00:00 if missing.
QDateTime fileDateTime(const QString &path);
// The zero date-time of the office's data: 1899-12-30 00:00:00.
QDateTime zeroDateTime();

// Operating-system user and computer name of the workstation (empty when unknown).
QString computerUser();
QString computerName();

} // namespace kvofx
