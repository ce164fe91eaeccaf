#include "SqlScript.h"

#include <QFile>

namespace sqlscript {

QStringList statements(const QString &text)
{
    QStringList list;
    QString statement;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            list << statement;
            statement.clear();
        }
    }
    if (!statement.trimmed().isEmpty())
        list << statement.trimmed();
    return list;
}

QString schemaText()
{
    QFile f(QStringLiteral(":/vexlot/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace sqlscript
