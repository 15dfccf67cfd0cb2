// The Drive store over the loopback fake: the folder walk with its skip and
// duplicate rules, path resolution through the cache, the nine operations,
// the checked delete and the change position.
#include "drive/drive_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/fs.h"
#include "google/fake_drive.h"
#include "common/timestamp.h"
#include "support/temp_dir.h"

namespace zudoze {
namespace {

using drive::DriveStore;
using testing::FakeDrive;
using testing::Fault;

class DriveStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = zudoze::testing::make_temp_dir("zudoze-drive-store");
    folder = drive.add_folder("root", "kb");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::unique_ptr<DriveStore> store(bool with_token_file = true) {
    return std::make_unique<DriveStore>(
        DriveStore::Options{"good-token", folder, with_token_file ? drive::drive_changes_token_path(dir) : std::nullopt,
                            drive.config(), sleeper.fn()});
  }
  std::map<std::string, std::string> listing(DriveStore& s) {
    auto l = s.list();
    EXPECT_TRUE(l.ok()) << l.error();
    std::map<std::string, std::string> out;
    if (l)
      for (auto& e : *l) out[e.path] = e.hash;
    return out;
  }

  FakeDrive drive;
  testing::RecordingSleeper sleeper;
  std::filesystem::path dir;
  std::string folder;
};

TEST_F(DriveStoreTest, WalkSkipsHiddenPartialAndUnsafeNames) {
  drive.add_file(folder, ".hidden", "h");
  drive.add_file(folder, "draft.part", "d");
  drive.add_file(folder, ".part", "p");
  auto config = drive.add_folder(folder, ".config");
  drive.add_file(config, "inside.md", "i");
  drive.add_file(folder, "part", "1");
  drive.add_file(folder, "x.parts", "2");
  // Names that would climb out of the Knowledge Base, or are no plain name.
  drive.add_file(folder, "a/../../x", "evil");
  drive.add_file(folder, "..", "evil");
  drive.add_file(folder, "back\\slash", "evil");
  auto sub = drive.add_folder(folder, "sub");
  drive.add_file(sub, "n.md", "n");
  auto s = store();
  auto l = listing(*s);
  std::vector<std::string> paths;
  for (auto& [p, h] : l) paths.push_back(p);
  EXPECT_EQ(paths, (std::vector<std::string>{"part", "sub/n.md", "x.parts"}));
  auto cache = s->cache_snapshot();
  EXPECT_TRUE(cache.count("sub") && cache.at("sub").isFolder);
  EXPECT_FALSE(cache.count(".config"));
}

TEST_F(DriveStoreTest, WalkSettlesDuplicateFileNames) {
  const uint64_t ten = FakeDrive::kEpoch, eleven = FakeDrive::kEpoch + 3600;
  for (bool older_first : {true, false}) {
    SCOPED_TRACE(older_first);
    auto sub = drive.add_folder(folder, older_first ? "o1" : "o2");
    auto first = drive.add_file(sub, "a.md", older_first ? "ten" : "eleven", older_first ? ten : eleven);
    auto second = drive.add_file(sub, "a.md", older_first ? "eleven" : "ten", older_first ? eleven : ten);
    auto s = store();
    auto l = s->list();
    ASSERT_TRUE(l.ok());
    std::string prefix = older_first ? "o1/" : "o2/";
    int seen = 0;
    for (auto& e : *l) {
      if (e.path != prefix + "a.md") continue;
      ++seen;
      EXPECT_EQ(e.hash, google::md5_hex_of("eleven"));
      EXPECT_EQ(e.mtimeMs, eleven * 1000);
      EXPECT_EQ(e.size, 6u);
    }
    EXPECT_EQ(seen, 1);
    const std::string loser = older_first ? first : second;
    const std::string winner = older_first ? second : first;
    EXPECT_TRUE(drive.item(loser)->trashed);
    EXPECT_EQ(s->cache_snapshot().at(prefix + "a.md").id, winner);
  }
}

TEST_F(DriveStoreTest, WalkEqualTimesAndFailedTrash) {
  auto first = drive.add_file(folder, "a.md", "one", FakeDrive::kEpoch);
  auto second = drive.add_file(folder, "a.md", "two", FakeDrive::kEpoch);
  drive.script("PATCH", "/drive/v3/files/", Fault{403, "no"});
  auto s = store();
  auto l = s->list();
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l->size(), 2u);  // both listed when the trash fails
  EXPECT_EQ(s->cache_snapshot().at("a.md").id, second);
  EXPECT_FALSE(drive.item(first)->trashed);
  // With the trash working, the one listed first goes.
  auto again = s->list();
  ASSERT_EQ(again->size(), 1u);
  EXPECT_TRUE(drive.item(first)->trashed);
  EXPECT_EQ(again->at(0).hash, google::md5_hex_of("two"));
}

