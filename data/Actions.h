#pragma once
// A clerk's writing action as one outcome. Every writing action (card issue,
// copy and renewal, cancellation, fee, payment switch, holder and card saves,
// a booking of its own) gets a unique key when the clerk confirms it. The key
// is stored in the table of actions (akce) in the same transaction as
// everything the action stores, together with the kind, the clerk, the
// workstation, the server's time and the numbers it stored. When the answer to
// the action's COMMIT (or any statement) is lost, the program reconnects and
// looks the key up: stored, the clerk is told the action is done and with which
// numbers; absent, nothing of it was stored and the clerk may repeat it.
//
// The table doubles as the office's journal of who did what, when and from
// which workstation. The programs never delete from it.

#include "Db.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace actions {

enum class Kind {
    Booking,       // a cash document booked on its own
    CardIssue,     // "Založení karty" of a new card
    CardCopy,      // "Založení karty" of a copy or renewal
    Cancellation,  // a card ended with a refund
    Fee,           // the 50 Kč fee for a card
    PaymentSwitch, // a document's payment type switched
    HolderSave,    // the holder editor's save
    CardSave,      // the card editor's "Uložit a zapsat"
    Reminder,      // a renewal reminder (letter or e-mail) recorded for a holder's cards
};

// The kind as the journal stores it ("karta", "poplatek", ...).
QString kindCode(Kind kind);
// Every kind, in the order above.
QList<Kind> allKinds();

// The numbers an action stored, as its journal row keeps them.
struct Numbers {
    QString document;  // DOKLAD
    QVariant card;     // KARTA
    QVariant holder;   // DRZITEL
};

class Action
{
public:
    // A new key. clerk is the clerk's ZKRATKA; the workstation is the computer name.
    Action(Db &db, Kind kind, QString clerk);

    const QString &key() const { return m_key; }
    Kind kind() const { return m_kind; }
    // What the action stores: fill it inside run()'s function.
    Numbers &numbers() { return m_numbers; }
    const Numbers &numbers() const { return m_numbers; }

    // Runs fn, the whole action, in one transaction with the journal row written
    // last. A deadlock or a cluster conflict runs it again from its start, so fn
    // must start from the state the clerk confirmed each time. When the
    // connection is lost on the way, the key decides: stored, run() returns and
    // notice() says so for the clerk (numbers() as stored); absent, a DbError
    // says that nothing was stored and the action may be repeated; the server
    // unreachable, a DbError says that it cannot be known yet and what to check.
    // Inside a transaction that is already open, fn simply joins it: the
    // outermost action writes the journal and decides.
    void run(const std::function<void()> &fn);

    // Empty, or the message for the clerk after a lost answer found the action stored.
    const QString &notice() const { return m_notice; }

private:
    void settle(const DbError &lost);

    Db &m_db;
    Kind m_kind;
    QString m_clerk;
    QString m_key;
    Numbers m_numbers;
    QString m_notice;
};

// The journal row of a key; false when there is none.
bool lookUp(Db &db, const QString &key, Numbers *numbers = nullptr);

} // namespace actions
