#include "Numbering.h"

namespace numbering {

QString cardsOfZone(int digit)
{
    return QStringLiteral("karty%1").arg(digit);
}

void lockCounter(Db &db, const QString &series)
{
    // One statement makes a missing row, takes the row lock and changes the row,
    // which a cluster certifies.
    db.exec(QStringLiteral("INSERT INTO citace (RADA, PRIDELENO) VALUES (?, 1) "
                           "ON DUPLICATE KEY UPDATE PRIDELENO = PRIDELENO + 1"),
            {series});
}

} // namespace numbering
