#include "CardNumbers.h"

#include "CardRules.h"

#include <limits>

namespace cards {

namespace {

constexpr int LockWaitSeconds = 30;
const QString LockName = QStringLiteral("LEFT(CONCAT(DATABASE(), '.cards'), 64)");

} // namespace

CardNumberLock::CardNumberLock(Db &db)
    : m_db(db)
{
    const QVariant got = m_db.scalar(QStringLiteral("select GET_LOCK(%1, ?)").arg(LockName), {LockWaitSeconds});
    if (got.isNull() || got.toInt() != 1)
        throw DbError(QStringLiteral("Číslo karty nelze přidělit: jiné pracoviště právě zakládá kartu déle než %1 s. "
                                     "Karta nebyla založena, zkuste to prosím znovu.")
                          .arg(LockWaitSeconds));
}

CardNumberLock::~CardNumberLock()
{
    try {
        m_db.exec(QStringLiteral("select RELEASE_LOCK(%1)").arg(LockName));
    } catch (const DbError &) {
        // A lost connection has released the lock already.
    }
}

int nextCardNumber(Db &db, int street)
{
    const int digit = zoneDigit(street);
    if (digit == 0)
        throw DbError(QStringLiteral("Ulice č. %1 není parkovací zóna (80 až 84) a nemá vlastní číselnou řadu karet. "
                                     "Karta nebyla založena.")
                          .arg(street));
    // Each range is a range of the unique card-number index; the longest numbers
    // of the zone are the highest.
    std::optional<qint64> highest;
    for (const auto &[low, high] : numberRanges(digit)) {
        const QVariant max = db.scalar(
            QStringLiteral("select max(CAR_cardNumber) as mcis from cards where CAR_cardNumber between ? and ?"),
            {low, high});
        if (!max.isNull()) {
            highest = max.toLongLong();
            break;
        }
    }
    const qint64 next = nextNumberAfter(digit, highest);
    if (next > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("Číselná řada karet zóny %1 je vyčerpána. Karta nebyla založena.").arg(street));
    return static_cast<int>(next);
}

} // namespace cards
