#pragma once

// An HTTP server on 127.0.0.1 for tests: each path answers with its own
// status, content type and body, and any other path with the fallback (a
// 404 page unless a test sets it); a route marked silent accepts the
// connection and never answers, one with holdAfterBodyBytes sends that much
// of its body and then nothing more. Requests are counted by path and their
// heads kept in order, with their bodies (as long as Content-Length says).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

class LoopbackHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        bool silent = false;
        QByteArray location;   // for redirections
        int holdAfterBodyBytes = -1;
    };

    static Route route(int status, const QByteArray &contentType, const QByteArray &body)
    {
        Route answer;
        answer.status = status;
        answer.contentType = contentType;
        answer.body = body;
        return answer;
    }

    QHash<QByteArray, Route> routes;
    Route fallback = route(404, "text/html", "<html><body>not here</body></html>");
    QHash<QByteArray, int> hits;
    QList<QByteArray> requests;   // request head of each request
    QList<QByteArray> bodies;     // request body of each request, in the same order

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
                    const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                    qsizetype length = 0;
                    for (const QByteArray &field : head.split('\n')) {
                        if (field.toLower().startsWith("content-length:"))
                            length = field.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < head.size() + 4 + length)
                        return;
                    bodies.append(buffer->mid(head.size() + 4, length));
                    buffer->clear();
                    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
                    const QByteArray path = words.size() > 1 ? words.at(1) : QByteArray("/");
                    hits[path] += 1;
                    requests.append(head);
                    const Route route = routes.value(path, fallback);
                    if (route.silent)
                        return;
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
                    if (!route.contentType.isEmpty())
                        reply += "Content-Type: " + route.contentType + "\r\n";
                    if (!route.location.isEmpty())
                        reply += "Location: " + route.location + "\r\n";
                    reply += "Connection: close\r\nContent-Length: " + QByteArray::number(route.body.size()) +
                             "\r\n\r\n";
                    if (route.holdAfterBodyBytes >= 0) {
                        socket->write(reply + route.body.left(route.holdAfterBodyBytes));
                        return;
                    }
                    socket->write(reply + route.body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void add(const QByteArray &path, const QByteArray &contentType, const QByteArray &body, int status = 200)
    {
        routes.insert(path, route(status, contentType, body));
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
    }

private:
    QTcpServer mServer;
};
