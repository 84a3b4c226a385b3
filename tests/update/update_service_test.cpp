/*
 * Tests the version comparison, the reading of a release reply, the release check, the throttled
 * download and the file digest. Parsing is called directly on JSON text; check and download answer
 * through callbacks, so runCheck() and runDownload() collect what these deliver and wait for the
 * final one. Replies come from a loopback server where real network behaviour matters, and from a
 * scripted transport where a test looks at requests, timeouts or pauses. The versions in the
 * offers are picked around 2.1.9, which the comparison runs against, and have to move along with
 * it.
 */
#include "support/loopback_server.h"
#include "support/scripted_transport.h"
#include "text/json_io.h"
#include "update/update_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

TEST(UpdateService, IsNewerVersionComparesNumberByNumber)
{
    const struct {
        const char* tag;
        bool newer;
    } rows[] = {
        { "2.2.0", true },
        { "2.1.10", true },
        { "2.1.9.1", true },
        { "v2.2.0", true },
        { " V2.1.10 ", true },
        { "3.x", true },
        { "2.1.9", false },
        { "v2.1.9", false },
        { "2.1.9-beta", false },
        { "2.1.9+60", false },
        { "2.1", false },
        { "", false },
        { "2.0.99", false },
        { "garbage", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(row.tag)), row.newer) << row.tag;
}

TEST(UpdateService, ParseReleaseTakesTheFirstZipAsset)
{
    const QByteArray digest(64, 'a');
    // The name decides: notes.txt is passed over, Setup.ZIP matches in spite of its capitals, and
    // b.zip comes too late.
    const auto info = UpdateService::parseRelease(R"({"tag_name":" v2.2.0 ","body":"修复","assets":[
        {"name":"notes.txt","browser_download_url":"https://x/notes","size":1},
        {"name":"Setup.ZIP","browser_download_url":"https://x/setup","size":2097152.9,"digest":"sha256:)"
        + digest.toUpper() + R"("},
        {"name":"b.zip","browser_download_url":"https://x/b","size":3}]})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "2.2.0");
    EXPECT_EQ(info->body, "修复");
    EXPECT_EQ(info->name, "Setup.ZIP");
    EXPECT_EQ(info->browserDownloadUrl, "https://x/setup");
    // The fraction of 2097152.9 is cut off, not rounded up.
    EXPECT_EQ(info->size, 2097152);
    // Sent in capitals behind sha256: and kept in lower case without the prefix, the form in which
    // fileDigest() returns its result.
    EXPECT_EQ(info->digest, QString::fromLatin1(digest));
}

TEST(UpdateService, ParseReleaseOffersNothingWithoutAUsablePackage)
{
    // Readable replies that yield no offer and raise no error: a version that is not newer, assets
    // absent or null, an asset without an address or without a .zip name, and a release without a
    // tag.
    const char* rows[] = {
        R"({"tag_name":"2.1.9","assets":[{"name":"a.zip","browser_download_url":"https://x"}]})",
        R"({"tag_name":"2.2.0"})",
        R"({"tag_name":"2.2.0","assets":null})",
        R"({"tag_name":"2.2.0","assets":[{"name":"a.zip"}]})",
        R"({"tag_name":"2.2.0","assets":[{"name":".txt","browser_download_url":"https://x"}]})",
        R"({"assets":[{"name":"a.zip","browser_download_url":"https://x"}]})",
    };
    for (const char* row : rows)
        EXPECT_FALSE(UpdateService::parseRelease(row)) << row;
}

