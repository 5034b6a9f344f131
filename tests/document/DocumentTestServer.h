/*
 * Answers requests from a table of routes filled in by the test. Each connection gathers its bytes
 * until the header is complete, looks up the path, writes one reply and closes. It works through
 * signals on the thread that made it, so nothing is answered unless that thread runs its event
 * loop.
 */
#pragma once

// An HTTP server on 127.0.0.1 for the document tests: each path answers
// with its own status, content type and body; a path marked silent accepts
// the connection and never answers. Requests are counted by path.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

class DocumentTestServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        bool silent = false;
        QByteArray location;   // for redirections
    };

    QHash<QByteArray, Route> routes;
    QHash<QByteArray, int> hits;

    DocumentTestServer()
    {
        // No port is given, so the system picks a free one, and url() has to ask for it.
        mServer.listen(QHostAddress::LocalHost);
        QObject::connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                // One buffer for each connection, shared by its successive reads, because a
                // request may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                    buffer->clear();
                    // The request line "GET /a.html HTTP/1.1" splits into three words and the
                    // second is the path. A query string stays part of it, so a route must include
                    // the query to match.
                    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
                    const QByteArray path = words.size() > 1 ? words.at(1) : QByteArray("/");
                    // Counted before the look-up, so unknown and silent paths are counted as well.
                    hits[path] += 1;
                    const auto found = routes.constFind(path);
                    Route route;
                    if (found == routes.constEnd()) {
                        route.status = 404;
                        route.contentType = "text/html";
                        route.body = "<html><body>not here</body></html>";
                    } else {
                        route = found.value();
                    }
                    if (route.silent)
                        return;
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
                    if (!route.contentType.isEmpty())
                        reply += "Content-Type: " + route.contentType + "\r\n";
                    if (!route.location.isEmpty())
                        reply += "Location: " + route.location + "\r\n";
                    reply += "Connection: close\r\nContent-Length: " + QByteArray::number(route.body.size()) +
                             "\r\n\r\n" + route.body;
                    socket->write(reply);
                    // Closes only after the pending reply has been written.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void add(const QByteArray &path, const QByteArray &contentType, const QByteArray &body, int status = 200)
    {
        Route route;
        route.status = status;
        route.contentType = contentType;
        route.body = body;
        // A second add() for the same path replaces the first. Silent routes and redirections are
        // put into the table directly, as this sets neither field.
        routes.insert(path, route);
    }

    QString url(const QString &path) const
    {
        // The path must begin with a slash, because it follows the port directly.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
    }

private:
    QTcpServer mServer;
};
