#include "Login.h"

#include "core/KvoFx.h"
#include "data/Db.h"
#include "data/ScratchTable.h"

std::optional<Clerk> findClerk(Db &db, const QString &name, const QString &password)
{
    QSqlQuery q = db.exec(QStringLiteral("select ZKRATKA, SUPERVISOR from user where USER=? and PASS=?"),
                          {kvofx::nonNull(name), kvofx::nonNull(password)});
    if (!q.next())
        return std::nullopt;
    Clerk c;
    c.zkratka = q.value(0).toString();
    c.supervisor = q.value(1).isNull() ? 0 : q.value(1).toInt();
    if (q.next())
        return std::nullopt;
    return c;
}

void recordLogin(Db &db, const QString &cisloPC)
{
    db.exec(kvofx::ZapisHistorieM(cisloPC, QString(), QStringLiteral("Vexlot"), QString()));
}

QString abbreviationWarning(const QString &zkratka)
{
    const QString problem = abbreviationProblem(zkratka);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("POZOR. ") + problem
           + QStringLiteral("\nDržitele a karty nepůjde upravovat, dokud vedoucí zkratku v Uživatelích nezmění.");
}
