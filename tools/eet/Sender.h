#pragma once
// The sender's work on the database: the cash documents that have no fiscal
// results yet, and registering them in the eet table with the till and
// premises of this office and, when a key is configured, their security codes.

#include "Signature.h"

#include <QDateTime>
#include <QString>
#include <optional>

class Db;

// Section [EET] of eet.ini beside the sender.
struct SenderSettings {
    QString dic;      // the taxpayer's VAT number
    QString idprovoz; // business premises
    QString idkasa;   // till
    QString keyPath;  // PKCS#12 file; relative paths are taken from the program directory
    QString keyPassword;

    static SenderSettings read(const QString &iniPath, const QString &dir);
};

// The record that is signed: VAT number, premises, till, document number,
// date-time with its UTC offset and the amount with two decimals, joined by "|".
QString recordPlaintext(const SenderSettings &s, const QString &document, const QDateTime &issued,
                        const QString &amount);

// How many cash documents have no row in eet.
int countWaiting(Db &db);

// Adds an eet row for every cash document without one and returns how many it
// added. The fiscal code stays empty (no service issues it any more); the
// signature and security codes are filled when key is given.
int registerWaiting(Db &db, const SenderSettings &s, const std::optional<SigningKey> &key);
