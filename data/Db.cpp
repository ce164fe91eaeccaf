#include "Db.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>

namespace {

// The SQL mode of every session: strict, and neither ANSI_QUOTES (the office's
// statements write some texts in double quotes) nor NO_AUTO_VALUE_ON_ZERO (a key
// of 0 takes the next AUTO_INCREMENT value), whatever the server is set to.
const QString SessionSqlMode = QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");

// A transaction whose session has gone: the server rolled it back.
DbError sessionEnded()
{
    return DbError(QStringLiteral("Spojení s databází se přerušilo a akce se nedokončila."), 2013);
}

// A transaction that another node of a cluster rolled back unreported.
DbError rolledBackByCluster()
{
    return DbError(QStringLiteral("Transakci mezitím zrušil jiný uzel clusteru."), 1213);
}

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
    case 2002: // no connection could be opened (socket)
    case 2003: // no connection could be opened (network)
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

bool DbError::brokenTableCache() const
{
    // A session killed (KILL CONNECTION or KILL QUERY) while the server read a
    // table's trigger bodies into its table cache leaves that cached table
    // with its triggers marked unreadable; every session that is then handed
    // that cached copy has its writes refused with a syntax error "in the body"
    // of a trigger (1064, worded like 1710/1711), or with the summary table
    // reported missing (1146). The statement changed nothing and another copy
    // of the table works, so the action is run again.
    const QString &t = m_serverText.isEmpty() ? m_text : m_serverText;
    switch (m_code) {
    case 1064:
    case 1710:
    case 1711:
        return t.contains(QLatin1String("has an error in its body"));
    case 1146:
        return t.contains(QLatin1String("trzby_mesice"));
    default:
        return false;
    }
}

bool DbError::retryTransaction() const
{
    // 1213 deadlock (also a certification conflict between cluster nodes),
    // 1020 a row changed since it was read: the server rolled the transaction back.
    // 1467: an insert could not read its AUTO_INCREMENT value because a
    // neighbour's session was killed in the middle of its own insert; the
    // statement changed nothing and the next attempt works.
    return m_retry || m_code == 1213 || m_code == 1020 || m_code == 1467 || brokenTableCache();
}

Db::Db(QSqlDatabase db)
    : m_db(std::move(db))
{
    m_lastUse.start();
}

Db::Db(QSqlDatabase db, const DbLimits &limits)
    : m_db(std::move(db))
    , m_limits(limits)
{
    m_lastUse.start();
}

QString Db::errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

DbError Db::clerkError(const QSqlError &e)
{
    const QString server = errorText(e);
    const int code = codeOf(e);
    auto worded = [&](const QString &text) { return DbError(text, code, server); };
    switch (code) {
    case 2002:
    case 2003:
    case 2005:
        return worded(QStringLiteral("Nelze se spojit s databázovým serverem: server neběží, nebo k němu nevede síť. "
                                     "Nic se neuložilo. Zkuste akci za chvíli znovu; když potíž trvá, zavolejte "
                                     "správce. (chyba %1)")
                          .arg(code));
    case 1045:
        return worded(QStringLiteral("Databázový server odmítl přihlášení: jméno nebo heslo databázového uživatele "
                                     "v nastavení programu (Vexlot.ini, oddíl [LogON]) neplatí. Zavolejte správce. "
                                     "(chyba %1)")
                          .arg(code));
    case 1044:
    case 1142:
    case 1143:
    case 1227:
        return worded(QStringLiteral("Databázový server odmítl přístup: databázový uživatel programu k této akci "
                                     "nemá oprávnění. Nic se neuložilo. Zavolejte správce. (chyba %1)")
                          .arg(code));
    case 1049: {
        static const QRegularExpression database(QStringLiteral("'([^']+)'"));
        return worded(QStringLiteral("Databáze %1 uvedená v nastavení programu (Vexlot.ini, oddíl [LogON]) na serveru "
                                     "není. Zavolejte správce. (chyba %2)")
                          .arg(database.match(server).captured(1))
                          .arg(code));
    }
    case 1406: {
        static const QRegularExpression column(QStringLiteral("column '([^']+)'"));
        const QString name = column.match(server).captured(1);
        return worded(QStringLiteral("Text v poli %1 je delší, než kolik pole pojme. Zkraťte ho prosím; nic se "
                                     "neuložilo.")
                          .arg(name.isEmpty() ? QStringLiteral("formuláře") : name));
    }
    case 1146:
    case 1054: {
        // A table or column of this version that the office's database does
        // not have yet: the upgrade has not been run on it.
        static const QRegularExpression name(QStringLiteral("'([^']+)'"));
        QString missing = name.match(server).captured(1);
        missing = missing.mid(missing.lastIndexOf(QLatin1Char('.')) + 1);
        return worded(QStringLiteral("Databáze ještě není upravena pro tuto verzi programu (chybí %1 %2). Nic se "
                                     "neuložilo. Zavolejte správce, ať na ni spustí vexupgrade. (chyba %3)")
                          .arg(code == 1146 ? QStringLiteral("tabulka") : QStringLiteral("sloupec"), missing)
                          .arg(code));
    }
    case 1205:
        return worded(QStringLiteral("Záznam, který akce potřebuje, právě drží jiné pracoviště a neuvolnilo ho včas. "
                                     "Nic se neuložilo; zkuste akci za chvíli znovu. (chyba %1)")
                          .arg(code));
    default:
        return DbError(server, code);
    }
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
    if (!q.exec(QStringLiteral("SET SESSION sql_mode='%1', innodb_lock_wait_timeout=%2, wait_timeout=%3")
                    .arg(SessionSqlMode)
                    .arg(limits.lockWait)
                    .arg(limits.lockHolderIdle)))
        throw clerkError(q.lastError());
}

void Db::setLimits(const DbLimits &limits)
{
    m_limits = limits;
    if (isOpen() && !m_lost)
        exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=?, wait_timeout=?"),
             {limits.lockWait, limits.lockHolderIdle});
}

