#include "Db.h"

#include <QRegularExpression>
#include <QSqlError>

Db::Db(QSqlDatabase db)
    : m_db(std::move(db))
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

QSqlQuery Db::exec(const QString &sql, const QVariantList &values)
{
    if (!isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // DECIMAL columns arrive as exact text, never as binary floating point.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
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
    if (m_inTransaction) {
        // A second BEGIN would silently commit the open transaction.
        fn();
        return;
    }
    if (!isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    if (!m_db.transaction())
        throw DbError(errorText(m_db.lastError()));
    m_inTransaction = true;
    try {
        fn();
    } catch (...) {
        m_inTransaction = false;
        m_db.rollback();
        throw;
    }
    m_inTransaction = false;
    if (!m_db.commit()) {
        const QString text = errorText(m_db.lastError());
        m_db.rollback();
        throw DbError(text);
    }
}

QString scratchTableName(const QString &cisloPC, const QString &suffix)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(cisloPC).hasMatch())
        throw DbError(QStringLiteral("Zkratka uživatele \"%1\" smí obsahovat jen písmena bez "
                                     "diakritiky, číslice a podtržítko.")
                          .arg(cisloPC));
    return QLatin1Char('`') + QStringLiteral("tmp") + cisloPC + suffix + QLatin1Char('`');
}
