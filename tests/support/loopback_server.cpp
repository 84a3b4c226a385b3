/*
 * Answers HTTP requests on the loopback interface with canned or computed replies, all driven by
 * the event loop of the thread that owns the server. Incoming bytes gather per socket until a
 * request is complete; it is then recorded, matched to a route and answered piece by piece. Routes
 * must be set before their request arrives, and a test has to keep events running, for instance
 * through waitUntil, for anything to move.
 */
#include "support/loopback_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace kvq::test {

LoopbackReply LoopbackReply::full(
    int status, const QByteArray& body, bool announceLength, const QByteArray& contentType)
{
    return { { { head(status, announceLength ? body.size() : -1, contentType) + body, 0 } } };
}

// A negative length leaves the header out, while 0 is still announced. The client then finds the
// end of the body by the close of the connection.
QByteArray LoopbackReply::head(int status, qint64 contentLength, const QByteArray& contentType)
{
    QByteArray h
        = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType + "\r\n";
    if (contentLength >= 0)
        h += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return h + "Connection: close\r\n\r\n";
}

LoopbackReply LoopbackReply::events(const QList<QByteArray>& dataLines, int delayMs)
{
    LoopbackReply r;
    r.pieces.append({ head(200, -1, "text/event-stream"), 0 });
    // The blank line ends an event. The delay comes before each one, so three lines at 50 ms take
    // about 150 ms, while the head goes out at once.
    for (const QByteArray& line : dataLines)
        r.pieces.append({ line + "\n\n", delayMs });
    return r;
}

LoopbackReply LoopbackReply::silent()
{
    LoopbackReply r;
    r.hangAfter = true;
    return r;
}

LoopbackServer::LoopbackServer()
    : _server(new QTcpServer(this))
{
    // No port is given, so the system picks a free one; base() reads it back.
    _server->listen(QHostAddress::LocalHost);
    connect(_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackServer::~LoopbackServer() = default;

// A second call with the same path replaces the first handler. The path is given without a query,
// since readFrom cuts that off before the lookup.
void LoopbackServer::route(
    const QByteArray& path, std::function<LoopbackReply(const RecordedRequest&)> handler)
{
    _routes.insert(path, std::move(handler));
}

void LoopbackServer::route(const QByteArray& path, const LoopbackReply& reply)
{
    route(path, [reply](const RecordedRequest&) { return reply; });
}

QUrl LoopbackServer::url(const QByteArray& path) const
{
    return QUrl(base() + QString::fromUtf8(path));
}

QString LoopbackServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

int LoopbackServer::openConnections() const
{
    int n = 0;
    // Closed sockets stay children until their deferred deletion runs, so the state is checked
    // too.
    for (QTcpSocket* s : findChildren<QTcpSocket*>())
        n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

// May run several times for one request, as the head and body can arrive in any number of parts;
// it returns early until all of it is there.
void LoopbackServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line "\r\n\r\n": with headEnd 100 and a length of 20, 124 bytes are
    // needed.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    request.raw = buffer.left(headEnd + 4 + length);
    // Ends the life of what `buffer` refers to, so body and raw are copied out first.
    _pending.remove(socket);
    // Recorded before the handler runs, and also when no route matches and the answer is 404.
    _requests.append(request);
    const auto handler = _routes.value(request.path.split('?').value(0));
    answer(socket, handler ? handler(request) : LoopbackReply::full(404, "{}"), 0);
}

void LoopbackServer::answer(QTcpSocket* socket, const LoopbackReply& reply, int piece)
{
    // The client may hang up during a delay, which deletes the socket; the guard then turns null
    // and the remaining pieces are dropped.
    QPointer<QTcpSocket> guard(socket);
    if (piece >= reply.pieces.size()) {
        if (!reply.hangAfter)
            socket->disconnectFromHost();
        return;
    }
    // The reply is captured by value because a delayed piece outlives the caller's reference.
    const auto next = [this, guard, reply, piece] {
        if (!guard)
            return;
        guard->write(reply.pieces[piece].bytes);
        guard->flush();
        answer(guard, reply, piece + 1);
    };
    if (reply.pieces[piece].delayMs > 0)
        QTimer::singleShot(reply.pieces[piece].delayMs, this, next);
    else
        next();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace kvq::test
