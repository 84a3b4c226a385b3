#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kvq::test {

// A request as it came over the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray raw;
};

// What the server writes back: pieces, each after its delay; then it closes or keeps silent.
struct LoopbackReply {
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
    };
    QList<Piece> pieces;
    bool hangAfter = false; // keep the connection open and say nothing more

    // A whole answer; without a length it ends by closing the connection.
    static LoopbackReply full(int status, const QByteArray& body, bool announceLength = true,
        const QByteArray& contentType = "application/json");
    // Status line and headers only; add the body pieces yourself.
    static QByteArray head(int status, qint64 contentLength, const QByteArray& contentType);
    // A streamed event answer of the given "data:" lines, each its own piece.
    static LoopbackReply events(const QList<QByteArray>& dataLines, int delayMs = 0);
    // Accepts the request and never answers.
    static LoopbackReply silent();
};

// A small HTTP/1.1 server on 127.0.0.1 for the integration tests of the network clients.
class LoopbackServer : public QObject {
public:
    LoopbackServer();
    ~LoopbackServer() override;

    void route(const QByteArray& path, std::function<LoopbackReply(const RecordedRequest&)> handler);
    void route(const QByteArray& path, const LoopbackReply& reply);
    QUrl url(const QByteArray& path = {}) const;
    QString base() const; // "http://127.0.0.1:port"
    const QList<RecordedRequest>& requests() const { return _requests; }
    int openConnections() const;

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const LoopbackReply& reply, int piece);

    QTcpServer* _server;
    QHash<QByteArray, std::function<LoopbackReply(const RecordedRequest&)>> _routes;
    QHash<QTcpSocket*, QByteArray> _pending;
    QList<RecordedRequest> _requests;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace kvq::test
