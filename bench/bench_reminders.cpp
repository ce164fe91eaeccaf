// Renewal reminders at a large office: 2 000 holders with cards ending within
// 30 days (one in four with two), 500 of them with an e-mail.
// - the letters for all 2 000 as one PDF: reading the list, preparing and
//   writing the PDF (seconds, size), and recording each holder's letter (one
//   action each);
// - the e-mails to the 500 against a local SMTP server (aiosmtpd, started
//   here, keeping the envelopes only): messages per second, each recorded;
//   the resident memory after the first 50 messages and after all 500.
//
//   vexbench_reminders PORT DATABASE
//
// Run it through bench/run_reminders.sh, which starts a private server and
// stops it afterwards.

#include "Figures.h"
#include "SmtpSink.h"
#include "Target.h"
#include "report/Report.h"
#include "reports/Reminders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>

namespace {

QTextStream out(stdout);

// Resident and peak resident memory of this process, in MiB.
QPair<double, double> memoryMiB()
{
    // Reads the VmRSS (current) and VmHWM (peak) fields through statusKb and divides kB by 1024,
    // so 204800 kB prints as 200.0 MiB; std::max turns any negative reading into 0 rather than a
    // negative size.
    return {std::max(0L, bench::statusKb("VmRSS:")) / 1024.0, std::max(0L, bench::statusKb("VmHWM:")) / 1024.0};
}

// Rebuilds the office from scratch on each run: six tables emptied, one street, one card type, 2
// 000 holders and 2 500 cards, all in set-based statements over the seq tables.
void generate(Db &db)
{
    // Emptying pripominky and akce as well means reminders and actions recorded by an earlier run
    // cannot shorten this run's list.
    for (const char *table : {"owners", "cards", "card_type", "streets", "pripominky", "akce"})
        db.exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(table)));
    db.exec(QStringLiteral("INSERT INTO streets (ID, streetName) VALUES (80, 'STARÉ MĚSTO')"));
    db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet) "
                           "VALUES (1, 'Rezident SM', 'R', 1, 80)"));
    // Every fourth holder has two ending cards; holders 1..500 an e-mail; one
    // in ten no street.
    db.exec(QStringLiteral(
        "INSERT INTO owners (ID_owner, OWN_name, OWN_streetCP, OWN_PSC, OWN_city, OWN_ownersEmail) "
        "SELECT seq, CONCAT(ELT(1 + seq % 8, 'Novák', 'Svoboda', 'Dvořák', 'Černý', 'Procházka', 'Kučera', "
        "'Veselý', 'Horák'), ' ', ELT(1 + seq % 5, 'Jan', 'Jiřina', 'Petr', 'Šárka', 'Lukáš'), ' ', seq), "
        "IF(seq % 10 = 0, NULL, CONCAT(ELT(1 + seq % 4, 'Husova', 'Žižkova', 'Palackého', 'Nádražní'), ' ', seq % 90 + "
        "1)), "
        "CONCAT('390 0', seq % 9), 'Merov', IF(seq <= 500, CONCAT('drzitel', seq, '@example.cz'), NULL) "
        "FROM seq_1_to_2000"));
    // Cards 1..2000 belong to holder seq; cards 2001..2500 go to holder (seq - 2000) * 4, so card
    // 2001 goes to holder 4 and card 2500 to holder 2000, giving every fourth holder a second
    // card; CAR_validTo is today plus seq % 30 days, 0 to 29 days ahead, inside the 30-day window.
    db.exec(QStringLiteral(
        "INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_parkStreet, CAR_InfoTextSPZ, "
        "CAR_validFrom, CAR_validTo, CAR_DateIssue, CAR_cardStatus) "
        "SELECT seq, 10000000 + seq, IF(seq > 2000, (seq - 2000) * 4, seq), 1, 80, "
        "CONCAT(seq % 9, 'A', seq % 7, ' ', LPAD(seq, 4, '0')), CURDATE() - INTERVAL 1 YEAR + INTERVAL seq % 30 DAY, "
        "CURDATE() + INTERVAL seq % 30 DAY, CURDATE() - INTERVAL 1 YEAR, 1 FROM seq_1_to_2500"));
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, so the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto target = bench::target(app.arguments(), "vexbench_reminders", 1);
    if (!target)
        return 2;
    // The macro and the literal join at compile time into one path ending in a slash, so file
    // names can be appended directly.
    const QString templates = QStringLiteral(VEXLOT_SOURCE_DIR "/fr3/");
    try {
        Db db(openConnection(target->logOn, QStringLiteral("bench")));
        generate(db);
        prehledy::Params p;
        p.onDate = QDate::currentDate();
        p.days = 30;

        QElapsedTimer t;
        t.start();
        // Only the list query is inside this measurement; the timer restarts before the PDF work.
        const QList<prehledy::ReminderHolder> holders = prehledy::reminderList(db, p, 30, false).holders;
        const double listMs = t.nsecsElapsed() / 1e6;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("dopisy.pdf"));
        t.restart();
        // std::clock counts processor time of the whole process, reported beside the wall time
        // that t gives.
        const std::clock_t pdfCpu = std::clock();
        {
            // The block closes before pdfMs is read, so destroying the report and the prepared
            // pages is part of the PDF time.
            report::Report rep;
            prehledy::fillLetters(rep, holders, templates, QDateTime::currentDateTime());
            const report::PreparedReport prepared = rep.prepare();
            prepared.writePdf(pdf);
            out << "letters: " << holders.size() << " holders, " << prepared.pageCount() << " pages\n";
        }
        const double pdfMs = t.nsecsElapsed() / 1e6;
        const double pdfCpuS = double(std::clock() - pdfCpu) / CLOCKS_PER_SEC;
        t.restart();
        // One recordReminder call per holder, so recordMs scales with the 2 000 holders rather
        // than being one bulk write.
        for (const prehledy::ReminderHolder &h : holders)
            prehledy::recordReminder(db, h, prehledy::Channel::Letter, QStringLiteral("VD"));
        const double recordMs = t.nsecsElapsed() / 1e6;
        // QString::arg fills the lowest-numbered placeholder left, so the five calls fill %1 to %5
        // in call order whatever their position in the text: the fifth, pdfCpuS, lands in %5.
        out << QStringLiteral("  list read %1 s, PDF prepared and written %2 s (%5 s of CPU) (%3 MB), letters "
                              "recorded %4 s\n")
                   .arg(listMs / 1000, 0, 'f', 2)
                   .arg(pdfMs / 1000, 0, 'f', 2)
                   .arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 2)
                   .arg(recordMs / 1000, 0, 'f', 2)
                   .arg(pdfCpuS, 0, 'f', 2);
        bench::printFigure(out, QStringLiteral("reminders_letters_pdf_2000"), pdfMs);
        bench::printFigure(out, QStringLiteral("reminders_letters_recorded_2000"), recordMs);

        // The e-mails, asked again: every card was reminded by letter just now.
        const QList<prehledy::ReminderHolder> again = prehledy::reminderList(db, p, 30, true).holders;
        SmtpSink::Options options;
        options.decode = false;
        SmtpSink sink(options);
        // A failed start is not a DbError, so it is reported here and exits before any mail is
        // attempted.
        if (!sink.started()) {
            out << "the SMTP server did not start: " << sink.errorText() << "\n";
            return 1;
        }
        prehledy::MailRun run;
        run.settings.host = QStringLiteral("127.0.0.1");
        run.settings.port = sink.port();
        run.settings.security = prehledy::SmtpSettings::Security::None;
        run.settings.sender = QStringLiteral("parkovani@merov.example.cz");
        run.settings.senderName = QStringLiteral("Správa parkování Merov");
        run.templatePath = templates + QStringLiteral("pripominka_email.txt");
        run.clerk = QStringLiteral("VD");
        // Default construction leaves both values 0.0, which is what prints if the callback never
        // reaches its 50th message.
        QPair<double, double> at50;
        int failed = 0;
        t.restart();
        const std::clock_t mailCpu = std::clock();
        const QList<prehledy::MailResult> results =
            prehledy::sendReminders(db, again, run, nullptr, [&](int done, const prehledy::MailResult &r) {
                if (!r.ok)
                    ++failed;
                if (done == 50)
                    at50 = memoryMiB();
            });
        const double mailMs = t.nsecsElapsed() / 1e6;
        const double mailCpuS = double(std::clock() - mailCpu) / CLOCKS_PER_SEC;
        const QPair<double, double> atEnd = memoryMiB();
        out << QStringLiteral("e-mails: %1 sent (%2 failed) in %3 s (%5 s of CPU), %4 messages/s, each recorded\n")
                   .arg(results.size())
                   .arg(failed)
                   .arg(mailMs / 1000, 0, 'f', 2)
                   .arg(results.size() / (mailMs / 1000), 0, 'f', 1)
                   .arg(mailCpuS, 0, 'f', 2);
        out << QStringLiteral("  memory after 50 messages: RSS %1 MiB (peak %2); after %3: RSS %4 MiB (peak %5)\n")
                   .arg(at50.first, 0, 'f', 1)
                   .arg(at50.second, 0, 'f', 1)
                   .arg(results.size())
                   .arg(atEnd.first, 0, 'f', 1)
                   .arg(atEnd.second, 0, 'f', 1);
        // Compared with the sent count above, this shows whether every message reached the local
        // server.
        out << "  messages the server received: " << sink.messages().size() << "\n";
        bench::printFigure(out, QStringLiteral("reminders_emails_500"), mailMs);
    } catch (const DbError &e) {
        // Both the driver's text and the server's own text are printed.
        out << "failed: " << e.text() << " " << e.serverText() << "\n";
        return 1;
    }
    // By now db has left scope at the end of the try block, so the named connection is no longer
    // in use when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}
