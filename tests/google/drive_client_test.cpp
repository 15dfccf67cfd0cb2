// The Drive REST client against the loopback fake: request addresses, the
// retry rule with its sleeps, the exact failure texts, and the strict records.
#include <gtest/gtest.h>

#include "fake_drive.h"
#include "google/drive_api.h"
#include "google/drive_records.h"

namespace zudoze {
namespace {

using testing::FakeDrive;
using testing::Fault;

// Drives the real client over HTTP against FakeDrive and checks both sides: what the client
// returns, and what the fake logged or stored. Tests script faults that the next matching requests
// consume, then compare results, error texts and the sleeps the recording sleeper noted, so
// retries cost no real waiting. The fixture's context is built from the client, the fake's
// settings and the sleeper, so those members must stay declared before it. The DriveRecords tests
// need no server and feed text directly to the decoders.
class DriveClient : public ::testing::Test {
 protected:
  FakeDrive drive;
  google::HttpClient http;
  testing::RecordingSleeper sleeper;
  google::DriveContext ctx = google::DriveContext::make(http, "good-token", drive.config(), sleeper.fn());
  std::vector<long> slept() const { return *sleeper.slept; }
};

// Three waits separate four attempts, each twice as long as the one before; a request that uses
// them all has failed at least three times.
const std::vector<long> kAllSleeps = {500, 1000, 2000};

TEST_F(DriveClient, LookupEscapesAndEncodesTheQuery) {
  auto id = drive.add_folder("root", "Bob's notes");
  auto found = google::drive_find_folder(ctx, "root", "Bob's notes", true);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->value_or(""), id);
  auto log = drive.requests();
  ASSERT_EQ(log.size(), 1u);
  // The log keeps the request target as it was sent, still percent-encoded, so this checks the
  // encoding too: %27 is a quote, %5C the backslash put before the one in the name, %20 a space.
  EXPECT_NE(log[0].find("q=name%3D%27Bob%5C%27s%20notes%27%20and%20%27root%27%20in%20parents%20and%20trashed%3Dfalse"),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[0].find("fields=files%28id%2CmimeType%29"), std::string::npos);
  EXPECT_EQ(google::escape_drive_query("a'b\\'c"), "a\\'b\\\\'c");
}

TEST_F(DriveClient, LookupPicksTheWantedKind) {
  // Drive allows a file and a folder of the same name in one parent, so a match on the name alone
  // is not enough.
  auto file = drive.add_file("root", "x", "f");
  auto folder = drive.add_folder("root", "x");
  EXPECT_EQ(google::drive_find_folder(ctx, "root", "x", true)->value_or(""), folder);
  EXPECT_EQ(google::drive_find_folder(ctx, "root", "x", false)->value_or(""), file);
  // Nothing found is a successful answer holding no value, not an error.
  EXPECT_FALSE(google::drive_find_folder(ctx, "root", "y", true)->has_value());
}

// Each attempt takes one scripted fault, so the number of faults in a row decides whether the
// fourth attempt still succeeds. A case must use up all its faults, since a leftover would hit the
// next case.
TEST_F(DriveClient, RetryRuleAndFailureTexts) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    bool listing;               // else a folder lookup
    std::string expect_prefix;  // empty: success
    std::vector<long> sleeps;
  };
  Fault s503{503, "busy"};
  Fault s429{429, "slow down"};
  // Status 200 with drop set: the answer starts but breaks off before any body byte, which the
  // client treats as a failed request and tries again.
  Fault dropped{200, "", true};
  Fault s401{401, "nope"};
  const std::vector<Case> cases = {
      {"three 503 then success", {s503, s503, s503}, false, "", kAllSleeps},
      {"four 503", {s503, s503, s503, s503}, false, "Drive lookup failed (503 Service Unavailable): busy", kAllSleeps},
      {"429 then success", {s429}, true, "", {500}},
      {"four drops", {dropped, dropped, dropped, dropped}, false, "Drive request failed after retries: ", kAllSleeps},
      {"503s then a drop", {s503, s503, s503, dropped}, true, "Drive request failed after retries: ", kAllSleeps},
      {"401 on a lookup", {s401}, false, "Drive lookup failed (401 Unauthorized): nope", {}},
      {"401 on a listing", {s401}, true, google::kExpiredConnection, {}},
      {"four 500 on a listing",
       {Fault{}, Fault{}, Fault{}, Fault{}},
       true,
       "Drive list failed (500 Internal Server Error): {\"error\":\"scripted\"}",
       kAllSleeps},
  };
  // Gives the lookups something to find, though a case that ends in success only checks that no
  // error came back.
  drive.add_folder("root", "kb");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all the cases, so the sleeps of the previous one have to go.
    sleeper.slept->clear();
    for (auto& f : c.faults) drive.script("GET", "/drive/v3/files", f);
    std::string error;
    if (c.listing) {
      auto r = google::drive_list_children(ctx, "root");
      if (!r) error = r.error();
    } else {
      auto r = google::drive_find_folder(ctx, "root", "kb", true);
      if (!r) error = r.error();
    }
    if (c.expect_prefix.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.substr(0, c.expect_prefix.size()), c.expect_prefix) << error;
      // A prefix ending in a space is followed by the HTTP client's own description, which can
      // vary; it is only required to be there.
      if (c.expect_prefix.back() == ' ') {
        EXPECT_GT(error.size(), c.expect_prefix.size());
      }
    }
    EXPECT_EQ(slept(), c.sleeps);
  }
}

