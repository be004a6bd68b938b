// The upload client against loopback servers of the test's own: the exact request on the
// wire, the replies that count as success, and every way an upload fails.

#include "sinks/Upload.h"
#include "net/RawServer.h"
#include "sinks/UploadRequest.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using namespace quorvel;
using quorvel::test::TRawServer;

namespace {

std::vector<std::uint8_t> SomeBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

TUploadServer Loopback(const TRawServer& server) {
    return {"127.0.0.1", server.Port()};
}

TUploadOptions Limits(long connect, long stall, long total,
                      const std::atomic<bool>* stop = nullptr) {
    TUploadOptions options;
    options.ConnectSeconds = connect;
    options.StallSeconds = stall;
    options.TotalSeconds = total;
    options.Stop = stop;
    return options;
}

struct TProgressLog {
    std::vector<std::pair<std::int32_t, std::int32_t>> Calls;
    TUploadProgress Callback() {
        return [this](std::int32_t sent, std::int32_t total) { Calls.emplace_back(sent, total); };
    }
};

} // namespace

TEST(UploadRequest, ReadsTheUploadHostSetting) {
    auto plain = ParseUploadHost("localhost");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Host, "localhost");
    EXPECT_EQ(plain->Port, 80);
    auto withPort = ParseUploadHost("127.0.0.1:8080");
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->Port, 8080);
    auto v6 = ParseUploadHost("[::1]:9000");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->Host, "[::1]");
    EXPECT_EQ(v6->Port, 9000);
    auto secure = ParseUploadHost("HTTPS://files.example.org/");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->Secure);
    EXPECT_EQ(secure->Host, "files.example.org");
    EXPECT_EQ(secure->Port, 443);
    EXPECT_EQ(UploadUrl(*secure), "https://files.example.org:443/image");
    auto clear = ParseUploadHost("http://127.0.0.1:8080");
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->Secure);
    EXPECT_EQ(clear->Port, 8080);
    for (const char* bad :
         {"", ":80", "host:", "host:0", "host:65536", "host:8o", "ftp://host", "file:///etc",
          "https://", "https://host/path", "host/", "host/path", "ho st", "[::1", "[]:80"})
        EXPECT_FALSE(ParseUploadHost(bad)) << bad;
}

TEST(UploadRequest, BoundaryHeadersAndBody) {
    std::mt19937 random(42);
    const std::string boundary = MakeBoundary(random);
    EXPECT_TRUE(std::regex_match(boundary, std::regex("-------[^-].{14}[0-9A-F]{16}"))) << boundary;
    EXPECT_EQ(boundary.size(), 38u);
    EXPECT_NE(MakeBoundary(random), boundary);

    EXPECT_EQ(UploadHeaderText({"h", 81}, "B"),
              "Host: h:81\r\nContent-Type: multipart/form-data; boundary=B\r\n");
    EXPECT_EQ(UploadHeaderText({"h", 81}, "B", "k3y-0123456789abcdef"),
              "Host: h:81\r\nContent-Type: multipart/form-data; boundary=B\r\n"
              "Authorization: Bearer k3y-0123456789abcdef\r\n");
    // A key that could end the header line and start another is never sent.
    EXPECT_FALSE(IsUploadKey("key\r\nX-Evil: 1"));
    EXPECT_FALSE(IsUploadKey("two words"));
    EXPECT_TRUE(IsUploadKey("k3y-0123456789abcdef"));

    const std::vector<std::uint8_t> body = MultipartBody({1, 2, 3}, "B");
    const std::string expected = "--B\r\nContent-Disposition: form-data; name=\"file\"; "
                                 "filename=\"quorvel.png\"\r\nContent-Type: image/png\r\n\r\n"
                                 "\x01\x02\x03\r\n--B--\r\n";
    EXPECT_EQ(std::string(body.begin(), body.end()), expected);
}

