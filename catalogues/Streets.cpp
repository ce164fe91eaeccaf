/*
 * Finds the lowest street ID, from 1 up to FirstZoneId - 1, that no streets row uses, because IDs
 * from FirstZoneId up belong to parking zones. When every such ID is taken, it throws DbError.
 */
#include "Streets.h"

#include "data/Db.h"

#include <QSet>

namespace catalogues {

int freeStreetId(Db &db)
{
    QSet<int> taken;
    for (const QVariant &id :
         db.column(QStringLiteral("select ID from streets where ID between 1 and ?"), {FirstZoneId - 1}))
        taken.insert(id.toInt());
    // For example, with IDs 1, 2 and 4 taken, 3 is returned.
    for (int id = 1; id < FirstZoneId; ++id)
        if (!taken.contains(id))
            return id;
    throw DbError(QStringLiteral("Novou ulici nelze přidat: všechna čísla ulic 1 až %1 jsou obsazena a čísla od %2 "
                                 "výš patří parkovacím zónám. Přejmenujte ulici, která se už nepoužívá.")
                      .arg(FirstZoneId - 1)
                      .arg(FirstZoneId));
}

} // namespace catalogues