TEST_F(DriveClient, UnreachableServerGivesTheClientsTextAfterFourAttempts) {
  platform::NativeSettings s;
  // Port 1 on the loopback address is expected to have no listener, so connecting fails without
  // reaching the fake.
  s.set("drive.api_base", "http://127.0.0.1:1/drive/v3");
  auto dead = google::DriveContext::make(http, "t", google::GoogleConfig::from(s), sleeper.fn());
  auto r = google::drive_list_children(dead, "root");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Drive request failed after retries: error sending request", 0), 0u) << r.error();
  // Three sleeps stand for four attempts, the same rule as for a connection that breaks.
  EXPECT_EQ(slept(), kAllSleeps);
}

TEST_F(DriveClient, ListingFollowsPageTokens) {
  // The client asks for 1000 per page, but the fake serves the smaller of the two numbers. Five
  // files then take three requests: the first without a token, then p2, then p4.
  drive.set_page_size(2);
  for (int i = 0; i < 5; ++i) drive.add_file("root", "n" + std::to_string(i) + ".md", "x");
  auto all = google::drive_list_children(ctx, "root");
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all->size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*all)[i].name, "n" + std::to_string(i) + ".md");
  auto log = drive.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("pageSize=1000&fields=nextPageToken%2Cfiles%28id%2Cname%2CmimeType%2Cmd5Checksum%"
                        "2CmodifiedTime%2Csize%29&q="),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[2].find("&pageToken=p4"), std::string::npos);

  // Only the last page fails, and the pages already read are not returned as a partial listing.
  // One scripted 403 is enough because it is not retried; a second attempt would have succeeded.
  drive.script("GET", "pageToken=p4", Fault{403, "denied"});
  auto failed = google::drive_list_children(ctx, "root");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Drive list failed (403 Forbidden): denied");
}

