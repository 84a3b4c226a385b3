/*
 * Runs the Qt transport against a loopback server owned by the test and checks what reaches the
 * handlers and when. A typical test sets up a route, starts a call that writes into an Outcome and
 * waits with waitUntil for the end to arrive. An HTTP error status counts as a normal end with a
 * body; silence, a body cut short and a refused connection end with a failure instead.
 */
#include "ai/http_transport.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

struct Outcome {
    int status = 0;
    // Starts at -2 to differ from -1, which the transport reports when the length is unknown.
    qint64 length = -2;
    QList<QByteArray> chunks;
    bool ended = false;
    std::optional<HttpFailure> failure;
};

HttpRequest get(const QUrl& url)
{
    HttpRequest r;
    r.url = url;
    return r;
}

// The handlers write to `out` by reference, so it must outlive the call. The caller also has to
// keep the returned handle, since dropping it stops delivery, as the abort test shows.
std::unique_ptr<HttpCall> start(HttpTransport& t, const HttpRequest& request, Outcome& out)
{
    HttpHandlers h;
    h.onHead = [&out](int status, qint64 length) {
        out.status = status;
        out.length = length;
    };
    h.onChunk = [&out](const QByteArray& c) { out.chunks.append(c); };
    h.onEnd = [&out](const std::optional<HttpFailure>& f) {
        out.ended = true;
        out.failure = f;
    };
    return t.send(request, std::move(h));
}

TEST(HttpTransport, SendsTheRequestBytesAndDeliversTheBody)
{
    LoopbackServer server;
    server.route("/x", LoopbackReply::full(201, "hello"));
    QtHttpTransport transport;
    HttpRequest r;
    r.method = "POST";
    r.url = server.url("/x");
    r.headers = { { "authorization", "Bearer k" }, { "content-type", "application/json; charset=utf-8" } };
    r.body = "{\"a\":1}";
    Outcome out;
    auto call = start(transport, r, out);
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    EXPECT_FALSE(out.failure);
    EXPECT_EQ(out.status, 201);
    EXPECT_EQ(out.length, 5);
    EXPECT_EQ(out.chunks.join(), "hello");
    const auto& req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.headers.value("authorization"), "Bearer k");
    EXPECT_EQ(req.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(req.body, "{\"a\":1}");
}

TEST(HttpTransport, ErrorStatusStillDeliversTheBody)
{
    LoopbackServer server;
    server.route("/x", LoopbackReply::full(401, "{\"error\":1}"));
    QtHttpTransport transport;
    Outcome out;
    auto call = start(transport, get(server.url("/x")), out);
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    EXPECT_FALSE(out.failure);
    EXPECT_EQ(out.status, 401);
    EXPECT_EQ(out.chunks.join(), "{\"error\":1}");
}

TEST(HttpTransport, StreamsChunksAsTheyArrive)
{
    LoopbackServer server;
    server.route("/s", LoopbackReply::events({ "data: 1", "data: 2" }, 150));
    QtHttpTransport transport;
    Outcome out;
    auto call = start(transport, get(server.url("/s")), out);
    // The events are sent 150 ms apart, which leaves time to see the first while the call is still
    // open.
    ASSERT_TRUE(waitUntil([&] { return out.chunks.join().contains("data: 1"); }));
    EXPECT_FALSE(out.ended) << "the first event is delivered before the stream ends";
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    EXPECT_EQ(out.length, -1);
    EXPECT_EQ(out.chunks.join(), "data: 1\n\ndata: 2\n\n");
}

TEST(HttpTransport, SilenceEndsWithAnIdleTimeout)
{
    LoopbackServer server;
    server.route("/quiet", LoopbackReply::silent());
    QtHttpTransport transport;
    HttpRequest r = get(server.url("/quiet"));
    r.idleTimeoutMs = 300;
    Outcome out;
    auto call = start(transport, r, out);
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->kind, HttpFailureKind::idleTimeout);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; })) << "the connection is dropped";
}

TEST(HttpTransport, BodyBrokenOffIsANetworkFailure)
{
    LoopbackServer server;
    LoopbackReply reply;
    // The head announces 1000 bytes but only 400 follow, so the end of the connection must not
    // pass for the end of the body.
    reply.pieces = { { LoopbackReply::head(200, 1000, "application/zip") + QByteArray(400, 'x'), 0 } };
    server.route("/cut", reply);
    QtHttpTransport transport;
    Outcome out;
    auto call = start(transport, get(server.url("/cut")), out);
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->kind, HttpFailureKind::network);
}

TEST(HttpTransport, RefusedConnectionIsANetworkFailure)
{
    quint16 port = 0;
    {
        // Leaving this scope destroys the server, so the port it was given no longer has a
        // listener.
        LoopbackServer closed;
        port = closed.url().port();
    }
    QtHttpTransport transport;
    Outcome out;
    auto call = start(transport, get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), out);
    ASSERT_TRUE(waitUntil([&] { return out.ended; }));
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->kind, HttpFailureKind::network);
    // Still the initial 0, because no head was delivered.
    EXPECT_EQ(out.status, 0);
}

TEST(HttpTransport, AbortStopsEveryHandlerAndDropsTheConnection)
{
    LoopbackServer server;
    server.route("/s", LoopbackReply::events({ "data: 1", "data: 2", "data: 3" }, 200));
    QtHttpTransport transport;
    Outcome out;
    // Declared before the handlers because onChunk captures it by reference. It is assigned only
    // when send() returns, so the first chunk has to arrive after that for the reset to drop the
    // call.
    std::unique_ptr<HttpCall> call;
    HttpHandlers h;
    h.onChunk = [&](const QByteArray& c) {
        out.chunks.append(c);
        call.reset(); // the owner drops the call from inside its own handler
    };
    h.onEnd = [&](const std::optional<HttpFailure>&) { out.ended = true; };
    call = transport.send(get(server.url("/s")), std::move(h));
    ASSERT_TRUE(waitUntil([&] { return !out.chunks.isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    // The condition never holds, so this only lets 500 ms pass. With events 200 ms apart, the
    // second and third would arrive in that time if the call were still alive.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(out.chunks.size(), 1);
    EXPECT_FALSE(out.ended);
}

TEST(HttpTransport, OnlyHttpsOrLoopbackIsTrusted)
{
    // Scheme and host count together: plain http passes only for a loopback host, while ftp fails
    // even there.
    const struct {
        const char* url;
        bool trusted;
    } rows[] = {
        { "https://api.example.com", true },
        { "http://api.example.com", false },
        { "http://127.0.0.1:8080/x", true },
        { "http://localhost:1", true },
        { "http://[::1]:1", true },
        { "ftp://127.0.0.1", false },
        { "", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(isSecureOrLoopback(QUrl(QString::fromLatin1(row.url))), row.trusted) << row.url;
}

} // namespace
} // namespace kvq
