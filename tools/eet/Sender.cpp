#include "Sender.h"

#include "core/IniFile.h"
#include "data/Db.h"

#include <QDir>
#include <cstdlib>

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
    if (!s.keyPath.isEmpty() && QDir::isRelativePath(s.keyPath))
        s.keyPath = dir + s.keyPath;
    return s;
}

QString recordPlaintext(const SenderSettings &s, const QString &document, const QDateTime &issued,
                        const QString &amount)
{
    const int offset = issued.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringList{
        s.dic, s.idprovoz, s.idkasa, document, issued.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone, amount}
        .join(QLatin1Char('|'));
}

namespace {
const QString Waiting =
    QStringLiteral(" FROM platby p WHERE NOT EXISTS (SELECT 1 FROM eet e WHERE e.uctenka_cislo = p.CISLODOKLA)");
} // namespace

int countWaiting(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*)") + Waiting).toInt();
}

int registerWaiting(Db &db, const SenderSettings &s, const std::optional<SigningKey> &key)
{
    QSqlQuery docs = db.exec(QStringLiteral("SELECT p.CISLODOKLA, DATE_FORMAT(p.DATUM, '%Y-%m-%d %H:%i:%s'), "
                                            "CAST(IFNULL(p.CENA, 0) AS DECIMAL(12,2))")
                             + Waiting + QStringLiteral(" ORDER BY p.CISLODOKLA"));
    struct Doc {
        QString number, issued, amount;
    };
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
        added += ins.numRowsAffected() > 0 ? 1 : 0;
    }
    return added;
}
