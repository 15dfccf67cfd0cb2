// Google sign-in end to end: the loopback redirect driven by a fake browser,
// the token request against the fake token endpoint, the token file's forms,
// and the mobile flow.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "commands/dispatcher.h"
#include "common/base64.h"
#include "common/fs.h"
#include "fake_drive.h"
#include "google/oauth.h"
#include "platform/secret_store.h"
#include "support/locked_secrets.h"
#include "support/temp_dir.h"

namespace zudoze {
namespace {

using testing::FakeDrive;

// Opens no browser: it reads the authorization URL and, like a browser
// after the consent page, requests the redirect address with a query made
// from the URL's state.
class FakeBrowser : public platform::Launcher {
 public:
  // Builds the query from the attempt's state; empty: the browser never returns.
  std::function<std::vector<std::string>(const std::string& state)> plan;
  // The URL from the latest open_uri call. Tests parse state, code_challenge and redirect_uri out
  // of it to compare with what the app sends later.
  std::string opened;
  // Filled by the worker in the order of the plan's targets, so read it only after finish(). An
  // empty entry means the connection closed with no answer.
  std::vector<std::string> pages;  // whole answers the listener sent
  bool silent_first = false;       // first opens a connection that sends nothing

  // Records the URL, then plays the redirect on a worker thread. Each request blocks until the
  // listener closes its connection, so running them here would keep the caller of open_uri waiting
  // for answers.
  Status open_uri(const std::string& uri) override {
    opened = uri;
    auto q = google::parse_redirect_query(uri);
    // Must come before the port is parsed: a redirect such as "app:/oauth2redirect" has no port,
    // and std::stoi would throw on it. The mobile test sets no plan and needs only the recorded
    // URL.
    if (!plan) return {};
    std::string redirect = q["redirect_uri"], state = q["state"];
    int port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
    // Runs on the thread that called open_uri, not on the worker, so a plan that blocks holds up
    // the sign-in itself. ConnectAnswersFromItsOwnThread depends on this.
    auto targets = plan(state);
    // Port and targets are captured by value because both locals are gone once open_uri returns,
    // while the worker may still be running.
    worker_ = std::async(std::launch::async, [this, port, targets] {
      int idle = -1;
      // Opened before the first request and closed after the last, so the silent connection stays
      // open for the whole exchange.
      if (silent_first) idle = connect_to(port);
      // One connection per target, strictly in turn: the next request starts only when the
      // previous connection has been closed.
      for (auto& t : targets) pages.push_back(request(port, "GET " + t + " HTTP/1.1\r\nHost: x\r\n\r\n"));
      if (idle >= 0) ::close(idle);
    });
    return {};
  }
  Status open_path(const fs::path&) override { return {}; }
  Status reveal(const fs::path&) override { return {}; }
  // Waits for the requests to end. get() leaves the future invalid, so calling this again, as
  // TearDown does after sign_in, does nothing.
  void finish() {
    if (worker_.valid()) worker_.get();
  }

 private:
  // Returns a connected loopback socket that the caller must close, or -1.
  static int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  // Sends the text and reads until the listener closes the connection or recv fails. A refused
  // connection and one closed without an answer both give "".
  static std::string request(int port, const std::string& text) {
    int fd = connect_to(port);
    if (fd < 0) return "";
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
  }
  // Declared last so that it is destroyed first: the destructor of a std::async future waits for
  // its task, which still writes to pages.
  std::future<void> worker_;
};

// Gives each test an app with its own temporary data directory, key files, fake Drive and fake
// browser. Sign-in runs through app; the tests then look at the three sides of it: the pages the
// browser got, the forms the token endpoint got and the token file.
class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = zudoze::testing::make_temp_dir("zudoze-sign-in");
    // The keys sit beside the data directory, not in it, so tests can inspect token file and key
    // separately.
    secrets = std::make_unique<platform::KeyFileSecretStore>(dir / "keys");
    app.data_dir = dir / "data";
    app.launcher = &browser;
    app.secrets = secrets.get();
    drive.configure(app.settings);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave requests running, so they are waited for
    // before the directory goes.
    browser.finish();
    std::filesystem::remove_all(dir);
  }
  // Runs one whole attempt and joins the browser's worker before returning, so browser.pages is
  // complete for the caller whether the sign-in succeeded or failed.
  Status sign_in(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    google::SignInOptions o;
    o.limit = limit;
    // Far below the default limit of 20 seconds, so a connection that sends nothing can be given
    // up while the attempt still has time for the real redirect.
    o.read_timeout = std::chrono::milliseconds(300);
    auto st = google::google_loopback_sign_in(app, o);
    browser.finish();
    return st;
  }
  // A missing or unreadable file reads as "".
  std::string token_file() {
    auto r = read_file(app.data_dir / "google-token.json");
    return r ? *r : std::string();
  }

