#include "UpdateServer.h"

#include <QHostAddress>
#include <QTcpSocket>

bool UpdateServer::listen()
{
    connect(&m_server, &QTcpServer::newConnection, this, &UpdateServer::accept);
    return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8082);
}

void UpdateServer::accept()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
    }
}

void UpdateServer::answer(QTcpSocket *s)
{
    QByteArray &head = m_pending[s];
    head += s->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    requests << head.left(end);
    // The path is the second space-separated word of the head, e.g. "GET /a.zip HTTP/1.1" gives
    // "/a.zip".
    const QByteArray path = head.split(' ').value(1);
    m_pending.remove(s);
    const Answer a =
        answers.value(path, {404, "<html><body><h1>404 Not Found</h1>\n<p>" + path + "</p></body></html>"});
    const QByteArray reason = a.status == 200 ? "OK" : a.status == 404 ? "Not Found" : "Error";
    s->write("HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason + "\r\nContent-Type: application/octet-stream"
             + "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n");
    // With cutShort, Content-Length still gives the full size but only half the body is sent, so
    // the client sees a short read.
    s->write(a.cutShort ? a.body.left(a.body.size() / 2) : a.body);
    s->disconnectFromHost();
}
