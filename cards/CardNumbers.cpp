#include "CardNumbers.h"

#include "CardRules.h"
#include "data/Numbering.h"

#include <QStringList>
#include <limits>

namespace cards {

int nextCardNumber(Db &db, int street)
{
    const int digit = zoneDigit(street);
    if (digit == 0)
        throw DbError(QStringLiteral("Ulice č. %1 není parkovací zóna (č. 80 a výš) a nemá vlastní číselnou řadu "
                                     "karet. Karta nebyla založena.")
                          .arg(street));
    numbering::lockCounter(db, numbering::cardsOfZone(digit));
    // Each range is a range of the unique card-number index; the longest numbers
    // of the zone are the highest.
    // One statement for all the ranges: a longer number is always the higher one.
    QStringList parts;
    QVariantList bounds;
    for (const auto &[low, high] : numberRanges(digit)) {
        parts << QStringLiteral("(select max(CAR_cardNumber) from cards where CAR_cardNumber between ? and ?)");
        bounds << low << high;
    }
    std::optional<qint64> highest;
    for (const QVariant &max : db.column(parts.join(QStringLiteral(" union all ")), bounds))
        if (!max.isNull() && (!highest || max.toLongLong() > *highest))
            highest = max.toLongLong();
    const qint64 next = nextNumberAfter(digit, highest);
    if (next > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("Číselná řada karet zóny %1 je vyčerpána. Karta nebyla založena.").arg(street));
    return static_cast<int>(next);
}

} // namespace cards