TEST_F(DriveClient, TrashAndUpload) {
  auto id = drive.add_file("root", "a.md", "old");
  EXPECT_TRUE(google::drive_trash_file(ctx, id).ok());
  EXPECT_TRUE(drive.item(id)->trashed);
  EXPECT_TRUE(google::drive_trash_file(ctx, "gone_id").ok());  // 404 counts as done
  // The text is looked for anywhere in the target, so this one would match an upload address as
  // well. The trash request just below is the next PATCH and takes it.
  drive.script("PATCH", "/drive/v3/files/", Fault{403, "x"});
  EXPECT_EQ(google::drive_trash_file(ctx, id).error(), "Drive trash failed (403 Forbidden)");

  auto f = drive.add_file("root", "b.md", "something");
  // An empty body is a valid upload and must replace the old content, not be skipped.
  ASSERT_TRUE(google::drive_upload_media(ctx, f, "").ok());
  EXPECT_EQ(drive.item(f)->content, "");
  ASSERT_TRUE(google::drive_upload_media(ctx, f, "new text").ok());
  EXPECT_EQ(drive.item(f)->content, "new text");

  // Drive keeps something else than what was sent: never taken as written.
  drive.set_wrong_md5(true);
  auto bad = google::drive_upload_media(ctx, f, "more");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("checksum"), std::string::npos);
  drive.set_wrong_md5(false);

  // Four faults cover every attempt; with three, the last one would go through. The final answer's
  // body ends up in the error text.
  for (int i = 0; i < 4; ++i) drive.script("PATCH", "/upload/", Fault{500, "oops"});
  EXPECT_EQ(google::drive_upload_media(ctx, f, "x").error(), "Drive upload failed (500 Internal Server Error): oops");
  // Identifiers go into addresses: only URL-safe ones are used.
  EXPECT_FALSE(google::drive_upload_media(ctx, "../x", "x").ok());
  // The question mark would end the path and start a query, so the request would address something
  // else.
  EXPECT_FALSE(google::drive_trash_file(ctx, "a?b").ok());
}

// Serves `size` bytes of a repeating pattern, counting how often it starts
// over; `fail_at` makes reading fail there, `short_by` ends it early.
class PatternSource : public google::BodySource {
 public:
  // The size given here is the one announced, whatever fail_at and short_by do to the reading
  // later.
  explicit PatternSource(uint64_t size) : size_(size) {}
  uint64_t size() const override { return size_; }
  // Going back to the start lets a repeated attempt send the same bytes again. The first attempt
  // rewinds too, so rewinds equals the number of attempts.
  Status rewind() override {
    ++rewinds;
    at_ = 0;
    return {};
  }
  Result<size_t> read(char* buf, size_t cap) override {
    // Checked only when a read begins, so an earlier read may already have passed fail_at. With
    // 100000 and full 64 KiB pieces, two reads deliver 131072 bytes and the third fails.
    if (fail_at && at_ >= *fail_at) return err("disk gone");
    // size() still reports the full length, so the sender sees fewer bytes than announced.
    // short_by must not exceed size_, as the subtraction is unsigned.
    const uint64_t end = size_ - short_by;
    // In pieces of at most 64 KiB, as a file's reads may come.
    size_t n = static_cast<size_t>(std::min<uint64_t>({cap, 65536, end - at_}));
    // Each byte depends on its position alone, so a body that is resumed or shifted gives another
    // checksum. At the end n is 0, which tells the caller that nothing is left.
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>('a' + (at_ + i) % 26);
    at_ += n;
    return n;
  }
  // The complete content for comparison, ignoring fail_at and short_by and leaving the reading
  // position alone.
  std::string all() const {
    std::string out(size_, '\0');
    for (uint64_t i = 0; i < size_; ++i) out[i] = static_cast<char>('a' + i % 26);
    return out;
  }
  int rewinds = 0;
  std::optional<uint64_t> fail_at;
  uint64_t short_by = 0;

 private:
  uint64_t size_;
  uint64_t at_ = 0;
};

