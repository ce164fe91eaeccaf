#pragma once
// The database layer: one connection, statements with bound values, and one
// exception type that carries the driver's own error text.
//
// A connection that the server or the network dropped is noticed by the
// statement that hits the loss: that statement fails (an open transaction is
// rolled back by the server) and the next action opens the connection again
// with the same parameters, without a new login. Inside an open transaction
// nothing reconnects: a lost connection, a deadlock or a cluster conflict (the
// server has rolled the transaction back) fails the whole transaction, every
// later statement of it throws the same error without reaching the server, and
// the outermost transaction rolls back instead of committing, even when a step
// in between caught the error. Any other failed statement undid only itself. An action that starts after the connection
// was idle for a while first checks it and quietly reconnects, so that a server restart or an ended idle session costs
// the clerk nothing.
//
// What the clerk reads is Czech: the server's own (English) text stays in
// DbError::serverText() for the log, and text() names what happened.

#include "core/KvoFx.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <stdexcept>

class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &text, int nativeCode = 0, QString serverText = {})
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_code(nativeCode)
        , m_serverText(std::move(serverText))
    {}
    // A failure after which the whole action is run again from its start (a
    // number that another program took meanwhile, say).
    static DbError retry(const QString &text, int nativeCode = 0)
    {
        DbError e(text, nativeCode);
        e.m_retry = true;
        return e;
    }
    const QString &text() const { return m_text; }
    // The server's or driver's own text, when the message was worded for the clerk.
    const QString &serverText() const { return m_serverText; }
    // The server's error number (1062 for a duplicate key), 0 when unknown.
    int nativeCode() const { return m_code; }

    // The connection was lost (server gone, network cut, connection killed,
    // no answer within the read timeout).
    bool connectionLost() const;
    // The server rolled the whole transaction back and asks for it to be run
    // again: a deadlock, or a conflict between the nodes of a cluster.
    bool retryTransaction() const;
    // The server refused a write because its cached copy of a table has broken
    // trigger bodies (left by a session killed while the table was opened); the
    // action is run again and usually meets a sound copy.
    bool brokenTableCache() const;

private:
    QString m_text;
    int m_code;
    QString m_serverText;
    bool m_retry = false;
};

// How long the program waits for the server, in seconds.
struct DbLimits {
    // Opening a connection.
    int connectTimeout = 10;
    // Waiting for each answer, and for each statement to be sent: an action
    // against a server that stopped answering fails after this long.
    int readTimeout = 30;
    int writeTimeout = 30;
    // A statement waiting for a row that another workstation holds, and a booking
    // waiting for the numbering lock. Below readTimeout, so that a long wait ends
    // with the server's answer instead of a lost connection.
    int lockWait = 20;
    // A server session that sends nothing for this many seconds ends (the
    // session's wait_timeout): a workstation that freezes or is cut off in the
    // middle of an action releases its row locks (a numbering counter, say)
    // after this long, so the others wait at most this long. An idle
    // workstation reconnects quietly at its next action.
    int lockHolderIdle = 10;
    // After this many milliseconds without a statement, an action first checks
    // that the connection still answers (and reconnects when it does not),
    // before it sends anything of its own.
    int idleCheckMs = 1000;
    // A transaction that the server rolled back (deadlock) is run again with a
    // short growing pause until this many milliseconds have passed.
    int retryForMs = 10000;
};

class Db
{
public:
    explicit Db(QSqlDatabase db = {});
    Db(QSqlDatabase db, const DbLimits &limits);

