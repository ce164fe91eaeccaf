/*
 * Builds renewal reminders for the holders of expiring cards and delivers them as letters or
 * e-mails. reminderList reads the expiring-card query, drops cards reminded within the quiet days
 * and groups the rest per holder. forLetters and forEmails then split the holders. printLetters
 * renders one PDF through fillLetters, and sendReminders fills the e-mail text per holder and
 * sends it through one SmtpSender. Every delivery, sent or failed, is written by recordReminder as
 * one action with a row per card. Around this sit readers for the ini settings, for the clerk's
 * abbreviation and for an owner-only SMTP password file.
 */
#include "Reminders.h"

#include "core/IniFile.h"
#include "core/KvoFx.h"
#include "core/SettingsFiles.h"
#include "data/Actions.h"
#include "report/Report.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace prehledy {

namespace {

QString dayText(const QDate &d)
{
    // Day, month and year with leading zeros: 5 April 2018 gives "05.04.2018".
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// "karta č. 10001 (Rezident SM, RZ 1A1 1111) platí do 30.04.2018"
QString cardLine(const ReminderCard &c)
{
    // Type and plate each appear only when not blank; with neither, the parenthesis is left out,
    // so card 10001 with only plate 1A1 gives "karta č. 10001 (RZ 1A1) platí do …".
    QStringList what;
    if (!c.type.trimmed().isEmpty())
        what << c.type.trimmed();
    if (!c.plate.trimmed().isEmpty())
        what << QStringLiteral("RZ ") + c.plate.trimmed();
    return QStringLiteral("karta č. %1%2 platí do %3")
        .arg(c.number)
        .arg(what.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(what.join(QStringLiteral(", "))))
        .arg(dayText(c.validTo));
}

QDate firstEnd(const ReminderHolder &h)
{
    // The earliest validTo of the holder's cards; an invalid QDate when the holder has no cards,
    // since the loop never runs.
    QDate first;
    for (const ReminderCard &c : h.cards)
        if (!first.isValid() || c.validTo < first)
            first = c.validTo;
    return first;
}

QString cardLines(const ReminderHolder &h)
{
    QStringList lines;
    for (const ReminderCard &c : h.cards)
        lines << cardLine(c);
    return lines.join(QLatin1Char('\n'));
}

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Text e-mailu %1 nelze přečíst: %2").arg(path, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

// The e-mail of a holder from the template's text.
MailText applyMail(const QString &source, const QString &path, const ReminderHolder &h)
{
    QString text = source;
    // CRLF is turned into LF first, so a file with Windows line ends still has a line that is
    // exactly "---".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The rule line is compared untrimmed; everything above it is header, everything below it is
    // body.
    const int rule = int(lines.indexOf(QStringLiteral("---")));
    if (rule < 0)
        throw DbError(QStringLiteral("V textu e-mailu %1 chybí řádek „---“ mezi předmětem a textem.").arg(path));
    MailText m;
    // Any header line starting with the key, in any case, sets the subject; a later one overrides
    // an earlier one.
    for (int i = 0; i < rule; ++i) {
        const QString line = lines[i].trimmed();
        const QString key = QStringLiteral("Předmět:");
        if (line.startsWith(key, Qt::CaseInsensitive))
            m.subject = line.mid(key.size()).trimmed();
    }
    if (m.subject.isEmpty())
        throw DbError(QStringLiteral("V textu e-mailu %1 chybí řádek „Předmět: …“ nad řádkem „---“.").arg(path));
    // The body keeps its lines as written, blank ones included.
    m.body = lines.mid(rule + 1).join(QLatin1Char('\n'));
    const QHash<QString, QString> fields = {{QStringLiteral("Jmeno"), h.name.trimmed()},
                                            {QStringLiteral("Karty"), cardLines(h)},
                                            {QStringLiteral("Konec"), dayText(firstEnd(h))},
                                            {QStringLiteral("PocetKaret"), QString::number(h.cards.size())}};
    // Only ASCII letters inside brackets make a field, so a bracketed word with an accent does not
    // match and stays as text.
    static const QRegularExpression field(QStringLiteral(R"(\[([A-Za-z]+)\])"));
    // Copies the text between matches and puts each field's value in place of its bracket. Values
    // are never scanned again, because output is built from t. An unknown name throws, so no
    // message goes out with a raw bracket in it.
    const auto fill = [&](const QString &t) {
        QString out;
        qsizetype at = 0;
        for (auto it = field.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch x = it.next();
            const auto value = fields.constFind(x.captured(1));
            if (value == fields.cend())
                throw DbError(QStringLiteral("Text e-mailu %1 obsahuje neznámé pole [%2]; známá jsou [Jmeno], "
                                             "[Karty], [Konec] a [PocetKaret].")
                                  .arg(path, x.captured(1)));
            out += t.mid(at, x.capturedStart() - at) + *value;
            at = x.capturedEnd();
        }
        return out + t.mid(at);
    };
    // [Karty] inserts newlines; simplified turns them into spaces so the subject stays one header
    // line.
    m.subject = fill(m.subject).simplified();
    m.body = fill(m.body);
    return m;
}

QString messageId(const QString &sender)
{
    // The domain is the part after the first '@'; a sender without one gets the reserved .invalid
    // domain.
    const QString domain = sender.section(QLatin1Char('@'), 1);
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@')
           + (domain.isEmpty() ? QStringLiteral("prehledy.invalid") : domain);
}

MailMessage messageFor(const ReminderHolder &h, const MailText &t, const MailRun &run)
{
    // Built by position, so the order must follow MailMessage's members: sender, sender name,
    // recipient, subject, body.
    return {run.settings.sender, run.settings.senderName, h.email, t.subject, t.body};
}

// The key the password file is kept for: the server and the user.
QString passwordKey(const SmtpSettings &s)
{
    // Gives "host:port user"; a stored password is used only when all three match.
    return QStringLiteral("%1:%2 %3").arg(s.host).arg(s.port).arg(s.user);
}

} // namespace

QString channelCode(Channel channel)
{
    // Every channel other than Email is stored as a letter.
    return channel == Channel::Email ? QStringLiteral("email") : QStringLiteral("dopis");
}

QString reminderSettingsPath()
{
    return SettingsFiles::officeFile(kvofx::programDir(), QStringLiteral("prehledy.ini"));
}

QString reminderClerk(Db &db, const QString &argument, const SettingsFiles &settings)
{
    // An explicit argument wins. A blank login returns empty without a query; otherwise the
    // login's ZKRATKA is looked up.
    if (!argument.trimmed().isEmpty())
        return argument.trimmed();
    const QString login = readLoginName(settings).trimmed();
    if (login.isEmpty())
        return {};
    return kvofx::textOf(db.scalar(QStringLiteral("select ZKRATKA from user where USER = ?"), {login})).trimmed();
}

ReminderSettings ReminderSettings::readFile(const QString &iniPath)
{
    IniFile ini(iniPath);
    ini.load();
    ReminderSettings s;
    const QString section = QStringLiteral("Pripominky");
    // A missing or blank key keeps the default 30. A non-number or a negative one throws. Zero
    // turns the quiet-days check in reminderList off.
    const QString quiet = ini.value(section, QStringLiteral("NeopakovatDni")).trimmed();
    if (!quiet.isEmpty()) {
        bool ok = false;
        s.quietDays = quiet.toInt(&ok);
        if (!ok || s.quietDays < 0)
            throw DbError(QStringLiteral("V souboru %1 není klíč [Pripominky] NeopakovatDni počet dní („%2“).")
                              .arg(iniPath, quiet));
    }
    const QString all = ini.value(section, QStringLiteral("DopisyVsem")).trimmed().toLower();
    // Only "ano" or "1", in any case, turns it on; a missing key leaves it off.
    s.lettersToAll = all == QLatin1String("ano") || all == QLatin1String("1");
    return s;
}

QStringList addressBlock(const QString &name, const QString &street, const QString &postcode, const QString &town,
                         const QString &otherStreet, const QString &otherPostcode, const QString &otherTown)
{
    // The delivery address takes over when its street or town is not blank; its post code and town
    // then replace the home ones. With otherTown set and otherStreet blank, the street line is
    // empty and removed, leaving two lines.
    const bool other = !otherStreet.trimmed().isEmpty() || !otherTown.trimmed().isEmpty();
    const auto kept = [](const QStringList &parts, const QString &separator) {
        QStringList out;
        for (const QString &p : parts)
            if (!p.simplified().isEmpty())
                out << p.simplified();
        return out.join(separator);
    };
    QStringList lines{name.simplified(), other ? otherStreet.simplified() : street.simplified(),
                      other ? kept({otherPostcode, otherTown}, QStringLiteral(" "))
                            : kept({postcode, town}, QStringLiteral(" "))};
    // QString() compares equal to any empty string, so this drops every blank line.
    lines.removeAll(QString());
    return lines;
}

ReminderList reminderList(Db &db, const Params &params, int quietDays, bool again)
{
    // The cutoff is taken from the database server's clock, the same clock that stamps CAS in
    // recordReminder.
    const QDateTime cutoff = db.scalar(QStringLiteral("select Now() - interval ? day"), {quietDays}).toDateTime();
    const Statement st = expiringStatement(params);
    QSqlQuery q = db.exec(st.sql, st.values);
    ReminderList list;
    QHash<qlonglong, int> index; // holder's ID to its place in the list
    // Columns are read by position, so they must match the select of expiringStatement.
    while (q.next()) {
        // A card without a holder is skipped and is not counted in skippedCards.
        if (q.value(8).isNull())
            continue;
        const QDateTime sent = q.value(16).toDateTime();
        // Skipped cards are counted but create no holder, so a holder whose cards were all
        // reminded recently does not appear.
        if (!again && quietDays > 0 && sent.isValid() && sent >= cutoff) {
            ++list.skippedCards;
            continue;
        }
        const qlonglong id = q.value(8).toLongLong();
        // The first row of a holder fixes its place, name, e-mail and address; later rows only add
        // cards. Rows for holders 7, 9, 7 give [7 with two cards, 9].
        auto at = index.constFind(id);
        if (at == index.cend()) {
            ReminderHolder h;
            h.id = id;
            h.name = q.value(5).toString().simplified();
            h.email = q.value(7).toString().trimmed();
            h.address = addressBlock(h.name, q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
                                     q.value(12).toString(), q.value(13).toString(), q.value(14).toString());
            // insert returns an iterator to the new entry, used below to append the card.
            at = index.insert(id, int(list.holders.size()));
            list.holders.append(h);
        }
        ReminderCard c;
        c.number = q.value(0).toLongLong();
        c.type = q.value(2).toString();
        c.plate = q.value(3).toString();
        c.validTo = q.value(4).toDateTime().date();
        c.lastText = reminderText(q.value(15).toString(), sent, q.value(17).toDateTime());
        list.holders[*at].cards.append(c);
    }
    db.failedFetch(q);
    return list;
}

QList<ReminderHolder> forLetters(const QList<ReminderHolder> &holders, bool alsoWithEmail)
{
    QList<ReminderHolder> out;
    for (const ReminderHolder &h : holders)
        if (alsoWithEmail || h.email.isEmpty())
            out << h;
    return out;
}

QList<ReminderHolder> forEmails(const QList<ReminderHolder> &holders)
{
    QList<ReminderHolder> out;
    for (const ReminderHolder &h : holders)
        if (!h.email.isEmpty())
            out << h;
    return out;
}

void recordReminder(Db &db, const ReminderHolder &holder, Channel channel, const QString &clerk, const QString &error)
{
    // The card rows carry action.key(), which ties them to this action's journal row.
    actions::Action action(db, actions::Kind::Reminder, clerk);
    action.run([&] {
        // A NULL clerk when empty, "ok" or "chyba" as the result, and the error cut to 500
        // characters. ADRESA is the e-mail, or the address lines after the name joined by ", ",
        // each cut to 255.
        for (const ReminderCard &c : holder.cards)
            db.exec(QStringLiteral("INSERT INTO pripominky SET KARTA=?, DRZITEL=?, DRUH=?, CAS=Now(), ZKRATKA=?, "
                                   "VYSLEDEK=?, CHYBA=?, ADRESA=?, AKCE=?"),
                    {c.number, holder.id, channelCode(channel), clerk.isEmpty() ? QVariant() : QVariant(clerk),
                     error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("chyba"),
                     error.isEmpty() ? QVariant() : QVariant(error.left(500)),
                     channel == Channel::Email ? QVariant(holder.email.left(255))
                                               : QVariant(holder.address.mid(1).join(QStringLiteral(", ")).left(255)),
                     action.key()});
        // The journal gets the holder always and a card number only when there is exactly one
        // card.
        action.numbers().holder = holder.id;
        if (holder.cards.size() == 1)
            action.numbers().card = holder.cards.first().number;
    });
}

void fillLetters(report::Report &rep, const QList<ReminderHolder> &holders, const QString &templateDir,
                 const QDateTime &printedAt)
{
    // Plain concatenation: templateDir must end with a separator.
    const QString path = templateDir + QStringLiteral("pripominka.fr3");
    rep.loadFromFile(path);
    // An empty report after loading is taken as a missing template.
    if (rep.isEmpty())
        throw report::ReportError(QStringLiteral("Šablona dopisu %1 chybí.").arg(path));
    report::Dataset ds;
    ds.columns = {QStringLiteral("DRZITEL"), QStringLiteral("JMENO"), QStringLiteral("ADRESA"),
                  QStringLiteral("KARTY"),   QStringLiteral("KONEC"), QStringLiteral("POCET_KARET")};
    for (const ReminderHolder &h : holders)
        ds.rows.append(
            {h.id, h.name, h.address.join(QLatin1Char('\n')), cardLines(h), firstEnd(h), int(h.cards.size())});
    rep.setDataset(QStringLiteral("frxDBDataset1"), ds);
    rep.setVariable(QStringLiteral("Datum"), report::Report::literal(dayText(printedAt.date())));
    rep.setVariable(QStringLiteral("Vytisteno"),
                    report::Report::literal(printedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
}

void printLetters(Db &db, const QList<ReminderHolder> &holders, const QString &templateDir, const QString &pdfPath,
                  const QString &clerk, const QDateTime &printedAt)
{
    if (holders.isEmpty())
        throw DbError(QStringLiteral("Žádnému držiteli se nemá poslat dopis."));
    try {
        report::Report rep;
        fillLetters(rep, holders, templateDir, printedAt);
        // The PDF is written before anything is recorded, and a ReportError becomes a DbError, so
        // a failed template or file records nothing.
        rep.prepare().writePdf(pdfPath);
    } catch (const report::ReportError &e) {
        throw DbError(e.text());
    }
    for (const ReminderHolder &h : holders)
        recordReminder(db, h, Channel::Letter, clerk);
}

MailText reminderMail(const QString &templatePath, const ReminderHolder &holder)
{
    // The file is read again on each call.
    return applyMail(readText(templatePath), templatePath, holder);
}

QString passwordFilePath()
{
    return SettingsFiles::userDir() + QStringLiteral("prehledy-smtp");
}

QString storedPassword(const SmtpSettings &settings)
{
    QFile f(passwordFilePath());
    if (!f.exists())
        return {};
    // Kept for this user alone: a file that others may read is not trusted.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Any read or write bit for group or others makes the file ignored rather than read.
    if (f.permissions() & others)
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Line one is the key and line two the password; the trailing newline only adds an empty third
    // element.
    if (lines.size() < 2 || QString::fromUtf8(lines[0]) != passwordKey(settings))
        return {};
    return QString::fromUtf8(lines[1]);
}

void storePassword(const SmtpSettings &settings, const QString &password)
{
    const QString path = passwordFilePath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw DbError(QStringLiteral("Složku %1 nelze vytvořit.").arg(dir));
    // The old file is removed because NewOnly refuses an existing one; creating it with owner-only
    // permissions means no moment when others can read it.
    QFile::remove(path);
    QFile f(path);
    // Made readable by its owner alone from the start.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(passwordKey(settings).toUtf8() + '\n' + password.toUtf8() + '\n') < 0 || !f.flush())
        throw DbError(QStringLiteral("Heslo nelze uložit do %1: %2").arg(path, f.errorString()));
}

void forgetPassword()
{
    // A missing file is not an error here.
    QFile::remove(passwordFilePath());
}

QList<MailResult> sendReminders(Db &db, const QList<ReminderHolder> &holders, const MailRun &run,
                                const std::atomic<bool> *cancel,
                                const std::function<void(int done, const MailResult &)> &progress)
{
    // Settings are checked before the template or the server is touched.
    const QString problem = run.settings.problem();
    if (!problem.isEmpty())
        throw DbError(problem);
    const QString source = readText(run.templatePath);
    QList<ReminderHolder> to = forEmails(holders);
    // A text that cannot be filled stops the run before anything is sent.
    if (!to.isEmpty())
        applyMail(source, run.templatePath, to.first());
    SmtpSender sender(run.settings, run.password);
    QList<MailResult> results;
    for (const ReminderHolder &h : to) {
        // Cancel is checked only between messages; results then hold only the holders that were
        // attempted.
        if (cancel && cancel->load())
            break;
        const MailText text = applyMail(source, run.templatePath, h);
        const QByteArray message =
            mimeText(messageFor(h, text, run), QDateTime::currentDateTime(), messageId(run.settings.sender));
        const SendResult sent = sender.send(h.email, message);
        // Recorded before the next send; a DbError from recording ends the loop and the results
        // gathered so far are not returned.
        recordReminder(db, h, Channel::Email, run.clerk, sent.ok ? QString() : sent.error);
        MailResult r{h.id, h.name, h.email, sent.ok, sent.error};
        results.append(r);
        // done counts from 1 and equals the number of results so far.
        if (progress)
            progress(int(results.size()), r);
    }
    return results;
}

QString previewMail(const QList<ReminderHolder> &holders, const MailRun &run)
{
    const QList<ReminderHolder> to = forEmails(holders);
    if (to.isEmpty())
        throw DbError(QStringLiteral("Žádný z držitelů nemá e-mail."));
    const MailText t = reminderMail(run.templatePath, to.first());
    // Before the office has set its address, the preview says so instead of
    // showing an empty one.
    const QString address = run.settings.sender.isEmpty()
                                ? QStringLiteral("adresa odesílatele není nastavena: prehledy.ini, [SMTP] Odesilatel")
                                : run.settings.sender;
    const QString from = run.settings.senderName.isEmpty()
                             ? address
                             : QStringLiteral("%1 <%2>").arg(run.settings.senderName, address);
    // The first holder with an e-mail is shown; a blank line separates the headers from the body,
    // as in a message.
    return QStringLiteral("Od: %1\nKomu: %2\nPředmět: %3\n\n%4").arg(from, to.first().email, t.subject, t.body);
}

} // namespace prehledy
