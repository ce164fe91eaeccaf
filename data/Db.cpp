#include "Db.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QThread>
#include <algorithm>

namespace {

// The SQL mode of every session: strict, and neither ANSI_QUOTES (the office's
// statements write some texts in double quotes) nor NO_AUTO_VALUE_ON_ZERO (a key
// of 0 takes the next AUTO_INCREMENT value), whatever the server is set to.
const QString SessionSqlMode = QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");

int codeOf(const QSqlError &e)
{
    return e.nativeErrorCode().toInt();
}

} // namespace

bool DbError::connectionLost() const
{
    switch (m_code) {
    case 1053: // the server is shutting down
    case 1927: // the connection was killed
    case 2006: // the server has gone away
    case 2013: // lost connection during a statement (also: no answer within the read timeout)
    case 2014: // commands out of sync: the connection's state is unknown
    case 2055: // lost connection, with the system's error
    case 4031: // disconnected by the server after inactivity
        return true;
    default:
        return false;
    }
}

bool DbError::retryTransaction() const
{
    // 1213 deadlock (also a certification conflict between cluster nodes),
    // 1020 a row changed since it was read: the server rolled the transaction back.
    return m_code == 1213 || m_code == 1020;
}

Db::Db(QSqlDatabase db)
    : m_db(std::move(db))
{}

Db::Db(QSqlDatabase db, const DbLimits &limits)
    : m_db(std::move(db))
    , m_limits(limits)
{}

QString Db::errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

QString Db::connectOptions(const DbLimits &l)
{
    // CLIENT_FOUND_ROWS: an UPDATE reports the rows it found, so that "no row
    // changed" means "no such row" even when a value stays the same.
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3;"
                          "CLIENT_FOUND_ROWS=1")
        .arg(l.connectTimeout)
        .arg(l.readTimeout)
        .arg(l.writeTimeout);
}

void Db::prepareSession(QSqlDatabase &db, const DbLimits &limits)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET SESSION sql_mode='%1', innodb_lock_wait_timeout=%2")
                    .arg(SessionSqlMode)
                    .arg(limits.lockWait)))
        throw DbError(errorText(q.lastError()), codeOf(q.lastError()));
}

void Db::setLimits(const DbLimits &limits)
{
    m_limits = limits;
    if (isOpen() && !m_lost)
        exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=?"), {limits.lockWait});
}

void Db::reopen()
{
    if (!m_db.isValid())
        throw DbError(QStringLiteral("Databáze není připojena."));
    m_lost = true;
    m_db.close();
    m_db.setConnectOptions(connectOptions(m_limits));
    if (!m_db.open())
        throw DbError(errorText(m_db.lastError()), codeOf(m_db.lastError()));
    prepareSession(m_db, m_limits);
    for (const QString &sql : std::as_const(m_sessionSettings)) {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            fail(q.lastError());
    }
    m_lost = false;
}

void Db::keepSessionSetting(const QString &sql)
{
    exec(sql);
    m_sessionSettings << sql;
}

void Db::ensureOpen()
{
    if (m_lost && m_db.isValid())
        reopen();
    if (!isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
}

void Db::fail(const QSqlError &e)
{
    DbError error(errorText(e), codeOf(e));
    if (!error.connectionLost())
        throw error;
    m_lost = true;
    throw DbError(error.text()
                      + QStringLiteral("\n\nSpojení s databází se přerušilo (nebo server neodpověděl do %1 s) a akce "
                                       "se nedokončila. Další akce se k databázi připojí znovu.")
                            .arg(m_limits.readTimeout),
                  error.nativeCode());
}

QSqlQuery Db::exec(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // DECIMAL columns arrive as exact text, never as binary floating point.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        fail(q.lastError());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        fail(q.lastError());
    return q;
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = exec(sql, values);
    if (!q.next())
        return {};
    return q.value(0);
}

void Db::transaction(const std::function<void()> &fn)
{
    ensureOpen();
    if (!m_db.transaction())
        fail(m_db.lastError());
    try {
        fn();
    } catch (...) {
        if (!m_lost)
            m_db.rollback();
        throw;
    }
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        // A lost connection has rolled back whatever the server did not commit.
        try {
            fail(e);
        } catch (const DbError &) {
            if (!m_lost)
                m_db.rollback();
            throw;
        }
    }
}

void Db::retriedTransaction(const std::function<void()> &fn)
{
    QElapsedTimer running;
    running.start();
    for (int attempt = 0;; ++attempt) {
        try {
            transaction(fn);
            return;
        } catch (const DbError &e) {
            if (!e.retryTransaction())
                throw;
            if (running.elapsed() >= m_limits.retryForMs)
                throw DbError(QStringLiteral("Databáze je právě zaneprázdněná souběžnými změnami z jiných pracovišť; "
                                             "akce nebyla provedena ani po opakovaných pokusech. Zkuste ji prosím za "
                                             "chvíli znovu.\n\n%1")
                                  .arg(e.text()),
                              e.nativeCode());
            // A growing pause with a random part, so that the workstations that
            // collided do not collide again at once.
            const int pause = std::min(5 << std::min(attempt, 6), 250);
            QThread::msleep(static_cast<unsigned long>(pause + QRandomGenerator::global()->bounded(pause + 1)));
        }
    }
}
