/*
 * Answers HTTP requests from a table of routes keyed by path. Each connection collects its bytes
 * until the header is complete, gets one answer and is closed, unless the route is silent.
 * Everything runs on signals, so the event loop of the creating thread must be running while a
 * client waits. Routes have to be set before the request that needs them arrives.
 */
#pragma once

// A small HTTP/1.1 server on loopback for the update tests. It serves
// whatever the test puts into its routes and can misbehave on purpose.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

struct TestRoute {
    enum Mode {
        Normal,     // status, headers, body
        Silent,     // reads the request and never answers
        Truncated,  // announces twice the body's length, sends the body and hangs up
    };
    int status = 200;
    QByteArray body;
    Mode mode = Normal;
    QByteArray location;      // for a redirect
    // When above 0, it takes the place of `body`.
    qint64 generatedSize = 0; // a body of this many 'x', sent piece by piece
};

inline TestRoute Route(int status, const QByteArray& body, TestRoute::Mode mode = TestRoute::Normal,
                       const QByteArray& location = {}, qint64 generatedSize = 0)
{
    TestRoute route;
    route.status = status;
    route.body = body;
    route.mode = mode;
    route.location = location;
    route.generatedSize = generatedSize;
    return route;
}

class TestHttpServer final : public QObject {
public:
    TestHttpServer()
    {
        // Port 0 lets the system pick a free one, so parallel runs do not collide; `Base()`
        // reports the choice.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
            }
        });
    }

    QUrl Base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void Set(const QString& path, TestRoute route) { m_routes[path] = std::move(route); }
    void Set(const QString& path, const QByteArray& body) { m_routes[path] = Route(200, body); }
    // Paths in order of arrival, repeated and unknown ones included.
    const QStringList& Requested() const { return m_requested; }

private:
    void OnRequest(QTcpSocket* socket)
    {
        QByteArray& buffer = m_pending[socket];
        buffer += socket->readAll();
        // A request may arrive in several pieces; until the blank line is there, the bytes stay in
        // `m_pending` for the next call.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // "GET /a HTTP/1.1" gives "/a" as the second word. The words are copies, which matters
        // because the next line destroys the entry that `buffer` refers to.
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        // One request per connection: whatever the client sends later is ignored.
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        m_requested.append(path);
        const auto found = m_routes.constFind(path);
        const TestRoute route = found == m_routes.cend() ? Route(404, "not found") : *found;
        // The socket stays open, so the client sees a connection without an answer; the path has
        // been recorded all the same.
        if (route.mode == TestRoute::Silent)
            return;
        const qint64 length = route.generatedSize > 0 ? route.generatedSize : route.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nConnection: close\r\n";
        // A truncated body of 100 bytes is announced as 200, so the client still expects 100 when
        // the connection ends.
        head += "Content-Length: " +
                QByteArray::number(route.mode == TestRoute::Truncated ? 2 * length : length) + "\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        socket->write(head + "\r\n");
        if (route.generatedSize > 0) {
            // Piece by piece, so a client that stops reading stops the server too.
            auto remaining = std::make_shared<qint64>(route.generatedSize);
            // Tops up the send buffer to about 1 MiB in pieces of at most 64 KiB: 150000 bytes go
            // out as 65536, 65536 and 18928. The counter is shared because connect stores its own
            // copy of the lambda.
            auto feed = [socket, remaining] {
                while (*remaining > 0 && socket->bytesToWrite() < (1 << 20)) {
                    const qint64 piece = std::min<qint64>(*remaining, 1 << 16);
                    socket->write(QByteArray(piece, 'x'));
                    *remaining -= piece;
                }
                // Hangs up only once everything is produced and the buffer has drained.
                if (*remaining == 0 && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            // Starts the flow; after that, each bytesWritten signal asks for more.
            feed();
            return;
        }
        socket->write(route.body);
        // Bytes still waiting are sent before the socket closes.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, TestRoute> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requested;
};
