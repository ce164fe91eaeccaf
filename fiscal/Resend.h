#pragma once
// Resending unsent receipts through the fiscal-receipt sender "eet" of the
// program directory. The sender runs twice, each time waited for: "2|True"
// counts the receipts waiting to be sent, "3|True" sends them. Each run hands
// back one number, the first line of its result log eet_vysl.log.

#include <QDate>
#include <QString>
#include <functional>

class Launcher;

namespace fiscal {

// The sender's result log of the programs in dir: the sender writes it and
// the resend reads it back, both through this path (the program directory when
// portable, else the user's working folder, SettingsFiles::workDir). Throws
// DbError when that folder cannot be made.
QString senderLogPath(const QString &dir);

struct ResendResult {
    // The error box to show when a run left no usable log; empty when both
    // runs gave their counts.
    QString error;
    int toSend = 0;
    int sent = 0;
    // The days of the first and the last document to send, when the count run
    // reported them.
    QDate firstDay, lastDay;
    // The clerk chose not to send them.
    bool declined = false;

    int remainder() const { return toSend - sent; }
    // The information box: what was to be sent, what was sent, what is left.
    QString summary() const;
    // Status panel 0: the number of receipts left unsent, or empty when none is.
    QString statusText() const;
    // The question before the sending: how many documents from which days, and
    // from which day the office registers them (fromDay; null: every document).
    QString question(const QDate &fromDay) const;
};

// The day from which documents are registered, from the key evidovatOd of
// section [EET] of the eet.ini of the programs in dir (SettingsFiles); null when it is not set or is no date (the
// sender then says so itself).
QDate registeredFrom(const QString &dir);

// The count in the first line of a result log. Sets error to the clerk's
// message when the log is missing or its first line is empty; throws DbError
// when the first line is not a whole number.
int readSenderCount(const QString &logPath, QString &error);

// Both sender runs from dir, the log deleted before and read after each one.
// Stops at the first run that leaves no usable log. Between the two, when
// something is to be sent and confirm is given, confirm gets the question and
// the sending run is made only when it returns true. Throws DbError when a
// log's first line is not a whole number.
ResendResult resendReceipts(Launcher &launcher, const QString &dir,
                            const std::function<bool(const QString &)> &confirm = {});

// Writes the printer names, one per line, to path, replacing what was there.
// Throws DbError when the file cannot be written.
void writePrinterList(const QString &path, const QStringList &names);

} // namespace fiscal