TEST(UpdateService, ParseReleaseDefaultsAndRefusals)
{
    const auto bare = UpdateService::parseRelease(
        R"({"tag_name":"2.2","assets":[{"name":"a.zip","browser_download_url":"https://x","digest":"md5:00"}]})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->size, 0);
    EXPECT_EQ(bare->body, "");
    EXPECT_EQ(bare->digest, "") << "only a SHA-256 digest counts";

    // A value of the wrong type throws, where an absent or null one does not: compare assets {}
    // here with assets null above. The last row holds a byte that is not valid UTF-8.
    const char* malformed[] = {
        "[1]",
        "not json",
        R"({"tag_name":2})",
        R"({"tag_name":"2.2","assets":{}})",
        R"({"tag_name":"2.2","assets":[3]})",
        R"({"tag_name":"2.2","assets":[{"name":"a.zip","browser_download_url":"https://x","size":"big"}]})",
        "{\"tag_name\":\"2.2\xff\"}",
    };
    for (const char* row : malformed)
        EXPECT_THROW(UpdateService::parseRelease(row), JsonError) << row;
}

struct Checked {
    // Needed next to outcome because an outcome with neither error nor info is a proper answer:
    // there is no newer release.
    bool done = false;
    UpdateCheckOutcome outcome;
};

Checked runCheck(HttpTransport& transport, const QUrl& server)
{
    QObject context;
    Checked c;
    UpdateService::check(transport, server, &context, [&c](const UpdateCheckOutcome& o) {
        c.done = true;
        c.outcome = o;
    });
    waitUntil([&] { return c.done; });
    return c;
}

TEST(UpdateService, CheckAgainstTheReleaseServer)
{
    LoopbackServer server;
    const QByteArray path = UpdateService::releasePath;
    server.route(path,
        LoopbackReply::full(200,
            R"({"tag_name":"v2.3.0","body":"新功能","assets":[{"name":"app.zip","browser_download_url":"http://127.0.0.1/p.zip","size":10}]})"));
    // Plain HTTP passes here, to a server on loopback;
    // CheckRefusesPlainHttpAndReportsUnreachableServers shows it refused for another host.
    const Checked c = runCheck(defaultHttpTransport(), QUrl(server.base()));
    ASSERT_TRUE(c.done);
    ASSERT_FALSE(c.outcome.error) << c.outcome.error->toStdString();
    ASSERT_TRUE(c.outcome.info);
    EXPECT_EQ(c.outcome.info->version, "2.3.0");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, path);
    EXPECT_FALSE(server.requests()[0].headers.contains("authorization"));
}

TEST(UpdateService, CheckOutcomesOfBadReplies)
{
    // The status counts before the body: 404 means no release and its text is not parsed, while
    // 500 is an error though {} is valid JSON. Under 200 the body decides, and a release that is
    // not newer gives no error.
    const struct {
        LoopbackReply reply;
        bool failed;
        const char* text; // error text, or "" for "no newer release"
    } rows[] = {
        { LoopbackReply::full(404, "ignored"), false, "" },
        { LoopbackReply::full(500, "{}"), true, "服务器返回 500" },
        { LoopbackReply::full(200, "<html>"), true, "JSON 格式错误" },
        { LoopbackReply::full(200, "\"text\""), true, "类型不正确" },
        { LoopbackReply::full(200, "{\"tag_name\":\"9\xc3\"}"), true, "UTF-8" },
        { LoopbackReply::full(200, R"({"tag_name":"2.1.9"})"), false, "" },
    };
    for (const auto& row : rows) {
        LoopbackServer server;
        server.route(UpdateService::releasePath, row.reply);
        const Checked c = runCheck(defaultHttpTransport(), QUrl(server.base()));
        ASSERT_TRUE(c.done);
        EXPECT_FALSE(c.outcome.info);
        EXPECT_EQ(bool(c.outcome.error), row.failed) << row.text;
        if (row.failed) {
            EXPECT_TRUE(c.outcome.error->contains(QString::fromUtf8(row.text)))
                << c.outcome.error->toStdString();
        }
    }
}

TEST(UpdateService, CheckRefusesPlainHttpAndReportsUnreachableServers)
{
    test::ScriptedTransport scripted;
    const Checked plain = runCheck(scripted, QUrl(QStringLiteral("http://update.example.com")));
    ASSERT_TRUE(plain.outcome.error);
    EXPECT_EQ(*plain.outcome.error, "更新服务器地址必须使用 HTTPS");
    // Nothing was requested, so the address is turned down before the transport comes into play.
    EXPECT_TRUE(scripted.requests.isEmpty());

    scripted.script = { test::ScriptedResponse::failing(HttpFailureKind::connectTimeout) };
    const Checked timedOut = runCheck(scripted, QUrl(QStringLiteral("https://update.example.com")));
    ASSERT_TRUE(timedOut.outcome.error);
    EXPECT_EQ(*timedOut.outcome.error, "连接服务器超时（8 秒）");
    // Index 0 is the second check, as the refused one left no request. The 8 seconds in the
    // message are these 8000 ms.
    EXPECT_EQ(scripted.requests[0].connectTimeoutMs, 8000);
    EXPECT_EQ(scripted.requests[0].url.toString(),
        "https://update.example.com/api/v1/repos/admin/Brevanta/releases/latest");
}

struct Downloaded {
    bool done = false;
    std::optional<QString> error;
    // One entry per report: the fraction done, or -1 when the length is unknown, and the bytes
    // received so far.
    QList<std::pair<double, qint64>> progress;
};

Downloaded runDownload(HttpTransport& transport, const QUrl& url, const QString& path,
    std::function<bool(const Downloaded&)> cancelWhen = {})
{
    QObject context;
    Downloaded d;
    // cancelWhen is shown the progress gathered so far. Its default is an empty function, which
    // has to be tested first because calling one throws.
    UpdateService::download(
        transport, url, path, &context, [&] { return cancelWhen && cancelWhen(d); },
        [&](double f, qint64 n) {
            d.progress.append({ f, n });
        },
        [&](const std::optional<QString>& e) {
            d.done = true;
            d.error = e;
        });
    waitUntil([&] { return d.done; }, 20000);
    return d;
}

LoopbackReply throttled(const QByteArray& body, int pieces, bool announceLength)
{
    LoopbackReply r;
    r.pieces.append({ LoopbackReply::head(200, announceLength ? body.size() : -1, "application/zip"), 0 });
    // 30003 bytes in 3 pieces give 10001 each. Where the division leaves a remainder, the last
    // piece takes it, as mid() with -1 runs to the end. pieces must be at least 1.
    const qsizetype step = body.size() / pieces;
    for (int i = 0; i < pieces; ++i)
        r.pieces.append({ body.mid(i * step, i == pieces - 1 ? -1 : step), 60 });
    return r;
}

TEST(UpdateService, DownloadWritesTheFileAndReportsProgress)
{
    QTemporaryDir dir;
    const QByteArray body = QByteArray(30000, 'z') + "end";
    LoopbackServer server;
    server.route("/with", throttled(body, 3, true));
    server.route("/without", throttled(body, 3, false));
    for (const bool announced : { true, false }) {
        // In the first round the folders do not exist and the download has to create them; in the
        // second the file is there already and must be replaced, not appended to.
        const QString path = dir.filePath(QStringLiteral("deep/run/update.zip"));
        const Downloaded d
            = runDownload(defaultHttpTransport(), server.url(announced ? "/with" : "/without"), path);
        ASSERT_TRUE(d.done);
        EXPECT_FALSE(d.error);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), body);
        ASSERT_GE(d.progress.size(), 3);
        qint64 last = 0;
        for (const auto& [fraction, received] : d.progress) {
            EXPECT_GT(received, last);
            last = received;
            if (announced)
                EXPECT_DOUBLE_EQ(fraction, double(received) / body.size());
            else
                EXPECT_EQ(fraction, -1.0);
        }
        EXPECT_EQ(last, body.size());
    }
}

