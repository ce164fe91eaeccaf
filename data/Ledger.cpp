#include "Ledger.h"

#include "core/KvoFx.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ledger {

namespace {

// How often a booking is tried when its number turns out to be taken (see book()).
constexpr int MaxAttempts = 5;

// A document's card is locked before the document is written or changed. The
// server's revenue summary reads the card while the document is stored, and the
// card's note line follows; taking the card first keeps the order card, then
// document, then summary on every workstation, so a clerk saving that card at
// the same moment waits instead of running into a deadlock.
void lockCard(Db &db, int cardNumber)
{
    if (cardNumber != 0)
        db.exec(QStringLiteral("select 1 from cards where CAR_cardNumber=? FOR UPDATE"), {cardNumber});
}
// The lock's name: one per database, at most 64 characters.
const QString LockName = QStringLiteral("LEFT(CONCAT(DATABASE(), '.platby'), 64)");

// The named lock under which documents are numbered, one per database; the
// server releases it as well when the connection ends. While the lock is held,
// the session ends after DbLimits::lockHolderIdle seconds without a statement,
// so a workstation that freezes or loses its network while holding the lock
// blocks the others for that long only.
class DocumentLock
{
public:
    explicit DocumentLock(Db &db)
        : m_db(db)
    {
        const DbLimits &l = m_db.limits();
        m_db.exec(QStringLiteral("SET SESSION wait_timeout=?"), {l.lockHolderIdle});
        const QVariant got = m_db.scalar(QStringLiteral("select GET_LOCK(%1, ?)").arg(LockName), {l.lockWait});
        if (got.isNull() || got.toInt() != 1) {
            release();
            throw DbError(QStringLiteral("Číslo dokladu nelze přidělit: jiné pracoviště právě účtuje déle než %1 s. "
                                         "Doklad nebyl zaúčtován, zkuste to prosím znovu.")
                              .arg(l.lockWait));
        }
    }
    ~DocumentLock() { release(); }
    DocumentLock(const DocumentLock &) = delete;
    DocumentLock &operator=(const DocumentLock &) = delete;

private:
    void release()
    {
        // A lost connection has released the lock already; nothing to reopen for.
        if (m_db.connectionLost())
            return;
        try {
            m_db.exec(QStringLiteral("SET SESSION wait_timeout=@@global.wait_timeout, @vexlot_unlock=RELEASE_LOCK(%1)")
                          .arg(LockName));
        } catch (const DbError &) {
            // The connection went away just now, and the lock with it.
        }
    }

