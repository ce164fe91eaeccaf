#pragma once
// A small HTTP server on the update server's address (127.0.0.1:8082) that
// answers GET requests from a table of paths; any other path is a 404 page.
// Tests that serve on the port hold the CTest resource lock "port8082".

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class UpdateServer : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool cutShort = false; // the connection drops halfway through the body
    };
    QMap<QByteArray, Answer> answers;
    QList<QByteArray> requests;

    bool listen();

private:
    void accept();
    void answer(QTcpSocket *s);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
