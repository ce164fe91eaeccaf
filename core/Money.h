#pragma once
// Money of the office: a fixed-point amount in Kč with four decimal places.
// Stored values never pass through binary floating point except where the
// office's rounding helper is applied on purpose (the VAT split).

#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    static constexpr Money fromKc(std::int64_t kc) { return Money(kc * Scale); }
    // Nearest amount with four decimals (halves away from zero).
    static Money fromDouble(double value);
    // Parses "1200", "1200,5", "-41.32", " 1 200,50 " (blanks ignored; decimal comma
    // or point; at most four decimals). Empty or malformed text gives nothing.
    static std::optional<Money> parse(const QString &text);
    // A database value: a DECIMAL arrives as text or number; NULL gives zero.
    static Money fromVariant(const QVariant &v);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / Scale; }

    // For statements: decimal point, no thousands separator, no trailing zeros
    // ("1200", "991.74", "-41.32", "1200.5").
    QString toSqlText() const;
    // For notes and messages: the Czech decimal comma, otherwise the same ("1200,5").
    QString toNoteText() const;

    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator+(Money o) const { return Money(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return Money(m_units - o.m_units); }
    constexpr Money operator*(std::int64_t k) const { return Money(m_units * k); }
    Money &operator+=(Money o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(Money o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(std::int64_t units)
        : m_units(units)
    {}
    QString text(QChar decimalSeparator) const;
    std::int64_t m_units = 0;
};

// The standard VAT rate in percent: the fee's, and a new period's.
inline constexpr int StandardVatRate = 21;

// Split of an amount including VAT into tax base and VAT at a rate in percent
// (0 or above): base = the amount × 100 / (100 + rate) rounded to two decimals,
// halves away from zero, worked out exactly in whole units; VAT = amount - base
// exactly. At 21 % this is Round_nDec(amount / 1.21, 2) to the haléř.
struct VatSplit {
    Money base;
    Money vat;
};
VatSplit splitVat(Money amount, int ratePercent = StandardVatRate);
