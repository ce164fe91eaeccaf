// Renewal reminders and the journal of actions: the letters' PDF read back
// through pdftotext, e-mails sent to a real SMTP server (aiosmtpd, started
// here) and decoded there, refused and dropped messages recorded as failed,
// nothing sent twice, the expiring list showing the reminders, the reminders
// window, the kept password's file mode, and the journal report's rows for a
// day of real actions.
#include "Doubles.h"
#include "PdfTools.h"
#include "SmtpSink.h"
#include "TestDb.h"
#include "core/KvoFx.h"
#include "data/AuditNotes.h"
#include "data/Ledger.h"
#include "report/Report.h"
#include "reports/Reminders.h"
#include "reports/pripominky.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace prehledy;

namespace {

// A holder name long enough to wrap in the letter's address window; office() binds it as the name
// of holder 3, so it must appear whole on that holder's page and at the end of holder 3's journal
// row.
const QString LongName = QStringLiteral("Společenství vlastníků jednotek domu Žižkova 1234/56 v Merově, "
                                        "zastoupené předsedou výboru Ing. Bohuslavem Přemyslem Šťastným");

// Returns the date fromToday days away from the current date as an ISO string, so the card
// fixtures stay relative to the day the tests run; day(-1), for example, gives yesterday.
QString day(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate);
}

// Flattens the rcpt_tos arrays of the sink's captured messages into one list in capture order, so
// one comparison checks both who received mail and that no holder got two messages.
QStringList recipients(const QList<QJsonObject> &messages)
{
    QStringList out;
    // A message with several recipients contributes each of them; a message without rcpt_tos
    // yields an empty array and adds nothing.
    for (const QJsonObject &m : messages)
        for (const QJsonValue &r : m.value(QStringLiteral("rcpt_tos")).toArray())
            out << r.toString();
    return out;
}

} // namespace

// All slots share one test database and one temporary directory; each slot that needs data calls
// office() first, which clears and refills the tables, so a slot's result does not depend on what
// earlier slots wrote.
class TestReminders : public QObject
{
    Q_OBJECT

    Db db;
    // Lives for the whole run, so files made in one slot or data row, such as the certificate pair
    // in startTls, are still there for later ones.
    QTemporaryDir tmp;

    // Inserts one card whose ID equals its number, valid for the 365 days ending endsIn days from
    // today and issued on the first of them; endsIn 5 gives validFrom 360 days ago and validTo
    // five days ahead. Street 80 and card type 1 are the rows added in initTestCase.
    void card(int number, int owner, const QString &plate, int endsIn, int status = 1)
    {
        db.exec(QStringLiteral("INSERT INTO cards SET ID=?, CAR_cardNumber=?, CAR_owner_id=?, CAR_cardType=1, "
                               "CAR_parkStreet=80, CAR_InfoTextSPZ=?, CAR_validFrom=?, CAR_validTo=?, "
                               "CAR_DateIssue=?, CAR_cardStatus=?"),
                {number, number, owner, plate, day(endsIn - 365), day(endsIn), day(endsIn - 365), status});
    }

    // Seven holders with cards ending within 30 days: two cards for one, one
    // without e-mail and street, one with a long name, one with a delivery
    // address, two whose e-mail the server refuses or drops; one renewed.
    void office()
    {
        // The reminder rows, the journal and the payments are cleared too, so reminders left by an
        // earlier slot neither skip cards here nor show up in recorded() or in the journal counts.
        testdb::clear(db, {QStringLiteral("cards"), QStringLiteral("owners"), QStringLiteral("pripominky"),
                           QStringLiteral("akce"), QStringLiteral("platby")});
        // Owner 3's e-mail is two spaces; holdersOfTheList expects it read back as empty, so an
        // address of only blanks counts as no e-mail. The single bound parameter is LongName.
        db.exec(QStringLiteral(
                    "INSERT INTO owners (ID_owner, OWN_name, OWN_streetCP, OWN_PSC, OWN_city, OWN_ownersEmail, "
                    "OWN_streetOther, OWN_PSCOther, OWN_cityOther) VALUES "
                    "(1, 'Dvořáková Jana', 'Husova 12', '390 01', 'Merov', 'jana@example.cz', NULL, NULL, NULL), "
                    "(2, 'Nový Petr', '', '390 02', 'Merov', NULL, NULL, NULL, NULL), "
                    "(3, ?, 'Žižkova 1234/56', '390 03', 'Merov', '  ', NULL, NULL, NULL), "
                    "(4, 'Malá Eva', 'Nádražní 3', '390 01', 'Merov', 'odmitnuta@example.cz', NULL, NULL, NULL), "
                    "(5, 'Veselý Karel', 'Luční 8', '390 01', 'Merov', 'spadne@example.cz', NULL, NULL, NULL), "
                    "(6, 'Černá Šárka', 'Polní 1', '390 01', 'Merov', 'sarka@example.cz', 'P. O. Box 15', "
                    "'390 11', 'Merov 11'), "
                    "(7, 'Obnovil Oto', 'Krátká 2', '390 01', 'Merov', 'oto@example.cz', NULL, NULL, NULL)"),
                {LongName});
        // Holder 1 gets two cards ending 5 and 20 days out, so one letter and one e-mail list
        // both; each other holder's card ends on its own day between 6 and 11.
        card(10001, 1, QStringLiteral("1A1 1111"), 5);
        card(10002, 1, QStringLiteral("2B2 2222"), 20);
        card(10003, 2, QStringLiteral("3C3 3333"), 6);
        card(10004, 3, QStringLiteral("4D4 4444"), 7);
        card(10005, 4, QStringLiteral("5E5 5555"), 8);
        card(10006, 5, QStringLiteral("6F6 6666"), 9);
        card(10007, 6, QStringLiteral("7G7 7777"), 10);
        // Card 10008 ends within the 30 days, but holder 7 also holds 10009 for the same plate,
        // running a year beyond; holdersOfTheList expects holder 7 missing from the list
        // altogether.
        card(10008, 7, QStringLiteral("8H8 8888"), 11);
        card(10009, 7, QStringLiteral("8H8 8888"), 376); // the renewal of 10008
    }