TEST(UpdateService, DownloadFailures)
{
    QTemporaryDir dir;
    LoopbackServer server;
    server.route("/missing", LoopbackReply::full(404, "nope"));
    LoopbackReply cut;
    // Announces 5000 bytes but sends 100, so only the length tells that the body is incomplete.
    cut.pieces = { { LoopbackReply::head(200, 5000, "application/zip") + QByteArray(100, 'x'), 0 } };
    server.route("/cut", cut);
    server.route("/slow", throttled(QByteArray(9000, 'y'), 3, true));

    const QString missing = dir.filePath(QStringLiteral("missing.zip"));
    const Downloaded notFound = runDownload(defaultHttpTransport(), server.url("/missing"), missing);
    EXPECT_EQ(notFound.error.value_or(""), "下载失败：服务器返回 404");
    EXPECT_FALSE(QFile::exists(missing)) << "no file for a refused download";

    const Downloaded broken
        = runDownload(defaultHttpTransport(), server.url("/cut"), dir.filePath("cut.zip"));
    ASSERT_TRUE(broken.error);
    EXPECT_TRUE(broken.error->startsWith("网络连接失败：")) << broken.error->toStdString();

    const QString slow = dir.filePath(QStringLiteral("slow.zip"));
    // After the first piece of 3000 bytes there is one progress entry, so the condition holds when
    // the second piece arrives. The first piece is on disk by then and stays there: cancelling
    // does not delete the partial file.
    const Downloaded cancelled = runDownload(defaultHttpTransport(), server.url("/slow"), slow,
        [](const Downloaded& d) { return d.progress.size() == 1; });
    EXPECT_EQ(cancelled.error.value_or(""), "已取消");
    EXPECT_EQ(QFileInfo(slow).size(), 3000) << "the chunk seen at the cancellation is not written";
    // Cancelling must drop the connection too, not just ignore what still arrives.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));

    test::ScriptedTransport scripted;
    const Downloaded plain = runDownload(
        scripted, QUrl(QStringLiteral("http://files.example.com/a.zip")), dir.filePath("p.zip"));
    EXPECT_EQ(plain.error.value_or(""), "更新包地址必须使用 HTTPS");
    EXPECT_TRUE(scripted.requests.isEmpty());
}