  // Members are destroyed in reverse order, so app goes before the browser and the secret store it
  // holds raw pointers to.
  std::filesystem::path dir;
  FakeDrive drive;
  FakeBrowser browser;
  std::unique_ptr<platform::KeyFileSecretStore> secrets;
  platform::AppHandle app;
};

const char* kGoodAnswer = R"({"access_token":"at1","refresh_token":"rt1","expires_in":3599,"scope":"s"})";

TEST_F(SignIn, Success) {
  drive.queue_token_answer(200, kGoodAnswer);
  browser.silent_first = true;  // an idle connection must not hold the attempt
  browser.plan = [](const std::string& state) {
    // The icon request comes first to show that an unrelated request does not end the attempt. The
    // code arrives escaped: c-1%2F2 stands for c-1/2.
    return std::vector<std::string>{"/favicon.ico", "/?code=c-1%2F2&state=" + state + "&scope=x"};
  };
  // Taken before the attempt starts, so it is a lower bound for the clock reading the expiry is
  // computed from.
  const uint64_t before = static_cast<uint64_t>(now_unix_ms());
  auto st = sign_in();
  ASSERT_TRUE(st.ok()) << st.error();

  ASSERT_EQ(browser.pages.size(), 2u);
  EXPECT_EQ(browser.pages[0], "");  // the icon request gets no answer
  EXPECT_NE(browser.pages[1].find("Content-Length: 211\r\n"), std::string::npos);
  EXPECT_NE(browser.pages[1].find("Connected to Zudoze"), std::string::npos);

  auto forms = drive.token_forms();
  ASSERT_EQ(forms.size(), 1u);
  auto url_q = google::parse_redirect_query(browser.opened);
  // The parser reads only what follows a "?", so the form body is given one.
  auto form = google::parse_redirect_query("?" + forms[0]);
  // Pins the order of the fields and the escaping of the code, which is sent as c-1%2F2 and not
  // escaped twice. The prefix stops before the port because that changes from run to run.
  const std::string expected_start =
      "grant_type=authorization_code&code=c-1%2F2&redirect_uri=http%3A%2F%2F127.0.0.1%3A";
  EXPECT_EQ(forms[0].rfind(expected_start, 0), 0u) << forms[0];
  // The verifier sent to the token endpoint must hash to the challenge that was in the
  // authorization URL, which ties both requests to one attempt.
  EXPECT_EQ(google::pkce_challenge(form["code_verifier"]), url_q["code_challenge"]);
  EXPECT_EQ(form["client_secret"], app.settings.get("google.client_secret", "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"));

  auto t = google::load_google_token(app);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->refreshToken, "rt1");
  EXPECT_EQ(t->accessToken, "at1");
  // expires_in counts seconds and the stored expiry milliseconds: 3599 becomes 3,599,000.
  EXPECT_GE(t->expiresAtMs, before + 3'599'000);
  // Protected at rest: the tokens do not stand in the file.
  EXPECT_TRUE(google::is_protected_form(token_file()));
  EXPECT_EQ(token_file().find("rt1"), std::string::npos);
}