// An upload read in pieces is sent whole again on every attempt, and what
// Drive stored is checked against what was sent.
TEST_F(DriveClient, UploadFromASource) {
  auto f = drive.add_file("root", "big.bin", "");
  // 3 MiB is 48 pieces of 64 KiB, so the body cannot arrive in a single read.
  PatternSource source(3 << 20);
  // The fake reads the whole body before it looks for a fault, so both failed attempts really sent
  // everything.
  drive.script("PATCH", "/upload/", Fault{503, "busy"});
  drive.script("PATCH", "/upload/", Fault{503, "busy"});
  std::string md5;
  auto up = google::drive_upload_media(ctx, f, source, nullptr, &md5);
  ASSERT_TRUE(up.ok()) << up.error();
  // Two refused attempts and the successful one.
  EXPECT_EQ(source.rewinds, 3);
  EXPECT_EQ(slept(), (std::vector<long>{500, 1000}));
  EXPECT_EQ(drive.item(f, false)->md5, google::md5_hex_of(source.all()));
  EXPECT_EQ(md5, google::md5_hex_of(source.all()));

  struct Case {
    const char* name;
    std::optional<uint64_t> fail_at;
    uint64_t short_by;
    std::string error_part;
  };
  // The first source breaks in the middle; the second announces 200000 bytes and delivers 199990.
  // Neither may count as a finished upload.
  for (const Case& c : {Case{"read fails", 100000, 0, "disk gone"}, Case{"ends early", {}, 10, "ended early"}}) {
    SCOPED_TRACE(c.name);
    PatternSource bad(200000);
    bad.fail_at = c.fail_at;
    bad.short_by = c.short_by;
    auto failed = google::drive_upload_media(ctx, f, bad);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find(c.error_part), std::string::npos) << failed.error();
    EXPECT_EQ(drive.item(f, false)->md5, google::md5_hex_of(source.all()));  // what was there stays
  }
}

// A download is answered as soon as its status is known, under the same
// retry rule; its body is read in pieces, and a body that breaks off fails.
TEST_F(DriveClient, DownloadAsAStream) {
  const std::string content(300000, 'x');
  auto f = drive.add_file("root", "a.bin", content);
  // The address is put together by hand because the stream interface below takes a ready request.
  const std::string url = ctx.api_base + "/files/" + f + "?alt=media";
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    long status;       // 0: no answer
    std::string body;  // what reading gives before the end or the break
    bool breaks;       // reading ends with an error
    std::vector<long> sleeps;
  };
  Fault s503{503, "busy"};
  Fault dropped{200, "", true};
  // After four 503 answers the last one is handed over as a stream with its status and body, so
  // the caller must check the status. A break before the first body byte counts as no answer and
  // is retried. Once "piece" has arrived the stream is already open, and the break shows up while
  // reading.
  const std::vector<Case> cases = {
      {"plain", {}, 200, content, false, {}},
      {"503 then the file", {s503}, 200, content, false, {500}},
      {"four 503", {s503, s503, s503, s503}, 503, "busy", false, kAllSleeps},
      {"drops, then the file", {dropped, dropped}, 200, content, false, {500, 1000}},
      {"four drops", {dropped, dropped, dropped, dropped}, 0, "", false, kAllSleeps},
      {"breaks off after a piece", {Fault{200, "", true, false, "piece"}}, 200, "piece", true, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    sleeper.slept->clear();
    // The query text limits the faults to downloads of content.
    for (auto& fault : c.faults) drive.script("GET", "?alt=media", fault);
    auto stream = google::drive_open(ctx, google::drive_request(ctx, "GET", url));
    // Compared before any reading, since the retries belong to opening the stream.
    EXPECT_EQ(slept(), c.sleeps);
    if (c.status == 0) {
      ASSERT_FALSE(stream.ok());
      EXPECT_EQ(stream.error().rfind("Drive request failed after retries: ", 0), 0u) << stream.error();
      continue;
    }
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ((*stream)->status(), c.status);
    std::string got;
    std::string error;
    // Much smaller than the 300000 bytes of content, so the loop has to join many pieces.
    char buf[7000];
    for (;;) {
      auto n = (*stream)->read(buf, sizeof buf);
      if (!n) {
        error = n.error();
        break;
      }
      // Zero bytes without an error is the regular end; a broken body must give an error instead,
      // or a cut file would pass as whole.
      if (*n == 0) break;
      ASSERT_LE(*n, sizeof buf);
      got.append(buf, *n);
    }
    // A plain comparison keeps a mismatch from printing 300000 characters; the length is enough to
    // start from.
    EXPECT_TRUE(got == c.body) << got.size() << " bytes";
    EXPECT_EQ(!error.empty(), c.breaks) << error;
  }
}

