#pragma once
// The card editor's business steps: the editing row (the one row of the clerk's
// card scratch table), its type and period lists, the computations behind the
// window's fields, the plate and box lines, "Uložit a zapsat", and, in files of
// their own, issuing a card (CardIssue.cpp) and copy or renewal (CardCopy.cpp).
// Nothing reaches cards before the save; the window TFcards only binds to this.

#include "core/Money.h"
#include "data/AppContext.h"

#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>

namespace cards {

// --- What the overview does before it opens the editor ---------------------------

// A new card of a holder in a zone: the clerk's card table re-created empty with
// one row holding ID 0, status 1, the holder, valid from now and the zone.
void prepareNewCard(Db &db, const QString &cisloPC, const Clock &clock, int ownerId, int zone);
// A card to correct: the clerk's card table as a copy of the card (by ID); a
// card that is no longer there (saved meanwhile under a new ID) is refused.
void prepareCardEdit(Db &db, const QString &cisloPC, int cardId);

// --- Lists ------------------------------------------------------------------------

struct CardType {
    int id = 0;
    QString name;   // cardType
    QString letter; // shortTypeName
    int street = 0; // issueCardForStreet
    int cardCount = 0;
};

struct Period {
    int id = 0;
    QString name; // basicPeriod
    int monthsCount = 0;
    Money price;                // cena
    int rate = StandardVatRate; // DAN: the VAT rate of the price (21 where the period has none)
};

// The card types issued for a zone.
QList<CardType> typesOfZone(Db &db, int zone);
// The periods of a card type, longest first.
QList<Period> periodsOfType(Db &db, int typeId);

// The payment types of the "typ platby" list, in its order.
inline const QStringList &paymentTypeLetters()
{
    static const QStringList letters = {QStringLiteral("H"), QStringLiteral("K"), QStringLiteral("P")};
    return letters;
}
inline const QStringList &paymentTypeNames()
{
    static const QStringList names = {QStringLiteral("hotově"), QStringLiteral("platební kartou"),
                                      QStringLiteral("převod.příkazem")};
    return names;
}

// --- The editor -------------------------------------------------------------------

class CardEditor
{
public:
    enum Mode { New = 0, Edit = 1 };

    // Opens the editing row that the overview prepared and loads the lists.
    CardEditor(AppContext &ctx, Mode mode);

    Mode mode() const { return m_mode; }
    // 0 or 1 as opened; the saved card's number after "Uložit a zapsat".
    int tag() const { return m_tag; }
    bool closed() const { return m_closed; }

    QSqlRecord &row() { return m_row; }
    QVariant value(const QString &column) const { return m_row.value(column); }
    QString text(const QString &column) const;
    void setValue(const QString &column, const QVariant &value) { m_row.setValue(column, value); }
    // Stores the editing row in the clerk's card table.
    void post();

    QString header() const { return m_header; }

    const QList<CardType> &types() const { return m_types; }
    // The row's type in the list; -1 while none is chosen.
    int typeIndex() const;
    const QList<Period> &periods() const { return m_periods; }
    // The row's period in the list; -1 while none is chosen.
    int periodIndex() const;
    // The payment type in the list order (hotově, platební kartou, převod.příkazem); -1 for none.
    int paymentIndex() const;

    bool depositVisible() const { return m_depositVisible; }
    bool deposit() const { return m_deposit; }
    int count() const { return m_count; }
    bool countEnabled() const { return m_countEnabled; }
    // "účtenka/faktura" is writable for a bank transfer only.
    bool contractEditable() const { return paymentIndex() == 2; }

    // A valid card: status 1 and its end still ahead.
    bool valid() const;
    // After "Kopie karty": the old card's number, replaced by the save.
    std::optional<int> copyOf() const { return m_copyOf; }

    // What the window enables.
    bool canIssue() const;
    bool canEnd() const;
    bool canCopy() const;
    bool canSave() const;
    bool listsEnabled() const { return m_mode == New; }
    bool datesEnabled() const { return m_mode == New; }
    bool paymentEnabled() const { return m_mode == New || m_copyOf.has_value(); }

    // --- The clerk's actions --------------------------------------------------------

    // Choosing the card type: the warning of a valid card of a counted type, the
    // locality, the serial letter, the period cleared and its list reloaded.
    void chooseType(int index);
    // Choosing the period: its price and VAT rate (DAN, written with the
    // document), the count back to 1 (fixed for a year), totals.
    void choosePeriod(int index);
    void setCount(int count);
    void setDeposit(bool on);
    // "platí OD": the end follows from the period.
    void setValidFrom(const QDate &from);
    void setValidTo(const QDate &to);
    void choosePayment(int index);
    // Leaving "text / RZ" and "box": the change lines of an existing card and the
    // box occupancy warning.
    void plateLeft();
    void boxLeft();

    // "Uložit a zapsat": the remark paragraph, the editing row into cards (for a
    // copy the old card first), tag := the card number; the editor is closed.
    // Nothing changes when it fails.
    void save(const QString &remark);

    // What a save changes in the editor beyond the row: put back by a caller
    // whose action, joined by the save, failed after it.
    struct SaveState {
        int tag = 0;
        bool closed = false;
    };
    SaveState saveState() const { return {m_tag, m_closed}; }
    void restoreSaveState(const SaveState &s)
    {
        m_tag = s.tag;
        m_closed = s.closed;
    }

    // "Založení karty": the checks, the confirmation, a new number, the first
    // note lines, the payment and the save, all stored together or not at all;
    // then the receipt. False when a check or the clerk stopped it.
    bool issue(const QString &remark);

    // "Kopie karty": the old card closed into the clerk's card2 table and the
    // editing row turned into a new card to be issued. False when stopped.
    bool copy();

    // The header of the cancellation window: "Vexlot - č.k. " number ", RZ " plate.
    QString cancellationHeader() const;

private:
    void loadPeriods(int typeId);
    void recomputeTotals();
    void recomputeEnd();
    // "Uložit a zapsat" without its own transaction: the remark, the row posted,
    // tag := the number, the write-back. Runs inside save()'s or the issue's.
    void writeBack(const QString &remark);
    QString checkIssue() const;

    AppContext &m_ctx;
    Mode m_mode;
    int m_tag;
    bool m_closed = false;
    QSqlRecord m_row;
    QString m_header;
    QList<CardType> m_types;
    QList<Period> m_periods;
    bool m_depositVisible = false;
    bool m_deposit = false;
    int m_count = 1;
    bool m_countEnabled = false;
    std::optional<int> m_monthsCount; // of the chosen period
    std::optional<int> m_copyOf;
};

// The clerk-worded text for a card number that is already stored.
QString duplicateCardText(const QVariant &cardNumber);

} // namespace cards