    // Cards ending within 30 days of today; most calls below also pass 30 as reminderList's third
    // argument, the quiet days, which listShowsReminders sets to 0 to make every card due again.
    Params expiring() const
    {
        Params p;
        p.onDate = QDate::currentDate();
        p.days = 30;
        return p;
    }

    // Mail settings for the local test sink on the given port: a plain connection, a ten-second
    // timeout, the e-mail template from the source tree and clerk JN, whose initials the e-mail
    // rows in pripominky then carry.
    MailRun mailRun(int port) const
    {
        MailRun run;
        run.settings.host = QStringLiteral("127.0.0.1");
        run.settings.port = port;
        run.settings.security = SmtpSettings::Security::None;
        run.settings.sender = QStringLiteral("parkovani@merov.example.cz");
        run.settings.senderName = QStringLiteral("Správa parkování Merov");
        run.settings.timeoutSeconds = 10;
        run.templatePath = testdb::sourcePath(QStringLiteral("fr3/pripominka_email.txt"));
        run.clerk = QStringLiteral("JN");
        return run;
    }

    // Reads the per-card reminder rows as 'card channel result clerk', sorted by card and then by
    // row id, narrowed by a raw SQL condition whose default '1' matches every row; a letter
    // printed for card 10001 by VD reads '10001 dopis ok VD'.
    QStringList recorded(const QString &condition = QStringLiteral("1"))
    {
        QStringList out;
        QSqlQuery q = db.exec(QStringLiteral("select KARTA, DRUH, VYSLEDEK, ZKRATKA from pripominky where ") + condition
                              + QStringLiteral(" order by KARTA, ID"));
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        return out;
    }

private slots:
    // Creates the database once and adds the street, the card type named in letters and e-mails,
    // and the two clerks whose names the journal report shows; office() does not clear these
    // tables, so they persist across slots.
    void initTestCase()
    {
        db = Db(testdb::fresh(QStringLiteral("reminders")));
        db.exec(QStringLiteral("INSERT INTO streets (ID, streetName) VALUES (80, 'STARÉ MĚSTO')"));
        db.exec(QStringLiteral("INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, "
                               "issueCardForStreet) VALUES (1, 'Rezident SM', 'R', 1, 80)"));
        db.exec(QStringLiteral("INSERT INTO user (USER, ZKRATKA, JMENO, SUPERVISOR) VALUES "
                               "('novak', 'JN', 'Jan Novák', 0), ('vedouci', 'VD', 'Jana Vedoucí', 1)"));
        QVERIFY(tmp.isValid());
    }