    QSqlDatabase &handle() { return m_db; }
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }

    const DbLimits &limits() const { return m_limits; }
    // Applies to the next (re)opening of the connection; the session settings
    // (lock wait) are applied at once when the connection is open.
    void setLimits(const DbLimits &limits);

    // Runs one statement with positional values; the query is positioned
    // before its first row. Throws DbError. A statement without values goes as
    // text (one round trip); one with values is prepared, and when it returns
    // no rows (INSERT, UPDATE, DELETE, SET) prepared once per connection and
    // reused, its result only valid until the same statement runs again.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    QSqlQuery exec(const kvofx::SqlStatement &s) { return exec(s.sql, s.values); }
    // The first column of the first row, or an invalid QVariant without rows.
    // Prepared once per connection and reused.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // The first row, or an empty list without rows. Prepared once and reused.
    QVariantList firstRow(const QString &sql, const QVariantList &values = {});
    // The first column of every row. Prepared once and reused.
    QVariantList column(const QString &sql, const QVariantList &values = {});
    // After next() of a query of exec() returned false: throws when that was a
    // failed fetch rather than the end of the rows.
    void failedFetch(QSqlQuery &q);

    // Runs fn inside a transaction: commits when it returns, rolls back when it
    // throws. Errors of BEGIN and COMMIT keep the server's error number. Before
    // the COMMIT it makes sure that the session is still the one that began
    // and that no statement of the transaction failed.
    // Called while a transaction is already open, fn joins it: the outermost call
    // alone commits or rolls back, so steps that are atomic on their own (a
    // booking, a write-back) can be made atomic together.
    void transaction(const std::function<void()> &fn);
    bool inTransaction() const { return m_inTransaction; }
    // True the first time a name is given in the open transaction (always
    // outside one): a lock the transaction holds already need not be taken again.
    bool firstInTransaction(const QString &name);
    // Like transaction(), but runs the whole transaction again when the server
    // rolled it back and asks for a retry (a deadlock reported by any statement
    // or by the COMMIT), with a short growing pause, for at most
    // limits().retryForMs; then throws a clear message with the driver's text.
    // fn must read what it needs afresh on every run. Inside an open transaction
    // it joins it without retrying: the retry is the outermost caller's.
    void retriedTransaction(const std::function<void()> &fn);

    // Runs a session setting (SET SESSION ...) now and again after every reopening,
    // so that a reconnected session is the same as the first.
    void keepSessionSetting(const QString &sql);

    // True when the last statement lost the connection; the next action reopens it.
    bool connectionLost() const { return m_lost; }
    // Makes sure the connection answers, reopening it quietly when it does not
    // (outside a transaction only). Throws DbError when the server cannot be reached.
    void check();
    // How often the connection was opened again: a session that changed.
    int generation() const { return m_generation; }
    // Opens the connection again with the same parameters and session settings.
    // Throws DbError with the driver's text when the server cannot be reached.
    void reopen();

    // The text of a failed statement or connection, as the driver gives it.
    static QString errorText(const class QSqlError &e);
    // The error as the clerk reads it: a Czech text for what a clerk can meet
    // (server unreachable, access refused, a text too long for its field, a
    // lock not granted in time), the server's text kept beside it.
    static DbError clerkError(const class QSqlError &e);
    // The driver options for a connection with these limits.
    static QString connectOptions(const DbLimits &limits);
    // Session settings every connection of both programs starts with: the SQL
    // mode the office's statements are written for (double-quoted texts are
    // strings, a key of 0 takes the next AUTO_INCREMENT value) and the lock wait.
    static void prepareSession(QSqlDatabase &db, const DbLimits &limits);

private:
    void ensureOpen();
    [[noreturn]] void fail(const class QSqlError &e);
    [[noreturn]] void fail(const DbError &e);
    QSqlQuery &cached(const QString &sql, const QVariantList &values);
    // Whether the session's server is a node of a cluster (asked once per session).
    bool onCluster();
    void sendText(const QString &sql);

    QSqlDatabase m_db;
    DbLimits m_limits;
    QStringList m_sessionSettings;
    bool m_lost = false;
    bool m_inTransaction = false;
    // The first error inside the open transaction: every later statement of it
    // throws it again, and the transaction rolls back.
    std::optional<DbError> m_txError;
    // The names given to firstInTransaction() in the open transaction.
    QSet<QString> m_txNames;
    int m_generation = 0;
    int m_clusterKnownFor = -1;
    bool m_cluster = false;
    // Statements prepared on this session, by their text.
    QHash<QString, QSqlQuery> m_prepared;
    // The last statement without values that a scalar() or a row read ran.
    QSqlQuery m_unprepared;
    QElapsedTimer m_lastUse;
};

// A table name built from the clerk's abbreviation, "tmp" + abbreviation + suffix,
// quoted with backticks. Throws DbError with the clear message of
// abbreviationProblem() (ScratchTable.h) when the abbreviation cannot name a table.
QString scratchTableName(const QString &cisloPC, const QString &suffix);