// Each case fails at a different point over an existing connection, and the stored file must stay
// the same byte for byte.
TEST_F(SignIn, FailuresLeaveTheTokenFileAlone) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const std::string&)> plan;
    // None means the attempt must fail before a token request is made; the form count below checks
    // that.
    std::optional<std::pair<int, std::string>> token_answer;
    std::string message;
    // The page is answered before the code is exchanged, so an attempt that fails at the token
    // endpoint has already shown the browser success.
    bool browser_sees_success;
  };
  const std::vector<Case> cases = {
      {"wrong state", [](const std::string&) { return std::vector<std::string>{"/?code=c&state=someone-elses"}; },
       std::nullopt, google::kCsrfMessage, false},
      {"error redirect",
       [](const std::string& s) { return std::vector<std::string>{"/?error=access_denied&state=" + s}; }, std::nullopt,
       "Google login was cancelled or failed: access_denied", false},
      {"error with markup", [](const std::string& s) { return std::vector<std::string>{"/?error=%3Cb%3E&state=" + s}; },
       std::nullopt, "Google login was cancelled or failed: <b>", false},
      {"no refresh token", [](const std::string& s) { return std::vector<std::string>{"/?code=c&state=" + s}; },
       std::make_pair(200, std::string(R"({"access_token":"a","expires_in":10})")), google::kNoRefreshToken, true},
      {"token endpoint refuses", [](const std::string& s) { return std::vector<std::string>{"/?code=c&state=" + s}; },
       std::make_pair(400, std::string(R"({"error":"invalid_grant"})")),
       R"(Google token endpoint returned 400 Bad Request: {"error":"invalid_grant"})", true},
      {"bad token answer", [](const std::string& s) { return std::vector<std::string>{"/?code=c&state=" + s}; },
       std::make_pair(200, std::string(R"({"access_token":"a","expires_in":-1})")), "bad token response: ", true},
  };
  ASSERT_TRUE(google::save_google_token(app, {"keep", "keep-at", 1}).ok());
  const std::string original = token_file();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    browser.pages.clear();
    // The fake keeps the forms of all cases, so only the difference belongs to this one.
    const size_t forms_before = drive.token_forms().size();
    if (c.token_answer) drive.queue_token_answer(c.token_answer->first, c.token_answer->second);
    browser.plan = c.plan;
    auto st = sign_in();
    ASSERT_FALSE(st.ok());
    // Only the prefix is compared, since "bad token response: " is followed by parser detail.
    EXPECT_EQ(st.error().substr(0, c.message.size()), c.message);
    ASSERT_EQ(browser.pages.size(), 1u);
    EXPECT_EQ(browser.pages[0].find("Connected to Zudoze") != std::string::npos, c.browser_sees_success);
    EXPECT_EQ(drive.token_forms().size() - forms_before, c.token_answer ? 1u : 0u);
    EXPECT_EQ(token_file(), original);
  }
  // The error page escapes what it shows.
  browser.plan = [](const std::string& s) { return std::vector<std::string>{"/?error=%3Cb%3E&state=" + s}; };
  (void)sign_in();
  // The redirect's %3Cb%3E decodes to <b>, which must reach the page as &lt;b&gt;.
  EXPECT_NE(browser.pages.back().find("failed: &lt;b&gt;</p>"), std::string::npos);
}

TEST_F(SignIn, UnprovenRedirectsAreIgnoredUntilTheTimeOut) {
  // Without a state nothing is believed: neither an error nor a code.
  browser.plan = [](const std::string& s) {
    // A request line beyond the cap is dropped unread, even with the state.
    return std::vector<std::string>{"/?error=access_denied", "/?code=c", "/?state=" + s, "/",
                                    "/?state=" + s + "&code=" + std::string(9000, 'a')};
  };
  // The attempt has to run out its limit here, so the limit is short.
  auto st = sign_in(std::chrono::milliseconds(1500));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Timed out waiting for Google sign-in.");
  for (auto& page : browser.pages) EXPECT_EQ(page, "");
  EXPECT_TRUE(drive.token_forms().empty());
}