TEST(UpdateService, DownloadKeepsToTheRateLimit)
{
    QTemporaryDir dir;
    test::ScriptedTransport scripted;
    // The limit of 320 KB/s is 327680 bytes per second, so this body is due to take one second and
    // each chunk of 32768 bytes a tenth of it.
    scripted.script
        = { test::ScriptedResponse::answer(200, 327680, QList<QByteArray>(10, QByteArray(32768, 'r'))) };
    const Downloaded d
        = runDownload(scripted, QUrl(QStringLiteral("https://x/a.zip")), dir.filePath("a.zip"));
    EXPECT_FALSE(d.error);
    EXPECT_EQ(scripted.requests[0].connectTimeoutMs, 15000);
    ASSERT_EQ(scripted.pauses.size(), 10) << "chunks arriving at once are each held back";
    // After n chunks of 32768 bytes the download may have taken n × 100 ms at the least.
    EXPECT_GE(scripted.pauses.last(), 900);
    // Each pause is the time due for all bytes so far less the time already spent. The pauses are
    // recorded here without being sat out, so they grow from about 100 to about 1000 instead of
    // staying near 100. The lower bound of 900 leaves room for the test's own running time.
    EXPECT_LE(scripted.pauses.last(), 1000);
    for (qsizetype i = 1; i < scripted.pauses.size(); ++i)
        EXPECT_GT(scripted.pauses[i], scripted.pauses[i - 1]);
}

TEST(UpdateService, FileDigestIsSha256Hex)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("abc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(UpdateService::fileDigest(f.fileName()),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be opened gives an empty result instead of an exception, and that cannot
    // equal a digest of 64 hex digits.
    EXPECT_EQ(UpdateService::fileDigest(dir.filePath("none")), "");
}

} // namespace
} // namespace kvq
