/*
 * Sends the reports' e-mail over SMTP with libcurl. SmtpSettings::readFile reads the [SMTP]
 * section of an ini file, and problem() says whether the host and sender are usable. mimeText
 * builds the whole message as bytes, using encodedHeader for the From name and Subject and
 * quotedPrintable for the body. An SmtpSender keeps one curl easy handle for its lifetime and
 * reuses it on each send(), which streams those bytes through Handle::read. send() turns curl's
 * failure into a Czech sentence for the clerk, with curl's own text alongside as detail.
 */
#include "SmtpMail.h"

#include "core/IniFile.h"
#include "data/Db.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <curl/curl.h>
#include <mutex>

namespace prehledy {

namespace {

// Compares the trimmed value in lower case: "ano", "1", "true" and "yes" give true, an empty value
// gives def, and anything else ("ne", "0", "x") gives false.
bool yes(const QString &value, bool def)
{
    const QString v = value.trimmed().toLower();
    if (v.isEmpty())
        return def;
    return v == QLatin1String("ano") || v == QLatin1String("1") || v == QLatin1String("true")
           || v == QLatin1String("yes");
}

// An address as the envelope and the To header carry it: without blanks or
// line breaks, so that a stored address can add no header of its own.
bool plainAddress(const QString &a)
{
    // The only structural check is a '@' somewhere; "a@" passes.
    if (a.isEmpty() || !a.contains(QLatin1Char('@')))
        return false;
    for (const QChar ch : a)
        if (ch.isSpace() || ch == QLatin1Char('<') || ch == QLatin1Char('>') || ch == QLatin1Char(',')
            || ch.unicode() < 32)
            return false;
    return true;
}

} // namespace

// Reads the [SMTP] section and throws DbError with the file and the bad value when Zabezpeceni,
// Port or Cekat cannot be used; the other keys are taken as text without checks.
SmtpSettings SmtpSettings::readFile(const QString &iniPath)
{
    IniFile ini(iniPath);
    ini.load();
    const QString section = QStringLiteral("SMTP");
    SmtpSettings s;
    s.host = ini.value(section, QStringLiteral("Server")).trimmed();
    const QString security = ini.value(section, QStringLiteral("Zabezpeceni"), QStringLiteral("STARTTLS")).trimmed();
    if (security.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        s.security = Security::StartTls;
    else if (security.compare(QLatin1String("TLS"), Qt::CaseInsensitive) == 0
             || security.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
        s.security = Security::Tls;
    else if (security.compare(QLatin1String("ne"), Qt::CaseInsensitive) == 0)
        s.security = Security::None;
    else
        throw DbError(QStringLiteral("V souboru %1 má klíč [SMTP] Zabezpeceni hodnotu „%2“; platí STARTTLS, TLS "
                                     "nebo ne.")
                          .arg(iniPath, security));
    const QString port = ini.value(section, QStringLiteral("Port")).trimmed();
    if (port.isEmpty()) {
        // Without a Port key the port follows the security: TLS or SSL gives 465, STARTTLS 587,
        // "ne" 25.
        s.port = s.security == Security::Tls ? 465 : (s.security == Security::StartTls ? 587 : 25);
    } else {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw DbError(QStringLiteral("V souboru %1 není klíč [SMTP] Port číslo portu („%2“).").arg(iniPath, port));
    }
    s.sender = ini.value(section, QStringLiteral("Odesilatel")).trimmed();
    s.senderName = ini.value(section, QStringLiteral("OdesilatelJmeno")).trimmed();
    s.user = ini.value(section, QStringLiteral("Uzivatel")).trimmed();
    s.verifyCertificate = yes(ini.value(section, QStringLiteral("OveritCertifikat")), true);
    const QString wait = ini.value(section, QStringLiteral("Cekat")).trimmed();
    // An empty Cekat leaves timeoutSeconds at the value SmtpSettings starts with; a given one must
    // be a whole number above zero.
    if (!wait.isEmpty()) {
        bool ok = false;
        s.timeoutSeconds = wait.toInt(&ok);
        if (!ok || s.timeoutSeconds <= 0)
            throw DbError(
                QStringLiteral("V souboru %1 není klíč [SMTP] Cekat počet sekund („%2“).").arg(iniPath, wait));
    }
    return s;
}

// Returns the first thing missing, checking the host before the sender, or an empty string when
// both are set; the user and port are not looked at here.
QString SmtpSettings::problem() const
{
    if (host.isEmpty())
        return QStringLiteral("Není zadán server pošty (prehledy.ini, [SMTP] Server).");
    if (!plainAddress(sender))
        return QStringLiteral("Není zadána platná adresa odesílatele (prehledy.ini, [SMTP] Odesilatel).");
    return {};
}

// Text made only of printable ASCII goes out as it is, unless it contains "=?", which a mail
// reader would take for the start of an encoded word.
QByteArray encodedHeader(const QString &text)
{
    bool ascii = true;
    for (const QChar ch : text)
        if (ch.unicode() > 126 || ch.unicode() < 32)
            ascii = false;
    if (ascii && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    // Each encoded word holds whole characters: at most 45 bytes of UTF-8
    // become 60 of base64, within the 75 of a word with its "=?UTF-8?B?...?=".
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is taken as one character so that its four UTF-8 bytes never land in
        // two words. Example: 30 two-byte Czech letters give a 44-byte word (22 letters, since a
        // 23rd would make 46) and a 16-byte one.
        const int len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (int i = 0; i < words.size(); ++i) {
        // CR LF followed by a space folds the header, so each encoded word can sit on a line of
        // its own.
        if (i > 0)
            out += "\r\n ";
        out += "=?UTF-8?B?" + words[i].toBase64() + "?=";
    }
    return out;
}

// All line ends become LF, and every line, the last one included, is written with CR LF. Empty
// text therefore gives a single "\r\n".
QByteArray quotedPrintable(const QString &text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray out;
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (int l = 0; l < lines.size(); ++l) {
        const QByteArray bytes = lines[l].toUtf8();
        QByteArray line;
        for (int i = 0; i < bytes.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            QByteArray piece;
            const bool last = i == bytes.size() - 1;
            // Blanks at a line's end and a dot at its start would not arrive as
            // they are: they travel encoded too.
            if ((b >= 33 && b <= 126 && b != '=' && !(b == '.' && line.isEmpty())) || (b == ' ' && !last)
                || (b == '\t' && !last))
                piece = QByteArray(1, char(b));
            else
                piece = "=" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
            // A soft break "=" comes before a line would pass 75 characters, so no encoded line is
            // longer than 76. A multi-byte character's "=XX" pieces may fall on both sides of the
            // break, which decoding joins again.
            if (line.size() + piece.size() > 75) {
                out += line + "=\r\n";
                line.clear();
                // A plain dot that was kept because the line was not empty starts the new line
                // after the break, so it is encoded here instead.
                if (piece == ".")
                    piece = "=2E";
            }
            // Example: "é " at a line's end becomes "=C3=A9=20": the two UTF-8 bytes in upper-case
            // hex, and the space encoded because it is the last byte.
            line += piece;
        }
        out += line + "\r\n";
    }
    return out;
}

QByteArray mimeText(const MailMessage &m, const QDateTime &date, const QString &messageId)
{
    // The date in English words and with the offset, as RFC 5322 has it.
    const QLocale c = QLocale::c();
    // Example: an offset of 7200 seconds is 120 minutes and gives "+0200"; -5400 seconds gives
    // "-0130".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    QByteArray out;
    out +=
        "Date: " + c.toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() + zone.toLatin1() + "\r\n";
    out += "From: ";
    if (!m.fromName.isEmpty())
        out += encodedHeader(m.fromName) + " ";
    // The addresses go in inside angle brackets without any check here; only the recipient that
    // send() gets and the sender that problem() looks at are checked.
    out += "<" + m.from.toUtf8() + ">\r\n";
    out += "To: <" + m.to.toUtf8() + ">\r\n";
    out += "Subject: " + encodedHeader(m.subject) + "\r\n";
    out += "Message-ID: <" + messageId.toUtf8() + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    // The empty line ends the headers; the quoted-printable body follows.
    out += "\r\n";
    out += quotedPrintable(m.body);
    return out;
}

// ----------------------------------------------------------------------------

struct SmtpSender::Handle {
    // Created in the constructor and used for every send(), so the handle may keep the connection
    // for the next message.
    CURL *curl = nullptr;
    // Filled by curl when a transfer fails; send() clears it first, so older text is never
    // reported.
    char error[CURL_ERROR_SIZE] = {};
    // The bytes of the message now being uploaded, cleared again once send() is done.
    QByteArray message;
    // How many bytes of message curl has already been given.
    qsizetype sent = 0;

    // curl calls this until it returns 0. Each call copies at most size × count bytes from where
    // the last one stopped. Once sent reaches the message's size it returns 0, which ends the
    // upload.
    static size_t read(char *buffer, size_t size, size_t count, void *user)
    {
        auto *h = static_cast<Handle *>(user);
        const qsizetype left = h->message.size() - h->sent;
        const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
        memcpy(buffer, h->message.constData() + h->sent, size_t(n));
        h->sent += n;
        return size_t(n);
    }
};

SmtpSender::SmtpSender(SmtpSettings settings, QString password)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_handle(std::make_unique<Handle>())
{
    static std::once_flag global;
    // call_once makes curl_global_init run a single time in the process, even when senders are
    // made on several threads.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_handle->curl = curl_easy_init();
    // Without an easy handle nothing can be sent, so the sender is refused at construction rather
    // than at the first send().
    if (!m_handle->curl)
        throw DbError(QStringLiteral("Odesílání pošty nelze připravit (knihovna curl)."));
}

SmtpSender::~SmtpSender()
{
    if (m_handle->curl)
        curl_easy_cleanup(m_handle->curl);
}

// A recipient that plainAddress refuses gets an error before curl is touched.
SendResult SmtpSender::send(const QString &recipient, const QByteArray &message)
{
    SendResult r;
    if (!plainAddress(recipient)) {
        r.error = QStringLiteral("Adresa „%1“ není platná e-mailová adresa.").arg(recipient);
        return r;
    }
    CURL *curl = m_handle->curl;
    m_handle->message = message;
    m_handle->sent = 0;
    m_handle->error[0] = 0;
    const bool tls = m_settings.security == SmtpSettings::Security::Tls;
    // With TLS the "smtps" scheme encrypts from the first byte. With STARTTLS or none it is
    // "smtp", and CURLOPT_USE_SSL below decides whether the connection must be upgraded.
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(tls ? QStringLiteral("smtps") : QStringLiteral("smtp"), m_settings.host)
                               .arg(m_settings.port)
                               .toUtf8();
    const QByteArray from = "<" + m_settings.sender.toUtf8() + ">";
    const QByteArray to = "<" + recipient.toUtf8() + ">";
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    curl_slist *recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Handle::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, m_handle.get());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error);
    // curl is told not to use signals, since send() runs on a thread other than the window's.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_settings.timeoutSeconds));
    // Example: Cekat=30 allows 30 seconds to connect and 60 for the whole message.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_settings.timeoutSeconds) * 2);
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     m_settings.security == SmtpSettings::Security::None ? long(CURLUSESSL_NONE)
                                                                         : long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_settings.verifyCertificate ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_settings.verifyCertificate ? 2L : 0L);
    // Without a user name the message is sent without logging in, and the password is not passed.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    // The list was freed on the line before, so the reused handle must not keep pointing at it.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    m_handle->message.clear();
    long response = 0;
    // The server's last reply code, kept in the result on success and failure alike.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    r.smtpCode = int(response);
    if (code == CURLE_OK) {
        r.ok = true;
        return r;
    }
    // curl's own text about the failure: the error buffer when curl wrote one, otherwise the
    // general text for the code.
    r.detail = QString::fromUtf8(m_handle->error[0] ? m_handle->error : curl_easy_strerror(code));
    const QString server = QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        r.error = QStringLiteral("Nelze se spojit se serverem pošty %1.").arg(server);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        r.error = QStringLiteral("Server pošty %1 neodpověděl včas.").arg(server);
        break;
    case CURLE_LOGIN_DENIED:
        r.error = QStringLiteral("Server pošty odmítl přihlášení: zkontrolujte jméno a heslo.");
        break;
    case CURLE_USE_SSL_FAILED:
        r.error = QStringLiteral("Server pošty %1 nenabízí zabezpečené spojení (STARTTLS).").arg(server);
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        r.error =
            QStringLiteral("Zabezpečené spojení se serverem pošty %1 se nepodařilo (certifikát nebo TLS).").arg(server);
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UPLOAD_FAILED:
        // Code 530 is checked first. After it, the "RCPT failed" and "MAIL failed" openings of
        // curl's text tell which address the server refused.
        if (response == 530)
            r.error = QStringLiteral("Server pošty vyžaduje zabezpečené spojení nebo přihlášení (kód 530): "
                                     "zkontrolujte Zabezpeceni a Uzivatel v prehledy.ini.");
        else if (r.detail.startsWith(QLatin1String("RCPT failed")))
            r.error = QStringLiteral("Server pošty odmítl adresu příjemce %1 (kód %2).").arg(recipient).arg(response);
        else if (r.detail.startsWith(QLatin1String("MAIL failed")))
            r.error = QStringLiteral("Server pošty odmítl adresu odesílatele %1 (kód %2).")
                          .arg(m_settings.sender)
                          .arg(response);
        else if (response >= 400)
            r.error = QStringLiteral("Server pošty zprávu nepřijal (kód %1).").arg(response);
        else
            r.error = QStringLiteral("Server pošty přerušil spojení dřív, než zprávu přijal.");
        break;
    default:
        // Any other curl failure is shown by its number, with curl's text kept in detail.
        r.error = QStringLiteral("Zprávu se nepodařilo odeslat (chyba %1).").arg(int(code));
        break;
    }
    return r;
}

} // namespace prehledy
