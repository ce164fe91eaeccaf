#pragma once
// Clerks' passwords. An office keeps them as typed until its administrator runs
// "vexupgrade --hash-passwords" (after the last workstation with the office's
// earlier program is gone, which compares them as typed). From then on every
// password in the user table is an Argon2id hash ("$argon2id$v=19$m=...": the
// salt and the cost travel in the text), and the row "hesla" of the table
// nastaveni says so, so that every workstation checks and stores hashes.
//
// Hashing and checking take a deliberate while (libsodium's interactive
// level: 64 MiB and two passes, some 0.1 to 0.2 s on the office's machines),
// so that a stolen copy of the table cannot be tried through quickly.

#include "Db.h"

#include <QString>
#include <QVariant>

namespace passwords {

// The nastaveni row that says the office keeps hashes, and its value then.
inline constexpr const char *SettingKey = "hesla";
inline constexpr const char *HashedValue = "argon2id";

// A new hash of the password, with a salt of its own: the same password
// hashed twice gives two texts. Throws DbError when the workstation lacks the
// memory for it.
QString hash(const QString &password);

// Whether a stored value is a hash this program can check.
bool isHash(const QString &stored);

// Whether typed is the password whose hash is stored. Always one Argon2id
// check, also for a stored value that is no hash (NULL, text as typed, or no
// row at all: a fixed hash is checked instead, and the answer is no), so that
// an unknown name or a row without a hash takes as long as a wrong password.
bool verify(const QVariant &stored, const QString &typed);

// The hash verify() checks when it meets none, and how many Argon2id checks
// this process has made: what a login costs, counted instead of timed.
const char *absentHash();
int checksMade();

// Whether the office keeps hashes; false for a database without the table
// nastaveni (one the upgrade has not reached yet). Inside a transaction that
// writes a password (lockForWrite), the row is read locked for share, so that
// the hashing step cannot switch between this read and the write.
bool hashed(Db &db, bool lockForWrite = false);

// The value to store for a password a supervisor typed: its hash once the
// office keeps hashes, otherwise as typed. NULL stays NULL, and a value that is
// already a hash stays as it is. Call inside the transaction that writes it.
QVariant storedForm(Db &db, const QVariant &typed);

// What keeps the database from holding hashes, for the administrator: the
// table nastaveni missing or a password column too narrow for a hash (both
// made by the schema upgrade); empty when nothing does.
QString hashingBlocked(Db &db);

// The administrator's step: hashes every stored password that is no hash yet
// and records that the office keeps hashes, in one transaction (the slow
// hashing is done before it, so the table is locked only for the updates).
// Running it again hashes what was stored as typed meanwhile and nothing else.
// Returns how many passwords it hashed. Throws DbError, also with
// hashingBlocked()'s text.
int hashAll(Db &db);

} // namespace passwords
