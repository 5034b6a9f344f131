#pragma once

// A one-answer HTTP server on 127.0.0.1 for tests: every request gets the
// same status and body; the request lines are kept for inspection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class LoopbackHttpServer : public QObject
{
public:
    int status = 200;
    QByteArray body;
    QList<QByteArray> requests;   // request head of each request
    // When set, the answer stops after this many bytes of its body and the
    // connection stays open: a server that never finishes.
    int holdAfterBodyBytes = -1;

    LoopbackHttpServer()
    {
        mServer.listen(QHostAddress::LocalHost);
        QObject::connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests.append(buffer->left(buffer->indexOf("\r\n\r\n")));
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/xml\r\n"
                                       "Connection: close\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n\r\n";
                    if (holdAfterBodyBytes >= 0) {
                        socket->write(reply + body.left(holdAfterBodyBytes));
                        return;
                    }
                    socket->write(reply + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
    }

private:
    QTcpServer mServer;
};
