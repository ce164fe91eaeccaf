/*
 * Reads the [EET] settings of eet.ini and finds the cash documents in platby that have no eet row,
 * from the configured day on when one is set. It either counts them for the log or inserts an eet
 * row for each with the till, the premises and, when a key is given, the signature and security
 * codes. countWaiting and registerWaiting share the FROM and WHERE clause built by waitingFrom, so
 * both see the same set. Each insert rechecks that no eet row exists, so two senders do not add
 * one document twice.
 */
#include "Sender.h"

#include "core/IniFile.h"
#include "data/Db.h"

#include <QDir>
#include <cstdlib>

QDate registeredFromDay(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Formats are tried in order, e.g. "13.12.2026" matches the first, while "2026-12-13" fails it
    // and matches the second; any other text throws.
    for (const QString &format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    throw DbError(QStringLiteral("V eet.ini (oddíl [EET], klíč evidovatOd) „%1“ není datum; zapište den, od kterého "
                                 "se doklady evidují, např. 13.12.2026.")
                      .arg(t));
}

SenderSettings SenderSettings::read(const QString &iniPath, const QString &dir)
{
    IniFile ini(iniPath);
    ini.load();
    const QString section = QStringLiteral("EET");
    SenderSettings s;
    s.dic = ini.value(section, QStringLiteral("dic"));
    s.idprovoz = ini.value(section, QStringLiteral("idprovoz"));
    s.idkasa = ini.value(section, QStringLiteral("idkasa"));
    s.keyPath = ini.value(section, QStringLiteral("certifikat"));
    s.keyPassword = ini.value(section, QStringLiteral("heslo"));
    s.from = registeredFromDay(ini.value(section, QStringLiteral("evidovatOd")));
    // dir ends with a separator, so a relative "klic.p12" becomes dir followed by "klic.p12"; an
    // empty path stays empty and no key is loaded.
    if (!s.keyPath.isEmpty() && QDir::isRelativePath(s.keyPath))
        s.keyPath = dir + s.keyPath;
    return s;
}

QString recordPlaintext(const SenderSettings &s, const QString &document, const QDateTime &issued,
                        const QString &amount)
{
    // The offset is in seconds and its sign is written separately, e.g. 3600 gives "+01:00" and
    // -5400 gives 90 minutes, "-01:30".
    const int offset = issued.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // Empty settings still leave their place, e.g. an empty till gives "dic|premises||doc|...".
    return QStringList{
        s.dic, s.idprovoz, s.idkasa, document, issued.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone, amount}
        .join(QLatin1Char('|'));
}

namespace {
// The documents waiting, with the values the day bound needs.
QString waitingFrom(const SenderSettings &s, QVariantList &values)
{
    QString sql =
        QStringLiteral(" FROM platby p WHERE NOT EXISTS (SELECT 1 FROM eet e WHERE e.uctenka_cislo = p.CISLODOKLA)");
    // A null day adds no bound, so every document without an eet row counts.
    if (s.from.isValid()) {
        sql += QStringLiteral(" AND p.DATUM >= ?");
        values << s.from.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return sql;
}
} // namespace

Waiting countWaiting(Db &db, const SenderSettings &s)
{
    QVariantList values;
    const QVariantList row = db.firstRow(
        QStringLiteral("SELECT COUNT(*), DATE_FORMAT(MIN(p.DATUM), '%Y-%m-%d'), DATE_FORMAT(MAX(p.DATUM), '%Y-%m-%d')")
            + waitingFrom(s, values),
        values);
    Waiting w;
    // With no waiting documents, COUNT is 0 and MIN and MAX are NULL, so both days come out
    // invalid. A row that does not have 3 columns leaves the zero default.
    if (row.size() == 3) {
        w.count = row[0].toInt();
        w.first = QDate::fromString(row[1].toString(), QStringLiteral("yyyy-MM-dd"));
        w.last = QDate::fromString(row[2].toString(), QStringLiteral("yyyy-MM-dd"));
    }
    return w;
}

QByteArray countLog(const Waiting &w)
{
    QByteArray out = QByteArray::number(w.count) + "\r\n";
    // Days are written only when both parse, so an empty run logs just "0\r\n".
    if (w.count > 0 && w.first.isValid() && w.last.isValid())
        out += "dny " + w.first.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' '
               + w.last.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
    return out;
}

int registerWaiting(Db &db, const SenderSettings &s, const std::optional<SigningKey> &key)
{
    QVariantList values;
    const QString where = waitingFrom(s, values);
    QSqlQuery docs = db.exec(QStringLiteral("SELECT p.CISLODOKLA, DATE_FORMAT(p.DATUM, '%Y-%m-%d %H:%i:%s'), "
                                            "CAST(IFNULL(p.CENA, 0) AS DECIMAL(12,2))")
                                 + where + QStringLiteral(" ORDER BY p.CISLODOKLA"),
                             values);
    struct Doc {
        QString number, issued, amount;
    };
    // All waiting rows are read before the first INSERT, so no insert runs on the connection while
    // the SELECT's rows are still being read.
    QList<Doc> waiting;
    while (docs.next())
        waiting.append({docs.value(0).toString(), docs.value(1).toString(), docs.value(2).toString()});

    int added = 0;
    for (const Doc &d : waiting) {
        QString pkp, bkp;
        if (key) {
            QDateTime issued = QDateTime::fromString(d.issued, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!issued.isValid())
                issued = QDateTime::currentDateTime();
            const QByteArray signature = key->sign(recordPlaintext(s, d.number, issued, d.amount));
            pkp = signatureCode(signature);
            bkp = securityCode(signature);
        }
        // Another workstation's sender may have registered the document meanwhile.
        QSqlQuery ins = db.exec(QStringLiteral("INSERT INTO eet (uctenka_cislo, idkasa, idprovoz, fik, bkp, pkp) "
                                               "SELECT ?, ?, ?, '', ?, ? FROM DUAL "
                                               "WHERE NOT EXISTS (SELECT 1 FROM eet WHERE uctenka_cislo = ?)"),
                                {d.number, kvofx::nonNull(s.idkasa), kvofx::nonNull(s.idprovoz), kvofx::nonNull(bkp),
                                 kvofx::nonNull(pkp), d.number});
        // An insert skipped by NOT EXISTS affects 0 rows, so only rows this run really added are
        // counted.
        added += ins.numRowsAffected() > 0 ? 1 : 0;
    }
    return added;
}