TEST_F(DriveClient, EnsureFolder) {
  auto existing = drive.add_folder("root", "kb");
  drive.clear_log();
  EXPECT_EQ(*google::drive_ensure_folder(ctx, "root", "kb", true), existing);
  // An existing folder costs one lookup and no create.
  EXPECT_EQ(drive.count("POST", ""), 0u);
  EXPECT_EQ(drive.count("GET", ""), 1u);

  // The create answers 500 although it took effect: the repeated lookup finds
  // the folder, with no sleep and no second POST.
  drive.clear_log();
  // The last true is perform: the fake creates the folder and then reports failure. Sending the
  // POST again without looking first would leave two folders.
  drive.script("POST", "/drive/v3/files", Fault{500, "lost", false, true});
  auto made = google::drive_ensure_folder(ctx, "root", "new", true);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), *drive.find("root", "new"));
  EXPECT_EQ(drive.count("POST", ""), 1u);
  EXPECT_TRUE(slept().empty());

  // Another device created the folder between our lookup and our create:
  // both settle on the oldest and our empty duplicate goes to the trash.
  auto older = drive.add_folder("root", "race");
  // This empty list answers the first lookup only, hiding the older folder so that the client goes
  // on to create its own. Later lookups see both.
  drive.script("GET", "/drive/v3/files", Fault{200, "{\"files\":[]}"});
  auto settled = google::drive_ensure_folder(ctx, "root", "race", true);
  ASSERT_TRUE(settled.ok()) << settled.error();
  EXPECT_EQ(*settled, older);
  EXPECT_EQ(drive.children("root").size(), 3u);  // kb, new, race: the duplicate is trashed

  // A file is made without a folder MIME type.
  auto file = google::drive_ensure_folder(ctx, "root", "kb", false);
  ASSERT_TRUE(file.ok());
  EXPECT_NE(*file, existing);
  EXPECT_NE(drive.item(*file)->mime, FakeDrive::kFolder);

  // Here the create does not take effect, so looking again finds nothing and the client uses all
  // its attempts.
  for (int i = 0; i < 4; ++i) drive.script("POST", "/drive/v3/files", Fault{503, "full"});
  sleeper.slept->clear();
  EXPECT_EQ(google::drive_ensure_folder(ctx, "root", "never", true).error(),
            "Drive create failed (503 Service Unavailable): full");
  EXPECT_EQ(slept(), kAllSleeps);
  // A single fault suffices because 400 is final; another POST would have created the folder.
  drive.script("POST", "/drive/v3/files", Fault{400, "bad"});
  EXPECT_EQ(google::drive_ensure_folder(ctx, "root", "never", true).error(),
            "Drive create failed (400 Bad Request): bad");
}