// Runs google_connect through the dispatcher and checks that dispatch returns before the sign-in
// is done, then follows the status through connect and disconnect.
TEST_F(SignIn, ConnectAnswersFromItsOwnThread) {
  commands::Dispatcher d(nullptr, nullptr);
  commands::register_google_commands(d);
  drive.queue_token_answer(200, kGoodAnswer);
  std::promise<void> dispatched;
  // Shared because the plan is stored in a std::function, which needs a copyable lambda; a plain
  // std::future cannot be copied.
  auto gate = dispatched.get_future().share();
  // The browser only answers once dispatch has returned: a handler that held
  // the calling thread for the sign-in would time out here.
  browser.plan = [gate](const std::string& s) {
    // If dispatch were still waiting for the sign-in, the gate would stay shut for 10 seconds and
    // the empty plan would then send no redirect.
    if (gate.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::vector<std::string>{};
    return std::vector<std::string>{"/?code=c&state=" + s};
  };
  std::promise<std::pair<bool, std::string>> answer;
  auto got = answer.get_future();
  // The answer may come from another thread, so it is passed through a promise. A second answer
  // would make set_value throw.
  commands::Call call("google_connect", nlohmann::json::object(), &app, nullptr, [&](bool ok, std::string json) {
    answer.set_value({ok, json});
  });
  ASSERT_TRUE(d.dispatch(std::move(call)));
  dispatched.set_value();
  auto [ok, json] = got.get();
  browser.finish();
  EXPECT_TRUE(ok) << json;
  EXPECT_EQ(json, "null");

  // Returns what the handler answered by the time dispatch returns, so it suits only commands that
  // answer at once, unlike google_connect.
  auto ask = [&](const char* name) {
    std::string out;
    commands::Call c(name, nlohmann::json::object(), &app, nullptr, [&](bool, std::string j) { out = j; });
    d.dispatch(std::move(c));
    return out;
  };
  EXPECT_EQ(ask("google_status"), "true");
  EXPECT_EQ(ask("google_configured"), "true");
  std::filesystem::create_directories(app.data_dir / "sync");
  ASSERT_TRUE(write_file_atomic(app.data_dir / "sync" / "drive-changes-token", "x").ok());
  EXPECT_EQ(ask("google_disconnect"), "null");
  // Disconnecting removes the saved Drive changes token along with the connection.
  EXPECT_FALSE(std::filesystem::exists(app.data_dir / "sync" / "drive-changes-token"));
  EXPECT_EQ(ask("google_status"), "false");
  // Disconnecting when nothing is connected is no error.
  EXPECT_EQ(ask("google_disconnect"), "null");
}

TEST(SignInPieces, AuthorizationUrlAndPkce) {
  // Empty settings, so the values checked below are the built-in defaults.
  google::GoogleConfig c = google::GoogleConfig::from(platform::NativeSettings());
  auto url = google::google_auth_url(c, c.client_id, "CH", "ST", "http://127.0.0.1:50123");
  EXPECT_EQ(url,
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=530142679213-q4t7vwe0zk2hs9ypcn6mxa1fgbjd3lu8.apps."
            "googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123&response_type=code&scope=https%3A%2F%2F"
            "www.googleapis.com%2Fauth%2Fdrive.file&code_challenge=CH&code_challenge_method=S256&access_type=offline&"
            "prompt=consent&state=ST");
  EXPECT_EQ(c.client_id.size(), 72u);
  EXPECT_EQ(c.client_secret.size(), 35u);
  EXPECT_EQ(c.scope.size(), 42u);
  auto verifier = google::random_urlsafe(32), state = google::random_urlsafe(16);
  auto challenge = google::pkce_challenge(verifier);
  // Unpadded base64url carries 6 bits a character: 32 bytes are 256 bits and need 43 characters,
  // 16 bytes are 128 bits and need 22. The challenge is a 32-byte SHA-256 hash, hence 43 again.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(state.size(), 22u);
  EXPECT_EQ(challenge.size(), 43u);
  for (auto& s : {verifier, state, challenge})
    EXPECT_EQ(s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  // RFC 7636 appendix B.
  EXPECT_EQ(google::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // The mobile flow has a client id of its own, different from the one in the URL above, and a
  // custom scheme in place of a loopback port.
  EXPECT_EQ(google::ios_redirect_uri(c),
            "com.googleusercontent.apps.530142679213-h8rk2m5xw0pq7tz3ncy9jd4vb6sle1fa:/oauth2redirect");
}

TEST(SignInPieces, RedirectQuery) {
  using M = std::map<std::string, std::string>;
  // Empty pairs are skipped, a key without "=" gets an empty value, and the last duplicate wins.
  // "+" is not turned into a space. An escape that is malformed or does not decode to UTF-8 stays
  // as written. A second "?" ends the query, and a target without one gives an empty map.
  const std::pair<const char*, M> cases[] = {
      {"/?a=1&&b=&c", {{"a", "1"}, {"b", ""}, {"c", ""}}},
      {"/?x=1&x=2", {{"x", "2"}}},
      {"/?v=4%2F0Ab", {{"v", "4/0Ab"}}},
      {"/?v=a+b", {{"v", "a+b"}}},
      {"/?v=%zz", {{"v", "%zz"}}},
      {"/?v=%FF", {{"v", "%FF"}}},
      {"/?a=1?b=2", {{"a", "1"}}},
      {"/favicon.ico", {}},
      {"app:/oauth2redirect?code=c&state=s", {{"code", "c"}, {"state", "s"}}},
  };
  for (auto& [target, want] : cases) EXPECT_EQ(google::parse_redirect_query(target), want) << target;
}

TEST(SignInPieces, TokenAnswer) {
  // A fixed clock makes the expiry exact: 3599 seconds from here is 4,599,000.
  const uint64_t now = 1'000'000;
  struct Case {
    const char* body;
    std::optional<uint64_t> expires;  // none: refused
    const char* refresh;
  };
  // A missing or null expires_in counts as 3600 seconds, and a missing or null refresh_token as
  // empty. Fractions, negative numbers, repeated keys, trailing text and an access_token that is
  // absent or not a string are refused.
  const Case cases[] = {
      {R"({"access_token":"a"})", now + 3'600'000, ""},
      {R"({"access_token":"a","expires_in":null,"refresh_token":null})", now + 3'600'000, ""},
      {R"({"access_token":"a","expires_in":3599,"refresh_token":"r"})", now + 3'599'000, "r"},
      {R"({"access_token":"a","expires_in":3599.5})", std::nullopt, ""},
      {R"({"access_token":"a","expires_in":-1})", std::nullopt, ""},
      {R"({"access_token":"a","access_token":"b"})", std::nullopt, ""},
      {R"({"expires_in":1})", std::nullopt, ""},
      {R"({"access_token":5})", std::nullopt, ""},
      {R"({"access_token":"a"} trailing)", std::nullopt, ""},
      {R"([1])", std::nullopt, ""},
  };
  for (auto& c : cases) {
    auto t = google::decode_token_response(c.body, now);
    ASSERT_EQ(t.ok(), c.expires.has_value()) << c.body;
    if (t) {
      EXPECT_EQ(t->expiresAtMs, *c.expires);
      EXPECT_EQ(t->refreshToken, c.refresh);
    } else {
      EXPECT_EQ(t.error().rfind("bad token response: ", 0), 0u);
    }
  }
  EXPECT_NE(google::decode_token_response("[1]", now).error().find("expected struct Resp"), std::string::npos);
}

// Covers which contents of the token file load and which read as not there.
TEST_F(SignIn, TokenFileForms) {
  auto path = app.data_dir / "google-token.json";
  std::filesystem::create_directories(app.data_dir);
  // The unprotected payload is read once and then kept only protected.
  ASSERT_TRUE(write_file_atomic(path, R"({"refreshToken":"r","accessToken":"a","expiresAtMs":5})").ok());
  // This load also rewrites the file in its protected form, as the check after it shows.
  auto t = google::load_google_token(app);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->refreshToken, "r");
  EXPECT_TRUE(google::is_protected_form(token_file()));
  // The second load goes through the protected form and must give the same tokens.
  EXPECT_EQ(google::load_google_token(app)->accessToken, "a");
  EXPECT_EQ(google::encode_token_set(*t), R"({"refreshToken":"r","accessToken":"a","expiresAtMs":5})");

  // Plain payloads with a missing, repeated, negative or fractional field, an empty file, and the
  // protected prefix followed by text that is not base64 or does not open under the key. Each
  // loads as no token, without an error to the caller.
  const char* damaged[] = {
      R"({"refreshToken":"r","accessToken":"a"})",
      R"({"refreshToken":"r","refreshToken":"r","accessToken":"a","expiresAtMs":5})",
      "",
      R"({"refreshToken":"r","accessToken":"a","expiresAtMs":-5})",
      R"({"refreshToken":"r","accessToken":"a","expiresAtMs":5.5})",
      "zudoze-protected:1:!!!",
      "zudoze-protected:1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
  };
  for (auto* d : damaged) {
    ASSERT_TRUE(write_file_atomic(path, d).ok());
    EXPECT_FALSE(google::load_google_token(app).has_value()) << d;
  }
  // An empty refresh token counts as not connected.
  ASSERT_TRUE(google::save_google_token(app, {"", "a", 5}).ok());
  // Loading still returns such a token set, so has_value() alone does not tell whether an account
  // is connected.
  EXPECT_TRUE(google::load_google_token(app).has_value());
  // A file protected under another user's key reads as absent.
  ASSERT_TRUE(google::save_google_token(app, {"r", "a", 5}).ok());
  platform::KeyFileSecretStore other(dir / "other-keys");
  // A copy that shares the data directory and so the same token file; only its secret store
  // differs.
  platform::AppHandle stranger = app;
  stranger.secrets = &other;
  EXPECT_FALSE(google::load_google_token(stranger).has_value());
  // Key files are private to the user.
  EXPECT_EQ(
      std::filesystem::status(dir / "keys" / google::kTokenKeyName).permissions() & std::filesystem::perms::group_all,
      std::filesystem::perms::none);
}

// While the keyring keeps the token's key locked, the connection stays: no
// new key is made and the plain file waits for the keyring to open.
TEST_F(SignIn, ALockedKeyringKeepsTheConnection) {
  commands::Dispatcher d(nullptr, nullptr);
  commands::register_google_commands(d);
  auto status = [&] {
    std::string out;
    commands::Call c("google_status", nlohmann::json::object(), &app, nullptr, [&](bool, std::string j) { out = j; });
    d.dispatch(std::move(c));
    return out;
  };
  ::zudoze::testing::LockableSecrets keyring(secrets.get());
  // The wrapper passes through to the fixture's store, so the key still lands in the keys
  // directory, where its bytes can be compared.
  app.secrets = &keyring;
  auto path = app.data_dir / "google-token.json";
  std::filesystem::create_directories(app.data_dir);

  ASSERT_TRUE(google::save_google_token(app, {"r", "a", 5}).ok());
  // Compared again after each later step: a replaced key would make the token file already saved
  // unreadable.
  const auto key = read_file(dir / "keys" / google::kTokenKeyName);
  ASSERT_TRUE(key.ok());
  keyring.locked = true;
  auto read = google::read_google_token(app);
  // read_google_token reports the locked keyring as an error, which keeps "cannot read now" apart
  // from "no token".
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), platform::kKeyringLocked);
  // Status answers true although the token cannot be read, so a locked keyring does not look like
  // a disconnect.
  EXPECT_EQ(status(), "true");
  auto saved = google::save_google_token(app, {"r", "b", 6});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), platform::kKeyringLocked);

  // A plain file read while locked stays plain, under no new key.
  const std::string plain = R"({"refreshToken":"r","accessToken":"a","expiresAtMs":5})";
  ASSERT_TRUE(write_file_atomic(path, plain).ok());
  // Reading a plain file needs no key, so it works while locked; only the protected rewrite is put
  // off.
  EXPECT_EQ(google::load_google_token(app)->refreshToken, "r");
  EXPECT_EQ(token_file(), plain);
  EXPECT_EQ(read_file(dir / "keys" / google::kTokenKeyName).value(), *key);

  keyring.locked = false;
  // The first load after unlocking does the rewrite that was put off, under the key from before.
  EXPECT_EQ(google::load_google_token(app)->accessToken, "a");
  EXPECT_TRUE(google::is_protected_form(token_file()));
  EXPECT_EQ(read_file(dir / "keys" / google::kTokenKeyName).value(), *key);
  EXPECT_EQ(status(), "true");
}

