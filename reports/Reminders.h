#pragma once
// Renewal reminders: from the cards about to expire, one reminder per holder,
// as a letter (one PDF of the office's template fr3/pripominka.fr3, a page per
// holder with the address in the envelope's window) or as an e-mail (the
// office's text fr3/pripominka_email.txt, sent through the office's SMTP
// server). Each reminder is recorded per card, with its kind, time, clerk and
// whether it went out, in one action (and one journal row) per holder. A card
// reminded within the last days is left out unless the clerk asks again; a
// failed e-mail does not count as a reminder. No widgets here.

#include "ReportSteps.h"
#include "SmtpMail.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace report {
class Report;
}

namespace prehledy {

enum class Channel { Letter, Email };
// As the reminders table stores it: "dopis", "email".
QString channelCode(Channel channel);

struct ReminderCard {
    qlonglong number = 0;
    QString type;
    QString plate;
    QDate validTo;
    QString lastText; // "připomenuto 03.04.2018 e-mailem", empty when never
};

struct ReminderHolder {
    qlonglong id = 0;
    QString name;
    QString email;             // trimmed; empty without one
    QStringList address;       // the envelope's lines: name, street, post code and town, none empty
    QList<ReminderCard> cards; // the cards this reminder is about
};

// The settings of section [Pripominky] in prehledy.ini.
struct ReminderSettings {
    int quietDays = 30;        // NeopakovatDni: a card reminded within these days is left out
    bool lettersToAll = false; // DopisyVsem=ano: letters also to holders with an e-mail
    static ReminderSettings readFile(const QString &iniPath);
};

// prehledy's own settings file, prehledy.ini: beside the program in a portable
// folder, else in the system's folder of the office's settings (SettingsFiles).
QString reminderSettingsPath();

// The clerk reminders are recorded with: the abbreviation vexlot starts the
// program with, else that of the login name last remembered on this computer,
// else empty.
QString reminderClerk(Db &db, const QString &argument, const SettingsFiles &settings);

// The envelope's lines: the name, then the street and "post code town",
// leaving out what is empty (a holder without a street gets two lines). The
// delivery address, when it has a street or a town, stands for the home one.
QStringList addressBlock(const QString &name, const QString &street, const QString &postcode, const QString &town,
                         const QString &otherStreet, const QString &otherPostcode, const QString &otherTown);

struct ReminderList {
    QList<ReminderHolder> holders;
    int skippedCards = 0; // reminded within the quiet days, left out
};

// The expiring cards of params grouped by holder, in the order of their first
// card's last day. Unless again, cards with a reminder that went out within
// quietDays before the server's time are left out, and holders without cards
// left with them. Holders without a record (card without holder) are left out.
ReminderList reminderList(Db &db, const Params &params, int quietDays, bool again);

// Who gets which: e-mails go to the holders with an e-mail, letters to those
// without one (to all of them with alsoWithEmail).
QList<ReminderHolder> forLetters(const QList<ReminderHolder> &holders, bool alsoWithEmail);
QList<ReminderHolder> forEmails(const QList<ReminderHolder> &holders);

// Records one reminder of a holder (all its cards) as one action by the clerk:
// a row per card and the journal row. error stays empty for one that went out.
void recordReminder(Db &db, const ReminderHolder &holder, Channel channel, const QString &clerk,
                    const QString &error = {});

// The letters: fills the template fr3/pripominka.fr3 with one row per holder
// (JMENO, ADRESA the envelope's lines, KARTY a line per card, KONEC the first
// last day, POCET_KARET) and the variables Datum and Vytisteno.
void fillLetters(report::Report &rep, const QList<ReminderHolder> &holders, const QString &templateDir,
                 const QDateTime &printedAt);
// Writes the letters as one PDF and then records each holder's letter.
// Throws DbError (a template or file that failed records nothing).
void printLetters(Db &db, const QList<ReminderHolder> &holders, const QString &templateDir, const QString &pdfPath,
                  const QString &clerk, const QDateTime &printedAt);

// The e-mail of a holder from the office's text: the first line "Předmět: ..."
// is the subject, the lines after the line "---" the body. Fields in square
// brackets: [Jmeno], [Karty] (a line per card), [Konec] (the first last day),
// [PocetKaret]. Throws DbError for a missing file or an unknown field.
struct MailText {
    QString subject;
    QString body;
};
MailText reminderMail(const QString &templatePath, const ReminderHolder &holder);

// The password of the SMTP user kept for the computer's user alone (a file in
// the user's own settings folder, readable by no one else), if kept for this
// server and user; empty otherwise. A file others may read is not used.
QString storedPassword(const SmtpSettings &settings);
// Keeps it there (mode 0600); throws DbError when it cannot be written.
void storePassword(const SmtpSettings &settings, const QString &password);
void forgetPassword();
QString passwordFilePath();

// The result of one holder's e-mail.
struct MailResult {
    qlonglong holder = 0;
    QString name;
    QString email;
    bool ok = false;
    QString error;
};

// Sends the reminders by e-mail, one holder after another, and records each
// (sent or failed) before the next. cancel is looked at between messages;
// progress gets each result with the count done so far. A failure to record
// stops the run (DbError): a reminder that went out unrecorded would go again.
struct MailRun {
    SmtpSettings settings;
    QString password;
    QString templatePath; // fr3/pripominka_email.txt
    QString clerk;
};
QList<MailResult> sendReminders(Db &db, const QList<ReminderHolder> &holders, const MailRun &run,
                                const std::atomic<bool> *cancel = nullptr,
                                const std::function<void(int done, const MailResult &)> &progress = {});

// The first message as it would be sent, for the preview: headers and text.
QString previewMail(const QList<ReminderHolder> &holders, const MailRun &run);

} // namespace prehledy
