#pragma once
// The streets and zones of the streets table: the rows from 80 up are the
// zones, for which cards are issued and numbered; the rows below are streets.
// A new street takes the lowest free number below the zones, never the
// server's next number, which lies above them and would make it a zone.

class Db;

namespace catalogues {

// The first row that is a zone.
inline constexpr int FirstZoneId = 80;

// The lowest ID from 1 to 79 that no streets row holds; DbError with a
// message for the supervisor when every one of them is taken.
int freeStreetId(Db &db);

} // namespace catalogues