TEST_F(DriveStoreTest, WalkMergesFoldersAndKeepsFileBesideFolder) {
  auto n1 = drive.add_folder(folder, "notes");
  auto n2 = drive.add_folder(folder, "notes");
  drive.add_file(n1, "x.md", "x");
  drive.add_file(n2, "y.md", "y");
  auto a_folder = drive.add_folder(folder, "a");
  drive.add_file(a_folder, "in.md", "i");
  auto a_file = drive.add_file(folder, "a", "file");
  auto bare = drive.add_file(folder, "bare.md", "b");
  drive.set_bare(bare);
  auto s = store();
  auto l = s->list();
  ASSERT_TRUE(l.ok());
  std::map<std::string, sync::StoreEntry> by;
  for (auto& e : *l) by[e.path] = e;
  EXPECT_TRUE(by.count("notes/x.md") && by.count("notes/y.md") && by.count("a") && by.count("a/in.md"));
  auto cache = s->cache_snapshot();
  EXPECT_EQ(cache.at("notes").id, n1);
  EXPECT_EQ(cache.at("a").id, a_file);
  EXPECT_EQ(by.at("bare.md").hash, "");
  EXPECT_EQ(by.at("bare.md").mtimeMs, 0u);
  EXPECT_EQ(by.at("bare.md").size, 0u);
  EXPECT_EQ(parse_rfc3339_ms("2024-05-01T10:00:00.123Z").value_or(0), FakeDrive::kEpoch * 1000);
}

