/*
 * Reads and writes the catalogue of card types and their periods. Typed field text is turned into
 * SQL values, and anything unusable throws DbError with the field's caption. A card type's holder
 * and zone are checked and stored only when it is inserted; an update writes just the name and the
 * count. Periods come back as editable text, empty for NULL, and are saved as an insert or an
 * update depending on whether an ID is set. The price split is delegated to splitVat so that it
 * matches the booking's split.
 */
#include "CardTypes.h"

#include "core/KvoFx.h"
#include "data/Db.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace catalogues {

namespace {

// A whole number typed into a field; empty gives NULL.
QVariant wholeNumber(const QString &caption, const QString &text)
{
    const QString t = text.trimmed();
    // A null QVariant of int type, so the parameter is bound as NULL.
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    // Blanks around the number are ignored. For example, " 12 " gives 12, while "12a" throws with
    // the caption.
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("%1: „%2“ není celé číslo.").arg(caption, text));
    return n;
}

// An amount typed into a field, as the exact text of the statement; empty gives NULL.
QVariant amount(const QString &caption, const QString &text)
{
    if (text.trimmed().isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    const auto m = Money::parse(text);
    if (!m)
        throw DbError(QStringLiteral("%1: „%2“ není platná částka.").arg(caption, text));
    // A remainder of the units by 100 is refused as more than two decimals.
    if (m->units() % 100 != 0)
        throw DbError(QStringLiteral("%1: „%2“ má víc než dvě desetinná místa.").arg(caption, text));
    return m->toSqlText();
}

} // namespace

const QList<HolderChoice> &holderChoices()
{
    // Built once as a function-local static. insertCardType relies on each letter having its own
    // position.
    static const QList<HolderChoice> choices{
        {1, QStringLiteral("Rezident"), QStringLiteral("R")},
        {2, QStringLiteral("Abonent"), QStringLiteral("A")},
        {3, QStringLiteral("Předplatitel"), QStringLiteral("P")},
        {4, QStringLiteral("Dravnice"), QStringLiteral("T")},
        {5, QStringLiteral("Radiriv Avurira"), QStringLiteral("C")},
    };
    return choices;
}

// Returns 0 for a letter not in the list, which insertCardType refuses.
int holderPosition(const QString &letter)
{
    for (const HolderChoice &c : holderChoices()) {
        if (c.letter == letter)
            return c.position;
    }
    return 0;
}

QList<Zone> zones(Db &db)
{
    QList<Zone> out;
    // Only streets with an ID above 79 are listed, and insertCardType applies the same bound to a
    // new type's zone.
    QSqlQuery q = db.exec(QStringLiteral("select ID, streetName from streets where id>79 order by ID"));
    while (q.next())
        out.append({q.value(0).toInt(), kvofx::textOf(q.value(1))});
    return out;
}

QList<CardType> cardTypes(Db &db)
{
    QList<CardType> out;
    // Ordered by name, then by ID. The count comes back as text, empty for NULL, like typed input.
    QSqlQuery q = db.exec(QStringLiteral("select ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, "
                                         "cardCount from card_type order by cardType, ID"));
    while (q.next()) {
        out.append({q.value(0), kvofx::textOf(q.value(1)), kvofx::textOf(q.value(2)), q.value(3), q.value(4),
                    numberText(q.value(5))});
    }
    return out;
}

// Holder and zone can be set only here, because updateCardType never writes them. For example,
// letter "A" has position 2, so basicCardType must also be 2. Returns the new row's ID.
int insertCardType(Db &db, const CardType &type)
{
    if (type.cardType.trimmed().isEmpty())
        throw DbError(QStringLiteral("Zadejte název typu karty."));
    const int position = holderPosition(type.shortTypeName);
    if (position == 0 || type.basicCardType.toInt() != position)
        throw DbError(QStringLiteral("Vyberte držitele: u uloženého typu karty ho už nejde změnit."));
    if (type.issueCardForStreet.isNull() || type.issueCardForStreet.toInt() <= 79)
        throw DbError(QStringLiteral("Vyberte lokalitu: u uloženého typu karty ji už nejde změnit."));
    QSqlQuery q = db.exec(QStringLiteral("insert into card_type (cardType, shortTypeName, basic_card_type, "
                                         "issueCardForStreet, cardCount) values (?, ?, ?, ?, ?)"),
                          {type.cardType, type.shortTypeName, position, type.issueCardForStreet.toInt(),
                           wholeNumber(QStringLiteral("počet"), type.cardCount)});
    return q.lastInsertId().toInt();
}

void updateCardType(Db &db, const CardType &type)
{
    // An empty count is written as NULL; the holder and zone stay as inserted.
    db.exec(QStringLiteral("update card_type set cardType = ?, cardCount = ? where ID = ?"),
            {kvofx::nonNull(type.cardType), wholeNumber(QStringLiteral("počet"), type.cardCount), type.id});
}

