#pragma once
// Checking a clerk's name and password, and the history row of a login.

#include <QString>
#include <optional>

class Db;

struct Clerk {
    QString zkratka;    // the clerk's abbreviation, cisloPC after the login
    int supervisor = 0; // the SUPERVISOR value, NULL read as 0; 1 is a supervisor
};

// The clerk whose name and password match exactly one user row; nothing for
// no row or several. The name compares by the server's rules for its column;
// the password, while the office keeps passwords as typed, by the server's
// (exactly), and once it keeps hashes, by checking the hash here
// (data/Passwords.h), which takes as long for an unknown name as for a known one.
std::optional<Clerk> findClerk(Db &db, const QString &name, const QString &password);

// Records a successful login: one historiem row for module "Vexlot".
void recordLogin(Db &db, const QString &cisloPC);

// What the clerk is told after logging in when the abbreviation cannot name the
// scratch tables (so no holder or card editor would work); empty when it can.
QString abbreviationWarning(const QString &zkratka);

// The text shown when the name or the password does not match.
inline const char *const WrongPasswordText = "neplatné heslo";
