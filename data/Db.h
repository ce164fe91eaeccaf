#pragma once
// The database layer: one connection, statements with bound values, and one
// exception type that carries the driver's own error text.

#include "core/KvoFx.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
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

private:
    QString m_text;
    int m_code;
};

class Db
{
public:
    explicit Db(QSqlDatabase db = {});

    QSqlDatabase &handle() { return m_db; }
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }

    // Runs one statement with positional values; the query is positioned
    // before its first row. Throws DbError with the driver's text.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    QSqlQuery exec(const kvofx::SqlStatement &s) { return exec(s.sql, s.values); }
    // The first column of the first row, or an invalid QVariant without rows.
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    // Runs fn inside a transaction: commits when it returns, rolls back when it throws.
    // Called while a transaction is already open, fn joins it: the outermost call
    // alone commits or rolls back, so steps that are atomic on their own (a
    // booking, a write-back) can be made atomic together.
    void transaction(const std::function<void()> &fn);
    bool inTransaction() const { return m_inTransaction; }

    // The text of a failed statement or connection, as the driver gives it.
    static QString errorText(const class QSqlError &e);

private:
    QSqlDatabase m_db;
    bool m_inTransaction = false;
};

// A table name built from the clerk's abbreviation: only letters, digits and "_"
// may appear, and the result is quoted with backticks. Throws DbError otherwise.
QString scratchTableName(const QString &cisloPC, const QString &suffix);