    // The envelope's lines never carry an empty part.
    void addressLines_data()
    {
        QTest::addColumn<QStringList>("parts"); // name, street, post code, town, and the delivery three
        QTest::addColumn<QStringList>("lines");
        // Each row gives seven parts; the expected lines join post code and town with one space
        // and drop the street line when the street is blank.
        QTest::newRow("whole") << QStringList{"Nový Petr", "Husova 12", "390 01", "Merov", "", "", ""}
                               << QStringList{"Nový Petr", "Husova 12", "390 01 Merov"};
        QTest::newRow("no street") << QStringList{"Nový Petr", " ", "390 01", "Merov", "", "", ""}
                                   << QStringList{"Nový Petr", "390 01 Merov"};
        QTest::newRow("no post code") << QStringList{"Nový Petr", "Husova 12", "", "Merov", "", "", ""}
                                      << QStringList{"Nový Petr", "Husova 12", "Merov"};
        // When the delivery fields are filled they replace street, post code and town as a whole,
        // as page 5 of the letters also checks.
        QTest::newRow("delivery address")
            << QStringList{"Nový Petr", "Husova 12", "390 01", "Merov", "P. O. Box 15", "390 11", "Merov 11"}
            << QStringList{"Nový Petr", "P. O. Box 15", "390 11 Merov 11"};
        // Blanks around and inside the name collapse to single spaces, and the empty fields yield
        // no lines at all.
        QTest::newRow("nothing but the name")
            << QStringList{"  Nový   Petr ", "", "", "", "", "", ""} << QStringList{"Nový Petr"};
    }
    void addressLines()
    {
        QFETCH(QStringList, parts);
        QFETCH(QStringList, lines);
        // The parts go in positionally in the column's order: name, street, post code, town, then
        // the three delivery fields.
        QCOMPARE(addressBlock(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]), lines);
    }

    // One holder per reminder with all its ending cards; a renewed card is not there.
    void holdersOfTheList()
    {
        office();
        // The fourth argument false keeps out holders reminded within the quiet days; with nothing
        // recorded yet, every holder with a card ending within 30 days appears.
        const ReminderList list = reminderList(db, expiring(), 30, false);
        QStringList got;
        for (const ReminderHolder &h : list.holders) {
            QStringList cards;
            for (const ReminderCard &c : h.cards)
                cards << QString::number(c.number);
            // Each holder becomes id:cards:email, so one comparison checks the grouping, the card
            // order and the e-mail; holder 7 is absent because its card was renewed, and holders 2
            // and 3 have an empty e-mail.
            got << QStringLiteral("%1:%2:%3").arg(h.id).arg(cards.join(QLatin1Char(','))).arg(h.email);
        }
        QCOMPARE(got,
                 (QStringList{"1:10001,10002:jana@example.cz", "2:10003:", "3:10004:", "4:10005:odmitnuta@example.cz",
                              "5:10006:spadne@example.cz", "6:10007:sarka@example.cz"}));
        // With false only the two holders without e-mail, 2 and 3, get a letter; with true all six
        // do. The four with an address go to e-mail, including the two the sink later refuses or
        // drops.
        QCOMPARE(forLetters(list.holders, false).size(), 2);
        QCOMPARE(forLetters(list.holders, true).size(), 6);
        QCOMPARE(forEmails(list.holders).size(), 4);
    }

    // The letters as one PDF, a page per holder, read back as text; each
    // recorded per card with one journal row per holder.
    void letters()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        // All six holders get a letter here, so the PDF has six pages and page i belongs to the
        // i-th holder of the list.
        const QList<ReminderHolder> letters = forLetters(holders, true);
        const QString pdf = tmp.filePath(QStringLiteral("dopisy.pdf"));
        // The fixed print time sets the date printed on each letter regardless of today, while the
        // card end dates still come from the fixtures relative to today; VD is the clerk recorded
        // for every row.
        printLetters(db, letters, testdb::sourcePath(QStringLiteral("fr3/")), pdf, QStringLiteral("VD"),
                     QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        QCOMPARE(pdftools::pageCount(pdf), int(letters.size()));
        // pdftotext separates pages with form feeds, so splitting on them gives one entry per
        // page; simplified() folds line breaks into single spaces, so wrapped text still matches.
        const QStringList pages = pdftools::text(pdf).split(QLatin1Char('\f'));
        const auto page = [&](int i) { return pages.value(i).simplified(); };
        // Two ending cards on one letter, each with its last day.
        const QString end1 = QDate::currentDate().addDays(5).toString(QStringLiteral("dd.MM.yyyy"));
        const QString end2 = QDate::currentDate().addDays(20).toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(page(0).contains(QStringLiteral("Dvořáková Jana Husova 12 390 01 Merov")), qPrintable(page(0)));
        QVERIFY2(page(0).contains(QStringLiteral("karta č. 10001 (Rezident SM, RZ 1A1 1111) platí do ") + end1),
                 qPrintable(page(0)));
        QVERIFY2(page(0).contains(QStringLiteral("karta č. 10002 (Rezident SM, RZ 2B2 2222) platí do ") + end2),
                 qPrintable(page(0)));
        QVERIFY(page(0).contains(QStringLiteral("V Merově dne 02.03.2026")));
        QVERIFY(page(0).contains(QStringLiteral("doklad totožnosti")));
        // Without a street: the name and the town, nothing left over between them.
        QVERIFY2(page(1).contains(QStringLiteral("Nový Petr 390 02 Merov")), qPrintable(page(1)));
        // Everything before the place-and-date line is the address block; a comma there would mean
        // an empty part had been joined into a line.
        const QString envelope = pages.value(1).section(QStringLiteral("V Merově dne"), 0, 0);
        QVERIFY2(!envelope.contains(QLatin1Char(',')), qPrintable(envelope));
        // A long name is there whole, wrapped within the window's width.
        QVERIFY2(page(2).contains(LongName), qPrintable(page(2)));
        QVERIFY(page(2).contains(QStringLiteral("Žižkova 1234/56 390 03 Merov")));
        // The delivery address stands for the home one.
        QVERIFY(page(5).contains(QStringLiteral("Černá Šárka P. O. Box 15 390 11 Merov 11")));
        QVERIFY(!page(5).contains(QStringLiteral("Polní 1")));

        // Seven card rows from six letters, because holder 1's two cards share one letter.
        QCOMPARE(recorded(),
                 (QStringList{"10001 dopis ok VD", "10002 dopis ok VD", "10003 dopis ok VD", "10004 dopis ok VD",
                              "10005 dopis ok VD", "10006 dopis ok VD", "10007 dopis ok VD"}));
        // The journal gets one row per holder, six, not one per card.
        QCOMPARE(
            db.scalar(QStringLiteral("select count(*) from akce where DRUH = 'připomínka' and ZKRATKA = 'VD'")).toInt(),
            int(letters.size()));
        // Each card's row names the journal row of its holder's reminder.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from pripominky r join akce a on a.KLIC = r.AKCE "
                                          "and a.DRZITEL = r.DRZITEL"))
                     .toInt(),
                 7);
        // Printed now, none of them is due again within the quiet days.
        QVERIFY(reminderList(db, expiring(), 30, false).holders.isEmpty());
        // The fourth argument true brings the six reminded holders back despite the quiet days.
        QCOMPARE(reminderList(db, expiring(), 30, true).holders.size(), 6);
    }

    // A letter template that is missing writes nothing and records nothing.
    void lettersWithoutTemplate()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        const QString pdf = tmp.filePath(QStringLiteral("nic.pdf"));
        // The template folder does not exist inside tmp; printLetters must throw DbError before it
        // creates the PDF or records any card.
        QVERIFY_THROWS_EXCEPTION(DbError, printLetters(db, holders, tmp.filePath(QStringLiteral("chybi/")), pdf,
                                                       QStringLiteral("VD"), QDateTime::currentDateTime()));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(recorded().isEmpty());
    }

    // E-mails to a real server: one message per holder with the right
    // recipient, the Czech subject and text intact; a refused recipient and a
    // dropped connection recorded as failed with the rest sent; a second run
    // sends only what failed.
    void emails()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        {
            SmtpSink::Options options;
            options.refuse = {QStringLiteral("odmitnuta@example.cz")};
            options.drop = {QStringLiteral("spadne@example.cz")};
            // The sink refuses the address of holder 4 and drops the connection on holder 5's
            // message, so two failures sit between two successful sends.
            SmtpSink sink(options);
            QVERIFY2(sink.started(), qPrintable(sink.errorText()));
            QList<int> progress;
            // With no cancel flag the callback runs after each of the four e-mail holders with the
            // running count, which must go 1 to 4 even though two of them fail.
            const QList<MailResult> results = sendReminders(db, holders, mailRun(sink.port()), nullptr,
                                                            [&](int done, const MailResult &) { progress << done; });
            QCOMPARE(progress, (QList<int>{1, 2, 3, 4}));
            QStringList got;
            for (const MailResult &r : results)
                got << QStringLiteral("%1 %2").arg(r.email, r.ok ? QStringLiteral("ok") : r.error);
            // Results follow the holders' order, and a failure does not end the run: holder 6,
            // after the dropped connection, still goes out.
            QCOMPARE(got, (QStringList{"jana@example.cz ok",
                                       "odmitnuta@example.cz Server pošty odmítl adresu příjemce "
                                       "odmitnuta@example.cz (kód 550).",
                                       "spadne@example.cz Server pošty přerušil spojení dřív, než zprávu přijal.",
                                       "sarka@example.cz ok"}));

            const QList<QJsonObject> messages = sink.messages();
            // Only the two accepted messages reach the sink, one per recipient.
            QCOMPARE(recipients(messages), (QStringList{"jana@example.cz", "sarka@example.cz"}));
            const QJsonObject first = messages.first();
            QCOMPARE(first.value(QStringLiteral("mail_from")).toString(), QStringLiteral("parkovani@merov.example.cz"));
            const QString end1 = QDate::currentDate().addDays(5).toString(QStringLiteral("dd.MM.yyyy"));
            // The subject carries end1, the date of card 10001, and not the later date of holder
            // 1's other card.
            QCOMPARE(first.value(QStringLiteral("subject")).toString(),
                     QStringLiteral("Končí platnost Vaší parkovací karty (%1)").arg(end1));
            QCOMPARE(first.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
            // Lines travel with CR LF; the text is compared without them.
            const QString body =
                first.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QVERIFY2(body.startsWith(QStringLiteral("Dobrý den,\n")), qPrintable(body));
            // The two cards stand on consecutive lines of the body, in card order.
            QVERIFY(body.contains(QStringLiteral("karta č. 10001 (Rezident SM, RZ 1A1 1111) platí do ") + end1
                                  + QStringLiteral("\nkarta č. 10002")));
            QVERIFY(body.contains(QStringLiteral("(Po a St 8–17, Út a Čt 8–15, Pá 8–12)")));
            QVERIFY(body.contains(QStringLiteral("považujte prosím tuto zprávu za bezpředmětnou.")));
            const QJsonObject headers = first.value(QStringLiteral("headers")).toObject();
            for (const char *h : {"Date", "Message-ID", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"})
                QVERIFY2(headers.contains(QLatin1String(h)), h);
            QVERIFY(
                headers.value(QStringLiteral("Message-ID")).toString().endsWith(QStringLiteral("@merov.example.cz>")));
            // The sender's display name has non-ASCII letters, so the From header must carry it as
            // a base64 encoded word.
            QVERIFY(headers.value(QStringLiteral("From")).toString().contains(QStringLiteral("=?UTF-8?B?")));
            // Each message gets its own Message-ID.
            QCOMPARE(messages[0].value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID"))
                         == messages[1].value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")),
                     false);
        }
        // Holders 2 and 3 have no e-mail rows; holder 1's two cards and holder 6's card are ok,
        // while holders 4 and 5 are recorded as chyba, all with clerk JN.
        QCOMPARE(recorded(QStringLiteral("DRUH = 'email'")),
                 (QStringList{"10001 email ok JN", "10002 email ok JN", "10005 email chyba JN", "10006 email chyba JN",
                              "10007 email ok JN"}));
        // The failure text returned to the caller is stored with the card's row.
        QCOMPARE(db.scalar(QStringLiteral("select CHYBA from pripominky where KARTA = 10005")).toString(),
                 QStringLiteral("Server pošty odmítl adresu příjemce odmitnuta@example.cz (kód 550)."));

        // The second run: what went out stays out, the failed ones are due.
        const QList<ReminderHolder> again = reminderList(db, expiring(), 30, false).holders;
        // Failed e-mails do not count as reminded, so only holders 4 and 5 are due again; the two
        // sent ones stay within the quiet days.
        QCOMPARE(forEmails(again).size(), 2);
        // A fresh sink without refuse or drop options accepts both messages.
        SmtpSink sink;
        QVERIFY(sink.started());
        const QList<MailResult> second = sendReminders(db, again, mailRun(sink.port()));
        QCOMPARE(second.size(), 2);
        QCOMPARE(recipients(sink.messages()), (QStringList{"odmitnuta@example.cz", "spadne@example.cz"}));
        QVERIFY(forEmails(reminderList(db, expiring(), 30, false).holders).isEmpty());
        // Each attempted holder gets one journal row whatever the result: four from the first run
        // and two from the second.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from akce where DRUH = 'připomínka'")).toInt(), 6);
    }

    // Cancelling stops between two messages: what went out is recorded, the
    // rest is neither sent nor recorded.
    void cancelBetweenMessages()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        SmtpSink sink;
        QVERIFY(sink.started());
        std::atomic<bool> cancel{false};
        const QList<MailResult> results =
            sendReminders(db, holders, mailRun(sink.port()), &cancel, [&](int, const MailResult &) { cancel = true; });
        QCOMPARE(results.size(), 1);
        QCOMPARE(recipients(sink.messages()), QStringList{"jana@example.cz"});
        // Holder 1's two cards share the one message, hence two rows.
        QCOMPARE(recorded(), (QStringList{"10001 email ok JN", "10002 email ok JN"}));
    }

    // Mail over STARTTLS: a certificate checked against the system's
    // authorities refuses the test server's own one, an unchecked one goes,
    // and a server that demands TLS refuses plain mail.
    void startTls_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("error");
        // An empty expected error means the message must reach the sink.
        QTest::newRow("certificate not checked") << int(SmtpSettings::Security::StartTls) << false << QString();
        // The %1 is filled with the sink's port at run time, since the port is chosen only when
        // the sink starts.
        QTest::newRow("certificate checked")
            << int(SmtpSettings::Security::StartTls) << true
            << QStringLiteral(
                   "Zabezpečené spojení se serverem pošty 127.0.0.1:%1 se nepodařilo (certifikát nebo TLS).");
        // The same sink with a certificate is used for this row, so a session with no TLS at all
        // is refused with code 530 before any message.
        QTest::newRow("without TLS") << int(SmtpSettings::Security::None) << false
                                     << QStringLiteral("Server pošty vyžaduje zabezpečené spojení nebo přihlášení (kód "
                                                       "530): zkontrolujte Zabezpeceni a Uzivatel v prehledy.ini.");
    }
    void startTls()
    {
        QFETCH(int, security);
        QFETCH(bool, verify);
        QFETCH(QString, error);
        office();
        const QString cert = tmp.filePath(QStringLiteral("cert.pem"));
        const QString key = tmp.filePath(QStringLiteral("key.pem"));
        // The key pair is made with the openssl tool only when the certificate file is missing, so
        // later rows reuse it from tmp; a self-signed certificate for localhost valid one day is
        // enough for the sink.
        if (!QFile::exists(cert)) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("1"),
                           QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
            // Generating an RSA key can take a while, hence the minute-long wait.
            QVERIFY(openssl.waitForFinished(60000));
            QCOMPARE(openssl.exitCode(), 0);
        }
        SmtpSink::Options options;
        options.certificate = cert;
        options.key = key;
        SmtpSink sink(options);
        QVERIFY2(sink.started(), qPrintable(sink.errorText()));
        MailRun run = mailRun(sink.port());
        // The data table carries the security as int, cast back to the enum here.
        run.settings.security = SmtpSettings::Security(security);
        run.settings.verifyCertificate = verify;
        // Only holder 1 is sent, so each row checks exactly one result and at most one captured
        // message.
        const QList<ReminderHolder> one = {reminderList(db, expiring(), 30, false).holders.first()};
        const QList<MailResult> results = sendReminders(db, one, run);
        QCOMPARE(results.size(), 1);
        // Rows whose expected text holds %1 get the live port substituted; the others are compared
        // as written.
        QCOMPARE(results.first().error, error.contains(QLatin1String("%1")) ? error.arg(sink.port()) : error);
        // A message reaches the sink only in the row that expects no error.
        QCOMPARE(sink.messages().size(), error.isEmpty() ? 1 : 0);
    }

    // The preview of the first message, and, before the office has set its
    // sender, what is missing instead of an empty address.
    void previewNamesTheSender()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        // The port is never used here: no sink is started, and only the rendered preview is
        // checked.
        MailRun run = mailRun(25);
        QVERIFY(previewMail(holders, run).startsWith(
            QStringLiteral("Od: Správa parkování Merov <parkovani@merov.example.cz>\nKomu: ")));
        // With the sender cleared, the angle brackets hold a note naming the ini section and key
        // where the address belongs.
        run.settings.sender.clear();
        QVERIFY(previewMail(holders, run).startsWith(QStringLiteral(
            "Od: Správa parkování Merov <adresa odesílatele není nastavena: prehledy.ini, [SMTP] Odesilatel>")));
    }

    // A server that cannot be reached fails each message, and each is recorded.
    void serverGone()
    {
        office();
        const QList<ReminderHolder> holders = reminderList(db, expiring(), 30, false).holders;
        int port = 0;
        {
            SmtpSink sink;
            // The sink is destroyed at the end of the block, so its port is known but nothing
            // listens there any more, and every connection attempt fails.
            port = sink.port();
        }
        const QList<MailResult> results = sendReminders(db, holders, mailRun(port));
        // All four e-mail holders are attempted; the first failure does not stop the run.
        QCOMPARE(results.size(), 4);
        for (const MailResult &r : results)
            QCOMPARE(r.error, QStringLiteral("Nelze se spojit se serverem pošty 127.0.0.1:%1.").arg(port));
        // Five failed card rows: holder 1's two cards plus one each for holders 4, 5 and 6.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from pripominky where VYSLEDEK = 'chyba'")).toInt(), 5);
    }

    // The list of expiring cards tells when each was reminded and how.
    void listShowsReminders()
    {
        office();
        // Only the holder id and the card numbers matter for the checks below; the other fields
        // are left empty.
        ReminderHolder jana{1, QStringLiteral("Dvořáková Jana"), QStringLiteral("jana@example.cz"), {}, {}};
        jana.cards = {{10001, {}, {}, {}, {}}};
        recordReminder(db, jana, Channel::Email, QStringLiteral("JN"));
        ReminderHolder petr{2, QStringLiteral("Nový Petr"), {}, {}, {{10003, {}, {}, {}, {}}}};
        recordReminder(db, petr, Channel::Letter, QStringLiteral("JN"));
        ReminderHolder eva{
            4, QStringLiteral("Malá Eva"), QStringLiteral("odmitnuta@example.cz"), {}, {{10005, {}, {}, {}, {}}}};
        // The extra error argument records this e-mail as failed with that text.
        recordReminder(db, eva, Channel::Email, QStringLiteral("JN"), QStringLiteral("Server pošty odmítl ..."));
        // The expiring-cards report carries, per card, a PRIPOMENUTO text built from the recorded
        // reminders.
        const Result r = run(Kind::Expiring, db, expiring());
        QMap<QString, QString> shown;
        for (int i = 0; i < r.rows.size(); ++i)
            shown.insert(r.value(i, QStringLiteral("KARTA")).toString(),
                         r.value(i, QStringLiteral("PRIPOMENUTO")).toString());
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(shown.value(QStringLiteral("10001")), QStringLiteral("připomenuto %1 e-mailem").arg(today));
        QCOMPARE(shown.value(QStringLiteral("10003")), QStringLiteral("připomenuto %1 dopisem").arg(today));
        QCOMPARE(shown.value(QStringLiteral("10005")), QStringLiteral("e-mail neodeslán %1").arg(today));
        // Card 10002 belongs to the same holder but was not among the cards recorded, so it shows
        // nothing.
        QCOMPARE(shown.value(QStringLiteral("10002")), QString());
        // Reminded cards stay out unless asked again; a failed one is due.
        const ReminderList list = reminderList(db, expiring(), 30, false);
        // The successful e-mail for 10001 and the letter for 10003 are skipped; the failed e-mail
        // for 10005 is not.
        QCOMPARE(list.skippedCards, 2);
        const auto holder1 =
            std::find_if(list.holders.cbegin(), list.holders.cend(), [](const ReminderHolder &h) { return h.id == 1; });
        QVERIFY(holder1 != list.holders.cend());
        QCOMPARE(holder1->cards.size(), 1); // card 10002 is still due
        QCOMPARE(holder1->cards.first().number, 10002);
        // With no quiet days every card is due again.
        QCOMPARE(reminderList(db, expiring(), 0, false).skippedCards, 0);
    }

    // Headers and body within the lines mail allows, whatever the text.
    void mimeLimits_data()
    {
        QTest::addColumn<QString>("text");
        // Non-ASCII text long enough to need several encoded words and several quoted-printable
        // lines.
        QTest::newRow("long Czech") << QString(QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy. ")).repeated(5);
        // Lines starting with a dot, a line ending in a blank and a run of 90 dots exercise dot
        // handling, trailing whitespace and line breaking.
        QTest::newRow("dots and blanks") << QStringLiteral(".začátek\n. \nkonec   \n") + QString(90, QLatin1Char('.'));
        // Two hundred copies of one letter outside ASCII with no blank to break at, so the encoder
        // must split inside the word.
        QTest::newRow("one long word") << QString(200, QChar(0x17E));
    }
    void mimeLimits()
    {
        QFETCH(QString, text);
        // After trimming the folding whitespace, no encoded header line may exceed 75 characters,
        // the limit for an encoded word.
        for (const QByteArray &line : encodedHeader(text).split('\n'))
            QVERIFY2(line.trimmed().size() <= 75, line.constData());
        const QByteArray qp = quotedPrintable(text);
        for (const QByteArray &line : qp.split('\n')) {
            // Quoted-printable lines end in CR LF, so after splitting on LF each keeps its CR; 77
            // bytes means 76 characters plus that CR.
            QVERIFY2(line.size() <= 77, line.constData()); // with its CR
            // A line starting with a dot would be taken by SMTP as the dot-stuffing or end-of-data
            // marker, and a blank or tab just before the line end could be stripped in transit.
            QVERIFY2(!line.startsWith('.'), line.constData());
            QVERIFY2(!line.endsWith(" \r") && !line.endsWith("\t\r"), line.constData());
        }
    }

    // Settings of prehledy.ini: defaults, and values that are refused.
    void smtpSettings()
    {
        const QString path = tmp.filePath(QStringLiteral("prehledy.ini"));
        // Rewrites the same ini file for each case, truncating what the previous case wrote.
        const auto write = [&](const QByteArray &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        write("[SMTP]\r\nServer=posta.merov.cz\r\nZabezpeceni=TLS\r\nOdesilatel=parkovani@merov.cz\r\n"
              "Uzivatel=parkovani\r\nHeslo=tajne\r\n[Pripominky]\r\nNeopakovatDni=14\r\n");
        const SmtpSettings s = SmtpSettings::readFile(path);
        // No Port key and TLS security yield port 465.
        QCOMPARE(s.port, 465);
        QVERIFY(s.security == SmtpSettings::Security::Tls);
        QCOMPARE(s.user, QStringLiteral("parkovani"));
        QVERIFY(s.problem().isEmpty());
        // The quiet days are read from the Pripominky section of the same file.
        QCOMPARE(ReminderSettings::readFile(path).quietDays, 14);
        write("[SMTP]\r\nServer=posta\r\nPort=abc\r\n");
        // A non-numeric port and an unknown security value make readFile throw instead of falling
        // back to a default.
        QVERIFY_THROWS_EXCEPTION(DbError, SmtpSettings::readFile(path));
        write("[SMTP]\r\nServer=posta\r\nZabezpeceni=snad\r\n");
        QVERIFY_THROWS_EXCEPTION(DbError, SmtpSettings::readFile(path));
        write("[SMTP]\r\nServer=posta\r\n");
        // A file with only a server loads without throwing, but problem() reports what is missing.
        QVERIFY(!SmtpSettings::readFile(path).problem().isEmpty());
    }

    // The kept password is the user's alone; a file others can read is not used.
    void keptPassword()
    {
        // Test mode points QStandardPaths at test locations, so the password file is not written
        // among the user's real settings; the scope guard removes it and turns test mode off even
        // when a check fails and returns early.
        QStandardPaths::setTestModeEnabled(true);
        const auto cleanup = qScopeGuard([] {
            forgetPassword();
            QStandardPaths::setTestModeEnabled(false);
        });
        SmtpSettings s;
        s.host = QStringLiteral("posta.merov.cz");
        s.port = 587;
        s.user = QStringLiteral("parkovani");
        storePassword(s, QStringLiteral("heslo č. 1"));
        QFile f(passwordFilePath());
        // The user bits describe the current user, who owns the file, so they are masked out; what
        // remains must be exactly owner read and write, with no group or other bits.
        QCOMPARE(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(storedPassword(s), QStringLiteral("heslo č. 1"));
        SmtpSettings other = s;
        other.user = QStringLiteral("jiny");
        // A different user name on the same server finds no password.
        QCOMPARE(storedPassword(other), QString());
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadOther));
        // Once others may read the file, even the matching settings get no password back.
        QCOMPARE(storedPassword(s), QString());
    }

    // The window: the holders, their way and their last reminder; the e-mails
    // sent on its thread with the result per holder; Escape closes it.
    void window()
    {
        office();
        SmtpSink::Options options;
        options.refuse = {QStringLiteral("odmitnuta@example.cz")};
        SmtpSink sink(options);
        QVERIFY(sink.started());
        const QString ini = tmp.filePath(QStringLiteral("okno.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Zabezpeceni=ne gives a plain connection to the sink, and NeopakovatDni=10 sets the
            // quiet days the window starts with.
            f.write(QStringLiteral("[SMTP]\r\nServer=127.0.0.1\r\nPort=%1\r\nZabezpeceni=ne\r\n"
                                   "Odesilatel=parkovani@merov.example.cz\r\n[Pripominky]\r\nNeopakovatDni=10\r\n")
                        .arg(sink.port())
                        .toUtf8());
        }
        FakeUi ui;
        // The reply to the question the window asks before sending; it is set again before the
        // second send.
        ui.answers = {true};
        // The window gets its own logged-on connection, the expiring parameters, clerk JN, the
        // template folder and the ini written above.
        TFpripominky w(testdb::logOn(QStringLiteral("reminders")), expiring(), QStringLiteral("JN"), ui,
                       testdb::sourcePath(QStringLiteral("fr3/")), ini);
        w.show();
        QCOMPARE(w.SpinNeopakovat->value(), 10);
        // Six holders as in holdersOfTheList; row 1 is holder 2 without e-mail, so its way is a
        // letter, while row 0, holder 1, goes by e-mail.
        QCOMPARE(w.Grid1->rowCount(), 6);
        QCOMPARE(w.Grid1->item(1, 2)->text(), QStringLiteral("bez e-mailu"));
        QCOMPARE(w.Grid1->item(1, 5)->text(), QStringLiteral("dopis"));
        QCOMPARE(w.Grid1->item(0, 5)->text(), QStringLiteral("e-mail"));
        for (QPushButton *b : {w.ButtonDopisy, w.ButtonNahled, w.ButtonOdeslat, w.ButtonZavrit})
            QCOMPARE(b->accessibleName(), b->text().remove(QLatin1Char('&')));
        QVERIFY(w.preview().contains(QStringLiteral("Komu: jana@example.cz")));

        // The spy exists before the click, so the end of the background send cannot be missed.
        QSignalSpy ended(&w, &TFpripominky::sendingEnded);
        w.ButtonOdeslatClick();
        // Right after the click the send is still running and the cancel button is visible, so the
        // click returns before the sending finishes.
        QVERIFY(w.sending());
        QVERIFY(w.ButtonZrusit->isVisibleTo(&w));
        // wait() runs the event loop for up to 30 seconds until sendingEnded fires.
        QVERIFY(ended.wait(30000));
        QVERIFY2(ui.errors().isEmpty(), qPrintable(ui.errors().join(QLatin1Char('\n'))));
        QCOMPARE(w.Grid1->item(0, 6)->text(), QStringLiteral("odesláno"));
        QCOMPARE(w.Grid1->item(3, 6)->text(),
                 QStringLiteral("neodesláno: Server pošty odmítl adresu příjemce odmitnuta@example.cz (kód 550)."));
        // Three of the four e-mail holders went out; holder 4, refused, is counted apart.
        QCOMPARE(w.LabelStav->text(), QStringLiteral("Odesláno 3 z 4, neodesláno 1."));
        QCOMPARE(sink.messages().size(), 3);
        // What went out is not offered again: only the refused one is due.
        QVERIFY(w.ButtonOdeslat->isEnabled());
        ui.answers = {true};
        w.ButtonOdeslatClick();
        QVERIFY(ended.wait(30000));
        // Only holder 4 is offered again, and the sink refuses it again, so no new message
        // arrives.
        QCOMPARE(sink.messages().size(), 3);
        QCOMPARE(w.LabelStav->text(), QStringLiteral("Odesláno 0 z 1, neodesláno 1."));
        // Row 0 keeps its result from the first send.
        QCOMPARE(w.Grid1->item(0, 6)->text(), QStringLiteral("odesláno"));

        // Read again, the list shows what went out and skips it.
        w.reload();
        QCOMPARE(w.Grid1->rowCount(), 3); // the letters' two and the refused one
        // Four skipped cards: holder 1's two and one each of holders 5 and 6, all e-mailed within
        // the 10 days.
        QVERIFY(w.LabelSouhrn->text().contains(QStringLiteral("Vynechány karty připomenuté v posledních 10 dnech: 4")));
        QTest::keyClick(&w, Qt::Key_Escape);
        // Escape hides the window.
        QVERIFY(!w.isVisible());
    }

    // The journal for supervisors: the actions of a day as the business code
    // wrote them, with what each stored, filtered by clerk, kind and workstation.
    void journalOfADay()
    {
        office();
        // Both ledger calls run on the same fixed clock, which is why two of the rows share their
        // second.
        FixedClock clock{QDateTime::currentDateTime()};
        FakeLauncher launcher;
        // Booking a card-copy fee for holder 1 and card 10001 as clerk JN writes one journal row
        // and yields the document number the later rows show.
        const ledger::Booked fee = ledger::Ledger(db, clock, launcher, QStringLiteral("JN"))
                                       .fee(1, 10001, audit::Fee::CardCopy, QStringLiteral("H"), false);
        // VD changes the payment type of that document; as the expected row shows, this action
        // names card 10001 but no holder.
        ledger::Ledger(db, clock, launcher, QStringLiteral("VD"))
            .changePaymentType(QStringLiteral("H"), fee.number, 10001);
        ReminderHolder petr{2, QStringLiteral("Nový Petr"), {}, {}, {{10003, {}, {}, {}, {}}}};
        recordReminder(db, petr, Channel::Letter, QStringLiteral("VD"));
        // An action of the day before and one of an older program without a clerk.
        db.exec(QStringLiteral("INSERT INTO akce SET KLIC='stary', DRUH='karta', ZKRATKA='JN', PRACOVISTE='PC-2', "
                               "CAS=?, KARTA=10002, DRZITEL=1"),
                {QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)).toString(Qt::ISODate)});
        // With no clerk the report shows neznámý and an empty name, and the UnknownClerk filter
        // finds this row.
        db.exec(QStringLiteral("INSERT INTO akce SET KLIC='bez', DRUH='držitel', ZKRATKA=NULL, PRACOVISTE='PC-2', "
                               "CAS=Now(), DRZITEL=3"));

        Params p;
        // A range of exactly today.
        p.from = p.to = QDate::currentDate();
        const Result r = run(Kind::Journal, db, p);
        QStringList rows;
        for (int i = 0; i < r.rows.size(); ++i) {
            QStringList cells;
            // Column 0 is not compared; the remaining cells are joined with '|' into one string
            // per action.
            for (int j = 1; j < r.columns.size(); ++j)
                cells << cellText(r, i, j);
            rows << cells.join(QLatin1Char('|'));
        }
        // Actions written by the ledger and by recordReminder carry this machine's name as their
        // workstation.
        const QString ws = kvofx::computerName();
        rows.sort(); // the last two share their second
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("držitel|neznámý||PC-2|||3|") + LongName,
                              QStringLiteral("poplatek|JN|Jan Novák|%1|%2|10001|1|Dvořáková Jana").arg(ws, fee.number),
                              QStringLiteral("připomínka|VD|Jana Vedoucí|%1||10003|2|Nový Petr").arg(ws),
                              QStringLiteral("typ platby|VD|Jana Vedoucí|%1|%2|10001||").arg(ws, fee.number)}));
        // Four actions today by three distinct clerk values: JN, VD and the missing clerk.
        QCOMPARE(r.totals.value(QStringLiteral("Akci")), QStringLiteral("4"));
        QCOMPARE(r.totals.value(QStringLiteral("Referentu")), QStringLiteral("3"));

        const auto count = [&](const Params &q) { return run(Kind::Journal, db, q).rows.size(); };
        Params byClerk = p;
        byClerk.clerk = QStringLiteral("VD");
        // VD wrote the payment type change and the letter reminder.
        QCOMPARE(count(byClerk), 2);
        byClerk.clerk = QString::fromLatin1(UnknownClerk);
        QCOMPARE(count(byClerk), 1);
        Params byKind = p;
        byKind.actionKind = QStringLiteral("poplatek");
        QCOMPARE(count(byKind), 1);
        Params byPlace = p;
        byPlace.workstation = QStringLiteral("PC-2");
        // PC-2 matches only today's row without a clerk; widening the range to yesterday adds the
        // older card action.
        QCOMPARE(count(byPlace), 1);
        byPlace.from = p.from.addDays(-1);
        QCOMPARE(count(byPlace), 2);
        // PC-2 appears only through the inserted rows, so workstations() reads the names stored in
        // the journal.
        QVERIFY(workstations(db).contains(QStringLiteral("PC-2")));
        QVERIFY(actionKinds().contains(QStringLiteral("připomínka")));

        // Printed and exported like the other reports.
        report::Report rep;
        // Builds the printable journal from the same result, with templates from the source tree.
        fill(rep, r, testdb::sourcePath(QStringLiteral("fr3/")), QDateTime::currentDateTime());
        const QString pdf = tmp.filePath(QStringLiteral("denik.pdf"));
        rep.prepare().writePdf(pdf);
        const QString text = pdftools::text(pdf).simplified();
        for (const QString &t : {QStringLiteral("Deník akcí referentů"), QStringLiteral("Jana Vedoucí"),
                                 QStringLiteral("připomínka"), fee.number, QStringLiteral("Akcí: 4")})
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in: ") + text));
        // The CSV export carries the column headings as text.
        QVERIFY(QString::fromUtf8(csv(r)).contains(QStringLiteral("Držitel č.")));
    }
};

// Creates the application object, which the window slot needs, and runs the slots in declaration
// order.
QTEST_MAIN(TestReminders)
#include "test_reminders.moc"