TEST(DriveRecords, StrictDecoding) {
  struct Case {
    const char* body;
    bool ok;
  };
  // Unknown fields and blanks after the value are accepted. Refused are a missing, null or
  // differently spelled required field, a number where Drive sends text (size), a repeated key,
  // text after the value, and an id that is not URL-safe. nextPageToken may be null.
  const Case lists[] = {
      {R"({})", true},
      {R"({"files":[{"id":"a1","name":"n","mimeType":"text/plain"}]})", true},
      {R"({"files":[{"id":"a1","name":"n","mimeType":"m","size":"12","extra":{"x":[1,{}]}}]} )", true},
      {R"({"files":[{"id":"a1","name":"n","mimeType":"m","size":12}]})", false},
      {R"({"files":[{"id":"a1","mimeType":"m"}]})", false},
      {R"({"files":[{"id":null,"name":"n","mimeType":"m"}]})", false},
      {R"({"files":[{"id":"a1","Name":"n","mimeType":"m"}]})", false},
      {R"({"files":null})", false},
      {R"({"files":[],"files":[]})", false},
      {R"({"files":[]} x)", false},
      {R"([])", false},
      {R"({"files":[{"id":"../up","name":"n","mimeType":"m"}]})", false},
      {R"({"files":[{"id":"a b","name":"n","mimeType":"m"}]})", false},
      {R"({"files":[],"nextPageToken":null})", true},
  };
  for (auto& c : lists) {
    auto r = google::decode_list_resp(c.body);
    EXPECT_EQ(r.ok(), c.ok) << c.body;
    if (!r.ok()) {
      // The same text for each refusal, whatever the cause.
      EXPECT_EQ(r.error(), "error decoding response body");
    }
  }
  auto one = google::decode_list_resp(R"({"files":[{"id":"a1","name":"n","mimeType":"m"}]})");
  // Optional fields that are absent stay unset instead of becoming empty text or zero.
  EXPECT_FALSE(one->files[0].md5Checksum || one->files[0].modifiedTime || one->files[0].size);
  EXPECT_FALSE(one->nextPageToken);

  // The record types differ: a lookup row may lack mimeType, giving empty text, but may not hold
  // null there, while a lock row takes a null modifiedTime as absent.
  EXPECT_EQ(google::decode_lookup_rows(R"({"files":[{"id":"a"}]})")->at(0).mimeType, "");
  EXPECT_FALSE(google::decode_lookup_rows(R"({"files":[{"id":"a","mimeType":null}]})").ok());
  EXPECT_FALSE(google::decode_lock_rows(R"({"files":[{"id":"a","modifiedTime":null}]})")->at(0).modifiedTime);
  EXPECT_FALSE(google::decode_id_resp(R"({"id":"a","id":"a"})").ok());
  EXPECT_EQ(google::decode_id_resp(R"({"kind":"k","id":"abc","x":{"y":[1,2]}})")->id, "abc");
  auto ch = google::decode_changes_resp(R"({"newStartPageToken":"78"})");
  EXPECT_TRUE(ch->changes.empty() && !ch->nextPageToken);
  // An entry that is null or lacks its fields is still counted, so the caller can see that
  // something changed.
  EXPECT_EQ(google::decode_changes_resp(R"({"changes":[null]})")->changes.size(), 1u);
  EXPECT_EQ(google::decode_changes_resp(R"({"changes":[{}]})")->changes.size(), 1u);
  // A missing start token does not fail the decoding, so the caller has to check for it.
  EXPECT_FALSE(google::decode_tok_resp("{}")->startPageToken);
}

TEST(DriveRecords, SizeText) {
  // Drive sends sizes as text. A leading plus is accepted; signs alone, negative numbers, stray
  // characters and absent text give 0. The largest 64-bit value is still read, and one more gives
  // 0 instead of wrapping around.
  const std::pair<std::optional<std::string>, uint64_t> cases[] = {
      {"123", 123},
      {"+7", 7},
      {"-1", 0},
      {"", 0},
      {"+", 0},
      {"1a2", 0},
      {"123456789012345678901", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 0},
      {std::nullopt, 0},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(google::parse_drive_size(text), want) << text.value_or("<absent>");
}

TEST(DriveRecords, StatusText) {
  EXPECT_EQ(google::status_text(404), "404 Not Found");
  EXPECT_EQ(google::status_text(503), "503 Service Unavailable");
  // A code without a known name still gives a readable text.
  EXPECT_EQ(google::status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace zudoze
