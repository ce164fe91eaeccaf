/*
 * Checks a clerk's abbreviation before the clerk's row is stored: it must not be empty,
 * abbreviationProblem must find no problem with it, and no other clerk may already have it.
 * usableAbbreviation treats an empty result from abbreviationProblem as acceptance.
 * checkClerkAbbreviation throws DbError with a message for the first rule that fails.
 */
#include "Clerks.h"

#include "core/KvoFx.h"
#include "data/Db.h"
#include "data/ScratchTable.h"

#include <QSqlQuery>

namespace catalogues {

bool usableAbbreviation(const QString &zkratka, QString *reason)
{
    const QString problem = abbreviationProblem(zkratka);
    // reason may be null when the caller needs only the verdict.
    if (reason)
        *reason = problem;
    return problem.isEmpty();
}

void checkClerkAbbreviation(Db &db, const QVariant &id, const QString &zkratka)
{
    // Because the text is trimmed, an abbreviation made only of spaces counts as empty.
    if (zkratka.trimmed().isEmpty())
        throw DbError(QStringLiteral("Zkratka uživatele nesmí být prázdná: podepisuje záznamy a pojmenovává "
                                     "pracovní tabulky uživatele."));
    QString reason;
    if (!usableAbbreviation(zkratka, &reason)) {
        // One way of quoting in the message: the reason names the abbreviation too.
        reason.replace(QLatin1Char('"') + zkratka + QLatin1Char('"'),
                       QStringLiteral("„") + zkratka + QStringLiteral("“"));
        throw DbError(QStringLiteral("Zkratku „%1“ nelze uložit.\n%2").arg(zkratka, reason));
    }
    // Every clerk is read and compared in code with Qt::CaseInsensitive, not in the query.
    QSqlQuery q = db.exec(QStringLiteral("select ID, ZKRATKA, USER from user"));
    while (q.next()) {
        // The clerk's own row is skipped, so saving an unchanged abbreviation passes; a new clerk
        // (null id) is compared with every row.
        if (!id.isNull() && q.value(0).toInt() == id.toInt())
            continue;
        if (kvofx::textOf(q.value(1)).compare(zkratka, Qt::CaseInsensitive) == 0)
            throw DbError(QStringLiteral("Zkratku „%1“ už má uživatel „%2“. Každý uživatel potřebuje vlastní "
                                         "zkratku.")
                              .arg(zkratka, kvofx::textOf(q.value(2))));
    }
}

} // namespace catalogues
