/*
 * Splits SQL script text into statements and picks the CREATE TRIGGER ones out of them; triggers()
 * works on the output of statements().
 */
#include "SqlScript.h"

#include <QFile>
#include <QRegularExpression>

namespace sqlscript {

QStringList statements(const QString &text)
{
    QStringList list;
    QString statement;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A whole comment line is dropped even inside a statement; "--" after code on the same
        // line stays in the text.
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        // "SELECT 1;" ends a statement as "SELECT 1"; a semicolon in the middle of a line does
        // not.
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            list << statement;
            statement.clear();
        }
    }
    // Trailing text without a final semicolon becomes the last statement.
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

QList<Trigger> triggers(const QString &text)
{
    // Anchored, with single spaces and \w+ names, so a backtick-quoted name or extra words before
    // TRIGGER do not match; the body may span lines.
    static const QRegularExpression Start(
        QStringLiteral("^CREATE TRIGGER (\\w+) (BEFORE|AFTER) (INSERT|UPDATE|DELETE) ON (\\w+) FOR EACH ROW\\s+(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<Trigger> found;
    for (const QString &s : statements(text)) {
        const auto m = Start.match(s);
        if (m.hasMatch())
            found.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), s});
    }
    return found;
}

} // namespace sqlscript
