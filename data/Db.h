#pragma once
// The database layer: one connection, statements with bound values, and one
// exception type that carries the driver's own error text.
//
// A connection that the server or the network dropped is noticed by the
// statement that hits the loss: that statement fails with the driver's text (an
// open transaction is rolled back by the server) and the next statement opens
// the connection again with the same parameters, without a new login.

#include "core/KvoFx.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <stdexcept>

class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &text, int nativeCode = 0)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_code(nativeCode)
    {}
    const QString &text() const { return m_text; }
    // The server's error number (1062 for a duplicate key), 0 when unknown.
    int nativeCode() const { return m_code; }

    // The connection was lost (server gone, network cut, connection killed,
    // no answer within the read timeout).
    bool connectionLost() const;
    // The server rolled the whole transaction back and asks for it to be run
    // again: a deadlock, or a conflict between the nodes of a cluster.
    bool retryTransaction() const;

private:
    QString m_text;
    int m_code;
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
    // The server session of a workstation that holds the numbering lock and then
    // stops sending (frozen, cut off) ends after this many idle seconds, which
    // releases the lock: the others wait at most this long.
    int lockHolderIdle = 10;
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
    // before its first row. Throws DbError with the driver's text.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    QSqlQuery exec(const kvofx::SqlStatement &s) { return exec(s.sql, s.values); }
    // The first column of the first row, or an invalid QVariant without rows.
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    // Runs fn inside a transaction: commits when it returns, rolls back when it
    // throws. Errors of BEGIN and COMMIT keep the server's error number.
    void transaction(const std::function<void()> &fn);
    // Like transaction(), but runs the whole transaction again when the server
    // rolled it back and asks for a retry (a deadlock reported by any statement
    // or by the COMMIT), with a short growing pause, for at most
    // limits().retryForMs; then throws a clear message with the driver's text.
    // fn must read what it needs afresh on every run.
    void retriedTransaction(const std::function<void()> &fn);

    // Runs a session setting (SET SESSION ...) now and again after every reopening,
    // so that a reconnected session is the same as the first.
    void keepSessionSetting(const QString &sql);

    // True when the last statement lost the connection; the next one reopens it.
    bool connectionLost() const { return m_lost; }
    // Opens the connection again with the same parameters and session settings.
    // Throws DbError with the driver's text when the server cannot be reached.
    void reopen();

    // The text of a failed statement or connection, as the driver gives it.
    static QString errorText(const class QSqlError &e);
    // The driver options for a connection with these limits.
    static QString connectOptions(const DbLimits &limits);
    // Session settings every connection of both programs starts with: the SQL
    // mode the office's statements are written for (double-quoted texts are
    // strings, a key of 0 takes the next AUTO_INCREMENT value) and the lock wait.
    static void prepareSession(QSqlDatabase &db, const DbLimits &limits);

private:
    void ensureOpen();
    [[noreturn]] void fail(const class QSqlError &e);

    QSqlDatabase m_db;
    DbLimits m_limits;
    QStringList m_sessionSettings;
    bool m_lost = false;
};

// A table name built from the clerk's abbreviation, "tmp" + abbreviation + suffix,
// quoted with backticks. Throws DbError with the clear message of
// abbreviationProblem() (ScratchTable.h) when the abbreviation cannot name a table.
QString scratchTableName(const QString &cisloPC, const QString &suffix);