TEST_F(DriveStoreTest, ResolutionUsesTheCacheAndNameQueries) {
  auto notes = drive.add_folder(folder, "notes");
  drive.add_file(notes, "a.md", "A");
  drive.add_file(notes, "it's.md", "q");
  auto s = store();
  ASSERT_TRUE(s->list().ok());
  drive.clear_log();
  auto hit = s->resolve_path("notes/a.md");
  ASSERT_TRUE(hit.ok() && hit->has_value());
  EXPECT_TRUE(drive.requests().empty());

  auto fresh = store();
  drive.clear_log();
  auto miss = fresh->resolve_path("notes/b.md");
  ASSERT_TRUE(miss.ok());
  EXPECT_FALSE(miss->has_value());
  EXPECT_EQ(drive.requests().size(), 2u);
  EXPECT_FALSE(fresh->resolve_path("")->has_value());
  EXPECT_FALSE(fresh->resolve_path("/")->has_value());
  EXPECT_EQ(drive.requests().size(), 2u);

  drive.clear_log();
  auto quoted = fresh->resolve_path("notes/it's.md");
  ASSERT_TRUE(quoted.ok() && quoted->has_value());
  EXPECT_NE(drive.requests().back().find("it%5C%27s.md"), std::string::npos);
  EXPECT_TRUE(fresh->cache_snapshot().count("notes/it's.md"));
  EXPECT_FALSE(fresh->cache_snapshot().count("notes"));  // intermediate parts are not cached

  EXPECT_EQ(drive::split_path_segments("a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(drive::split_path_segments("/").empty());
}

TEST_F(DriveStoreTest, FailedListingKeepsTheCache) {
  drive.add_file(folder, "a.md", "A");
  auto s = store();
  ASSERT_TRUE(s->list().ok());
  for (int i = 0; i < 4; ++i) drive.script("GET", "/drive/v3/files?", Fault{500, "down"});
  auto failed = s->list();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Drive list failed (500 Internal Server Error): down");
  drive.clear_log();
  EXPECT_EQ(*s->read("a.md"), "A");
  EXPECT_EQ(drive.requests().size(), 1u);  // straight to the download
}

TEST_F(DriveStoreTest, ReadAndWrite) {
  auto notes = drive.add_folder(folder, "notes");
  auto a = drive.add_file(notes, "a.md", "A");
  auto s = store();
  EXPECT_EQ(s->read("notes/zz.md").error(), "not found on Drive: notes/zz.md");
  EXPECT_FALSE(s->read_optional("notes/zz.md")->has_value());
  ASSERT_TRUE(s->list().ok());

  drive.clear_log();
  ASSERT_TRUE(s->write("notes/a.md", "A2").ok());
  EXPECT_EQ(drive.requests().size(), 1u);
  EXPECT_EQ(drive.item(a)->content, "A2");

  drive.clear_log();
  ASSERT_TRUE(s->write("notes/new/b.md", "B").ok());
  EXPECT_EQ(drive.count("POST", ""), 2u);
  EXPECT_EQ(drive.count("PATCH", "/upload/"), 1u);
  auto cache = s->cache_snapshot();
  EXPECT_TRUE(cache.at("notes/new").isFolder);
  EXPECT_FALSE(cache.at("notes/new/b.md").isFolder);
  EXPECT_EQ(drive.tree(folder).at("notes/new/b.md"), "B");

  // A name taken by a folder: the file is made beside it.
  drive.add_folder(folder, "c.md");
  ASSERT_TRUE(store()->write("c.md", "C").ok());
  EXPECT_EQ(drive.tree(folder).at("c.md"), "C");

  // Paths that would leave the folder never reach Drive.
  for (const char* bad : {"../x", "a/../../x", "/abs", "a\\b", "a//b", "./a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(s->write(bad, "x").ok());
    EXPECT_FALSE(s->read(bad).ok());
    EXPECT_FALSE(s->remove(bad).ok());
  }

  // A cached file deleted on Drive since the listing is written anew.
  ASSERT_TRUE(s->list().ok());
  auto a_id = *drive.find(notes, "a.md");
  drive.script("PATCH", "/upload/drive/v3/files/" + a_id, Fault{404, "gone"});
  ASSERT_TRUE(s->write("notes/a.md", "A3").ok());
  EXPECT_EQ(drive.tree(folder).at("notes/a.md"), "A3");

  // A cached file that another device deleted and created anew is found again.
  ASSERT_TRUE(s->list().ok());
  auto old_b = *drive.find(*drive.find(*drive.find(folder, "notes"), "new"), "b.md");
  drive.script("GET", "/files/" + old_b + "?alt=media", Fault{404, "gone"});
  EXPECT_EQ(*s->read("notes/new/b.md"), "B");
}

TEST_F(DriveStoreTest, Delete) {
  drive.add_file(folder, "a.md", "1");
  drive.add_file(folder, "a.md", "2");
  auto s = store();
  ASSERT_TRUE(s->remove("a.md").ok());
  EXPECT_FALSE(drive.find(folder, "a.md"));

  ASSERT_TRUE(s->remove("gone.md").ok());
  EXPECT_FALSE(s->cache_snapshot().count("gone.md"));

  drive.add_folder(folder, "notes");
  drive.add_file(folder, "notes", "file");
  ASSERT_TRUE(s->remove("notes").ok());
  auto kids = drive.children(folder);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0].mime, FakeDrive::kFolder);

  drive.clear_log();
  ASSERT_TRUE(s->remove("x/a.md").ok());
  for (auto& r : drive.requests()) EXPECT_EQ(r.find("a.md%27"), std::string::npos) << r;

  drive.add_file(folder, "d.md", "d");
  drive.script("DELETE", "/files/", Fault{403, "locked"});
  EXPECT_EQ(s->remove("d.md").error(), "Drive delete failed (403 Forbidden): locked");
}

TEST_F(DriveStoreTest, CheckedDeleteKeepsAFileChangedOnDrive) {
  auto id = drive.add_file(folder, "a.md", "planned");
  auto s = store();
  ASSERT_TRUE(s->list().ok());
  drive.edit(id, "changed elsewhere");
  auto r = s->remove_if("a.md", sync::Expected::content(google::md5_hex_of("planned")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_TRUE(drive.item(id).has_value());

  auto ok = s->remove_if("a.md", sync::Expected::content(google::md5_hex_of("changed elsewhere")));
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(*ok);
  EXPECT_FALSE(drive.item(id).has_value());

  // A conditional write refuses to replace what it did not expect.
  auto b = drive.add_file(folder, "b.md", "theirs");
  auto w = s->write_if("b.md", "mine", sync::Expected::absent());
  ASSERT_TRUE(w.ok());
  EXPECT_FALSE(*w);
  EXPECT_EQ(drive.item(b)->content, "theirs");
  auto w2 = s->write_if("b.md", "mine", sync::Expected::content(google::md5_hex_of("theirs")));
  ASSERT_TRUE(w2.ok() && *w2);
  EXPECT_EQ(drive.item(b)->content, "mine");
}

TEST_F(DriveStoreTest, LockFiles) {
  auto s = store();
  ASSERT_TRUE(s->write_lock("lock text").ok());
  ASSERT_TRUE(s->write_lock("second").ok());
  auto locks = s->list_locks();
  ASSERT_TRUE(locks.ok());
  ASSERT_EQ(locks->size(), 2u);
  EXPECT_EQ(locks->at(0).text, "lock text");
  EXPECT_GT(locks->at(0).modifiedMs, 0u);
  EXPECT_TRUE(listing(*s).empty());  // lock files are never listed

  drive.script("GET", locks->at(1).id + "?alt=media", Fault{404, "x"});
  auto partial = s->list_locks();
  EXPECT_EQ(partial->at(1).text, "");

  drive.script("GET", "/drive/v3/files?", Fault{403, "x"});
  auto refused = s->list_locks();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Drive lock listing failed (403 Forbidden)");

  ASSERT_TRUE(s->remove_lock(locks->at(0).id).ok());
  ASSERT_TRUE(s->remove_lock(locks->at(0).id).ok());  // 404: already gone
  drive.script("DELETE", "/files/", Fault{500, "x"});
  drive.script("DELETE", "/files/", Fault{500, "x"});
  drive.script("DELETE", "/files/", Fault{500, "x"});
  drive.script("DELETE", "/files/", Fault{500, "x"});
  EXPECT_EQ(s->remove_lock(locks->at(1).id).error(), "Drive lock delete failed (500 Internal Server Error)");

  // The creation is sent once.
  drive.clear_log();
  drive.script("POST", "/drive/v3/files", Fault{200, "", true});
  auto failed = s->write_lock("x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(drive.count("POST", ""), 1u);
  drive.script("POST", "/drive/v3/files", Fault{409, "x"});
  EXPECT_EQ(s->write_lock("x").error(), "Drive lock create failed (409 Conflict)");
}

// Hands out a text in small pieces and cannot start over, as a download does.
class OnePass : public sync::ChunkReader {
 public:
  explicit OnePass(std::string text) : text_(std::move(text)) {}
  Result<size_t> next(char* buf, size_t cap) override {
    const size_t n = std::min({cap, size_t{1000}, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

// A file the plan expected to be new: another device makes one of the same
// name while this one is created, and the older is kept. It is replaced only
// when it already holds these bytes; else both contents stay for the next
// run, which keeps both.
TEST_F(DriveStoreTest, AnOlderTwinMadeMeanwhileIsNotOverwritten) {
  struct Case {
    const char* theirs;
    bool written;
  };
  for (bool in_pieces : {false, true}) {
    for (const Case& c : {Case{"theirs", false}, Case{"mine", true}}) {
      SCOPED_TRACE(c.theirs);
      SCOPED_TRACE(in_pieces);
      auto s = store();
      const std::string name = std::string("new-") + c.theirs + ".md";
      drive.race_next_create(c.theirs);
      OnePass mine("mine");
      std::string hash;
      auto w = in_pieces ? s->write_chunks_if(name, mine, sync::Expected::absent(), hash)
                         : s->write_if(name, "mine", sync::Expected::absent());
      ASSERT_TRUE(w.ok()) << w.error();
      EXPECT_EQ(*w, c.written);
      auto read = store()->read(name);
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, c.theirs);
      EXPECT_EQ(listing(*store()).size(), 1u);
      ASSERT_TRUE(s->remove(name).ok());
    }
  }
}

// Contents move in pieces both ways, and a failed attempt sends the same
// bytes again, also from a source that cannot start over.
TEST_F(DriveStoreTest, CopiesInPieces) {
  const std::string text(250000, 'p');
  auto s = store();
  for (bool new_file : {true, false}) {
    SCOPED_TRACE(new_file);
    drive.script("PATCH", "/upload/", Fault{503, "busy"});
    OnePass from(text + (new_file ? "1" : "2"));
    std::string hash;
    auto w = s->write_chunks_if("p/big.md", from, sync::Expected::anything(), hash);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_TRUE(*w);
    EXPECT_EQ(hash, google::md5_hex_of(text + (new_file ? "1" : "2")));
    EXPECT_EQ(drive.tree(folder).at("p/big.md"), text + (new_file ? "1" : "2"));
  }
  // The check comes first: nothing is sent when Drive holds something else.
  drive.clear_log();
  OnePass refused("x");
  std::string hash;
  auto w = s->write_chunks_if("p/big.md", refused, sync::Expected::content(google::md5_hex_of("other")), hash);
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_FALSE(*w);
  EXPECT_EQ(drive.count("PATCH", "/upload/"), 0u);

  auto source = s->open_chunks("p/big.md");
  ASSERT_TRUE(source.ok()) << source.error();
  std::string got;
  char buf[4096];
  for (;;) {
    auto n = (*source)->next(buf, sizeof buf);
    ASSERT_TRUE(n.ok()) << n.error();
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_TRUE(got == text + "2");
  EXPECT_EQ(s->open_chunks("p/none.md").error(), "not found on Drive: p/none.md");

  // A download that breaks off is made again, passing over what was handed
  // out once it is found the same; a file that changed meanwhile fails.
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::string error_prefix;  // empty: the whole file
  };
  const Fault same{200, "", true, false, text.substr(0, 5000)};
  const Fault other{200, "", true, false, "not the file"};
  const std::vector<Case> cases = {
      {"one break", {same}, ""},
      {"breaks in the first piece", {Fault{200, "", true, false, "pp"}, same}, ""},
      {"four breaks", {same, same, same, same}, "Drive request failed after retries: "},
      {"changed meanwhile", {other}, "Drive download failed: the file changed on Drive while it was read"},
  };
  const std::string id = s->cache_snapshot().at("p/big.md").id;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& f : c.faults) drive.script("GET", id + "?alt=media", f);
    auto reader = s->open_chunks("p/big.md");
    ASSERT_TRUE(reader.ok()) << reader.error();
    std::string read;
    std::string error;
    for (;;) {
      auto n = (*reader)->next(buf, sizeof buf);
      if (!n.ok()) {
        error = n.error();
        break;
      }
      if (*n == 0) break;
      read.append(buf, *n);
    }
    if (c.error_prefix.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(read == text + "2");
    } else {
      EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << error;
    }
  }
}

// A conflict asks for the hashes of both sides: Drive's own checksum serves,
// and only an item without one is read.
TEST_F(DriveStoreTest, ContentHash) {
  drive.add_file(folder, "a.md", "alpha");
  auto bare = drive.add_file(folder, "bare.md", "bare");
  drive.set_bare(bare);
  auto s = store();
  drive.clear_log();
  EXPECT_EQ(*s->content_hash("a.md"), google::md5_hex_of("alpha"));
  EXPECT_EQ(drive.count("GET", "alt=media"), 0u);
  EXPECT_EQ(*s->content_hash("bare.md"), google::md5_hex_of("bare"));
  EXPECT_EQ(drive.count("GET", "alt=media"), 1u);
  EXPECT_EQ(s->content_hash("none.md").error(), "not found on Drive: none.md");
}

TEST_F(DriveStoreTest, ChangePosition) {
  using sync::RemoteChange;
  auto token_file = dir / "sync" / "drive-changes-token";
  EXPECT_EQ(store(false)->remote_unchanged(), RemoteChange::Unknown);

  auto first = store();
  EXPECT_EQ(first->remote_unchanged(), RemoteChange::Unknown);  // nothing saved yet
  ASSERT_TRUE(first->list().ok());
  first->save_change_token();
  ASSERT_TRUE(std::filesystem::exists(token_file));

  EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Unchanged);

  // A change made while a run lists is seen by the next run: the saved
  // position is the one taken before the listing.
  auto during = store();
  EXPECT_EQ(during->remote_unchanged(), RemoteChange::Unchanged);
  drive.add_file(folder, "late.md", "x");
  ASSERT_TRUE(during->list().ok());
  during->save_change_token();
  EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Changed);

  // Another folder's position says nothing about this one.
  auto other_folder = drive.add_folder("root", "other");
  auto other = std::make_unique<DriveStore>(DriveStore::Options{
      "good-token", other_folder, drive::drive_changes_token_path(dir), drive.config(), sleeper.fn()});
  EXPECT_EQ(other->remote_unchanged(), RemoteChange::Unknown);

  // The bare token text that older versions kept is read too, for any
  // folder: an older file does not force a full run.
  auto fresh = store();
  ASSERT_TRUE(fresh->list().ok());
  fresh->save_change_token();
  const Json record = Json::parse(*zudoze::read_file(token_file));
  for (const std::string& old : {record["token"].get<std::string>(), record["token"].get<std::string>() + "\n"}) {
    ASSERT_TRUE(zudoze::write_file_atomic(token_file, old).ok());
    EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Unchanged) << old;
    EXPECT_EQ(other->remote_unchanged(), RemoteChange::Unchanged) << old;
  }
  drive.add_file(folder, "later.md", "x");
  EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Changed);
  for (const char* junk : {"", "two words", "{\"token\":5}"}) {
    ASSERT_TRUE(zudoze::write_file_atomic(token_file, junk).ok());
    EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Unknown) << junk;
  }

  // Drive no longer knows the position: the file goes.
  fresh->save_change_token();
  drive.expire_change_tokens();
  EXPECT_EQ(store()->remote_unchanged(), RemoteChange::Unknown);
  EXPECT_FALSE(std::filesystem::exists(token_file));
}

}  // namespace
}  // namespace zudoze