    Db &m_db;
};

// The document was written with this number by a program that does not take
// the numbering lock: the booking is tried again with a fresh number.
bool numberWasTaken(const DbError &e)
{
    return e.nativeCode() == 1062;
}

// Whether the document that this booking wrote under number is stored: after a
// connection lost during the commit, nobody can know otherwise. The number alone
// is not enough, since another workstation may have taken it since.
bool isStored(Db &db, const QString &number, const QVariantList &values)
{
    // values as book() binds them: POHYB, CISLODOKLA, owner, card, [type], CENA,
    // DPH, ZAKLAD, DAN, POZNAMKA, ZKRATKA, PRACOVISTE
    const bool typed = values.size() == 12;
    const int text = int(values.size()) - 3;
    QVariantList v = {number, values[0], values[2], values[3], values[typed ? 5 : 4], values[text], values[text + 1]};
    QString check = QStringLiteral("select count(*) from platby where CISLODOKLA=? and POHYB=? and CAR_owner_id<=>? "
                                   "and CAR_cardNumber<=>? and CENA=? and POZNAMKA<=>? and ZKRATKA<=>?");
    if (typed) {
        check += QStringLiteral(" and TYP_PLATBY=?");
        v << values[4];
    }
    return db.scalar(check, v).toInt() == 1;
}

QVariant field(const QSqlRecord &row, const char *name)
{
    const int i = row.indexOf(QLatin1String(name));
    if (i < 0)
        throw DbError(QStringLiteral("Řádek karty nemá pole %1.").arg(QLatin1String(name)));
    return row.value(i);
}

// The card's VAT rate, written with its document; a card without one cannot be booked.
int rateOf(const QSqlRecord &cardRow)
{
    const QVariant dan = field(cardRow, "DAN");
    bool ok = false;
    const int rate = dan.toInt(&ok);
    if (dan.isNull() || !ok)
        throw DbError(QStringLiteral("Karta nemá vyplněnou sazbu DPH (DAN), doklad nelze zaúčtovat."));
    return rate;
}

// What the clerk is told after a connection lost while a change was stored.
struct LostWording {
    QString during; // "při ukládání dokladu č. N"
    QString stored; // the change is there: not to be repeated
    QString absent; // nothing is there: may be repeated
};

LostWording bookingWording(const QString &number)
{
    return {
        QStringLiteral("při ukládání dokladu č. %1").arg(number),
        QStringLiteral("Po novém připojení bylo ověřeno, že doklad č. %1 JE uložen; znovu ho nezadávejte.").arg(number),
        QStringLiteral("Doklad č. %1 uložen NEBYL a nic z této akce se neuložilo; akci můžete zopakovat.").arg(number)};
}

// After a connection lost while a change was being stored: reconnects and tells
// the clerk plainly whether it was stored (stored() looks it up). Stored, the
// change counts as done and *notice says so; otherwise a DbError.
void settleLostCommit(Db &db, const QString &number, const DbError &lost, const std::function<bool()> &stored,
                      const LostWording &w, QString *notice)
{
    bool found = false;
    try {
        db.reopen();
        found = stored();
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Spojení s databází se přerušilo %1 a server zatím není dostupný, takže nelze "
                                     "zjistit, zda se změna uložila. Než akci zopakujete, podívejte se do dokladů "
                                     "karty na doklad č. %2.\n\n%3\n%4")
                          .arg(w.during, number, lost.text(), e.text()),
                      lost.nativeCode());
    }
    if (!found)
        throw DbError(
            QStringLiteral("Spojení s databází se přerušilo %1. %2\n\n%3").arg(w.during, w.absent, lost.text()),
            lost.nativeCode());
    if (notice)
        *notice = QStringLiteral("Spojení s databází se přerušilo %1. %2").arg(w.during, w.stored);
}

} // namespace

QString nextDocumentNumber(Db &db)
{
    // Number and day come from one statement on the server: the day's digits are
    // the server's date, and the highest number is looked for among the numbers
    // that carry them (a range of the primary key). A workstation whose clock
    // runs behind or ahead of the server around midnight can therefore neither
    // repeat the previous day's numbers nor take the next day's.
    QSqlQuery q = db.exec(QStringLiteral(
        "select d.day, (select max(CISLODOKLA) from platby where CISLODOKLA between CONCAT('1', d.day, '000') "
        "and CONCAT('1', d.day, '999')) as mcis from (select DATE_FORMAT(CURDATE(), '%y%m%d') as day) d"));
    if (!q.next())
        throw DbError(QStringLiteral("Server nevrátil dnešní datum, číslo dokladu nelze přidělit."));
    const QString day = q.value(0).toString();
    const QString highest = kvofx::textOf(q.value(1)).trimmed();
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
    const VatSplit split = b.split ? *b.split : splitVat(b.amount);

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

    // Two workstations can read the same maximum at the same moment. Booking
    // therefore holds a named server lock from reading the maximum until the
    // document is committed, so workstations take their turns in order. (Retrying
    // on the duplicate key alone lets one busy workstation starve the others.) The
    // primary key on CISLODOKLA remains the last guard: a duplicate written by a
    // program that does not take the lock makes this booking roll back and try
    // again with a fresh maximum. A deadlock, or a conflict that a cluster reports
    // at the commit, runs the whole transaction again. The day's sequence has no
    // gaps either way.
    const DocumentLock lock(db);
    for (int attempt = 1;; ++attempt) {
        QString number;
        bool inserting = false;
        try {
            db.retriedTransaction([&] {
                lockCard(db, b.cardNumber);
                number = nextDocumentNumber(db);
                values[1] = number;
                inserting = true;
                db.exec(sql, values);
                inserting = false;
                if (alsoInTransaction)
                    alsoInTransaction(number);
            });
            return number;
        } catch (const DbError &e) {
            if (e.connectionLost() && !number.isEmpty()) {
                settleLostCommit(
                    db, number, e, [&] { return isStored(db, number, values); }, bookingWording(number), notice);
                return number;
            }
            if (!inserting || !numberWasTaken(e) || attempt == MaxAttempts)
                throw;
        }
    }
}

