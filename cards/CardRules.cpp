#include "CardRules.h"

#include <algorithm>

namespace cards {

namespace {

constexpr int ShortestDigits = 5;
constexpr int LongestDigits = 9; // a card number is a 32-bit whole number

qint64 power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

Totals totals(Money periodPrice, int count, bool deposit, int vatRate)
{
    Totals t;
    t.count = count;
    t.total = periodPrice * count;
    if (deposit)
        t.total += Money::fromKc(DepositKc);
    t.split = splitVat(t.total, vatRate);
    return t;
}

std::optional<QDate> endDate(int zone, int monthsCount, const QDate &from, int count)
{
    if (zone == OpenEndedZone)
        return QDate(2099, 12, 31);
    if (!from.isValid())
        return std::nullopt;
    switch (monthsCount) {
    case 12:
        // A year from 29 February ends on the 28th: the next year has no 29th.
        if (from.month() == 2 && from.day() == 29)
            return QDate(from.year() + 1, 2, 28);
        return from.addYears(1).addDays(-1);
    case 1:
        return from.addDays(30LL * count);
    case 0:
        return from.addDays(7LL * count - 1);
    default:
        return std::nullopt;
    }
}

int zoneDigit(int street)
{
    if (street < FirstZone)
        return 0;
    // Zone 84 and any zone added after it share the digit 5.
    return std::min(street - FirstZone + 1, 5);
}

QList<std::pair<qint64, qint64>> numberRanges(int digit)
{
    QList<std::pair<qint64, qint64>> ranges;
    for (int n = LongestDigits; n >= ShortestDigits; --n)
        ranges.append({digit * power10(n - 1), (digit + 1) * power10(n - 1) - 1});
    return ranges;
}

qint64 nextNumberAfter(int digit, std::optional<qint64> highest)
{
    if (!highest)
        return digit * power10(ShortestDigits - 1) + 1;
    for (const auto &[low, high] : numberRanges(digit))
        if (*highest >= low && *highest <= high)
            // The last number of a length is followed by the first of the next.
            return *highest == high ? digit * (high - low + 1) * 10 : *highest + 1;
    return *highest + 1;
}

} // namespace cards
