#include "Login.h"

#include "core/KvoFx.h"
#include "data/Db.h"
#include "data/Passwords.h"
#include "data/ScratchTable.h"

#include <QList>

namespace {
struct Candidate {
    Clerk clerk;
    QVariant stored; // the stored hash; unread while passwords are kept as typed
};
} // namespace

std::optional<Clerk> findClerk(Db &db, const QString &name, const QString &password)
{
    // The mark and the rows from one snapshot: the hashing step changes both
    // in one commit.
    bool hashed = false;
    QList<Candidate> rows;
    db.transaction([&] {
        rows.clear();
        hashed = passwords::hashed(db);
        // Kept as typed, the server compares the password, as the office's
        // earlier program does; hashed, the password never leaves the
        // workstation: the rows of the name are read and checked here.
        QSqlQuery q =
            hashed ? db.exec(QStringLiteral("select ZKRATKA, SUPERVISOR, PASS from user where USER=?"),
                             {kvofx::nonNull(name)})
                   : db.exec(QStringLiteral("select ZKRATKA, SUPERVISOR, NULL from user where USER=? and PASS=?"),
                             {kvofx::nonNull(name), kvofx::nonNull(password)});
        while (q.next()) {
            Candidate c;
            c.clerk.zkratka = q.value(0).toString();
            c.clerk.supervisor = q.value(1).isNull() ? 0 : q.value(1).toInt();
            c.stored = q.value(2);
            rows.append(c);
        }
        db.failedFetch(q);
    });
    if (hashed) {
        // One check for every row of the name, and one for no row: an unknown
        // name takes as long as a wrong password.
        if (rows.isEmpty())
            passwords::verify(QVariant(), password);
        QList<Candidate> matching;
        for (const Candidate &c : rows) {
            if (passwords::verify(c.stored, password))
                matching.append(c);
        }
        rows = matching;
    }
    if (rows.size() != 1)
        return std::nullopt;
    return rows.first().clerk;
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