QString switchedPaymentType(const QString &current)
{
    return current == QLatin1String("H") ? QStringLiteral("K") : QStringLiteral("H");
}

Document readDocument(Db &db, const QString &number)
{
    QSqlQuery q = db.exec(QStringLiteral("select * from platby where CISLODOKLA=?"), {number});
    if (!q.next())
        throw DbError(QStringLiteral("Doklad %1 nebyl nalezen.").arg(number));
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

QString refundText(const QString &serialLetter, int cardNumber, const QString &box, const QDate &validFrom,
                   const QDate &validTo)
{
    const QString period = audit::CR + QStringLiteral("na období ") + kvofx::shortDate(validFrom)
                           + QStringLiteral(" - ") + kvofx::shortDate(validTo);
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
    b.dan = 21;
    b.text = feeText(fee, cardNumber);

    const QDateTime at = m_clock.now();
    const QString stamp = audit::stamp(at, m_cisloPC);
    QString notice;
    const QString number = book(
        m_db, m_clock, b,
        [&](const QString &n) {
            audit::appendCardNote(m_db, QStringLiteral("cards"), cardNumber,
                                  audit::feePaid(fee, typPlatby, at, n, cardReturned, stamp));
        },
        &notice);
    return {Operation::Fee, number, {}, notice};
}

Booked Ledger::refund(const QSqlRecord &cardRow, Money refundAmount)
{
    Booking b = signedBooking();
    b.pohyb = QStringLiteral("D");
    b.ownerId = field(cardRow, "CAR_owner_id").toInt();
    b.cardNumber = field(cardRow, "CAR_cardNumber").toInt();
    b.amount = -refundAmount;
    b.dan = rateOf(cardRow);
    b.text = refundText(kvofx::textOf(field(cardRow, "CAR_serialNumber")), b.cardNumber,
                        kvofx::textOf(field(cardRow, "CAR_Area_ID")), field(cardRow, "CAR_validFrom").toDate(),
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
    auto change = [&] {
        lockCard(m_db, cardNumber);
        const int found =
            m_db.exec(QStringLiteral("UPDATE platby SET TYP_PLATBY=? where CISLODOKLA=?"), {newType, documentNumber})
                .numRowsAffected();
        if (found != 1)
            throw DbError(QStringLiteral("Doklad č. %1 nebyl nalezen, typ platby nebyl změněn.").arg(documentNumber));
        audit::appendCardNote(m_db, QStringLiteral("cards"), cardNumber, line,
                              {{QStringLiteral("TYP_PLATBY"), newType}});
    };
    QString notice;
    try {
        m_db.retriedTransaction(change);
    } catch (const DbError &e) {
        if (!e.connectionLost())
            throw;
        // The switch is no booking, but repeating a switch that was stored would
        // switch back: look it up like a booking.
        settleLostCommit(
            m_db, documentNumber, e,
            [&] {
                return m_db.scalar(QStringLiteral("select count(*) from platby p join cards c on c.CAR_cardNumber=? "
                                                  "where p.CISLODOKLA=? and p.TYP_PLATBY=? and "
                                                  "RIGHT(c.CAR_Note, CHAR_LENGTH(?))=?"),
                                   {cardNumber, documentNumber, newType, line, line})
                           .toInt()
                       == 1;
            },
            {QStringLiteral("při změně typu platby dokladu č. %1").arg(documentNumber),
             QStringLiteral("Po novém připojení bylo ověřeno, že změna JE uložena; znovu ji neprovádějte."),
             QStringLiteral("Změna uložena NEBYLA; můžete ji zopakovat.")},
            &notice);
    }
    return {Operation::PaymentTypeChange, documentNumber, {}, notice};
}

void Ledger::startReceipt(const Booked &booked)
{
    // Only the card issue goes on at once; the editor closes while the receipt prints.
    const bool wait = booked.operation != Operation::CardIssue;
    m_launcher.start(kvofx::programPath(QStringLiteral("vexprint")), {QStringLiteral("/UCTE"), booked.number}, wait);
}

} // namespace ledger
