/*
 * Runs the http plugin's commands against a real server on the loopback address. A fetch takes the
 * request's settings and answers with an id, fetch_send trades that id for a response record with
 * an id of its own, and fetch_read_body takes the second id and returns the body as base64. The
 * fixture runs the server on its own thread and stops it after each test. Two atomics,
 * slow_entered and release, let a test hold a request in flight while it cancels it.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <zlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "common/base64.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::Answer;
using testing::Rig;

// Polls `done` for up to 20 s: a wait that never ends fails the test with a
// message instead of running into ctest's time-out.
template <class Done>
bool within_limit(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// `unpacked` zero bytes as gzip: about a thousandth of their size.
std::string gzip_of_zeros(size_t unpacked) {
  z_stream z{};
  // Window bits of 15 give the largest window, and adding 16 makes zlib write a gzip wrapper, as
  // the Content-Encoding header promises.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  static const std::string block(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  // The zeros are fed in blocks of at most 1 MiB, so the unpacked size is not held in memory.
  // Z_FINISH goes with the last block alone, and the loop ends right after it.
  for (size_t left = unpacked; left > 0 || z.avail_in > 0;) {
    const size_t take = std::min(left, block.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(take);
    left -= take;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer means that more may be waiting, so deflate is called again until it
    // leaves room; by then it has taken all the input.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    // A small answer that unpacks to far more than anyone asked for.
    server.Get(R"(/bomb/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      static std::map<size_t, std::string> made;
      static std::mutex mu;
      const size_t mib = std::stoul(req.matches[1]);
      std::string body;
      {
        // Handlers may run on several threads, so the cache is locked. A size is packed once
        // although three cases ask for 250 MiB, and copying it lets the body be moved away without
        // emptying the cache.
        std::lock_guard lock(mu);
        auto& m = made[mib];
        if (m.empty()) m = gzip_of_zeros(mib << 20);
        body = m;
      }
      res.set_header("Content-Encoding", "gzip");
      res.set_content(std::move(body), "image/png");
    });
    server.Get("/image.png", [](const httplib::Request&, httplib::Response& res) {
      // The length is given because the data contains a zero byte, where a plain C string would
      // end.
      res.set_content(std::string("\x89PNG\r\n\x1a\n\0\xff", 10), "image/png");
    });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_header("X-Seen", req.get_header_value("X-Token"));
      res.set_content(req.body, "application/octet-stream");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no", "text/plain");
    });
    server.Get("/moved",
               [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(base + "/image.png"); });
    server.Post("/form", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(base + "/image.png", 303);
    });
    server.Get("/to-file",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Holds the response until the test lets go: the request is in
      // flight while it is cancelled.
      slow_entered = true;
      within_limit([this] { return release.load(); });
      res.set_content("late", "text/plain");
    });
    // The system picks a free port, and base is set before the thread starts, so handlers can read
    // it without a lock.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    base = "http://127.0.0.1:" + std::to_string(port);
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() before the loop runs would be lost and the join would hang.
    ASSERT_TRUE(within_limit([this] { return server.is_running(); })) << "the test server did not start";
  }
  void TearDown() override {
    // Released first, as the slow handler may still be waiting when a test ended early, and the
    // join would have to wait for it.
    release = true;
    server.stop();
    thread.join();
  }

  Answer fetch(nlohmann::json config) { return rig.call("plugin:http|fetch", {{"clientConfig", config}}); }
  // fetch, send and read the body: the response record with the body text.
  std::pair<Answer, std::string> round_trip(nlohmann::json config) {
    auto rid = fetch(config);
    EXPECT_TRUE(rid.ok) << rid.error();
    if (!rid.ok) return {rid, ""};
    auto resp = rig.call("plugin:http|fetch_send", {{"rid", rid.value}});
    // A failed send is returned without being reported, so the caller can judge it; failures of
    // fetch and of reading the body are reported here.
    if (!resp.ok) return {resp, ""};
    auto body = rig.call("plugin:http|fetch_read_body", {{"rid", resp.value["rid"]}});
    EXPECT_TRUE(body.ok) << body.error();
    EXPECT_EQ(body.value["done"], true);
    return {resp, *base64_decode(body.value["data"].get<std::string>())};
  }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string base;
  std::atomic<bool> slow_entered{false}, release{false};
  Rig rig;
};

// Names are compared by case. The tests ask in lower case because the host passes them on so, even
// where the server wrote X-Seen. A missing header reads as empty.
std::string header(const nlohmann::json& headers, const std::string& name) {
  for (const auto& h : headers)
    if (h[0] == name) return h[1];
  return "";
}

TEST_F(Http, GetsBytesWithStatusAndHeaders) {
  auto [resp, body] = round_trip({{"method", "GET"}, {"url", base + "/image.png"}});
  ASSERT_TRUE(resp.ok) << resp.error();
  EXPECT_EQ(resp.value["status"], 200);
  EXPECT_EQ(resp.value["statusText"], "OK");
  EXPECT_EQ(resp.value["url"], base + "/image.png");
  EXPECT_EQ(header(resp.value["headers"], "content-type"), "image/png");
  EXPECT_EQ(body, std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
}

// 255 KB of gzip that unpacks to 250 MiB: refused as it unpacks, at the
// page's limit when it names one and at the hard cap when it does not.
TEST_F(Http, AnAnswerThatUnpacksPastTheLimitIsRefused) {
  // The page's limit is 20 << 20 = 20971520 bytes and the hard cap 64 << 20 = 67108864. A page can
  // lower the cap but not raise it: asking for 1 << 40 still fails at 64 MiB.
  struct Case {
    const char* name;
    std::string path;
    nlohmann::json limit;  // the page's maxBodyBytes, or null
    std::string error;     // "" when it arrives
  } cases[] = {
      {"250 MiB with the page's 20 MiB", "/bomb/250", 20 << 20, "is larger than 20971520 bytes"},
      {"30 MiB with the page's 20 MiB", "/bomb/30", 20 << 20, "is larger than 20971520 bytes"},
      {"250 MiB without a limit", "/bomb/250", nullptr, "is larger than 67108864 bytes"},
      {"a limit above the hard cap", "/bomb/250", 1LL << 40, "is larger than 67108864 bytes"},
      {"1 MiB with the page's 20 MiB", "/bomb/1", 20 << 20, ""},
  };
  for (const auto& c : cases) {
    nlohmann::json config = {{"method", "GET"}, {"url", base + c.path}};
    if (!c.limit.is_null()) config["maxBodyBytes"] = c.limit;
    auto rid = fetch(config);
    ASSERT_TRUE(rid.ok) << c.name << ": " << rid.error();
    auto resp = rig.call("plugin:http|fetch_send", {{"rid", rid.value}});
    if (c.error.empty()) {
      ASSERT_TRUE(resp.ok) << c.name << ": " << resp.error();
      auto body = rig.call("plugin:http|fetch_read_body", {{"rid", resp.value["rid"]}});
      ASSERT_TRUE(body.ok) << c.name;
      EXPECT_EQ(base64_decode(body.value["data"].get<std::string>())->size(), size_t{1} << 20) << c.name;
    } else {
      // The refusal comes from fetch_send, so the limit applies before fetch_read_body is reached.
      ASSERT_FALSE(resp.ok) << c.name;
      EXPECT_NE(resp.error().find(c.error), std::string::npos) << c.name << ": " << resp.error();
    }
  }
}

// A method in lower case must reach the server as POST, since /echo has no other route.
TEST_F(Http, PostsABodyWithHeaders) {
  auto [resp, body] = round_trip({{"method", "post"},
                                  {"url", base + "/echo"},
                                  {"headers", {{"X-Token", "t1"}, {"Content-Type", "text/plain"}}},
                                  {"data", base64_encode(std::string("payload"))}});
  ASSERT_TRUE(resp.ok) << resp.error();
  EXPECT_EQ(resp.value["status"], 201);
  EXPECT_EQ(header(resp.value["headers"], "x-seen"), "t1");
  EXPECT_EQ(body, "payload");
}

// Without a method the request is a GET. A 404 is still a successful answer to the page, and after
// a redirect url names the final address, not the one asked for.
TEST_F(Http, ErrorStatusesAndRedirectsReachThePage) {
  auto [missing, text] = round_trip({{"url", base + "/missing"}});
  EXPECT_EQ(missing.value["status"], 404);
  EXPECT_EQ(text, "no");
  auto [moved, bytes] = round_trip({{"url", base + "/moved"}});
  EXPECT_EQ(moved.value["status"], 200);
  EXPECT_EQ(moved.value["url"], base + "/image.png");
  EXPECT_EQ(bytes.size(), 10u);
}

// /image.png has only a GET route, so status 200 shows that the method changed on the way.
TEST_F(Http, APostAnsweredWithSeeOtherGoesOnAsAGet) {
  auto [resp, body] =
      round_trip({{"method", "POST"}, {"url", base + "/form"}, {"data", base64_encode(std::string("a=1"))}});
  ASSERT_TRUE(resp.ok) << resp.error();
  EXPECT_EQ(resp.value["status"], 200);
  EXPECT_EQ(body.size(), 10u);
}

// The first URL is in scope, so fetch accepts it and the failure comes on sending. The error names
// that URL, not the target.
TEST_F(Http, ARedirectOutOfHttpIsRefused) {
  auto rid = fetch({{"url", base + "/to-file"}});
  ASSERT_TRUE(rid.ok);
  auto resp = rig.call("plugin:http|fetch_send", {{"rid", rid.value}});
  EXPECT_FALSE(resp.ok);
  EXPECT_NE(resp.error().find("error sending request for url (" + base + "/to-file)"), std::string::npos)
      << resp.error();
}

TEST_F(Http, CancellingARunningRequestFailsIt) {
  auto rid = fetch({{"url", base + "/slow"}});
  ASSERT_TRUE(rid.ok);
  // send() does not wait for the answer, which leaves room to cancel. The cancel must follow
  // slow_entered, or it could come before the request is in flight.
  auto pending = rig.send("plugin:http|fetch_send", {{"rid", rid.value}});
  ASSERT_TRUE(within_limit([this] { return slow_entered.load(); })) << "the slow request never reached the server";
  EXPECT_TRUE(rig.call("plugin:http|fetch_cancel", {{"rid", rid.value}}).ok);
  auto resp = pending->wait();
  EXPECT_EQ(resp.error(), "Request cancelled");
  release = true;
}

// A cancelled request keeps its id until it is sent: that call reports the cancel and uses the id
// up, and the next one finds it invalid.
TEST_F(Http, CancellingBeforeSendingAndStaleIds) {
  auto rid = fetch({{"url", base + "/image.png"}});
  ASSERT_TRUE(rid.ok);
  EXPECT_TRUE(rig.call("plugin:http|fetch_cancel", {{"rid", rid.value}}).ok);
  EXPECT_EQ(rig.call("plugin:http|fetch_send", {{"rid", rid.value}}).error(), "Request cancelled");
  // Sent once, the request id is spent.
  EXPECT_EQ(rig.call("plugin:http|fetch_send", {{"rid", rid.value}}).error(),
            "resource id " + rid.value.dump() + " is invalid");
  EXPECT_EQ(rig.call("plugin:http|fetch_read_body", {{"rid", 99999}}).error(), "resource id 99999 is invalid");
  // A body that will not be read can be dropped.
  auto rid2 = fetch({{"url", base + "/image.png"}});
  auto resp = rig.call("plugin:http|fetch_send", {{"rid", rid2.value}});
  ASSERT_TRUE(resp.ok);
  EXPECT_TRUE(rig.call("plugin:http|fetch_cancel_body", {{"rid", resp.value["rid"]}}).ok);
  EXPECT_FALSE(rig.call("plugin:http|fetch_read_body", {{"rid", resp.value["rid"]}}).ok);
}

// Both are refused by fetch, before an id is given out: a line break in a value would start a new
// header, and spaces in the method would alter the request line.
TEST_F(Http, HeadersThatWouldSplitTheRequestAreRefused) {
  auto a = fetch({{"url", base + "/echo"}, {"headers", {{"X-A", "1\r\nX-Injected: 2"}}}});
  EXPECT_FALSE(a.ok);
  auto b = fetch({{"url", base + "/echo"}, {"method", "GET /x HTTP/1.1"}});
  EXPECT_FALSE(b.ok);
}

}  // namespace
}  // namespace zudoze::host
