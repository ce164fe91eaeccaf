#pragma once
// The clerks who may log in. A clerk's abbreviation signs audit lines and is
// part of the names of the clerk's scratch tables, so it must make valid table
// names and belong to one clerk only.

#include <QString>
#include <QVariant>

class Db;

namespace catalogues {

// Whether the data layer accepts the abbreviation in scratch-table names (the
// rule lives there alone); otherwise the data layer's reason.
bool usableAbbreviation(const QString &zkratka, QString *reason = nullptr);

// Refuses, with a DbError whose text says why, an abbreviation that is empty,
// cannot name scratch tables, or belongs to another clerk (compared without
// regard to case, as table names are on some servers). id is the clerk's own
// row, null for a new one.
void checkClerkAbbreviation(Db &db, const QVariant &id, const QString &zkratka);

} // namespace catalogues
