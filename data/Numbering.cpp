#include "Numbering.h"

#include <QRegularExpression>

namespace numbering {

QString cardsOfZone(int digit)
{
    return QStringLiteral("karty%1").arg(digit);
}

void lockCounter(Db &db, const QString &series)
{
    // The series is the program's own name (letters and digits), never typed
    // text, so it goes in the statement's text: one round trip.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,20}$"));
    if (!plain.match(series).hasMatch())
        throw DbError(QStringLiteral("Neznámá číselná řada \"%1\".").arg(series));
    // Once is enough: the row stays locked until the transaction ends.
    if (!db.firstInTransaction(QStringLiteral("citace.") + series))
        return;
    // One statement makes a missing row, takes the row lock and changes the row,
    // which a cluster certifies.
    db.exec(QStringLiteral("INSERT INTO citace (RADA, PRIDELENO) VALUES ('%1', 1) "
                           "ON DUPLICATE KEY UPDATE PRIDELENO = PRIDELENO + 1")
                .arg(series));
}

} // namespace numbering
