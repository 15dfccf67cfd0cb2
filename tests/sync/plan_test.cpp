/*
 * Checks the planning half of sync on plain maps and strings, with no store or device involved.
 * Listings of both sides, the base map of what was last agreed and the tombstones of deletions go
 * into plan_sync, which returns the actions to carry out. Further tests cover the steps around it:
 * indexing a listing, naming conflict copies, refusing to spread an emptied side, and working out
 * the next base map. The rest pin the text forms of base maps and tombstones, where a looser
 * reader or a changed writer would alter what a later run takes as agreed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "common/text.h"
#include "sync/plan.h"
#include "sync/sync_store.h"

namespace zudoze::sync {
namespace {

using K = SyncAction::Kind;

// One row of the decision table: what each side lists (hash or none), the
// base, an optional tombstone, and the expected action (none for no action).
struct DecisionCase {
  const char* name;
  // A null local, remote or base means that side has no entry for the path. The hashes are only
  // compared for equality, so short made-up strings will do.
  const char* local;
  const char* remote;
  const char* base;
  std::optional<Tombstone> tomb;
  // File times in the listings; they decide which side of a conflict is newer and whether a
  // tombstone is later than the file. Rows give 0 for a side that has no file.
  uint64_t local_ms;
  uint64_t remote_ms;
  std::optional<K> expected;
  // Compared only in rows that expect a Conflict.
  bool local_newer = false;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, PlansTheTablesAction) {
  const auto& c = GetParam();
  ListingMap l, r;
  BaseMap b;
  TombstoneMap t;
  const std::string path = "notes/x.md";
  if (c.local) l[path] = StoreEntry{path, c.local, c.local_ms, 1};
  if (c.remote) r[path] = StoreEntry{path, c.remote, c.remote_ms, 1};
  // The base time is 5 in all rows while the file times vary: deleted_remotely has a file time of
  // 1 and still counts as unchanged, because its hash equals the base hash.
  if (c.base) b[path] = BaseEntry{c.base, 5};
  if (c.tomb) t[path] = *c.tomb;
  auto plan = plan_sync(l, r, b, "Laptop 100", t);
  // A row without an expected action demands an empty plan, so an extra harmless-looking action
  // fails too.
  if (!c.expected) {
    EXPECT_TRUE(plan.empty());
    return;
  }
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].kind, *c.expected);
  EXPECT_EQ(plan[0].path, path);
  if (*c.expected == K::Conflict || *c.expected == K::SetAside)
    EXPECT_EQ(plan[0].copyName, "notes/x (conflict Laptop 100).md");
  if (*c.expected == K::Conflict) EXPECT_EQ(plan[0].localNewer, c.local_newer);
}

// The path must be the one the Decision test plans for, since the test files the tombstone under
// that key.
Tombstone tomb(const char* hash, uint64_t ts) { return Tombstone{"notes/x.md", hash, "Other 1", ts}; }

// A tombstone deletes a file without a base only if the hash matches and the file is older: h1 at
// 49 against a tombstone at 50 is deleted, at 50 it is uploaded. In a conflict equal times count
// as local newer, as the 7 and 7 row shows. Where a base exists and the local file still matches
// it, a missing remote file means DeleteLocal, even beside a tombstone with another hash.
INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        DecisionCase{"same_content_any_base", "h1", "h1", "h0", {}, 1, 9, std::nullopt},
        DecisionCase{"same_content_no_base", "h1", "h1", nullptr, {}, 1, 9, std::nullopt},
        DecisionCase{"remote_changed", "h0", "h2", "h0", {}, 1, 1, K::Download},
        DecisionCase{"local_changed", "h1", "h0", "h0", {}, 1, 1, K::Upload},
        DecisionCase{"both_changed", "h1", "h2", "h0", {}, 10, 5, K::Conflict, true},
        DecisionCase{"both_changed_remote_newer", "h1", "h2", "h0", {}, 5, 10, K::Conflict, false},
        DecisionCase{"first_sync_differs_equal_times", "h1", "h2", nullptr, {}, 7, 7, K::Conflict, true},
        DecisionCase{"deleted_remotely", "h0", nullptr, "h0", {}, 1, 0, K::DeleteLocal},
        DecisionCase{"deleted_remotely_changed_locally", "h1", nullptr, "h0", {}, 1, 0, K::Upload},
        DecisionCase{"local_only_tombstone_counts", "h1", nullptr, nullptr, tomb("h1", 50), 49, 0, K::DeleteLocal},
        DecisionCase{"local_only_tombstone_same_time", "h1", nullptr, nullptr, tomb("h1", 50), 50, 0, K::Upload},
        // The shared side lost a version this device never agreed on (another
        // device's edit, or an emptying from outside): sending this copy up in
        // its place would replace that version on the devices that hold it.
        DecisionCase{"local_only_tombstone_other_hash", "h1", nullptr, nullptr, tomb("h9", 50), 1, 0, K::SetAside},
        DecisionCase{"local_only_tombstone_other_hash_later_file", "h1", nullptr, nullptr, tomb("h9", 50), 60, 0,
                     K::SetAside},
        DecisionCase{"deleted_remotely_changed_locally_tombstone_of_base", "h1", nullptr, "h0", tomb("h0", 50), 1, 0,
                     K::Upload},
        DecisionCase{"deleted_remotely_changed_locally_tombstone_unseen", "h1", nullptr, "h0", tomb("h9", 50), 1, 0,
                     K::SetAside},
        DecisionCase{"deleted_remotely_tombstone_unseen", "h0", nullptr, "h0", tomb("h9", 50), 1, 0, K::DeleteLocal},
        DecisionCase{"local_only_new", "h1", nullptr, nullptr, {}, 1, 0, K::Upload},
        DecisionCase{"deleted_locally", nullptr, "h0", "h0", {}, 0, 1, K::DeleteRemote},
        DecisionCase{"deleted_locally_changed_remotely", nullptr, "h2", "h0", {}, 0, 1, K::Download},
        DecisionCase{"remote_only_tombstone_counts", nullptr, "h2", nullptr, tomb("h2", 50), 0, 10, K::DeleteRemote},
        DecisionCase{"remote_only_tombstone_later_file", nullptr, "h2", nullptr, tomb("h2", 50), 0, 60, K::Download},
        DecisionCase{"remote_only_new", nullptr, "h2", nullptr, {}, 0, 1, K::Download},
        DecisionCase{"base_only", nullptr, nullptr, "h0", {}, 0, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The local file that already bears the conflict name forces the copy of a.md to a numbered one.
// It also comes first in the plan, because a space sorts before a dot in byte order.
TEST(Plan, ActionsComeInPathOrderAndConflictCopiesNeverReplaceAFile) {
  ListingMap l{{"b.md", {"b.md", "1", 1, 1}},
               {"a.md", {"a.md", "1", 1, 1}},
               {"a (conflict D 1).md", {"a (conflict D 1).md", "x", 1, 1}}};
  ListingMap r{{"b.md", {"b.md", "2", 1, 1}}, {"a.md", {"a.md", "2", 1, 1}}, {"c.md", {"c.md", "3", 1, 1}}};
  // With an empty base, differing contents are conflicts and a file on one side only is copied
  // across. That makes four actions: an upload, two conflicts and a download.
  auto plan = plan_sync(l, r, {}, "D 1", {});
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].path, "a (conflict D 1).md");
  EXPECT_EQ(plan[1].path, "a.md");
  EXPECT_EQ(plan[1].copyName, "a (conflict D 1 2).md");
  EXPECT_EQ(plan[2].copyName, "b (conflict D 1).md");
  EXPECT_EQ(plan[3].kind, K::Download);
}

TEST(Plan, TombstonesOnlyDeleteOnADeviceWithoutABase) {
  // A device that syncs already got this note after its last sync (it was
  // restored with its old content): it is uploaded, not deleted again.
  ListingMap l{{"x.md", {"x.md", "h1", 10, 1}}, {"y.md", {"y.md", "h2", 10, 1}}};
  ListingMap r{{"y.md", {"y.md", "h2", 10, 1}}};
  TombstoneMap t{{"x.md", {"x.md", "h1", "Other 1", 50}}};
  // The base has an entry for y.md but none for x.md. One entry is enough to mark the device as
  // having synced before, so the matching tombstone for x.md does not delete it.
  auto plan = plan_sync(l, r, BaseMap{{"y.md", {"h2", 10}}}, "D 1", t);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].kind, K::Upload);
  // The same listings with an empty base: now the tombstone at 50 beats the file time of 10. y.md
  // is equal on both sides and gives no action, so x.md is the first entry.
  EXPECT_EQ(plan_sync(l, r, {}, "D 1", t)[0].kind, K::DeleteLocal);
}

// The label goes before the last dot of the file name alone, so dots in folder names and a leading
// dot do not count as an extension. Slashes, backslashes and control characters in the label
// become underscores; otherwise a label such as "../../etc 1" would add folders to the path.
TEST(CopyName, Table) {
  struct Case {
    const char* path;
    const char* label;
    const char* expected;
  } cases[] = {
      {"notes/ideas.md", "Laptop 1700000000", "notes/ideas (conflict Laptop 1700000000).md"},
      {"ideas.md", "D", "ideas (conflict D).md"},
      {"archive.tar.gz", "D", "archive.tar (conflict D).gz"},
      {"README", "D", "README (conflict D)"},
      {".env", "D", ".env (conflict D)"},
      {"a/.b/c.d/file", "D", "a/.b/c.d/file (conflict D)"},
      {"x.md", "../../etc 1", "x (conflict .._.._etc 1).md"},
      {"x.md", "a\\b\tc\x7f 1", "x (conflict a_b_c_ 1).md"},
  };
  for (const auto& c : cases) {
    std::string got = copy_name(c.path, c.label);
    EXPECT_EQ(got, c.expected) << c.path;
    // Whatever the label holds, the result must still be a path the store accepts.
    EXPECT_TRUE(check_store_path(got).ok()) << got;
  }
}

// The higher time wins wherever it stands: b.md keeps the entry at 9 over the later one at 2. With
// equal times the later entry wins, so a.md ends with hash 2.
TEST(IndexListing, DuplicatesKeepTheNewestAndWarnOnce) {
  std::vector<std::string> warnings;
  auto map = index_listing({{"a.md", "1", 5, 1}, {"a.md", "2", 5, 1}, {"b.md", "3", 9, 1}, {"b.md", "4", 2, 1}},
                           "remote", warnings);
  EXPECT_EQ(map.at("a.md").hash, "2");
  EXPECT_EQ(map.at("b.md").hash, "3");
  EXPECT_EQ(warnings, (std::vector<std::string>{"duplicate name on remote: a.md (kept the newest)",
                                                "duplicate name on remote: b.md (kept the newest)"}));
}

// Entries that come in path order go to the end of the map without a
// search; any other order must give the same map and warnings.
TEST(IndexListing, OrderOfTheListingDoesNotMatter) {
  // Byte order puts '-' before '.' before '/', so a-b.md, a.md and a/x.md are in path order here.
  // The duplicated a/x.md has different times, since a tie would depend on the order of the
  // listing.
  const std::vector<StoreEntry> sorted{
      {"a-b.md", "1", 1, 1}, {"a.md", "2", 1, 1}, {"a/x.md", "3", 1, 1}, {"a/x.md", "4", 2, 1}, {"b.md", "5", 1, 1}};
  std::vector<std::string> sorted_warnings;
  const ListingMap expected = index_listing(sorted, "local", sorted_warnings);
  // Each row lists positions in sorted. The first two put the newer a/x.md before the older one,
  // the last puts it after.
  const std::vector<std::vector<size_t>> orders{{4, 3, 2, 1, 0}, {2, 0, 4, 3, 1}, {1, 2, 3, 0, 4}};
  for (const auto& order : orders) {
    std::vector<StoreEntry> shuffled;
    for (size_t i : order) shuffled.push_back(sorted[i]);
    std::vector<std::string> warnings;
    const ListingMap got = index_listing(shuffled, "local", warnings);
    ASSERT_EQ(got.size(), expected.size());
    // The winner of the duplicate is spelled out as 4, so the test does not merely compare
    // index_listing with itself.
    for (auto& [path, e] : expected) EXPECT_EQ(got.at(path).hash, path == "a/x.md" ? "4" : e.hash) << path;
    EXPECT_EQ(warnings, sorted_warnings);
  }
}

TEST(BaseMap, HeldPathsKeepTheirOldEntry) {
  ListingMap l{{"held.md", {"held.md", "new", 9, 1}},
               {"new-held.md", {"new-held.md", "n", 9, 1}},
               {"free.md", {"free.md", "f", 7, 1}}};
  BaseMap b{{"held.md", {"old", 1}}, {"gone.md", {"g", 1}}};
  // A held path keeps its old entry, and new-held.md, which has none, gets no entry at all.
  // gone.md is not held and no longer listed, so it drops out. Only free.md is taken from the
  // listing.
  auto next = build_base_map(l, b, {"held.md", "new-held.md"});
  EXPECT_EQ(next.size(), 2u);
  EXPECT_EQ(next.at("held.md").hash, "old");
  EXPECT_EQ(next.at("free.md").hash, "f");
  EXPECT_EQ(next.at("free.md").mtimeMs, 7u);
}

TEST(BaseMap, AfterAPlanOnlyWhatWasAgreedIsRecorded) {
  ListingMap l{{"same.md", {"same.md", "s", 3, 1}},
               {"up.md", {"up.md", "u1", 3, 1}},
               {"skipped.md", {"skipped.md", "k1", 3, 1}},
               {"saved-during-run.md", {"saved-during-run.md", "a", 3, 1}}};
  ListingMap r{{"same.md", {"same.md", "s", 3, 1}},
               {"up.md", {"up.md", "u0", 3, 1}},
               {"skipped.md", {"skipped.md", "k0", 3, 1}},
               {"saved-during-run.md", {"saved-during-run.md", "a", 3, 1}},
               {"del.md", {"del.md", "d", 3, 1}}};
  BaseMap b{{"up.md", {"u0", 1}}, {"skipped.md", {"k0", 1}}, {"del.md", {"d", 1}}};
  // The time of 0 is a filler: the entry recorded for up.md must end with the 8 from the listing
  // taken after the run.
  BaseMap agreed{{"up.md", {"u2", 0}}};  // the upload carried newer bytes than listed
  ListingMap after{{"same.md", {"same.md", "s", 3, 1}},
                   {"up.md", {"up.md", "u2", 8, 1}},
                   {"saved-during-run.md", {"saved-during-run.md", "changed", 9, 1}}};
  // The path set names what was planned, agreed holds what was carried across, and the second set
  // holds the deletions done. skipped.md is planned but in neither of the other two, so it keeps
  // its base entry. saved-during-run.md was never planned and was equal on both sides, so its
  // earlier hash is recorded.
  auto next = agreed_base_map(l, r, b, {}, {"up.md", "skipped.md", "del.md"}, agreed, {"del.md"}, after);
  EXPECT_EQ(next.at("same.md").hash, "s");
  EXPECT_EQ(next.at("up.md").hash, "u2");
  EXPECT_EQ(next.at("up.md").mtimeMs, 8u);
  EXPECT_EQ(next.at("skipped.md").hash, "k0");          // not carried out: decided again next time
  EXPECT_EQ(next.at("saved-during-run.md").hash, "a");  // the edit made during the run is not agreed
  EXPECT_FALSE(next.count("del.md"));
}

// An empty listing against a non-empty base may be an unmounted folder rather than a wish to
// delete everything. Refusal needs an empty side, a base and planned deletions together.
TEST(BaseMap, EmptiedSideIsRefusedOnlyWhenItWouldDelete) {
  BaseMap b{{"a.md", {"1", 1}}};
  ListingMap full{{"a.md", {"a.md", "1", 1, 1}}};
  std::vector<SyncAction> del_remote{{K::DeleteRemote, "a.md", "", false}};
  std::vector<SyncAction> del_local{{K::DeleteLocal, "a.md", "", false}};
  TombstoneMap none, deleted{{"a.md", {"a.md", "1", "D 1", 5}}};
  EXPECT_TRUE(refuse_emptied_side({}, full, b, del_remote, &none).has_value());
  // An emptied local side is refused with or without tombstones at hand.
  EXPECT_TRUE(refuse_emptied_side({}, full, b, del_remote, nullptr).has_value());
  EXPECT_TRUE(refuse_emptied_side(full, {}, b, del_local, &none).has_value());
  // Notes deleted by sync runs left tombstones: the remote side was emptied on purpose.
  EXPECT_FALSE(refuse_emptied_side(full, {}, b, del_local, &deleted).has_value());
  // For an emptied remote side a null tombstone map does not refuse, unlike an empty one. Null and
  // empty are therefore different inputs and must not be merged.
  EXPECT_FALSE(refuse_emptied_side(full, {}, b, del_local, nullptr).has_value());
  // Neither side is empty, so a planned deletion is an ordinary one.
  EXPECT_FALSE(refuse_emptied_side(full, full, b, del_remote, &none).has_value());
  // Without a base nothing was agreed earlier, and the plan deletes nothing.
  EXPECT_FALSE(refuse_emptied_side({}, full, {}, {}, &none).has_value());
}

// The order is by bytes, so "A/ü.md" comes before "z.md" whatever the locale.
TEST(BaseMapFile, WrittenCompactInByteOrderAndReadStrictly) {
  BaseMap b{{"z.md", {"00112233445566778899aabbccddeeff", 5}}, {"A/ü.md", {"ffeeddccbbaa99887766554433221100", 0}}};
  std::string text = serialize_base_map(b);
  EXPECT_EQ(text,
            "{\"A/ü.md\":{\"hash\":\"ffeeddccbbaa99887766554433221100\",\"mtimeMs\":0},"
            "\"z.md\":{\"hash\":\"00112233445566778899aabbccddeeff\",\"mtimeMs\":5}}");
  auto back = parse_base_map(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().size(), 2u);

  // Key order and unknown keys are accepted, but a missing, wrongly typed or negative value is
  // not. A repeated key is refused at both levels, and so is text after the closing brace.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a":{"mtimeMs":1,"hash":"h","extra":true}})", true},
      {R"({})", true},
      {R"({"a":{"hash":"h"}})", false},
      {R"({"a":{"hash":1,"mtimeMs":1}})", false},
      {R"({"a":{"hash":"h","mtimeMs":-1}})", false},
      {R"({"a":{"hash":"h","hash":"g","mtimeMs":1}})", false},
      {R"({"a":{"hash":"h","mtimeMs":1},"a":{"hash":"h","mtimeMs":1}})", false},
      {R"({"a":{"hash":"h","mtimeMs":1}} x)", false},
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_base_map(c.text).ok(), c.ok) << c.text;
}

// Base maps are read in one pass when they are in the written form; the
// JSON reader decides everything else. Both must agree on every text.
void expect_readers_agree(const std::string& text) {
  auto fast = parse_base_map(text);
  auto json = parse_base_map_json(text);
  // This ASSERT leaves only this helper; the calling test goes on to its next text.
  ASSERT_EQ(fast.ok(), json.ok()) << text;
  if (fast.ok()) EXPECT_EQ(fast.value(), json.value()) << text;
}

TEST(BaseMapFile, OnePassReaderAgreesWithTheJsonReader) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a":{"hash":"h","mtimeMs":1},"b":{"hash":"g","mtimeMs":0}})", true},
      {R"({"b":{"hash":"g","mtimeMs":0},"a":{"hash":"h","mtimeMs":1}})", true},  // out of order
      {R"({"a":{"hash":"h","mtimeMs":1},"a":{"hash":"h","mtimeMs":1}})", false},
      {R"({"a\"b":{"hash":"h","mtimeMs":1}})", true},
      {R"({"\u00fc.md":{"hash":"h","mtimeMs":1},"ü.md":{"hash":"h","mtimeMs":1}})", false},
      {R"({"a":{"hash":"h","mtimeMs":01}})", false},
      {R"({"a":{"hash":"h","mtimeMs":18446744073709551615}})", true},
      {R"({"a":{"hash":"h","mtimeMs":18446744073709551616}})", false},
      {R"({"a":{"hash":"h","mtimeMs":1.0}})", false},
      {R"({"a":{"hash":"h","mtimeMs":1e3}})", false},
      {R"({"a":{"hash":"h","mtimeMs":-0}})", false},
      {"{\"a\":{\"hash\":\"h\t\",\"mtimeMs\":1}}", false},  // a raw TAB in a string
      {R"( {"a":{"hash":"h","mtimeMs":1}} )", true},
      {R"({"a":{"hash":"h","mtimeMs":1}},)", false},
      {R"({"a":{"hash":"h","mtimeMs":1},})", false},
      {R"({"a":{"hash":"h","mtimeMs":1}}{})", false},
      {R"({"":{"hash":"","mtimeMs":0}})", true},
      {R"({})", true},
      {R"({)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_base_map(c.text).ok(), c.ok) << c.text;
    expect_readers_agree(c.text);
  }
  // Texts a step away from the written form: each byte changed, dropped or
  // repeated, in turn.
  BaseMap b{{"a \"quoted\" \\ name.md", {"00112233445566778899aabbccddeeff", 0}},
            {"b/\x7f ü.md", {"ffeeddccbbaa99887766554433221100", 18446744073709551615ULL}},
            {"b/c.md", {"0123456789abcdef0123456789abcdef", 1700000000123}}};
  const std::string written = serialize_base_map(b);
  // The starting text must itself read back correctly, or the altered texts below would show
  // little about the one-pass reader.
  ASSERT_EQ(parse_base_map(written).value(), b);
  // These bytes are the ones the format gives meaning to, along with a few ordinary letters and
  // digits and one raw control character.
  const std::string swaps = "\"\\,:{}09 ab\x01";
  // No result is expected in advance here: some altered texts stay valid and others do not, and
  // the JSON reader decides. Working byte by byte also splits the two-byte ü, so broken UTF-8 is
  // covered.
  for (size_t i = 0; i < written.size(); ++i) {
    std::string dropped = written;
    dropped.erase(i, 1);
    expect_readers_agree(dropped);
    std::string repeated = written;
    repeated.insert(i, 1, written[i]);
    expect_readers_agree(repeated);
    for (char c : swaps) {
      std::string changed = written;
      changed[i] = c;
      expect_readers_agree(changed);
    }
  }
}

// Names that need escapes go through the JSON library; the rest are copied.
// Either way the text is the library's own compact form.
TEST(BaseMapFile, WrittenStringsAreTheJsonLibrarysForm) {
  for (const std::string path :
       {"plain/ü.md", "quote\"d.md", "back\\slash.md", "tab\t.md", "ctl\x01\x1f.md", "del\x7f.md"}) {
    BaseMap b{{path, {"h", 7}}};
    // dump() without arguments leaves ü and the DEL byte as they are and escapes quotes,
    // backslashes and control characters below 0x20. The writer has to match it in each case.
    EXPECT_EQ(serialize_base_map(b), "{" + nlohmann::json(path).dump() + ":{\"hash\":\"h\",\"mtimeMs\":7}}") << path;
    EXPECT_EQ(parse_base_map(serialize_base_map(b)).value(), b) << path;
  }
}

// The name must be the same on each run, because a base map stored under another name would not be
// found again. The literal value below therefore guards the recipe, not just the difference
// between two pairs.
TEST(BaseMapFile, NameDependsOnBothSides) {
  std::string a = base_map_file_name("/home/u/kb", "/mnt/share");
  EXPECT_EQ(a, base_map_file_name("/home/u/kb", "/mnt/share"));
  EXPECT_NE(a, base_map_file_name("/home/u/kb", "drive:kb"));
  // The first 16 hex digits of MD5("/home/u/kb" NUL "/mnt/share").
  EXPECT_EQ(a, "base-0d0b1d892430d79c.json");
  // The parts are "base-", 16 hex digits and ".json".
  EXPECT_EQ(a.size(), 5u + 16u + 5u);
}

TEST(Tombstones, ReadStrictlyWrittenInOrder) {
  // Surrounding white space, any key order and the unknown key x are accepted. Unlike a base map,
  // two entries may share a path: a ends with the second one, which is also the later.
  auto parsed = parse_tombstones(
      " [{\"device\":\"D 1\",\"ts\":5,\"hash\":\"h\",\"path\":\"b\",\"x\":0},"
      "{\"path\":\"a\",\"hash\":\"1\",\"device\":\"D\",\"ts\":1},{\"path\":\"a\",\"hash\":\"2\",\"device\":\"D\","
      "\"ts\":2}]\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().at("a").hash, "2");
  // The writer fixes the order, with entries by path and keys as path, hash, ts, device, and drops
  // the unknown key.
  EXPECT_EQ(serialize_tombstones(parsed.value()),
            "[{\"path\":\"a\",\"hash\":\"2\",\"ts\":2,\"device\":\"D\"},{\"path\":\"b\",\"hash\":\"h\",\"ts\":5,"
            "\"device\":\"D 1\"}]");
  // Refused in turn: a missing time, a negative one, a key repeated inside one entry, an object in
  // place of the array, a second value after the array, and a fractional time.
  for (const char* bad :
       {R"([{"path":"a","hash":"1","device":"D"}])", R"([{"path":"a","hash":"1","device":"D","ts":-1}])",
        R"([{"path":"a","path":"b","hash":"1","device":"D","ts":1}])", R"({})", R"([] [])",
        R"([{"path":"a","hash":"1","device":"D","ts":1.5}])"})
    EXPECT_FALSE(parse_tombstones(bad).ok()) << bad;
}

TEST(Tombstones, PrunedAtSixtyDays) {
  // 60 days x 86,400,000 ms is 5,184,000,000. Ten times that as the present keeps now - limit well
  // above zero.
  const uint64_t limit = 5184000000ULL, now = 10 * limit;
  // An age of exactly the limit is pruned and one millisecond less is kept. The entry ahead of now
  // must stay as well; an unsigned now - ts would wrap to a huge age and drop it.
  TombstoneMap m{{"old", {"old", "h", "D", now - limit}},
                 {"young", {"young", "h", "D", now - limit + 1}},
                 {"future", {"future", "h", "D", now + 5}}};
  prune_tombstones(m, now);
  EXPECT_FALSE(m.count("old"));
  EXPECT_TRUE(m.count("young"));
  EXPECT_TRUE(m.count("future"));
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpace) {
  // The literal is split after \xA0 because a hex escape takes in all hex digits that follow, and
  // "abc" would be read as part of it. The bytes are U+00A0 in front and U+3000 behind.
  EXPECT_EQ(trim_white_space(" \t\xC2\xA0"
                             "abc \xE3\x80\x80\n"),
            "abc");
  // Text made of white space alone, here U+2003, trims to nothing.
  EXPECT_EQ(trim_white_space("\xE2\x80\x83"), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
}

}  // namespace
}  // namespace zudoze::sync
