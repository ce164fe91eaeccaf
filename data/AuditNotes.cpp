/*
 * Builds the texts appended to holder and card audit notes and performs the two kinds of append.
 * The phrase functions only join fixed words with a stamp, dates and amounts through kvofx
 * helpers; they never touch the database. holderChange and cardChange read the stored value with
 * Db::scalar and return a change line only when it differs from the editing value, otherwise an
 * empty string. appendToRow edits an in-memory record, while appendCardNote sends one UPDATE that
 * concatenates on the server, keyed by cardKey's strict parse. Unknown columns, missing fields and
 * missing cards are thrown as DbError.
 */
#include "AuditNotes.h"

#include "ScratchTable.h"
#include "core/KvoFx.h"

#include <QStringList>

namespace audit {

namespace {

// The payment words of a payment line: cash for "H", a payment card otherwise.
QString paidWords(const QString &typPlatby)
{
    // The comparison is exact: only an upper-case "H" counts as cash, so "h" or an empty type is
    // written as a card payment.
    return typPlatby == QLatin1String("H") ? QStringLiteral(" zaplaceno Hotově ")
                                           : QStringLiteral(" zaplaceno Kartou ");
}

// The stored text of one column of one row; NULL and a missing row read as "".
QString storedText(Db &db, const QString &sql, const QVariant &key)
{
    return kvofx::textOf(db.scalar(sql, {key}));
}

// "karta byla vrácena " or "karta NEbyla vrácena ", ahead of a stamp.
QString returnedWords(bool returned)
{
    return returned ? QStringLiteral("karta byla vrácena ") : QStringLiteral("karta NEbyla vrácena ");
}

// CR CR "změna " what ": " old " -> " new "  " STAMP, the change line of a card field.
QString cardFieldChanged(const QString &what, const QString &oldValue, const QString &newValue, const QString &stamp)
{
    return CR + CR + QStringLiteral("změna ") + what + QStringLiteral(": ") + oldValue + QStringLiteral(" -> ")
           + newValue + QStringLiteral("  ") + stamp;
}

// The recorded holder column and its label, or nullptr.
const std::pair<QString, QString> *holderField(const QString &column)
{
    // A linear, case-insensitive scan where the first match wins. The returned pointer stays valid
    // because it points into the function-local static list.
    for (const auto &entry : holderFieldLabels())
        if (entry.first.compare(column, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

} // namespace

QString stamp(const QDateTime &at, const QString &cisloPC)
{
    // For example, a moment and "JN" give "[" + the kvofx date-time + ", JN]".
    return QLatin1Char('[') + kvofx::stampDateTime(at) + QStringLiteral(", ") + cisloPC + QLatin1Char(']');
}

QString stamp(const Clock &clock, const QString &cisloPC)
{
    return stamp(clock.now(), cisloPC);
}

QString feeName(Fee fee)
{
    return fee == Fee::CardCopy ? QStringLiteral("poplatek za kopii PK") : QStringLiteral("poplatek za změnu RZ");
}

QString newHolder(const QString &stamp)
{
    return stamp + CR + QStringLiteral("založení držitele");
}

QString holderEditOpened(const QString &stamp)
{
    return CR + stamp;
}

QString holderFieldChanged(const QString &label, const QString &oldValue, const QString &newValue)
{
    return CR + QStringLiteral("změna ") + label + QStringLiteral(": ") + oldValue + QStringLiteral(" -> ") + newValue;
}

QString cardCreated(const QString &stamp)
{
    return QStringLiteral("založení   ") + stamp;
}

QString cardPeriod(const QString &periodName, int count, const QDate &from, const QDate &to)
{
    return CR + QStringLiteral(" období \"") + periodName + QStringLiteral("\" ") + QString::number(count)
           + QStringLiteral("x ") + kvofx::shortDate(from) + QStringLiteral(" - ") + kvofx::shortDate(to);
}

QString cardPaidByTransfer()
{
    return CR + QStringLiteral(" placeno Převodem ");
}

QString cardPaid(const QString &typPlatby, const QDateTime &documentTime, Money total, const QString &documentNumber)
{
    return CR + paidWords(typPlatby) + kvofx::stampDateTime(documentTime) + QStringLiteral("  ") + total.toNoteText()
           + QStringLiteral(" Kč, doklad ") + documentNumber;
}

QString plateChanged(const QString &oldValue, const QString &newValue, const QString &stamp)
{
    return cardFieldChanged(QStringLiteral("RZ"), oldValue, newValue, stamp);
}

QString boxChanged(const QString &oldValue, const QString &newValue, const QString &stamp)
{
    return cardFieldChanged(QStringLiteral("Box"), oldValue, newValue, stamp);
}

QString cardRemark(const QString &remark, const QString &stamp)
{
    // The remark box's lines, each ended by CR LF; a line break typed at the very
    // end does not make an empty line of its own.
    QString text = remark;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A lone CR becomes LF only after the CR LF pairs are folded, so that "\r\n" is not turned
    // into two breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one trailing break is dropped: "a\n\n" keeps one empty line and becomes "a\r\n\r\n". An
    // empty remark still yields a single CR LF.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QString lines;
    // "a\r\nb\r\n" becomes "a\nb\n", then "a\nb", then "a\r\nb\r\n".
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines += line + QStringLiteral("\r\n");
    return CR + CR + stamp + CR + lines;
}

QString paymentTypeChanged(const QString &oldType, const QString &newType, const QString &documentNumber,
                           const QString &stamp)
{
    return CR + QStringLiteral("změna Typu platby: ") + oldType + QStringLiteral(" -> ") + newType
           + QStringLiteral(" , doklad ") + documentNumber + QStringLiteral("  ") + stamp;
}

QString renewalCancelled(const QString &stamp)
{
    return CR + QStringLiteral("zrušení karty (prodloužení)  ") + stamp;
}

QString cardCopied(const QString &stamp)
{
    return CR + QStringLiteral("kopie karty ") + stamp;
}

QString copiedCardReturned(bool returned, const QString &stamp)
{
    return CR + QLatin1Char(' ') + returnedWords(returned) + stamp;
}

QString cancellation(const QDate &endDate, const QString &stamp)
{
    return CR + CR + QStringLiteral("zrušení karty, od ") + kvofx::shortDate(endDate) + QStringLiteral("  ") + stamp;
}

QString cancellationRefund(const QDateTime &documentTime, Money amount, const QString &documentNumber)
{
    return CR + QStringLiteral(" vráceno hotově ") + kvofx::stampDateTime(documentTime) + QStringLiteral("  ")
           + amount.toNoteText() + QStringLiteral(" Kč, doklad ") + documentNumber;
}

QString cancelledCardReturned(bool returned, const QString &stamp)
{
    return CR + returnedWords(returned) + stamp;
}

QString feePaid(Fee fee, const QString &typPlatby, const QDateTime &at, const QString &documentNumber,
                bool cardReturned, const QString &stamp)
{
    // A copy fee starts after a blank line; a plate-change fee follows the previous line directly.
    // The amount is fixed text and is not computed here.
    const QString lead = fee == Fee::CardCopy ? CR + CR : CR;
    return lead + feeName(fee) + paidWords(typPlatby) + kvofx::stampDateTime(at) + QStringLiteral("  50 Kč, doklad ")
           + documentNumber + CR + returnedWords(cardReturned) + stamp;
}

const QList<std::pair<QString, QString>> &holderFieldLabels()
{
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("OWN_name"), QStringLiteral("Jméno, Firma")},
        {QStringLiteral("OWN_streetCP"), QStringLiteral("Ulice")},
        {QStringLiteral("OWN_PSC"), QStringLiteral("PSČ")},
        {QStringLiteral("OWN_city"), QStringLiteral("Města")},
        {QStringLiteral("OWN_identOrICO"), QStringLiteral("IČO")},
        {QStringLiteral("OWN_DIC"), QStringLiteral("DIČ")},
        {QStringLiteral("OWN_ownersEmail"), QStringLiteral("emailu")},
        {QStringLiteral("OWN_ownersPhone"), QStringLiteral("tel.")},
        {QStringLiteral("OWN_streetOther"), QStringLiteral("Ulice 2")},
        {QStringLiteral("OWN_PSCOther"), QStringLiteral("PSČ 2")},
        {QStringLiteral("OWN_cityOther"), QStringLiteral("Město 2")},
    };
    return labels;
}

QString holderFieldLabel(const QString &column)
{
    const auto *entry = holderField(column);
    // A column with no label gives an empty QString, the same value callers get for "not
    // recorded".
    return entry ? entry->second : QString();
}

QString holderChange(Db &db, const QVariant &idOwner, const QString &column, const QString &bufferValue)
{
    // Only a column of the label list ever becomes part of the statement.
    const auto *entry = holderField(column);
    // Checking first keeps a caller's column name out of the SQL text. The statement below uses
    // the list's own spelling, entry->first.
    if (!entry)
        throw DbError(QStringLiteral("Změny pole %1 se do poznámky držitele nezapisují.").arg(column));
    const QString stored =
        storedText(db, QStringLiteral("select %1 from owners where ID_owner=?").arg(entry->first), idOwner);
    const QString current = kvofx::nonNull(bufferValue);
    // Both sides are plain text after NULL is read as empty, so a NULL stored value and an empty
    // editing value count as equal and append nothing.
    if (stored == current)
        return {};
    // The holder line has no stamp; the caller's holderEditOpened line carries it.
    return holderFieldChanged(entry->second, stored, current);
}

QString cardChange(Db &db, const QVariant &cardId, CardField field, const QString &bufferValue, const QString &stamp)
{
    // Any field other than Plate is treated as the box column.
    const bool plate = field == CardField::Plate;
    const QString sql = plate ? QStringLiteral("select CAR_InfoTextSPZ from cards where ID=?")
                              : QStringLiteral("select CAR_Area_ID from cards where ID=?");
    const QString stored = storedText(db, sql, cardId);
    const QString current = kvofx::nonNull(bufferValue);
    if (stored == current)
        return {};
    return plate ? plateChanged(stored, current, stamp) : boxChanged(stored, current, stamp);
}

void appendToRow(QSqlRecord &row, const QString &noteField, const QString &text)
{
    // A wrong field name throws rather than silently losing the note text.
    const int i = row.indexOf(noteField);
    if (i < 0)
        throw DbError(QStringLiteral("Editovaný řádek nemá pole %1.").arg(noteField));
    // The stored note is kept and only extended; a NULL note becomes the text alone.
    row.setValue(i, kvofx::textOf(row.value(i)) + text);
}

void appendCardNote(Db &db, const QString &table, const QVariant &cardNumber, const QString &text,
                    const QList<std::pair<QString, QVariant>> &alsoSet)
{
    // Table and column names come from the program, never from a clerk; they are
    // still checked to be plain (or backtick-quoted) names.
    if (!isPlainName(table))
        throw DbError(QStringLiteral("Neplatný název tabulky: %1").arg(table));
    QString sets;
    QVariantList values;
    for (const auto &[column, value] : alsoSet) {
        if (!isPlainName(column))
            throw DbError(QStringLiteral("Neplatný název sloupce: %1").arg(column));
        // Each extra column ends with a comma because CAR_Note=... always follows it. For example,
        // {{"TYP_PLATBY","H"}} gives "SET TYP_PLATBY=?,CAR_Note=CONCAT(...)".
        sets += column + QStringLiteral("=?,");
        values << value;
    }
    // The key is parsed before anything is sent, so an unparsable number fails the same way as a
    // card that is not there.
    const std::optional<qlonglong> key = cardKey(cardNumber);
    const QString missing = QStringLiteral("Karta č. %1 nebyla nalezena, záznam do její poznámky nebyl zapsán.")
                                .arg(kvofx::textOf(cardNumber));
    if (!key)
        throw DbError(missing);
    // Bound values follow the placeholder order: the alsoSet values first, then the text, then the
    // card key.
    values << kvofx::nonNull(text) << *key;
    const int found =
        db.exec(QStringLiteral("UPDATE %1 SET %2CAR_Note=CONCAT(IFNULL(CAR_Note,''), ?) where CAR_cardNumber=?")
                    .arg(table, sets),
                values)
            .numRowsAffected();
    // The connection is opened with CLIENT_FOUND_ROWS, so zero rows means no such card. An empty
    // text that changes nothing still counts its row.
    if (found == 0)
        throw DbError(missing);
}

std::optional<qlonglong> cardKey(const QVariant &cardNumber)
{
    // A number held as a number is its own key. Text is compared as the text of
    // the stored key: "10007" finds card 10007, while "1e4", "10007.4", " 10007"
    // or "010007" find no card (the server would compare them as numbers).
    switch (cardNumber.typeId()) {
    // Only integer types take this path. A double, a bool or text is checked through its text
    // below.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Unsigned values are read back as qlonglong, so no round-trip check is made on this path.
        return cardNumber.toLongLong();
    default:
        break;
    }
    const QString text = kvofx::textOf(cardNumber);
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // The round trip rejects anything toLongLong accepts that is not the canonical text. For
    // example, "+5" parses to 5, but "5" differs from "+5", so no key is returned.
    if (!ok || QString::number(n) != text)
        return std::nullopt;
    return n;
}

} // namespace audit
