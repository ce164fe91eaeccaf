#pragma once
// The sender's work on the database: the cash documents that have no fiscal
// results yet, and registering them in the eet table with the till and
// premises of this office and, when a key is configured, their security codes.

#include "Signature.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class Db;

// The day from which documents are registered, as eet.ini gives it
// ("13.12.2026" or "2026-12-13"); an empty text is no day (every document).
// Throws DbError for a text that is no date.
QDate registeredFromDay(const QString &text);

// Section [EET] of the sender's eet.ini; dir is that file's folder (with a
// trailing separator).
struct SenderSettings {
    QString dic;      // the taxpayer's VAT number
    QString idprovoz; // business premises
    QString idkasa;   // till
    QString keyPath;  // PKCS#12 file; relative paths are taken from the folder of eet.ini
    QString keyPassword;
    // Documents dated before this day are never registered: an office that
    // moved in keeps its earlier documents out of the fiscal records. Null:
    // every document.
    QDate from;

    static SenderSettings read(const QString &iniPath, const QString &dir);
};

// The record that is signed: VAT number, premises, till, document number,
// date-time with its UTC offset and the amount with two decimals, joined by "|".
QString recordPlaintext(const SenderSettings &s, const QString &document, const QDateTime &issued,
                        const QString &amount);

// The cash documents from the settings' day on that have no row in eet: how
// many, and the days of the first and the last.
struct Waiting {
    int count = 0;
    QDate first, last;
};
Waiting countWaiting(Db &db, const SenderSettings &s);

// The count run's log: the count, and after it the days of the waiting
// documents as "dny yyyy-MM-dd yyyy-MM-dd" when there are any.
QByteArray countLog(const Waiting &w);

// Adds an eet row for every cash document from the settings' day on without
// one and returns how many it added. The fiscal code stays empty (no service issues it any more); the
// signature and security codes are filled when key is given.
int registerWaiting(Db &db, const SenderSettings &s, const std::optional<SigningKey> &key);
