/*
 * Serves a folder over loopback HTTP from an event loop on a private thread, so the caller may
 * block while a fetch is under way. The constructor has that thread create the server and waits
 * for its port, after which the caller may ask for addresses. Connections are accepted and
 * answered wholly on the server thread, with a buffer per socket that gathers bytes until a
 * request head is complete. The destructor takes the server down on the same thread before ending
 * it.
 */
#pragma once

// An HTTP server on 127.0.0.1 that serves the files under one folder, on a
// thread of its own (so that a process the benchmark waits for, or a loop
// of the benchmark's own, can fetch from it). GET only; paths leaving the
// folder, and files that are not there, get 404.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

namespace pfbench {

class LoopbackFileServer
{
public:
    // The root is made canonical because answer() compares it with canonical file paths; a
    // symbolic link left in it would make the prefix test fail.
    explicit LoopbackFileServer(const QString &root) : mRoot(QDir(root).canonicalPath())
    {
        // Calls invoked on the context run on the thread it belongs to, so it has to move before
        // the first one is queued.
        mContext.moveToThread(&mThread);
        mThread.start();
        std::atomic<int> port{-1};
        QMetaObject::invokeMethod(
            &mContext,
            [this, &port]() {
                // Created here, not in the constructor's own thread, because sockets need the
                // event loop of the thread they belong to. The blocking call also keeps the local
                // port alive while this lambda writes to it.
                mServer = std::make_unique<QTcpServer>();
                QObject::connect(mServer.get(), &QTcpServer::newConnection, mServer.get(), [this]() { accept(); });
                // With no port named, the system picks a free one; a failed listen leaves 0, which
                // isListening() reports as false.
                port = mServer->listen(QHostAddress::LocalHost) ? mServer->serverPort() : 0;
            },
            Qt::BlockingQueuedConnection);
        mPort = port;
    }
    ~LoopbackFileServer()
    {
        // The server must go while its thread still runs events, or this blocking call would never
        // return. Only then may the loop quit, and wait() lets the thread end before its QThread
        // is destroyed.
        QMetaObject::invokeMethod(&mContext, [this]() { mServer.reset(); }, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
    }

    bool isListening() const { return mPort > 0; }
    // The address of a file below the root ("library/stdtypes.html").
    QUrl url(const QString &relative) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(mPort).arg(relative));
    }

private:
    struct Context : QObject
    {
    };

    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *socket = mServer->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
                buffer->append(socket->readAll());
                // One request per connection is all a fetch needs here.
                while (buffer->contains("\r\n\r\n")) {
                    // A head may arrive in pieces, or several together. The part before the blank
                    // line is taken, its four closing bytes are dropped with it, and any remainder
                    // stays for the next pass.
                    const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
                    buffer->remove(0, head.size() + 4);
                    answer(socket, head);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        QByteArray body;
        QByteArray type = "application/octet-stream";
        int status = 404;
        if (words.size() >= 2 && words.at(0) == "GET") {
            // For "GET /library/a%20b.html?x=1 HTTP/1.1" this gives "/library/a b.html": the query
            // is dropped and the escapes are decoded before the file is looked up.
            const QString path = QUrl(QString::fromLatin1(words.at(1))).path(QUrl::FullyDecoded);
            const QString file = QFileInfo(mRoot + QLatin1Char('/') + path).canonicalFilePath();
            QFile f(file);
            // The canonical path is empty for a missing file and has ".." and links resolved. The
            // slash after the root matters: without it, root /srv/html would also admit
            // /srv/html2/a.css.
            if (!file.isEmpty() && file.startsWith(mRoot + QLatin1Char('/')) && f.open(QIODevice::ReadOnly)) {
                body = f.readAll();
                status = 200;
                if (file.endsWith(QLatin1String(".html")))
                    type = "text/html; charset=utf-8";
                else if (file.endsWith(QLatin1String(".css")))
                    type = "text/css";
                else if (file.endsWith(QLatin1String(".png")))
                    type = "image/png";
                else if (file.endsWith(QLatin1String(".js")))
                    type = "text/javascript";
            }
        }
        // The connection stays open, so Content-Length is what tells the client where the body
        // ends; a 404 sends 0.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
                      + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: keep-alive\r\n\r\n" + body);
    }

    QString mRoot;
    QThread mThread;
    Context mContext;
    std::unique_ptr<QTcpServer> mServer;
    int mPort = 0;

public:
    // The connected lambdas hold this object's address, so it can be neither copied nor moved.
    LoopbackFileServer(const LoopbackFileServer &) = delete;
    LoopbackFileServer &operator=(const LoopbackFileServer &) = delete;
};

} // namespace pfbench