void Db::reopen()
{
    if (!m_db.isValid())
        throw DbError(QStringLiteral("Databáze není připojena."));
    if (m_inTransaction)
        throw m_txError ? *m_txError : sessionEnded();
    m_lost = true;
    m_prepared.clear();
    m_unprepared = QSqlQuery();
    m_db.close();
    m_db.setConnectOptions(connectOptions(m_limits));
    if (!m_db.open()) {
        const DbError e = clerkError(m_db.lastError());
        if (!e.connectionLost())
            throw e;
        throw DbError(QStringLiteral("Nelze se spojit s databázovým serverem: server neběží, neodpovídá, nebo k němu "
                                     "nevede síť. Nic se neuložilo. Zkuste akci za chvíli znovu; když potíž trvá, "
                                     "zavolejte správce. (chyba %1)")
                          .arg(e.nativeCode()),
                      e.nativeCode(), e.serverText().isEmpty() ? e.text() : e.serverText());
    }
    ++m_generation;
    prepareSession(m_db, m_limits);
    for (const QString &sql : std::as_const(m_sessionSettings)) {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            fail(q.lastError());
    }
    m_lost = false;
    m_lastUse.start();
}

void Db::keepSessionSetting(const QString &sql)
{
    exec(sql);
    m_sessionSettings << sql;
}

void Db::check()
{
    if (m_inTransaction)
        return ensureOpen();
    if (m_db.isValid() && (m_lost || !m_db.isOpen())) {
        reopen();
        return;
    }
    if (!isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    QElapsedTimer asked;
    asked.start();
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("DO 1"))) {
        m_lastUse.start();
        return;
    }
    const QSqlError e = q.lastError();
    // A server that does not answer at all is not asked a second time.
    if (!clerkError(e).connectionLost() || asked.elapsed() >= m_limits.readTimeout * 1000 - 500)
        fail(e);
    // The session had ended (the server restarted, or ended it after the idle
    // time) and nothing of an action has been sent: it is simply opened again.
    reopen();
}

