#include "ColumnWidths.h"

#include <QSqlQuery>

namespace columnwidths {

namespace {

// More than a clerk ever types or pastes into one field.
constexpr qint64 Unlimited = 1 << 20;

} // namespace

QHash<QString, int> textWidths(Db &db, const QString &table)
{
    // The driver's field length is in bytes of the connection's character set
    // (a VARCHAR(255) in utf8mb4 reports 1020), so the catalogue is asked.
    QSqlQuery q = db.exec(QStringLiteral("SELECT c.COLUMN_NAME, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, "
                                         "c.CHARACTER_OCTET_LENGTH, s.MAXLEN FROM information_schema.COLUMNS c "
                                         "LEFT JOIN information_schema.CHARACTER_SETS s "
                                         "ON s.CHARACTER_SET_NAME = c.CHARACTER_SET_NAME "
                                         "WHERE c.TABLE_SCHEMA = DATABASE() AND c.TABLE_NAME = ? "
                                         "AND c.CHARACTER_MAXIMUM_LENGTH IS NOT NULL"),
                          {table});
    QHash<QString, int> widths;
    while (q.next()) {
        const QString type = q.value(1).toString().toLower();
        qint64 width = q.value(2).toLongLong();
        if (type.endsWith(QLatin1String("text")))
            width = q.value(3).toLongLong() / qMax<qint64>(1, q.value(4).toLongLong());
        if (width > 0 && width < Unlimited)
            widths.insert(q.value(0).toString().toLower(), int(width));
    }
    return widths;
}

} // namespace columnwidths
