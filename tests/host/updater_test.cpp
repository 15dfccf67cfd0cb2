/*
 * Tests the updater from the signature check to the installed file. SigningKey produces public
 * keys and signatures, and the Updater fixture serves a manifest and a package from a loopback
 * server while a Rig runs the commands against it. A test first sets the manifest, the settings or
 * the server's behaviour, then calls check or download_and_install, and last reads the answer, the
 * events and the file on disk. Server handlers read the fixture's fields on other threads, so a
 * test sets those fields before the call that triggers the request.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "common/base64.h"
#include "common/fs.h"
#include "host/core/minisign.h"
#include "host/core/plugin_config.h"
#include "host/core/plugin_updater.h"
#include "host/core/update_manifest.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::Rig;
using testing::TempDir;

// A throw-away minisign key: signs packages the way the release tool does.
class SigningKey {
 public:
  // Each object generates a new key pair, but the id is whatever is passed in, so two objects with
  // the default id differ only in their keys. The id is eight bytes; given as a literal it must
  // hold no zero byte, which would end the string early.
  explicit SigningKey(std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08") : id_(std::move(key_id)) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char pk[32];
    size_t len = sizeof pk;
    // The length goes in as the buffer size and comes back as the bytes written, 32 for Ed25519.
    EVP_PKEY_get_raw_public_key(key_, pk, &len);
    pk_.assign(reinterpret_cast<char*>(pk), len);
  }
  // The object is the sole owner of the key, so the tests use it in place and do not copy it.
  ~SigningKey() { EVP_PKEY_free(key_); }

  // Base64 is applied twice: the inner layer packs the two-letter algorithm, the 8-byte id and the
  // 32-byte key into 42 bytes, and the outer one wraps the whole two-line text.
  std::string pubkey() const {
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode("Ed" + id_ + pk_) + "\n");
  }
  // `algorithm` "Ed" signs the bytes, "ED" their BLAKE2b-512 hash; the
  // trusted comment names the file and the version, as the release tool's does.
  std::string sign(const std::string& data, const std::string& algorithm = "Ed",
                   const std::string& comment = "timestamp:1700000000\tfile:zudoze.AppImage\tversion:99.0.0") const {
    // What gets signed: the data itself for "Ed", or its 64-byte hash for "ED".
    std::string msg = data;
    if (algorithm == "ED") {
      unsigned char h[64];
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), h, &n, EVP_blake2b512(), nullptr);
      msg.assign(reinterpret_cast<char*>(h), n);
    }
    std::string sig = raw_sign(msg);
    // The text has four lines: a comment, the packed signature (2 + 8 + 64 = 74 bytes before
    // base64), the trusted comment and a second signature. The second one covers the raw first
    // signature followed by the comment without its "trusted comment: " label, which binds the
    // comment to this package.
    return base64_encode("untrusted comment: signature from minisign secret key\n" +
                         base64_encode(algorithm + id_ + sig) + "\ntrusted comment: " + comment + "\n" +
                         base64_encode(raw_sign(sig + comment)) + "\n");
  }

 private:
  std::string raw_sign(const std::string& msg) const {
    // Ed25519 names no separate digest and signs the message in a single call, so the digest
    // argument is null and there is no update step.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(sig), len);
  }
  std::string id_;
  std::string pk_;
  EVP_PKEY* key_ = nullptr;
};

TEST(Minisign, TakesOnlyTheKeysOwnSignatureOverTheseBytes) {
  // The third key shares the first one's id but not its key pair, so its row can be refused only
  // by checking the signature itself, not by comparing ids.
  SigningKey key, other("\x09\x09\x09\x09\x09\x09\x09\x09"), same_id_other_key;
  const std::string pkg = "package bytes";
  struct Case {
    const char* name;
    std::string signature;
    bool ok;
  } cases[] = {
      {"Ed over the bytes", key.sign(pkg, "Ed"), true},
      {"ED over their hash", key.sign(pkg, "ED"), true},
      {"other bytes", key.sign("package bytez"), false},
      {"another key id", other.sign(pkg), false},
      {"same id, another key", same_id_other_key.sign(pkg), false},
      {"not base64", "%%%", false},
  };
  for (const auto& c : cases) {
    auto s = minisign_verify(pkg, key.pubkey(), c.signature);
    EXPECT_EQ(s.ok(), c.ok) << c.name << ": " << (s.ok() ? "" : s.error());
  }
}

TEST(Minisign, TheBuiltInKeyReadsAndRefusesAnyOtherKeysPackage) {
  SigningKey key;
  auto s = minisign_verify("x", app_info().plugins["updater"]["pubkey"].get<std::string>(), key.sign("x"));
  ASSERT_FALSE(s.ok());
  // The exact text matters: it shows that the built-in key was decoded and compared, as an
  // unreadable key would also make the call fail.
  EXPECT_EQ(s.error(), "The update was signed with another key");
}

TEST(Minisign, RefusesASwappedTrustedComment) {
  SigningKey key;
  // Undoes only the outer base64, which gives the readable text with its comment lines.
  auto file = *base64_decode(key.sign("x"));
  auto at = file.find("timestamp:1700000000");
  // Both stamps are 20 characters long, so nothing but the comment changes. The signature over the
  // package still fits, and only the second signature can tell.
  file.replace(at, 20, "timestamp:1900000000");
  EXPECT_FALSE(minisign_verify("x", key.pubkey(), base64_encode(file)).ok());
}

TEST(Minisign, GivesTheSignedTrustedComment) {
  SigningKey key;
  auto s = minisign_verify("x", key.pubkey(), key.sign("x", "ED", "timestamp:1\tfile:a\tversion:2.0.0"));
  ASSERT_TRUE(s.ok()) << s.error();
  // The comment comes back without its "trusted comment: " label, ready to be searched for the
  // file and the version.
  EXPECT_EQ(*s, "timestamp:1\tfile:a\tversion:2.0.0");
}

// The decision alone: no address here is ever contacted.
TEST(UpdateUrl, HttpOnlyToThisMachineJudgedOnTheHostReached) {
  // Plain http is allowed only to this machine, which includes all of 127.x.x.x, and other schemes
  // are refused even there. In the rows with "@", the text before it is user info, so the host
  // reached is 192.0.2.2. Names that merely begin with a loopback name or address do not count.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://updates.example.com/latest.json", true},
      {"HTTPS://updates.example.com/latest.json", true},
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://127.1.2.3/latest.json", true},
      {"http://localhost/latest.json", true},
      {"http://[::1]:8080/latest.json", true},
      {"http://127.0.0.1:1@192.0.2.2/latest.json", false},
      {"http://localhost:x@192.0.2.2/latest.json", false},
      {"http://[::1]:1@192.0.2.2/latest.json", false},
      {"http://127.0.0.1.192.0.2.2.nip.io/latest.json", false},
      {"http://localhost.example.com/latest.json", false},
      {"http://192.0.2.2/latest.json", false},
      {"ftp://127.0.0.1/latest.json", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update_url_allowed(c.url), c.ok) << c.url;
}

class Updater : public ::testing::Test {
 protected:
  // Leaves every test with a running server, an installed file reading "old build" and a correctly
  // signed offer of 99.0.0; tests then change just the part they are about.
  void SetUp() override {
    package = std::string(300'000, 'p') + "end";
    // The manifest is written out anew for each request, so offer can replace it between calls
    // without restarting the server.
    server.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest.dump(), "application/json");
    });
    // Sends text exactly as given, for manifests that should not pass through a JSON object first.
    server.Get("/raw.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(raw_manifest, "application/json");
    });
    // What a hostile server sends: bytes without end.
    server.Get(R"(/endless(/.*)?)", [](const httplib::Request&, httplib::Response& res) {
      // The offset is ignored, so the body has no end. The stream stops when write fails, once the
      // client has dropped the connection.
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, '{');
        return sink.write(block.data(), block.size());
      });
    });
    server.Get("/pkg/zudoze.AppImage", [this](const httplib::Request& req, httplib::Response& res) {
      // Counting starts at 1, so with cut_first at 1 the first request is cut and the second is
      // served whole.
      int n = ++package_requests;
      if (n <= cut_first) {
        // The first try gets half the file, later ones nothing; then the connection drops.
        const size_t half = req.has_header("Range") ? 0 : package.size() / 2;
        // The full size is announced although at most half is sent, which lets the client see that
        // the body fell short.
        res.set_content_provider(package.size(), "application/octet-stream",
                                 [this, half](size_t offset, size_t, httplib::DataSink& sink) {
                                   // For the 300,003-byte package half is 150,001: the first round
                                   // sends that much, and the next starts at that offset and
                                   // breaks off. With half at 0 the break comes at once.
                                   if (offset >= half) return false;
                                   sink.write(package.data(), half);
                                   return true;
                                 });
        return;
      }
      // Counts only ranged requests that are served. The handler passes the whole package, and the
      // HTTP library cuts it down to the requested range.
      if (req.has_header("Range")) ++ranged_requests;
      res.set_content(package, "application/octet-stream");
    });
    // Port 0 is not fixed in advance: the system picks a free one, so the address can be built
    // only after binding.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    base = "http://127.0.0.1:" + std::to_string(port);
    // Listening blocks until the server is stopped, hence its own thread.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    rig.app.data_dir = dir.path();
    rig.app.settings.set("updater.endpoint", base + "/latest.json");
    rig.app.settings.set("updater.pubkey", key.pubkey());
    rig.app.settings.set("updater.appimage", dir / "Zudoze.AppImage");
    // Known content in the target file lets the refusal tests prove that it was not touched.
    ASSERT_TRUE(write_file_atomic(dir / "Zudoze.AppImage", "old build").ok());
    offer("99.0.0", key.sign(package));
  }
  void TearDown() override {
    // The stop must come first, as the join would otherwise wait on a server that is still
    // listening.
    server.stop();
    thread.join();
  }
  // The signature is passed in and not computed, so a test can offer one that does not fit the
  // package. Without a size the entry has no "size" field at all. The same entry is listed for
  // both machine types, so the tests do not depend on the one they run on.
  void offer(const std::string& version, const std::string& signature, const std::string& path = "/pkg/zudoze.AppImage",
             std::optional<size_t> size = std::nullopt) {
    nlohmann::json entry = {{"url", base + path}, {"signature", signature}};
    if (size) entry["size"] = *size;
    manifest = {{"version", version},
                {"notes", "Faster start"},
                {"pub_date", "2026-12-01T00:00:00Z"},
                {"platforms", {{"linux-x86_64-appimage", entry}, {"linux-aarch64-appimage", entry}}}};
  }
  std::string installed() { return *read_file(dir / "Zudoze.AppImage"); }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string base;
  std::string package;
  nlohmann::json manifest;
  std::string raw_manifest;
  std::atomic<int> package_requests{0}, ranged_requests{0};
  int cut_first = 0;
  SigningKey key;
  TempDir dir;
  // Declared last and so destroyed first: the plugins are gone before the temporary folder is.
  Rig rig;
};

TEST_F(Updater, FindsANewerVersion) {
  auto a = rig.call("plugin:updater|check");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["version"], "99.0.0");
  EXPECT_EQ(a.value["body"], "Faster start");
  EXPECT_EQ(a.value["date"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(a.value["currentVersion"], app_info().version);
}

TEST_F(Updater, OffersNothingAtOrBelowTheRunningVersion) {
  // An equal version, a lower one and one with only two parts all give a successful answer of
  // null; having no update is not an error.
  for (const std::string v : {app_info().version, std::string("1.0.0"), std::string("0.9")}) {
    offer(v, key.sign(package));
    auto a = rig.call("plugin:updater|check");
    ASSERT_TRUE(a.ok) << a.error();
    EXPECT_TRUE(a.value.is_null()) << v;
  }
}

TEST_F(Updater, InstallsAVerifiedPackageOverTheAppImage) {
  auto a = rig.call("plugin:updater|download_and_install");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(installed(), package);
  long long total = 0, received = 0;
  std::vector<std::string> kinds;
  for (auto& [name, payload] : rig.events.all()) {
    if (name != kUpdaterEvent) continue;
    kinds.push_back(payload["event"]);
    if (payload["event"] == "Started") total = payload["data"]["contentLength"];
    // The chunk lengths must add up to the length announced in Started, which is checked below.
    if (payload["event"] == "Progress") received += payload["data"]["chunkLength"].get<long long>();
  }
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), "Started");
  EXPECT_EQ(kinds.back(), "Finished");
  EXPECT_EQ(total, static_cast<long long>(package.size()));
  EXPECT_EQ(received, total);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "updates" / "zudoze.AppImage.part"));
}

TEST_F(Updater, RefusesABadSignatureAndKeepsTheOldBuild) {
  // The key is the right one, but it signed other bytes than the server sends.
  offer("99.0.0", key.sign(package + "tampered"));
  auto a = rig.call("plugin:updater|download_and_install");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error().find("refused"), std::string::npos) << a.error();
  EXPECT_EQ(installed(), "old build");
}

TEST_F(Updater, ResumesAnInterruptedDownload) {
  cut_first = 1;
  auto a = rig.call("plugin:updater|download_and_install");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(installed(), package);
  // The first request brings 150,001 bytes and the second asks for the rest, 150,002. The progress
  // sum below then equals the package size only if no byte is counted twice.
  EXPECT_EQ(package_requests.load(), 2);
  EXPECT_EQ(ranged_requests.load(), 1);
  long long received = 0;
  for (auto& [name, payload] : rig.events.all())
    if (name == kUpdaterEvent && payload["event"] == "Progress")
      received += payload["data"]["chunkLength"].get<long long>();
  EXPECT_EQ(received, static_cast<long long>(package.size()));
}

TEST_F(Updater, GivesUpAfterThreeInterruptedTries) {
  // A fourth request would be served whole, so the failure shows that the client stops after
  // three.
  cut_first = 3;
  auto a = rig.call("plugin:updater|download_and_install");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error().find("interrupted"), std::string::npos) << a.error();
  EXPECT_EQ(installed(), "old build");
}

TEST_F(Updater, InstallsOnlyThePackageSignedAsTheOfferedVersion) {
  struct Case {
    const char* name;
    std::string comment;
    bool ok;
  } cases[] = {
      {"an old release offered as new", "timestamp:1700000000\tfile:zudoze.AppImage\tversion:1.0.0", false},
      {"a newer release than offered", "timestamp:1700000000\tfile:zudoze.AppImage\tversion:100.0.0", false},
      {"no version signed", "timestamp:1700000000\tfile:zudoze.AppImage", false},
      {"another file", "timestamp:1700000000\tfile:zudoze_99.0.0_amd64.deb\tversion:99.0.0", false},
      {"the offered release", "timestamp:1700000000\tfile:zudoze.AppImage\tversion:99.0.0", true},
  };
  // Each signature is valid for the package, so only the file and version in the signed comment
  // decide. The accepted row has to stay last, since it replaces the "old build" that the others
  // compare with.
  for (const auto& c : cases) {
    offer("99.0.0", key.sign(package, "ED", c.comment));
    auto a = rig.call("plugin:updater|download_and_install");
    EXPECT_EQ(a.ok, c.ok) << c.name << ": " << (a.ok ? "" : a.error());
    EXPECT_EQ(installed(), c.ok ? package : "old build") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "updates" / "zudoze.AppImage.part")) << c.name;
  }
}

TEST_F(Updater, StopsAnEndlessManifest) {
  // The body never ends, so an answer can come only from the size cap, reached after sixteen
  // blocks of 64 KiB.
  rig.app.settings.set("updater.endpoint", base + "/endless");
  for (const char* command : {"plugin:updater|check", "plugin:updater|download_and_install"}) {
    auto a = rig.call(command);
    ASSERT_FALSE(a.ok) << command;
    EXPECT_EQ(a.error(), "The update manifest is larger than 1 MiB") << command;
  }
}

// A manifest under the size cap whose value nests half a million levels:
// copying it recursed once per level and overflowed the checking thread.
TEST_F(Updater, RefusesAManifestNestedBeyondReason) {
  const size_t depth = 500'000;
  raw_manifest = R"({"version":"999.0.0","platforms":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  // Twice 500,000 brackets and a short frame stay under 1,048,576 bytes, so the refusal must come
  // from the nesting and not from the size cap.
  ASSERT_LT(raw_manifest.size(), size_t{1} << 20);
  rig.app.settings.set("updater.endpoint", base + "/raw.json");
  for (const char* command : {"plugin:updater|check", "plugin:updater|download_and_install"}) {
    auto a = rig.call(command);
    ASSERT_FALSE(a.ok) << command;
    EXPECT_EQ(a.error(), "The update manifest cannot be read") << command;
  }
  EXPECT_EQ(installed(), "old build");
}

// Fields of the wrong kind are a manifest without a package, never a throw.
TEST(UpdateManifest, ReadsOnlyTheFieldsOfTheRightKind) {
  // The same entry for either machine the tests run on.
  auto both = [](const std::string& entry) {
    return R"({"linux-x86_64":)" + entry + R"(,"linux-aarch64":)" + entry + "}";
  };
  // A wrong kind in an optional field such as notes still leaves an offer, while a bad url or
  // platforms value does not.
  struct Case {
    const char* name;
    std::string text;
    bool offers;
  } cases[] = {
      {"a good one", R"({"version":"9.0.0","platforms":)" + both(R"({"url":"u","signature":"s"})") + "}", true},
      {"notes a number", R"({"version":"9.0.0","notes":5,"platforms":)" + both(R"({"url":"u","signature":"s"})") + "}",
       true},
      {"no platforms", R"({"version":"9.0.0"})", false},
      {"platforms a list", R"({"version":"9.0.0","platforms":[1]})", false},
      {"entry without url", R"({"version":"9.0.0","platforms":)" + both(R"({"signature":"s"})") + "}", false},
      {"url a list", R"({"version":"9.0.0","platforms":)" + both(R"({"url":[],"signature":"s"})") + "}", false},
      {"nested 129 deep", R"({"version":"9.0.0","x":)" + std::string(129, '[') + std::string(129, ']') + "}", false},
  };
  for (const auto& c : cases) {
    auto r = read_update_manifest(c.text, "1.0.0", false);
    EXPECT_EQ(r.ok() && r->has_value(), c.offers) << c.name;
    // A successful but empty result also counts as no offer, so this asks for a real error in the
    // refused rows.
    if (!c.offers) EXPECT_FALSE(r.ok()) << c.name;
  }
}

TEST_F(Updater, StopsAPackageLargerThanItsDeclaredSize) {
  struct Case {
    const char* name;
    std::string path;
    size_t size;
  } cases[] = {
      {"a whole package past its size", "/pkg/zudoze.AppImage", 1000},
      {"an endless package", "/endless/zudoze.AppImage", 1000},
      {"a package short of its size", "/pkg/zudoze.AppImage", 400'000},
  };
  // The package has 300,003 bytes, so a declared 1000 is too small and 400,000 too large. Its
  // signature is valid, which leaves the size as the reason for refusing both.
  for (const auto& c : cases) {
    offer("99.0.0", key.sign(package), c.path, c.size);
    auto a = rig.call("plugin:updater|download_and_install");
    ASSERT_FALSE(a.ok) << c.name;
    EXPECT_EQ(installed(), "old build") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "updates" / "zudoze.AppImage.part")) << c.name;
  }
  // The exact size is accepted, so it is the mismatch that is refused and not the presence of the
  // field.
  offer("99.0.0", key.sign(package), "/pkg/zudoze.AppImage", package.size());
  auto a = rig.call("plugin:updater|download_and_install");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(installed(), package);
}

TEST_F(Updater, FetchesNothingButHttpsOffThisMachine) {
  rig.app.settings.set("updater.endpoint", "http://example.com/latest.json");
  auto a = rig.call("plugin:updater|check");
  EXPECT_FALSE(a.ok);
  // Looks for the reason in the text, because a failed connection would also give an unsuccessful
  // answer.
  EXPECT_NE(a.error().find("not https"), std::string::npos) << a.error();
}

}  // namespace
}  // namespace zudoze::host
