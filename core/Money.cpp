#include "Money.h"

#include "KvoFx.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

Money Money::fromDouble(double value)
{
    return Money(static_cast<std::int64_t>(kvofx::MyRound(value * Scale)));
}

std::optional<Money> Money::parse(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d+)(?:\\.(\\d{0,4}))?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(2);
    if (whole.size() > 14)
        return std::nullopt;
    QString frac = m.captured(3);
    frac = frac.leftJustified(4, QLatin1Char('0'));
    std::int64_t units = whole.toLongLong() * Scale + frac.toLongLong();
    if (m.captured(1) == QLatin1String("-"))
        units = -units;
    return Money(units);
}

Money Money::fromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Money();
    if (const auto parsed = parse(v.toString()))
        return *parsed;
    return fromDouble(v.toDouble());
}

QString Money::text(QChar decimalSeparator) const
{
    const std::int64_t a = m_units < 0 ? -m_units : m_units;
    QString s = QString::number(a / Scale);
    std::int64_t frac = a % Scale;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += decimalSeparator + f;
    }
    if (m_units < 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString Money::toSqlText() const
{
    return text(QLatin1Char('.'));
}

QString Money::toNoteText() const
{
    return text(QLatin1Char(','));
}

VatSplit splitVat(Money amount, int ratePercent)
{
    // The base in haléř is units / (100 + rate): a unit is a ten-thousandth of a
    // crown, so units × 100 / (100 + rate) crowns are units / (100 + rate) haléř.
    // Whole numbers only, so an exact half (possible at 10 or 12 %) is rounded
    // away from zero as the office's rounding does, never by a binary fraction.
    const std::int64_t divisor = 100 + std::max(ratePercent, 0);
    const std::int64_t units = amount.units();
    const std::int64_t magnitude = units < 0 ? -units : units;
    std::int64_t halere = magnitude / divisor;
    if (2 * (magnitude % divisor) >= divisor)
        ++halere;
    const Money base = Money::fromUnits((units < 0 ? -halere : halere) * (Money::Scale / 100));
    return {base, amount - base};
}
