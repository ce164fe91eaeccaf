#pragma once
// E-mail through the office's SMTP server: the settings of prehledy.ini, a
// message as MIME text (UTF-8, the subject as an encoded word, the body
// quoted-printable) and a sender that keeps one connection for many messages.
// The SMTP dialogue and TLS are libcurl's.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace prehledy {

struct SmtpSettings {
    enum class Security { None, StartTls, Tls };

    QString host;
    int port = 25;
    Security security = Security::StartTls;
    QString sender;     // the From address
    QString senderName; // shown beside it ("Správa parkování")
    QString user;       // empty: the server is used without logging in
    bool verifyCertificate = true;
    int timeoutSeconds = 30;

    // Section [SMTP] of the file: Server, Port, Zabezpeceni (STARTTLS, TLS or
    // ne), Odesilatel, OdesilatelJmeno, Uzivatel, OveritCertifikat (ano/ne),
    // Cekat (seconds). The password is never read from it. A port that is not a
    // number or an unknown Zabezpeceni is refused with DbError naming the key.
    static SmtpSettings readFile(const QString &iniPath);
    // The Czech reason why mail cannot be sent with these settings, or empty.
    QString problem() const;
};

// The text of a header in RFC 2047 encoded words (base64 of UTF-8), each at most
// 75 characters, several joined by CRLF and a blank; plain ASCII stays as it is.
QByteArray encodedHeader(const QString &text);
// The body as quoted-printable lines of at most 76 characters, CRLF line ends.
QByteArray quotedPrintable(const QString &text);

struct MailMessage {
    QString from;
    QString fromName;
    QString to;
    QString subject;
    QString body;
};
// The whole message as sent after DATA: Date, From, To, Subject, Message-ID,
// MIME-Version, Content-Type text/plain UTF-8, quoted-printable body.
QByteArray mimeText(const MailMessage &m, const QDateTime &date, const QString &messageId);

// What one message came to. error is Czech, for the clerk; detail the
// library's own text for the log.
struct SendResult {
    bool ok = false;
    QString error;
    QString detail;
    int smtpCode = 0;
};

// One sender for a run of messages: the connection made for the first message
// is reused for the next ones, and made again when the server dropped it.
class SmtpSender
{
public:
    SmtpSender(SmtpSettings settings, QString password);
    ~SmtpSender();
    SmtpSender(const SmtpSender &) = delete;
    SmtpSender &operator=(const SmtpSender &) = delete;

    // Sends the message (mimeText) to one recipient.
    SendResult send(const QString &recipient, const QByteArray &message);

private:
    struct Handle;
    SmtpSettings m_settings;
    QString m_password;
    std::unique_ptr<Handle> m_handle;
};

} // namespace prehledy