// Here the redirect arrives as a call to google_ios_complete, with no listener. The browser has no
// plan, so it only records the URL whose state each step needs.
TEST_F(SignIn, MobileFlow) {
  auto state_of = [&] { return google::parse_redirect_query(browser.opened)["state"]; };
  EXPECT_EQ(google::google_ios_complete(app, "app:/r?code=c&state=s").error(), "No Google sign-in is in progress");
  ASSERT_TRUE(google::google_ios_connect(app).ok());
  const std::string first = state_of();
  // A second connect replaces the pending attempt, so the first state is no longer accepted.
  ASSERT_TRUE(google::google_ios_connect(app).ok());
  const std::string second = state_of();
  // A wrong state also ends the pending attempt, which is why the right one fails straight after.
  EXPECT_EQ(google::google_ios_complete(app, "app:/r?code=c&state=" + first).error(), google::kCsrfMessage);
  EXPECT_EQ(google::google_ios_complete(app, "app:/r?code=c&state=" + second).error(),
            "No Google sign-in is in progress");

  ASSERT_TRUE(google::google_ios_connect(app).ok());
  const std::string s = state_of();
  // An error wins over a code in the same redirect. It does not end the attempt: the same state
  // still completes below.
  EXPECT_EQ(google::google_ios_complete(app, "app:/r?error=denied&code=c&state=" + s).error(),
            "Google login was cancelled or failed: denied");
  // With both missing, the code is reported first. Neither this redirect nor the next one uses up
  // the attempt.
  EXPECT_EQ(google::google_ios_complete(app, "app:/oauth2redirect").error(), "No authorization code in the redirect");
  EXPECT_EQ(google::google_ios_complete(app, "app:/r?code=c").error(), "No state in the redirect");
  drive.queue_token_answer(200, kGoodAnswer);
  ASSERT_TRUE(google::google_ios_complete(app, "app:/r?code=c&state=" + s).ok());
  EXPECT_EQ(google::load_google_token(app)->refreshToken, "rt1");
  auto form = drive.token_forms().back();
  // The mobile client sends no client secret; only the desktop form carries one.
  EXPECT_EQ(form.find("client_secret"), std::string::npos);
  auto redirect = google::parse_redirect_query("?" + form)["redirect_uri"];
  // OAuth requires the token request to repeat the redirect_uri of the authorization request. The
  // app:/r address passed to google_ios_complete plays no part in it.
  EXPECT_EQ(redirect, google::parse_redirect_query(browser.opened)["redirect_uri"]);
}

