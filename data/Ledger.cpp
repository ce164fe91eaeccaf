#include "Ledger.h"

#include "Actions.h"
#include "Numbering.h"
#include "core/KvoFx.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ledger {

namespace {

QVariant field(const QSqlRecord &row, const char *name)
{
    const int i = row.indexOf(QLatin1String(name));
    if (i < 0)
        throw DbError(QStringLiteral("Řádek karty nemá pole %1.").arg(QLatin1String(name)));
    return row.value(i);
}

// The card's VAT rate, written with its document and splitting its amount; a
// card without one cannot be booked.
int rateOf(const QSqlRecord &cardRow)
{
    const QVariant dan = field(cardRow, "DAN");
    bool ok = false;
    const int rate = dan.toInt(&ok);
    if (dan.isNull() || !ok)
        throw DbError(QStringLiteral("Karta nemá vyplněnou sazbu DPH (DAN), doklad nelze zaúčtovat."));
    if (rate < 0)
        throw DbError(QStringLiteral("Karta má zápornou sazbu DPH (DAN %1 %), doklad nelze zaúčtovat.").arg(rate));
    return rate;
}

// The text of a date-time column as its field shows it: the date alone at
// midnight, else the date and the time.
QString fieldText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QDateTime at = value.toDateTime();
    if (!at.isValid())
        return kvofx::textOf(value);
    return at.time() == QTime(0, 0) ? kvofx::shortDate(at.date()) : kvofx::stampDateTime(at);
}

} // namespace

void lockCard(Db &db, int cardNumber)
{
    if (cardNumber != 0)
        db.scalar(QStringLiteral("select 1 from cards where CAR_cardNumber=? FOR UPDATE"), {cardNumber});
}

QString nextDocumentNumber(Db &db)
{
    numbering::lockCounter(db, numbering::Documents);
    // Number and day come from one statement on the server: the day's digits are
    // the server's date, and the highest number is looked for among the numbers
    // that carry them (a range of the primary key). A workstation whose clock
    // runs behind or ahead of the server around midnight can therefore neither
    // repeat the previous day's numbers nor take the next day's. The read is a
    // locking one: it sees the newest committed document, whatever the
    // transaction read before.
    const QVariantList row = db.firstRow(
        QStringLiteral("select DATE_FORMAT(CURDATE(), '%y%m%d'), max(CISLODOKLA) from platby where CISLODOKLA between "
                       "CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '000') and CONCAT('1', DATE_FORMAT(CURDATE(), "
                       "'%y%m%d'), '999')"));
    if (row.isEmpty())
        throw DbError(QStringLiteral("Server nevrátil dnešní datum, číslo dokladu nelze přidělit."));
    const QString day = row[0].toString();
    const QString highest = kvofx::textOf(row[1]).trimmed();
    if (highest.isEmpty())
        return QStringLiteral("1") + day + QStringLiteral("001");
    bool ok = false;
    const qlonglong n = highest.toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("Číslo dokladu %1 není číslo, další číslo nelze přidělit.").arg(highest));
    // The sequence has three digits; a 1000th document would run into the date.
    if (n % 1000 == 999)
        throw DbError(QStringLiteral("Dnes bylo vystaveno již 999 dokladů, což je nejvíce, kolik jich číselná "
                                     "řada jednoho dne pojme. Doklad nebyl zaúčtován."));
    return QString::number(n + 1);
}

QString nextDocumentNumber(Db &db, const Clock &)
{
    return nextDocumentNumber(db);
}

