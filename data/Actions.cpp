/*
 * Records each business action in the akce table inside the same transaction as its work, under a
 * key made once per Action, so a retry or a later look-up always names the same row. run() wraps
 * the work in a retried transaction. When the connection drops after that transaction began,
 * settle() reconnects and looks the key up to learn whether the commit landed. The result becomes
 * either a notice in m_notice or an error telling the clerk whether to repeat the action.
 */
#include "Actions.h"

#include "core/KvoFx.h"

#include <QUuid>

namespace actions {

namespace {

QVariant textOrNull(const QString &text)
{
    // An empty text binds as a typed NULL, unlike kvofx::nonNull, which binds ''.
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// "doklad č. 1261213001, karta č. 10001" for the numbers an action stored.
QString numbersText(const Numbers &n)
{
    QStringList parts;
    if (!n.document.isEmpty())
        parts << QStringLiteral("doklad č. %1").arg(n.document);
    // A null or zero card is left out; with no numbers the text is empty, so the messages'
    // placeholder vanishes.
    if (!n.card.isNull() && n.card.toLongLong() != 0)
        parts << QStringLiteral("karta č. %1").arg(n.card.toString());
    return parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

QString kindCode(Kind kind)
{
    switch (kind) {
    case Kind::Booking:
        return QStringLiteral("doklad");
    case Kind::CardIssue:
        return QStringLiteral("karta");
    case Kind::CardCopy:
        return QStringLiteral("kopie karty");
    case Kind::Cancellation:
        return QStringLiteral("zrušení karty");
    case Kind::Fee:
        return QStringLiteral("poplatek");
    case Kind::PaymentSwitch:
        return QStringLiteral("typ platby");
    case Kind::HolderSave:
        return QStringLiteral("držitel");
    case Kind::CardSave:
        return QStringLiteral("oprava karty");
    case Kind::Reminder:
        return QStringLiteral("připomínka");
    }
    // Reached only by a value outside the listed kinds, giving an empty text.
    return QString();
}

QList<Kind> allKinds()
{
    return {Kind::Booking,       Kind::CardIssue,  Kind::CardCopy, Kind::Cancellation, Kind::Fee,
            Kind::PaymentSwitch, Kind::HolderSave, Kind::CardSave, Kind::Reminder};
}

Action::Action(Db &db, Kind kind, QString clerk)
    : m_db(db)
    , m_kind(kind)
    , m_clerk(std::move(clerk))
    , m_key(QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

bool lookUp(Db &db, const QString &key, Numbers *numbers)
{
    // The key's presence alone shows the action was committed; numbers may be null when the caller
    // needs none.
    const QVariantList row = db.firstRow(QStringLiteral("select DOKLAD, KARTA, DRZITEL from akce where KLIC=?"), {key});
    if (row.isEmpty())
        return false;
    if (numbers)
        *numbers = {kvofx::textOf(row[0]), row[1], row[2]};
    return true;
}

void Action::run(const std::function<void()> &fn)
{
    // Inside a transaction already open, the work joins it: no akce row is written, and there is
    // no retry or settling here.
    if (m_db.inTransaction()) {
        fn();
        return;
    }
    m_notice.clear();
    // Whether the attempt that failed had begun its transaction: a server that
    // could not be reached before anything was sent needs no look-up.
    bool begun = false;
    try {
        m_db.retriedTransaction([&] {
            begun = true;
            try {
                // Reset on each attempt, so numbers from a rolled-back attempt never reach the
                // row.
                m_numbers = {};
                fn();
                m_db.exec(QStringLiteral("INSERT INTO akce SET KLIC=?, DRUH=?, ZKRATKA=?, PRACOVISTE=?, CAS=Now(), "
                                         "DOKLAD=?, KARTA=?, DRZITEL=?"),
                          {m_key, kindCode(m_kind), textOrNull(m_clerk), textOrNull(kvofx::computerName()),
                           textOrNull(m_numbers.document), m_numbers.card, m_numbers.holder});
            } catch (const DbError &e) {
                // Rolled back whole on the server: the next attempt starts afresh.
                if (!e.connectionLost())
                    begun = false;
                throw;
            }
        });
    } catch (const DbError &e) {
        // Errors other than a lost connection pass through unchanged.
        if (!e.connectionLost())
            throw;
        if (!begun) {
            // Nothing of the action reached the server, or its transaction had
            // not begun: nothing is stored.
            if (e.text().startsWith(QLatin1String("Nelze se spojit")))
                throw;
            throw DbError(QStringLiteral("Spojení s databází se přerušilo dřív, než se akce začala ukládat: akce "
                                         "uložena NEBYLA a nic z ní se neuložilo. Můžete ji zopakovat. (chyba %1)")
                              .arg(e.nativeCode()),
                          e.nativeCode(), e.serverText());
        }
        settle(e);
    }
}

void Action::settle(const DbError &lost)
{
    bool stored = false;
    Numbers found;
    try {
        // If reconnecting or the look-up itself fails, the outcome stays unknown; the message then
        // names the numbers gathered so far and the original error code.
        m_db.reopen();
        stored = lookUp(m_db, m_key, &found);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Spojení s databází se přerušilo ve chvíli, kdy se akce ukládala, a server zatím "
                                     "není dostupný, takže nelze zjistit, zda se uložila%1. Než ji zopakujete, "
                                     "podívejte se do karet a dokladů držitele. (chyba %2)")
                          .arg(numbersText(m_numbers))
                          .arg(lost.nativeCode()),
                      lost.nativeCode(), e.serverText().isEmpty() ? e.text() : e.serverText());
    }
    if (!stored)
        throw DbError(QStringLiteral("Spojení s databází se přerušilo a akce uložena NEBYLA: nic z ní se neuložilo. "
                                     "Můžete ji zopakovat. (chyba %1)")
                          .arg(lost.nativeCode()),
                      lost.nativeCode(), lost.serverText());
    // run returns normally, with the stored row's numbers and the notice in place.
    m_numbers = found;
    m_notice = QStringLiteral("Spojení s databází se přerušilo ve chvíli, kdy se akce ukládala. Po novém připojení "
                              "bylo ověřeno, že akce JE uložena%1; znovu ji neprovádějte.")
                   .arg(numbersText(found));
}

} // namespace actions
