// "Kopie karty": renewal of a valid card, copy of any other; the old card is
// closed in the clerk's card2 table and the editing row becomes a new card.
#include "CardEditor.h"
#include "core/KvoFx.h"
#include "data/AuditNotes.h"
#include "data/ScratchTable.h"

namespace cards {

bool CardEditor::copy()
{
    const QVariant type = value(QStringLiteral("CAR_cardType"));
    if (!m_ctx.db.scalar(QStringLiteral("select ID from card_type where ID=?"), {type}).isValid()) {
        m_ctx.ui.error(QStringLiteral("NELZE vytvořit kopii. Typ karty neexistuje.  "));
        return false;
    }
    if (!m_ctx.ui.question(QStringLiteral("vytvořit kopii této PK ?  ")))
        return false;

    const QVariant oldNumber = value(QStringLiteral("CAR_cardNumber"));
    // The old card as the clerk's card table holds it: edits not yet saved stay
    // with the new card only.
    ScratchTable card2(m_ctx.db, m_ctx.cisloPC, ScratchTable::Kind::Card2);
    card2.recreateFromCardTable();
    m_header = QStringLiteral("Vexlot - kopie karty č. ") + kvofx::textOf(oldNumber) + QStringLiteral(", RZ ")
               + text(QStringLiteral("CAR_InfoTextSPZ"));

    const QDateTime now = m_ctx.clock.now();
    const QString stamp = audit::stamp(now, m_ctx.cisloPC);
    const int status = value(QStringLiteral("CAR_cardStatus")).toInt();
    const QDateTime validTo = value(QStringLiteral("CAR_validTo")).toDateTime();
    const bool renewal = status == 1 && now < validTo;
    QString line = renewal ? audit::renewalCancelled(stamp) : audit::cardCopied(stamp);
    QList<std::pair<QString, QVariant>> alsoSet;
    if (status == 1) {
        const bool returned = m_ctx.ui.question(QStringLiteral(" PK č. ") + kvofx::textOf(oldNumber)
                                                + QStringLiteral(" byla vrácena ?  "));
        line += audit::copiedCardReturned(returned, stamp);
        alsoSet.append({QStringLiteral("CAR_cardStatus"), returned ? 4 : 3});
    }
    audit::appendCardNote(m_ctx.db, card2.name(), oldNumber, line, alsoSet);

    // The editing row becomes a new card, not yet issued.
    const QDate from = renewal ? validTo.date().addDays(1) : now.date();
    setValue(QStringLiteral("ID"), 0);
    setValue(QStringLiteral("CAR_cardNumber"), QVariant());
    setValue(QStringLiteral("CAR_Note"), QStringLiteral(""));
    setValue(QStringLiteral("CAR_cardStatus"), 1);
    setValue(QStringLiteral("CAR_contractNumber"), QStringLiteral(""));
    setValue(QStringLiteral("CAR_validFrom"), QDateTime(from, QTime(0, 0)));
    m_copyOf = oldNumber.toInt();
    m_deposit = false;

    // The period applied again at its current price.
    const int p = periodIndex();
    if (p >= 0)
        choosePeriod(p);
    else
        recomputeEnd();
    return true;
}

} // namespace cards