QString book(Db &db, const Clock &, const Booking &b,
             const std::function<void(const QString &number)> &alsoInTransaction, QString *notice)
{
    if (b.pohyb != QLatin1String("P") && b.pohyb != QLatin1String("D"))
        throw DbError(QStringLiteral("Neznámý pohyb dokladu \"%1\".").arg(b.pohyb));
    if (b.pohyb == QLatin1String("P") && b.typPlatby != QLatin1String("H") && b.typPlatby != QLatin1String("K"))
        throw DbError(QStringLiteral("Není zvolen typ platby (hotově nebo platební kartou), doklad nebyl zaúčtován."));
    // A document is split at the rate it stores.
    const VatSplit split = b.split ? *b.split : splitVat(b.amount, b.dan);

    QString sql =
        QStringLiteral("INSERT into platby SET POHYB=?,CISLODOKLA=?,DATUM=Now(),CAR_owner_id=?,CAR_cardNumber=?");
    QVariantList values = {b.pohyb, QString(), b.ownerId, b.cardNumber};
    if (!b.typPlatby.isEmpty()) {
        sql += QStringLiteral(",TYP_PLATBY=?");
        values << b.typPlatby;
    }
    sql += QStringLiteral(",CENA=?,DPH=?,ZAKLAD=?,DAN=?,POZNAMKA=?");
    values << b.amount.toSqlText() << split.vat.toSqlText() << split.base.toSqlText() << b.dan
           << kvofx::nonNull(b.text);
    // Who booked it, for the day closing of each clerk.
    sql += QStringLiteral(",ZKRATKA=?,PRACOVISTE=?");
    values << (b.clerk.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.clerk))
           << (b.workstation.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.workstation));

    // The number is handed out under the documents' counter, locked until the
    // action's transaction ends (Numbering.h), so workstations take their turns
    // in order and the day's sequence has no gaps. The primary key on
    // CISLODOKLA remains the last guard: a duplicate written by a program that
    // does not take the counter runs the whole action again with a fresh number.
    auto bookHere = [&] {
        const QString number = nextDocumentNumber(db);
        // A card being issued is not stored yet: nothing to lock (a lock on a
        // missing key would lock the gap where other cards go).
        if (!b.cardIsNew)
            lockCard(db, b.cardNumber);
        values[1] = number;
        try {
            db.exec(sql, values);
        } catch (const DbError &e) {
            if (e.nativeCode() == 1062)
                throw DbError::retry(
                    QStringLiteral("Číslo dokladu %1 mezitím zapsal jiný program; doklad nebyl zaúčtován.").arg(number),
                    e.nativeCode());
            throw;
        }
        if (alsoInTransaction)
            alsoInTransaction(number);
        return number;
    };
    if (db.inTransaction())
        return bookHere();
    actions::Action action(db, actions::Kind::Booking, b.clerk);
    action.run([&] {
        action.numbers().document = bookHere();
        action.numbers().card = b.cardNumber;
        action.numbers().holder = b.ownerId;
    });
    if (notice)
        *notice = action.notice();
    return action.numbers().document;
}

QString switchedPaymentType(const QString &current)
{
    return current == QLatin1String("H") ? QStringLiteral("K") : QStringLiteral("H");
}

Document readDocument(Db &db, const QString &number)
{
    QSqlQuery q = db.exec(QStringLiteral("select * from platby where CISLODOKLA=?"), {number});
    if (!q.next()) {
        db.failedFetch(q);
        throw DbError(QStringLiteral("Doklad %1 nebyl nalezen.").arg(number));
    }
    Document d;
    d.number = q.value(QStringLiteral("cislodokla")).toString();
    d.pohyb = q.value(QStringLiteral("POHYB")).toString();
    d.datum = q.value(QStringLiteral("datum")).toDateTime();
    d.ownerId = q.value(QStringLiteral("CAR_owner_id"));
    d.cardNumber = q.value(QStringLiteral("CAR_cardNumber"));
    d.typPlatby = q.value(QStringLiteral("TYP_PLATBY")).toString();
    d.cena = Money::fromVariant(q.value(QStringLiteral("CENA")));
    d.zaklad = Money::fromVariant(q.value(QStringLiteral("ZAKLAD")));
    d.dph = Money::fromVariant(q.value(QStringLiteral("DPH")));
    d.dan = q.value(QStringLiteral("DAN"));
    d.text = q.value(QStringLiteral("POZNAMKA")).toString();
    return d;
}