void Db::ensureOpen()
{
    if (m_inTransaction) {
        // Nothing reconnects inside a transaction: the server has rolled back
        // whatever the lost session held, so no later statement may run on a
        // new session or in autocommit.
        if (m_txError)
            throw *m_txError;
        if (m_lost || !isOpen())
            throw sessionEnded();
        m_lastUse.start();
        return;
    }
    // A connection lost on the way, or one whose first opening failed (the server
    // was down when the program started), is opened again with its settings; one
    // idle for a while is checked first.
    if (m_db.isValid() && (m_lost || !m_db.isOpen()))
        reopen();
    else if (isOpen() && m_lastUse.elapsed() >= m_limits.idleCheckMs)
        check();
    if (!isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    m_lastUse.start();
}

void Db::fail(const QSqlError &e)
{
    fail(clerkError(e));
}

void Db::fail(const DbError &error)
{
    if (!error.connectionLost()) {
        // A deadlock or a cluster conflict has rolled the whole transaction back
        // on the server: nothing after it may run as if it were still open. Any
        // other error undid only its own statement; a step that expects it (a
        // table that may be missing) may go on.
        if (m_inTransaction && !m_txError && error.retryTransaction())
            m_txError = error;
        throw error;
    }
    m_lost = true;
    const DbError lost(QStringLiteral("Spojení s databází se přerušilo (nebo server neodpověděl do %1 s) a akce se "
                                      "nedokončila. Další akce se k databázi připojí znovu. (chyba %2)")
                           .arg(m_limits.readTimeout)
                           .arg(error.nativeCode()),
                       error.nativeCode(), error.serverText().isEmpty() ? error.text() : error.serverText());
    if (m_inTransaction && !m_txError)
        m_txError = lost;
    throw lost;
}

namespace {

// Statements that return rows get a query of their own: a caller may still be
// reading one while it runs another.
bool returnsRows(const QString &sql)
{
    static const QRegularExpression rows(QStringLiteral("^\\s*\\(?\\s*(select|show|with|desc|describe|explain)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rows.match(sql).hasMatch();
}

// A session keeps at most this many prepared statements of its own.
constexpr int MaxPrepared = 256;

} // namespace

QSqlQuery &Db::cached(const QString &sql, const QVariantList &values)
{
    ensureOpen();
    if (values.isEmpty()) {
        // Nothing to bind: the statement goes as text, one round trip instead of
        // a prepared statement's reset and execute.
        m_unprepared = QSqlQuery(m_db);
        m_unprepared.setForwardOnly(true);
        m_unprepared.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!m_unprepared.exec(sql))
            fail(m_unprepared.lastError());
        return m_unprepared;
    }
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        if (m_prepared.size() >= MaxPrepared)
            m_prepared.clear();
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sql))
            fail(q.lastError());
        it = m_prepared.emplace(sql, std::move(q));
    }
    QSqlQuery &q = *it;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        m_prepared.erase(it);
        fail(e);
    }
    return q;
}

QSqlQuery Db::exec(const QString &sql, const QVariantList &values)
{
    if (values.isEmpty()) {
        // Nothing to bind: sent as text, in one round trip.
        ensureOpen();
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(sql))
            fail(q.lastError());
        return q;
    }
    if (!returnsRows(sql)) {
        // The copy shares the executed statement: its caller reads the rows
        // affected or the new key at once, before the statement runs again.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        return cached(sql, values);
        QT_WARNING_POP
    }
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

void Db::failedFetch(QSqlQuery &q)
{
    // A row that could not be fetched is an error, never "no row".
    if (q.lastError().isValid())
        fail(q.lastError());
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    const QVariantList row = firstRow(sql, values);
    return row.isEmpty() ? QVariant() : row.first();
}

QVariantList Db::firstRow(const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = cached(sql, values);
    QVariantList row;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
    else
        failedFetch(q);
    q.finish();
    return row;
}

QVariantList Db::column(const QString &sql, const QVariantList &values)
{
    QSqlQuery &q = cached(sql, values);
    QVariantList column;
    while (q.next())
        column << q.value(0);
    failedFetch(q);
    q.finish();
    return column;
}

bool Db::onCluster()
{
    if (m_clusterKnownFor != m_generation) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT @@wsrep_on")) || !q.next()) {
            // A server without the cluster's variables is a single server.
            if (q.lastError().isValid() && clerkError(q.lastError()).connectionLost())
                fail(q.lastError());
            m_cluster = false;
        } else {
            m_cluster = q.value(0).toInt() == 1;
        }
        if (m_cluster) {
            // The marker of a transaction that is still the one that began: a
            // temporary table of this session (not replicated, rolled back with
            // the transaction).
            QSqlQuery t(m_db);
            if (!t.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS vexlot_transakce (m INT) ENGINE=InnoDB")))
                fail(t.lastError());
        }
        m_clusterKnownFor = m_generation;
    }
    return m_cluster;
}

void Db::sendText(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        fail(q.lastError());
}

bool Db::firstInTransaction(const QString &name)
{
    if (!m_inTransaction)
        return true;
    if (m_txNames.contains(name))
        return false;
    m_txNames.insert(name);
    return true;
}

