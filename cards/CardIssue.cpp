// "Založení karty": checks, confirmation, the card number, the first note lines,
// the payment and the final save of the card editor.
#include "CardEditor.h"
#include "CardNumbers.h"
#include "CardRules.h"
#include "core/KvoFx.h"
#include "data/Actions.h"
#include "data/AuditNotes.h"
#include "data/Ledger.h"
#include "data/Numbering.h"

namespace cards {

QString CardEditor::checkIssue() const
{
    const QString letter = text(QStringLiteral("CAR_serialNumber"));
    if (text(QStringLiteral("CAR_streetName")).isEmpty())
        return QStringLiteral("vyber TYP parkovací karty");
    if (text(QStringLiteral("CAR_InfoTextSPZ")).isEmpty() && letter != QLatin1String("C"))
        return QStringLiteral("vyplň text / RZ");
    if (value(QStringLiteral("CAR_Basic_Period")).toInt() == 0)
        return QStringLiteral("vyber DOBU platnosti parkovací karty");
    // A period of another length leaves the end to the clerk; a card without
    // one would never count as valid and could not be ended.
    if (!value(QStringLiteral("CAR_validTo")).toDateTime().isValid())
        return QStringLiteral("vyplň datum platí DO");
    if ((letter == QLatin1String("C") || letter == QLatin1String("T")) && text(QStringLiteral("CAR_Area_ID")).isEmpty())
        return QStringLiteral("vyplň číslo BOXu");
    if (paymentIndex() == 2 && text(QStringLiteral("CAR_contractNumber")).isEmpty())
        return QStringLiteral("vyplň číslo faktury");
    // A card without a payment type would be booked as paid by card.
    if (paymentIndex() < 0)
        return QStringLiteral("vyber TYP platby");
    const int street = value(QStringLiteral("CAR_parkStreet")).toInt();
    if (zoneDigit(street) == 0)
        return QStringLiteral("Kartu lze vydat jen pro parkovací zónu (č. 80 a výš), ulice č. %1 žádnou číselnou "
                              "řadu karet nemá.")
            .arg(street);
    return {};
}

bool CardEditor::issue(const QString &remark)
{
    if (const QString refusal = checkIssue(); !refusal.isEmpty()) {
        m_ctx.ui.error(refusal);
        return false;
    }
    const bool transfer = paymentIndex() == 2;
    if (!m_ctx.ui.question(QStringLiteral("Založit novou parkovací kartu?    ") + audit::CR
                           + QStringLiteral("k úhradě: ")
                           + Money::fromVariant(value(QStringLiteral("CELKEM"))).toNoteText() + audit::CR
                           + QStringLiteral("typ platby: ") + paymentTypeNames()[paymentIndex()]))
        return false;

    const QSqlRecord before = m_row;
    const int tagBefore = m_tag;
    ledger::Ledger ledger(m_ctx.db, m_ctx.clock, m_ctx.launcher, m_ctx.cisloPC);
    std::optional<ledger::Booked> booked;
    // The number, the document and the card are stored together or not at all,
    // as one action: run again from the row as the clerk confirmed it when the
    // server asks for it, and settled by its key when the answer is lost.
    actions::Action action(m_ctx.db, m_copyOf ? actions::Kind::CardCopy : actions::Kind::CardIssue, m_ctx.cisloPC);
    try {
        action.run([&] {
            m_row = before;
            m_tag = tagBefore;
            booked.reset();
            // Both counters before the first read, in the one lock order (cards,
            // then documents), so that the reads of the highest numbers see every
            // number handed out before.
            const int street = value(QStringLiteral("CAR_parkStreet")).toInt();
            if (const int digit = zoneDigit(street); digit != 0 && !transfer) {
                numbering::lockCounter(m_ctx.db, numbering::cardsOfZone(digit));
                numbering::lockCounter(m_ctx.db, numbering::Documents);
            }
            const int number = nextCardNumber(m_ctx.db, street);
            // The card a copy or renewal replaces comes next in the lock order,
            // before the document.
            if (m_copyOf)
                ledger::lockCard(m_ctx.db, *m_copyOf);
            const QDateTime now = m_ctx.clock.now();
            setValue(QStringLiteral("CAR_cardNumber"), number);
            setValue(QStringLiteral("CAR_DateIssue"), now);
            setValue(QStringLiteral("CAR_Note"), audit::cardCreated(audit::stamp(now, m_ctx.cisloPC)));
            const int p = periodIndex();
            audit::appendToRow(m_row, QStringLiteral("CAR_Note"),
                               audit::cardPeriod(p >= 0 ? m_periods[p].name : QString(), m_count,
                                                 value(QStringLiteral("CAR_validFrom")).toDate(),
                                                 value(QStringLiteral("CAR_validTo")).toDate()));
            m_tag = number;
            if (transfer)
                audit::appendToRow(m_row, QStringLiteral("CAR_Note"), audit::cardPaidByTransfer());
            else
                booked = ledger.cardIssue(m_row, m_deposit);
            writeBack(remark);
            action.numbers().card = number;
            action.numbers().holder = value(QStringLiteral("CAR_owner_id"));
            if (booked)
                action.numbers().document = booked->number;
        });
    } catch (...) {
        m_row = before;
        m_tag = tagBefore;
        booked.reset();
        throw;
    }
    m_closed = true;
    // The answer was lost but the card is stored: the clerk learns its number
    // and does not issue it again.
    if (!action.notice().isEmpty())
        m_ctx.ui.information(action.notice());
    // The receipt prints while the editor closes.
    if (booked)
        ledger.startReceipt(*booked);
    return true;
}

} // namespace cards
