#pragma once
// The search dialog's lists: holders by one column, cards by number, cards by
// box. The clerk's phrase is matched in upper case (diacritics not folded) as
// plain text anywhere in the row's text; a row without text (NULL) only shows
// while the phrase is empty. The phrase travels as a bound value, so "%", "_",
// an apostrophe or a backslash find exactly themselves.

#include "ListModel.h"

#include <QString>

namespace holders {

enum class SearchMode { Holder = 1, CardNumber = 2, Box = 3 };

struct SearchQuery {
    QString keysSql;     // one column, the row's key, in list order
    QVariantList values; // bound values of keysSql
    QString pageSql;     // the fields for the keys in place of "%1"
    QStringList fields;  // key first; "nazev" is the row's text
    QString onlyKeysSql; // when set, only the keys it returns are listed
    QVariantList onlyKeysValues;
    // Holders by name: the keys come from the names in memory (NameIndex) of
    // the zone (0 everyone), not from keysSql.
    bool fromNames = false;
    int zone = 0;
    // Cards by number or box: the keys come from the cards in memory
    // (CardIndex), which answers every phrase that lies within one field of
    // the row text.
    bool fromCards = false;
};

// sloup: the holder column of mode 1 (one of the overview's holder columns);
// zone: mode 1 lists only the holders of that zone (0: everyone), as the
// overview's zone list does; jenPlatne: mode 3 offers only valid cards.
SearchQuery searchQuery(SearchMode mode, const QString &sloup, int zone, bool jenPlatne, const QString &phrase);

} // namespace holders
