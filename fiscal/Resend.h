#pragma once
// Resending unsent receipts through the fiscal-receipt sender "eet" of the
// program directory. The sender runs twice, each time waited for: "2|True"
// counts the receipts waiting to be sent, "3|True" sends them. Each run hands
// back one number, the first line of its result log eet_vysl.log.

#include <QString>

class Launcher;

namespace fiscal {

// The sender's result log, in the program directory.
QString senderLogPath(const QString &dir);

struct ResendResult {
    // The error box to show when a run left no usable log; empty when both
    // runs gave their counts.
    QString error;
    int toSend = 0;
    int sent = 0;

    int remainder() const { return toSend - sent; }
    // The information box: what was to be sent, what was sent, what is left.
    QString summary() const;
    // Status panel 0: the number of receipts left unsent, or empty when none is.
    QString statusText() const;
};

// The count in the first line of a result log. Sets error to the clerk's
// message when the log is missing or its first line is empty; throws DbError
// when the first line is not a whole number.
int readSenderCount(const QString &logPath, QString &error);

// Both sender runs from dir, the log deleted before and read after each one.
// Stops at the first run that leaves no usable log. Throws DbError when a log's
// first line is not a whole number.
ResendResult resendReceipts(Launcher &launcher, const QString &dir);

// Writes the printer names, one per line, to path, replacing what was there.
// Throws DbError when the file cannot be written.
void writePrinterList(const QString &path, const QStringList &names);

} // namespace fiscal
