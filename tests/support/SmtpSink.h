#pragma once
// A real SMTP server for the tests: tests/support/smtp_sink.py (aiosmtpd) run
// as a process of its own on a free port of 127.0.0.1; each message it accepts
// is read back with its envelope and its subject and body as an independent
// MIME decoder (Python's e-mail package) sees them.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SmtpSink
{
public:
    struct Options {
        QStringList refuse;       // recipients answered with 550
        QStringList drop;         // recipients whose message ends the connection unanswered
        bool decode = true;       // false: keep the envelope only
        int seconds = 300;        // the server ends itself after this long
        QString certificate, key; // PEM files: STARTTLS offered and required
    };
    explicit SmtpSink(const Options &options);
    SmtpSink()
        : SmtpSink(Options{})
    {}
    ~SmtpSink();

    // False when the server did not start (errorText() says why).
    bool started() const { return m_port > 0; }
    QString errorText() const { return m_error; }
    int port() const { return m_port; }
    // Every message accepted so far, in the order received.
    QList<QJsonObject> messages() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