void Db::transaction(const std::function<void()> &fn)
{
    if (m_inTransaction) {
        // A second BEGIN would silently commit the open transaction.
        fn();
        return;
    }
    ensureOpen();
    const int session = m_generation;
    // On a cluster another node's conflicting commit can roll this transaction
    // back between two statements, and the server does not always report it to
    // the statement that follows (a prepared statement may simply run on its
    // own). So the session runs without autocommit while the transaction is
    // open: whatever follows such a rollback waits for a COMMIT that never
    // comes. A marker row written first and taken away last proves, right before
    // the COMMIT, that the transaction is still the one that began.
    const bool cluster = onCluster();
    if (cluster)
        sendText(QStringLiteral("SET autocommit=0"));
    if (!m_db.transaction())
        fail(m_db.lastError());
    m_inTransaction = true;
    m_txError.reset();
    m_txNames.clear();
    auto rollBack = [&] {
        m_inTransaction = false;
        m_txError.reset();
        // A lost connection has rolled back whatever the server did not commit;
        // a rollback that loses it leaves the same.
        if (!m_lost && !m_db.rollback())
            m_lost = true;
        if (cluster && !m_lost) {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("SET autocommit=1")))
                m_lost = true;
        }
    };
    try {
        if (cluster)
            sendText(QStringLiteral("INSERT INTO vexlot_transakce VALUES (1)"));
        fn();
        if (cluster && !m_txError) {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("DELETE FROM vexlot_transakce")))
                fail(q.lastError());
            if (q.numRowsAffected() != 1) {
                m_txError = rolledBackByCluster();
                throw *m_txError;
            }
        }
    } catch (...) {
        // On a cluster a step may have failed only because the transaction had
        // been rolled back unreported (a document it had just written "not
        // found"): when the marker is gone, the action is run again.
        if (cluster && !m_lost && !m_txError) {
            QSqlQuery q(m_db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM vexlot_transakce")) && q.next()
                && q.value(0).toInt() == 0) {
                rollBack();
                throw rolledBackByCluster();
            }
        }
        rollBack();
        throw;
    }
    // A step may have caught a failed statement and gone on: the transaction
    // still ends with that failure, never with a commit.
    if (m_txError) {
        const DbError e = *m_txError;
        rollBack();
        throw e;
    }
    if (m_lost || session != m_generation || !isOpen()) {
        rollBack();
        throw sessionEnded();
    }
    m_inTransaction = false;
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        // A lost connection has rolled back whatever the server did not commit.
        try {
            fail(e);
        } catch (const DbError &) {
            rollBack();
            throw;
        }
    }
    if (cluster)
        sendText(QStringLiteral("SET autocommit=1"));
    m_lastUse.start();
}

void Db::retriedTransaction(const std::function<void()> &fn)
{
    if (m_inTransaction) {
        // The server rolls back the whole open transaction on a deadlock: only
        // its outermost caller can run it again.
        fn();
        return;
    }
    QElapsedTimer running;
    running.start();
    for (int attempt = 0;; ++attempt) {
        try {
            transaction(fn);
            return;
        } catch (const DbError &e) {
            if (!e.retryTransaction())
                throw;
            if (running.elapsed() >= m_limits.retryForMs && e.brokenTableCache())
                throw DbError(QStringLiteral("Databázový server odmítá zápis, protože má v paměti poškozenou kopii "
                                             "tabulky (po přerušeném spojení jiného pracoviště). Akce nebyla "
                                             "provedena. Zavolejte správce: obnoví ji příkazem FLUSH TABLES platby, "
                                             "cards. (chyba %1)")
                                  .arg(e.nativeCode()),
                              e.nativeCode(), e.serverText().isEmpty() ? e.text() : e.serverText());
            if (running.elapsed() >= m_limits.retryForMs)
                throw DbError(QStringLiteral("Databáze je právě zaneprázdněná souběžnými změnami z jiných pracovišť; "
                                             "akce nebyla provedena ani po opakovaných pokusech. Zkuste ji prosím za "
                                             "chvíli znovu. (chyba %1)")
                                  .arg(e.nativeCode()),
                              e.nativeCode(), e.serverText().isEmpty() ? e.text() : e.serverText());
            // A growing pause with a random part, so that the workstations that
            // collided do not collide again at once.
            const int pause = std::min(5 << std::min(attempt, 6), 250);
            QThread::msleep(static_cast<unsigned long>(pause + QRandomGenerator::global()->bounded(pause + 1)));
        }
    }
}