TEST(UploadRequest, OnlyAnExactSuccessWithAnAddressCounts) {
    EXPECT_EQ(UrlFromUploadReply(200, R"({"status":"success","url":"http:\/\/h:1\/i\/a.png"})"),
              "http://h:1/i/a.png");
    EXPECT_EQ(UrlFromUploadReply(200, R"({"URL":"http://a/b","status":"success"})"), "http://a/b");
    EXPECT_EQ(UrlFromUploadReply(200, R"({"status": "success","url":"http://a/b"})"), "");
    EXPECT_EQ(UrlFromUploadReply(500, R"({"status":"success","url":"http://a/b"})"), "");
    EXPECT_EQ(UrlFromUploadReply(200, R"({"status":"success"})"), "");
    EXPECT_EQ(UrlFromUploadReply(200, R"({"status":"Success","url":"http://a/b"})"), "");
}

TEST(Upload, PutsTheExactRequestOnTheWire) {
    TRawServer server([](int, const std::string&) {
        return TRawServer::Answer(200,
                                  R"({"status":"success","url":"http:\/\/127.0.0.1\/i\/x.png"})");
    });
    const std::vector<std::uint8_t> png = SomeBytes(5000);
    TProgressLog progress;
    const std::string url = PostUpload(
        Loopback(server), png, "-------QuorvelUploader0000000100000002", progress.Callback());
    EXPECT_EQ(url, "http://127.0.0.1/i/x.png");

    ASSERT_EQ(server.Count(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /image HTTP/1.0");
    EXPECT_EQ(test::HeaderOf(request, "Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(test::HeaderOf(request, "Content-Type"),
              "multipart/form-data; boundary=-------QuorvelUploader0000000100000002");
    EXPECT_EQ(test::HeaderOf(request, "User-Agent"), "Quorvel Uploader");
    EXPECT_EQ(test::HeaderOf(request, "Expect"), "");
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
    const std::vector<std::uint8_t> body =
        MultipartBody(png, "-------QuorvelUploader0000000100000002");
    EXPECT_EQ(test::HeaderOf(request, "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(test::BodyOf(request), std::string(body.begin(), body.end()));

    // Blocks of at most 1024 bytes, a call before each, and a last call with the total.
    ASSERT_GE(progress.Calls.size(), 2u);
    const auto total = static_cast<std::int32_t>(body.size());
    EXPECT_EQ(progress.Calls.front(), std::make_pair(0, total));
    EXPECT_EQ(progress.Calls.back(), std::make_pair(total, total));
    for (std::size_t i = 1; i < progress.Calls.size(); ++i) {
        EXPECT_EQ(progress.Calls[i].second, total);
        EXPECT_GT(progress.Calls[i].first, progress.Calls[i - 1].first);
        EXPECT_LE(progress.Calls[i].first - progress.Calls[i - 1].first, 1024);
    }
    EXPECT_EQ(progress.Calls.size(), (body.size() + 1023) / 1024 + 1);
}

TEST(Upload, FailuresGiveTheEmptyAddress) {
    const std::vector<std::uint8_t> png = SomeBytes(300);
    const char* success = R"({"status":"success","url":"http:\/\/a\/b"})";
    struct TCase {
        const char* Name;
        std::string Answer;
    } cases[] = {
        {"server error with the marker", TRawServer::Answer(500, success)},
        {"marker with a blank",
         TRawServer::Answer(200, R"({"status": "success","url":"http://a/b"})")},
        {"success without url", TRawServer::Answer(200, R"({"status":"success"})")},
        {"malformed escape", TRawServer::Answer(200, R"({"status":"success","url":"\u00zz"})")},
        {"closed without an answer", std::string()},
        {"not HTTP", std::string("hello\r\n\r\n")},
        {"a file address",
         TRawServer::Answer(200, R"({"status":"success","url":"file:\/\/\/etc\/passwd"})")},
        {"another program's scheme",
         TRawServer::Answer(200, R"x({"status":"success","url":"javascript:alert(1)"})x")},
        {"a reply over 1 MB",
         TRawServer::Answer(200, std::string(success) + std::string(2 * 1024 * 1024, ' '))},
    };
    for (const TCase& c : cases) {
        TRawServer server([&](int, const std::string&) { return c.Answer; });
        EXPECT_EQ(PostUpload(Loopback(server), png, "B", nullptr), "") << c.Name;
        EXPECT_EQ(server.Count(), 1u) << c.Name << ": nothing is retried";
    }
}

TEST(Upload, ASilentServerEndsTheUploadInBoundedTimeAndAStopEndsItAtOnce) {
    TRawServer server([](int, const std::string&) { return std::nullopt; });
    using std::chrono::steady_clock;
    auto start = steady_clock::now();
    EXPECT_EQ(PostUpload(Loopback(server), SomeBytes(100), "B", nullptr, Limits(2, 1, 300)), "");
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));

    // The whole upload has its own limit, whatever the stall allowance.
    start = steady_clock::now();
    EXPECT_EQ(PostUpload(Loopback(server), SomeBytes(100), "B", nullptr, Limits(30, 600, 2)), "");
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));

    // The program quitting ends it, long before any limit.
    std::atomic<bool> stop{false};
    std::thread quit([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    start = steady_clock::now();
    EXPECT_EQ(
        PostUpload(Loopback(server), SomeBytes(100), "B", nullptr, Limits(30, 600, 300, &stop)),
        "");
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(20));
    quit.join();
}

TEST(Upload, RefusedConnectionFails) {
    int port = 0;
    {
        TRawServer gone([](int, const std::string&) { return std::string(); });
        port = gone.Port();
    }
    EXPECT_EQ(PostUpload({"127.0.0.1", port}, SomeBytes(10), "B", nullptr), "");
}

TEST(Upload, GoesThroughTheProxyOfTheEnvironment) {
    TRawServer proxy([](int, const std::string&) {
        return TRawServer::Answer(200,
                                  R"({"status":"success","url":"http:\/\/localhost:1\/i\/p.png"})");
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ::setenv("http_proxy", address.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    const std::string url = PostUpload({"localhost", 1}, SomeBytes(10), "B", nullptr);
    ::unsetenv("http_proxy");
    EXPECT_EQ(url, "http://localhost:1/i/p.png");
    ASSERT_EQ(proxy.Count(), 1u);
    const std::string request = proxy.Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST http://localhost:1/image HTTP/1.0");
    EXPECT_EQ(test::HeaderOf(request, "Host"), "localhost:1");
}
