/*
 * Runs smtp_sink.py under Python as a child process, learns its port from the first line it
 * prints, and reads accepted messages back from the JSON files it writes into the temporary folder
 * m_dir. The constructor ends with either a port or an error text, never both. The destructor
 * stops the process, and m_dir goes away with the object.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

SmtpSink::SmtpSink(const Options &options)
{
    // Debian's own interpreter, which has the aiosmtpd package.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    // Options become command-line flags: refuse and drop repeat their flag for each address, and
    // --tls is passed only with a certificate, followed by the key.
    QStringList args{QStringLiteral(VEXLOT_SOURCE_DIR "/tests/support/smtp_sink.py"),
                     m_dir.path(),
                     QStringLiteral("--seconds"),
                     QString::number(options.seconds),
                     QStringLiteral("--decode"),
                     options.decode ? QStringLiteral("yes") : QStringLiteral("no")};
    for (const QString &a : options.refuse)
        args << QStringLiteral("--refuse") << a;
    for (const QString &a : options.drop)
        args << QStringLiteral("--drop") << a;
    if (!options.certificate.isEmpty())
        args << QStringLiteral("--tls") << options.certificate << options.key;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python, args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    // The first line is the port it listens on.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    bool ok = false;
    const int port = QString::fromLatin1(m_process.readLine()).trimmed().toInt(&ok);
    // A first line that is not a positive number leaves m_port at 0, so started() is false and the
    // script's standard error becomes the error text.
    if (ok && port > 0)
        m_port = port;
    else
        m_error = QString::fromUtf8(m_process.readAllStandardError());
}

SmtpSink::~SmtpSink()
{
    // Asks the process to end first and kills it only if it has not ended within 5 seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QList<QJsonObject> SmtpSink::messages() const
{
    QList<QJsonObject> list;
    // Only *.json files count, taken in name order; a file that cannot be opened is skipped, and
    // one that is not a JSON object yields an empty object.
    const QStringList files = QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            list << QJsonDocument::fromJson(f.readAll()).object();
    }
    return list;
}