QString cardIssueText(const QString &serialLetter, int cardNumber, const QString &box, const QDate &validFrom,
                      const QDate &validTo, bool depositIncluded, int count, Money periodPrice)
{
    const QString CR = audit::CR;
    const QString period =
        QStringLiteral("na období ") + kvofx::shortDate(validFrom) + QStringLiteral(" - ") + kvofx::shortDate(validTo);
    if (serialLetter == QLatin1String("C"))
        return QStringLiteral("záloha za parkovací kartu") + CR + QStringLiteral("pro Radiriv Avurira");
    if (serialLetter == QLatin1String("T")) {
        QString text =
            QStringLiteral("úhrada poplatku za BOX č. ") + box + CR + QStringLiteral(" v PD Dravnice") + CR + period;
        if (depositIncluded)
            text += CR + QStringLiteral("parkovné ") + QString::number(count) + QStringLiteral(" x ")
                    + periodPrice.toNoteText() + QStringLiteral(",-") + CR + QStringLiteral("záloha PK  242,-");
        return text;
    }
    return QStringLiteral("úhrada poplatku za kartu ") + QString::number(cardNumber) + CR + period;
}

QString feeText(audit::Fee fee, int cardNumber)
{
    return audit::feeName(fee) + audit::CR + QStringLiteral("parkovací karta  ") + QString::number(cardNumber);
}

QString refundText(const QString &serialLetter, int cardNumber, const QString &box, const QString &validFrom,
                   const QDate &validTo)
{
    const QString period =
        audit::CR + QStringLiteral("na období ") + validFrom + QStringLiteral(" - ") + kvofx::shortDate(validTo);
    if (serialLetter == QLatin1String("C"))
        return QStringLiteral("vrácení zálohy za kartu ") + QString::number(cardNumber);
    if (serialLetter == QLatin1String("T"))
        return QStringLiteral("vrácení poplatku za BOX č. ") + box + period;
    return QStringLiteral("vrácení poplatku za kartu ") + QString::number(cardNumber) + period;
}

Ledger::Ledger(Db &db, const Clock &clock, Launcher &launcher, QString cisloPC)
    : m_db(db)
    , m_clock(clock)
    , m_launcher(launcher)
    , m_cisloPC(std::move(cisloPC))
{}

Booking Ledger::signedBooking() const
{
    Booking b;
    b.clerk = m_cisloPC;
    b.workstation = kvofx::computerName();
    return b;
}

Booked Ledger::cardIssue(QSqlRecord &cardRow, bool depositIncluded)
{
    Booking b = signedBooking();
    b.pohyb = QStringLiteral("P");
    b.ownerId = field(cardRow, "CAR_owner_id").toInt();
    b.cardNumber = field(cardRow, "CAR_cardNumber").toInt();
    b.cardIsNew = true;
    b.typPlatby = kvofx::textOf(field(cardRow, "TYP_PLATBY"));
    b.amount = Money::fromVariant(field(cardRow, "CELKEM"));
    b.split = VatSplit{Money::fromVariant(field(cardRow, "ZAKLAD")), Money::fromVariant(field(cardRow, "DPH"))};
    b.dan = rateOf(cardRow);
    b.text = cardIssueText(kvofx::textOf(field(cardRow, "CAR_serialNumber")), b.cardNumber,
                           kvofx::textOf(field(cardRow, "CAR_Area_ID")), field(cardRow, "CAR_validFrom").toDate(),
                           field(cardRow, "CAR_validTo").toDate(), depositIncluded, field(cardRow, "POCETM").toInt(),
                           Money::fromVariant(field(cardRow, "CENAKS")));

    QString notice;
    const Document doc = readDocument(m_db, book(m_db, m_clock, b, {}, &notice));
    audit::appendToRow(cardRow, QStringLiteral("CAR_Note"),
                       audit::cardPaid(b.typPlatby, doc.datum, b.amount, doc.number));
    cardRow.setValue(QStringLiteral("CAR_contractNumber"), doc.number);
    cardRow.setValue(QStringLiteral("CAR_date_contract"), doc.datum);
    return {Operation::CardIssue, doc.number, doc.datum, notice};
}

