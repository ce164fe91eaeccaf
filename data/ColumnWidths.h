#pragma once
// How many characters a text column of a table takes, for the editors that
// stop the clerk's typing there: a longer value is refused by the server.

#include "Db.h"

#include <QHash>
#include <QString>

namespace columnwidths {

// The table's character columns (CHAR, VARCHAR and the TEXT types) by
// lower-case name, with the most characters each takes. A TEXT column's limit
// is in bytes, so its width is what fits when every character takes the most
// bytes of the column's character set. Columns wider than anybody types or
// pastes (MEDIUMTEXT, LONGTEXT) are left out: no limit.
QHash<QString, int> textWidths(Db &db, const QString &table);

} // namespace columnwidths