QList<Period> periods(Db &db, int cardTypeId)
{
    QList<Period> out;
    // Numbers and amounts come back as editable text, with NULL as empty.
    QSqlQuery q = db.exec(QStringLiteral("select ID, IDCardType, basicPeriod, monthsCount, CENA, DAN, ZAKLAD, DPH "
                                         "from basic_period where IDCardType = ? order by ID"),
                          {cardTypeId});
    while (q.next()) {
        out.append({q.value(0), q.value(1), kvofx::textOf(q.value(2)), numberText(q.value(3)), amountText(q.value(4)),
                    numberText(q.value(5)), amountText(q.value(6)), amountText(q.value(7))});
    }
    return out;
}

Period newPeriod(int cardTypeId)
{
    // The rate starts as "21", and id is not set, which savePeriod reads as a new period.
    Period p;
    p.idCardType = cardTypeId;
    p.dan = QStringLiteral("21");
    return p;
}

int savePeriod(Db &db, const Period &p)
{
    // The card editor reckons the end of a card from the number of months and
    // splits its price at the rate: a period without either could not be issued.
    if (p.monthsCount.trimmed().isEmpty())
        throw DbError(QStringLiteral("Vyplňte počet měsíců (12 rok, 1 měsíc, 0 týden, jinak jiný počet měsíců)."));
    if (p.dan.trimmed().isEmpty())
        throw DbError(QStringLiteral("Vyplňte sazbu DPH (%D)."));
    // The rate goes through wholeNumber first, so non-numeric text throws there; a value such as
    // "-5" throws at the sign check below.
    const QVariant rate = wholeNumber(QStringLiteral("%D"), p.dan);
    if (rate.toInt() < 0)
        throw DbError(QStringLiteral("%D: sazba DPH „%1“ nesmí být záporná.").arg(p.dan));
    // The six values are bound in the same column order in both statements; the insert appends
    // IDCardType and the update appends the row's ID.
    const QVariantList values{kvofx::nonNull(p.basicPeriod),
                              wholeNumber(QStringLiteral("počet měsíců"), p.monthsCount),
                              amount(QStringLiteral("cena"), p.cena),
                              rate,
                              amount(QStringLiteral("základ"), p.zaklad),
                              amount(QStringLiteral("DPH"), p.dph)};
    // A null id inserts and returns the new ID. Otherwise, the row is updated in place, its
    // IDCardType left as it was, and its own ID is returned.
    if (p.id.isNull()) {
        QSqlQuery q = db.exec(QStringLiteral("insert into basic_period (basicPeriod, monthsCount, CENA, DAN, ZAKLAD, "
                                             "DPH, IDCardType) values (?, ?, ?, ?, ?, ?, ?)"),
                              values + QVariantList{p.idCardType});
        return q.lastInsertId().toInt();
    }
    db.exec(QStringLiteral("update basic_period set basicPeriod = ?, monthsCount = ?, CENA = ?, DAN = ?, "
                           "ZAKLAD = ?, DPH = ? where ID = ?"),
            values + QVariantList{p.id});
    return p.id.toInt();
}

PriceSplit splitPrice(Money cena, int rate)
{
    // The split the card editor and the booking make of the same price.
    const VatSplit split = splitVat(cena, rate);
    return {split.base, split.vat};
}

PriceSplit splitPrice(const QString &cenaText, const QString &rateText)
{
    // The rate must be a whole number from 0 up, and an empty price splits as 0.
    bool ok = false;
    const int rate = rateText.trimmed().toInt(&ok);
    if (!ok || rate < 0)
        throw DbError(QStringLiteral("Sazba DPH „%1“ není celé číslo 0 nebo větší.").arg(rateText));
    Money cena;
    if (!cenaText.trimmed().isEmpty()) {
        const auto m = Money::parse(cenaText);
        if (!m)
            throw DbError(QStringLiteral("cena: „%1“ není platná částka.").arg(cenaText));
        cena = *m;
    }
    return splitPrice(cena, rate);
}

QString amountText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const Money m = Money::fromVariant(value);
    // Integer division truncates toward zero, so a fraction of a heller is dropped rather than
    // rounded. Because the sign is taken from the truncated value, a negative amount under one
    // heller shows 0,00. No thousands grouping is written.
    const std::int64_t cents = m.units() / 100;
    const std::int64_t a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

} // namespace catalogues

namespace catalogues {

QString numberText(const QVariant &value)
{
    // Any non-null value is read as an int, so non-numeric content reads as 0.
    return value.isNull() ? QString() : QString::number(value.toInt());
}

} // namespace catalogues