Booked Ledger::fee(int ownerId, int cardNumber, audit::Fee fee, const QString &typPlatby, bool cardReturned)
{
    Booking b = signedBooking();
    b.pohyb = QStringLiteral("P");
    b.ownerId = ownerId;
    b.cardNumber = cardNumber;
    b.typPlatby = typPlatby;
    b.amount = Money::fromKc(50);
    b.dan = StandardVatRate; // the fee is always at 21 %
    b.text = feeText(fee, cardNumber);

    const QDateTime at = m_clock.now();
    const QString stamp = audit::stamp(at, m_cisloPC);
    actions::Action action(m_db, actions::Kind::Fee, m_cisloPC);
    action.run([&] {
        action.numbers().document = book(m_db, m_clock, b, [&](const QString &n) {
            audit::appendCardNote(m_db, QStringLiteral("cards"), cardNumber,
                                  audit::feePaid(fee, typPlatby, at, n, cardReturned, stamp));
        });
        action.numbers().card = cardNumber;
        action.numbers().holder = ownerId;
    });
    return {Operation::Fee, action.numbers().document, {}, action.notice()};
}

Booked Ledger::refund(const QSqlRecord &cardRow, Money refundAmount)
{
    Booking b = signedBooking();
    b.pohyb = QStringLiteral("D");
    b.ownerId = field(cardRow, "CAR_owner_id").toInt();
    b.cardNumber = field(cardRow, "CAR_cardNumber").toInt();
    b.amount = -refundAmount;
    // Split at booking at the card's own rate, like the payment it refunds.
    b.dan = rateOf(cardRow);
    b.text = refundText(kvofx::textOf(field(cardRow, "CAR_serialNumber")), b.cardNumber,
                        kvofx::textOf(field(cardRow, "CAR_Area_ID")), fieldText(field(cardRow, "CAR_validFrom")),
                        field(cardRow, "CAR_validTo").toDate());

    QString notice;
    const Document doc = readDocument(m_db, book(m_db, m_clock, b, {}, &notice));
    return {Operation::Refund, doc.number, doc.datum, notice};
}

Booked Ledger::changePaymentType(const QString &currentType, const QString &documentNumber, int cardNumber)
{
    const QString newType = switchedPaymentType(currentType);
    const QString line =
        audit::paymentTypeChanged(currentType, newType, documentNumber, audit::stamp(m_clock, m_cisloPC));
    // The type the clerk saw; a document without one is NULL.
    const QVariant seen = currentType.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(currentType);
    actions::Action action(m_db, actions::Kind::PaymentSwitch, m_cisloPC);
    action.run([&] {
        lockCard(m_db, cardNumber);
        // Compare and set: the stored type must still be the one the clerk saw,
        // else two clerks switching one document would both write "H -> K".
        const int found = m_db.exec(QStringLiteral("UPDATE platby SET TYP_PLATBY=? where CISLODOKLA=? and "
                                                   "TYP_PLATBY<=>?"),
                                    {newType, documentNumber, seen})
                              .numRowsAffected();
        if (found != 1) {
            const QVariantList now =
                m_db.firstRow(QStringLiteral("select TYP_PLATBY from platby where CISLODOKLA=?"), {documentNumber});
            if (now.isEmpty())
                throw DbError(
                    QStringLiteral("Doklad č. %1 nebyl nalezen, typ platby nebyl změněn.").arg(documentNumber));
            throw DbError(QStringLiteral("Typ platby dokladu č. %1 mezitím změnil někdo jiný (nyní \"%2\"). Typ "
                                         "platby nebyl změněn; obnovte seznam dokladů a rozhodněte znovu.")
                              .arg(documentNumber, kvofx::textOf(now[0])));
        }
        audit::appendCardNote(m_db, QStringLiteral("cards"), cardNumber, line,
                              {{QStringLiteral("TYP_PLATBY"), newType}});
        action.numbers().document = documentNumber;
        action.numbers().card = cardNumber;
    });
    return {Operation::PaymentTypeChange, documentNumber, {}, action.notice()};
}

void Ledger::startReceipt(const Booked &booked)
{
    // Only the card issue goes on at once; the editor closes while the receipt prints.
    const bool wait = booked.operation != Operation::CardIssue;
    m_launcher.start(kvofx::programPath(QStringLiteral("vexprint")), {QStringLiteral("/UCTE"), booked.number}, wait);
}

} // namespace ledger