TEST(SecretFiles, KeyFileStore) {
  fs::path dir = zudoze::testing::make_temp_dir("zudoze-secrets");
  platform::KeyFileSecretStore store(dir / "keys");
  // An absent key is a successful load with no value, unlike the failure expected further down for
  // a key file with loose permissions.
  EXPECT_FALSE(store.load("k")->has_value());
  ASSERT_TRUE(store.store("k", "v1").ok());
  ASSERT_TRUE(store.store("k", "v2").ok());
  EXPECT_EQ(store.load("k")->value_or(""), "v2");
  EXPECT_EQ(fs::status(dir / "keys").permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  // The name becomes a file name in the store's directory, so separators, a leading dot and an
  // empty name are refused.
  for (const char* bad : {"../k", "a/b", "", ".hidden"}) EXPECT_FALSE(store.store(bad, "x").ok()) << bad;
  // A key that others can read is refused rather than used.
  fs::permissions(dir / "keys" / "k", fs::perms::others_read, fs::perm_options::add);
  EXPECT_FALSE(store.load("k").ok());
  // Removing works even on a key file that load refuses, and removing an absent key succeeds too.
  ASSERT_TRUE(store.remove("k").ok());
  ASSERT_TRUE(store.remove("k").ok());
  EXPECT_FALSE(store.load("k")->has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zudoze
