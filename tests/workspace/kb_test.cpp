/*
 * Runs the Knowledge Base functions against notes written into a temporary folder and compares the
 * entries, scores, paths and JSON text they give back. Tables of cases drive the front matter
 * parser, the search scoring and the choice of a free name for a new note. The other tests cover
 * what the folder walk keeps, where an entry's times come from, and errors for a bad folder. File
 * times are set by hand wherever an expected order or time depends on them. Two tests work out the
 * expected answer a second, slower way and compare it with the answer of the real code.
 */
#include "common/text.h"
#include "workspace/kb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "workspace/text.h"
#include "common/timestamp.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::Json;
using zudoze::testing::WsFolder;

namespace {

using Tags = std::vector<std::string>;

// One note text with the fields expected from it. Title file-stem, type case, status curated and
// empty tags and created are what a note without front matter gets, so a row that expects them for
// a key it sets shows that the value was ignored or was empty.
struct FrontMatterCase {
  const char* name;
  const char* text;  // after the byte order mark and "\r\n" were dealt with
  const char* title;
  Tags tags;
  const char* type;
  const char* status;
  const char* created;
  const char* body;
};

class FrontMatter : public ::testing::TestWithParam<FrontMatterCase> {};

// The second argument of parse_entry is the title used when the text gives none. The updated key
// is not compared here; the tests on entry times and order below cover it.
TEST_P(FrontMatter, ReadsTheSixKeys) {
  const auto& p = GetParam();
  ws::ParsedEntry e = ws::parse_entry(p.text, "file-stem");
  EXPECT_EQ(e.title, p.title);
  EXPECT_EQ(e.tags, p.tags);
  EXPECT_EQ(e.type, p.type);
  EXPECT_EQ(e.status, p.status);
  EXPECT_EQ(e.created, p.created);
  EXPECT_EQ(e.body, p.body);
}

// A key is trimmed and matched in either case, and the later line wins: TITLE : T1 followed by
// Title:T2 gives T2. A line splits at its first colon, so "title: a: b" gives "a: b", and a line
// without a colon is skipped. Both fences must be exactly three dashes: with a blank after either
// one, or no closing fence, the whole text becomes the body. An empty title or type keeps the
// default, while an empty created or tags clears what an earlier line set.
INSTANTIATE_TEST_SUITE_P(
    Table, FrontMatter,
    ::testing::Values(
        FrontMatterCase{"none", "just text", "file-stem", {}, "case", "curated", "", "just text"},
        FrontMatterCase{"plain",
                        "---\ntitle: Hello\ntype: idea\nstatus: Inbox\ncreated: 2024\n---\nbody\n",
                        "Hello",
                        {},
                        "idea",
                        "inbox",
                        "2024",
                        "body\n"},
        FrontMatterCase{
            "key_case_and_blanks", "---\n  TITLE : T1\nTitle:T2\n---\n", "T2", {}, "case", "curated", "", ""},
        FrontMatterCase{
            "colon_in_value", "---\ntitle: a: b\ntitle without colon\n---\nx", "a: b", {}, "case", "curated", "", "x"},
        FrontMatterCase{"json_quoted",
                        "---\ntitle: \"Say \\\"hi\\\" \\u00e9\"\n---\n",
                        "Say \"hi\" \xC3\xA9",
                        {},
                        "case",
                        "curated",
                        "",
                        ""},
        FrontMatterCase{
            "bad_json_quotes_stripped", "---\ntitle: \"a\" b\"\n---\n", "a\" b", {}, "case", "curated", "", ""},
        FrontMatterCase{"single_quotes_kept", "---\ntitle: 'x'\n---\n", "'x'", {}, "case", "curated", "", ""},
        FrontMatterCase{
            "empty_quotes_keep_default", "---\ntitle: \"\"\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{"tags_flow_list",
                        "---\ntags: [a, \"b\", 'c']\n---\n",
                        "file-stem",
                        {"a", "b", "c"},
                        "case",
                        "curated",
                        "",
                        ""},
        FrontMatterCase{
            "tags_plain", "---\ntags: a, b , c\n---\n", "file-stem", {"a", "b", "c"}, "case", "curated", "", ""},
        FrontMatterCase{"tags_quoted_comma_splits",
                        "---\ntags: [\"x, y\", z]\n---\n",
                        "file-stem",
                        {"x", "y", "z"},
                        "case",
                        "curated",
                        "",
                        ""},
        FrontMatterCase{
            "tags_empty_replaces", "---\ntags: [a]\ntags: []\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{
            "tags_block_list", "---\ntags:\n  - a\n  - b\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{"status_other_ignored", "---\nstatus: done\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{"type_empty_ignored", "---\ntype:\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{
            "created_empty_replaces", "---\ncreated: x\ncreated:\n---\n", "file-stem", {}, "case", "curated", "", ""},
        FrontMatterCase{"blank_after_opening",
                        "--- \ntitle: T\n---\n",
                        "file-stem",
                        {},
                        "case",
                        "curated",
                        "",
                        "--- \ntitle: T\n---\n"},
        FrontMatterCase{"blank_after_closing",
                        "---\ntitle: T\n--- \nx",
                        "file-stem",
                        {},
                        "case",
                        "curated",
                        "",
                        "---\ntitle: T\n--- \nx"},
        FrontMatterCase{
            "unclosed", "---\ntitle: T\nbody", "file-stem", {}, "case", "curated", "", "---\ntitle: T\nbody"},
        FrontMatterCase{"closing_at_end", "---\ntitle: T\n---", "T", {}, "case", "curated", "", ""},
        FrontMatterCase{"empty_block", "---\n---\nb", "file-stem", {}, "case", "curated", "", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrontMatterValues, QuotedOrPlainAndLists) {
  // The trimmed text is not a valid JSON string, so the quotes are stripped instead, and all of
  // them go: three in front and two behind leave x.
  EXPECT_EQ(ws::parse_front_matter_value("  \"\"\"x\"\"  "), "x");
  EXPECT_EQ(ws::parse_front_matter_value("\"\\q\""), "\\q");  // bad escape: quotes stripped only
  EXPECT_EQ(ws::parse_front_matter_value("\"\""), "");
  EXPECT_EQ(ws::parse_front_matter_value("\xC2\xA0 v \xE3\x80\x80"), "v");  // Unicode blanks trimmed
  // All outer brackets go before the split at commas, which leaves a]] then ['b" then a blank then
  // a lone quote. Each part is trimmed and loses the quotes at its ends, and the two parts that
  // end up empty are dropped. Brackets inside the list stay, as in a]].
  EXPECT_EQ(ws::split_front_matter_list("[[a]], ['b\", , \"]]"), (Tags{"a]]", "['b"}));
}

// Search: each case lays out notes and expects (file name, score, snippet)
// in answer order.
struct Hit {
  std::string filename;
  int64_t score;
  std::string snippet;
  // EXPECT_EQ on two vectors of Hit needs this comparison.
  bool operator==(const Hit&) const = default;
};
// GoogleTest picks this operator up to print a Hit when a comparison fails; otherwise the report
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "{" << h.filename << ", " << h.score << ", " << h.snippet << "}";
}

struct SearchCase {
  const char* name;
  // File name and text of each note, in the order they are written. Each file gets a time one
  // second after the one before it.
  std::vector<std::pair<std::string, std::string>> notes;
  const char* query;
  std::vector<Hit> hits;
};

class Search : public WsFolder, public ::testing::WithParamInterface<SearchCase> {};

// Lays out the notes of one case, searches the folder and compares the whole answer, so a missing
// hit, an extra hit and a wrong order all fail.
TEST_P(Search, ScoresAndSnippets) {
  int64_t t = 1600000000;
  for (const auto& [name, text] : GetParam().notes) set_times(file(name, text), t++);
  auto r = ws::kb_search(dir_.string(), GetParam().query);
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<Hit> got;
  for (const auto& e : *r) got.push_back({e.filename, e.score.value_or(-1), e.snippet.value_or("<none>")});
  EXPECT_EQ(got, GetParam().hits);
}

// Body lines scored the plain way, one lower-cased copy per line, beside the
// scorer's own search over generated texts that mix case, the two characters
// whose lower case is ASCII, other letters and the punctuation that a bit-0x20
// fold would confuse with letters, across the scorer's block boundaries.
TEST(SearchScore, BodyLinesAsTheLineByLineReadingFindsThem) {
  // E2 84 AA is the Kelvin sign, whose lower case is a plain k, and C4 B0 is the dotted capital I.
  // E2 80 9C and C4 81 start with the same bytes but are other characters, so a scorer that judged
  // by the first byte alone would be caught. The characters @ and ` differ only in bit 0x20, as do
  // [ and {. The long run of x moves the pieces after it to other offsets.
  const std::vector<std::string> pieces = {"zulu",
                                           "ZULU",
                                           "zUlU",
                                           "k",
                                           "K",
                                           "\xE2\x84\xAA",
                                           "\xC4\xB0",
                                           "i",
                                           "I",
                                           "@",
                                           "`",
                                           "[",
                                           "{",
                                           "Z",
                                           "\xC3\xA9",
                                           "\xE0\xB8\x81",
                                           " ",
                                           "\n",
                                           "ul",
                                           "x",
                                           "xxxxxxxxxxxxxxx",
                                           "\xE2\x80\x9C",
                                           "\xC4\x81"};
  // The queries are in lower case already, because both the plain reading below and score_entry
  // get them as they stand.
  const std::vector<std::string> queries = {"zulu", "k", "ki", "ik", "i", "@u", "`", "z", "ulu", "xz", "{", "kz"};
  uint32_t seed = 12345;
  // A fixed seed makes each run test the same texts, so a failure can be repeated. The unsigned
  // product wraps, which is well defined, and the result is taken from bits 8 to 23 because the
  // low bits of such a generator repeat after few steps.
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
  // Declared outside the loops and not cleared between calls, so whatever score_entry leaves in it
  // is still there for the next text and must not change that result.
  std::string lowered;
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    const int count = 1 + static_cast<int>(next() % 40);
    for (int i = 0; i < count; ++i) body += pieces[next() % pieces.size()];
    for (const auto& q : queries) {
      int64_t want = 0;
      std::string first;
      size_t start = 0;
      // The comparison includes body.size() so that the empty line after a final line feed is
      // visited too. For "a\n" the lines are "a" at 0 and "" at 2, and then start becomes 3 and
      // the loop ends.
      while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        const std::string line = body.substr(start, end - start);
        // A line counts once however often the query occurs in it, and each matching line adds 10.
        if (ws::unicode_lower(line).find(q) != std::string::npos) {
          // The score is still 0 only at the first matching line. The line is kept in its original
          // case, as the snippet shows it.
          if (want == 0) first = line;
          want += 10;
        }
        start = end + 1;
      }
      ws::ParsedEntry e;
      // None of the queries occurs in "t", so the title adds no points and the score comes from
      // the body lines alone.
      e.title = "t";
      e.body = body;
      const auto hit = ws::score_entry(e, q, lowered);
      // No hit at all is the expected answer when no line matches. ASSERT stops at the first
      // difference, as thousands of texts might otherwise each report one.
      ASSERT_EQ(hit ? hit->score : 0, want) << "query " << q << " in " << body;
      // The snippet is the first matching line, trimmed first and then cut to 120 characters. In
      // the other order, leading blanks would use up part of the 120.
      if (hit) ASSERT_EQ(hit->snippet, std::string(ws::first_chars(zudoze::trim_white_space(first), 120))) << body;
    }
  }
}

// Once the two blanks are trimmed, the match starts after 150 characters, beyond the 120 a snippet
// keeps. The snippet is therefore the start of the line and does not contain the query.
const std::string kLong = "  " + std::string(150, 'x') + "needle" + std::string(144, 'y');

INSTANTIATE_TEST_SUITE_P(
    Table, Search,
    ::testing::Values(
        SearchCase{"title_and_three_lines",
                   {{"a.md", "---\ntitle: Garden notes\n---\nintro\n  Garden is green  \nno\ngarden again\nGARDEN"}},
                   "garden",
                   {{"a.md", 130, "Garden is green"}}},
        SearchCase{"file_name_as_title",
                   {{"project-plan.md", "nothing here"}},
                   "PLAN",
                   {{"project-plan.md", 100, "project-plan"}}},
        SearchCase{"tag_only", {{"t.md", "---\ntags: [Home, Project]\n---\nbody"}}, "proj", {{"t.md", 50, "#Project"}}},
        SearchCase{"line_counts_once", {{"l.md", "ab ab ab\nab"}}, "ab", {{"l.md", 20, "ab ab ab"}}},
        SearchCase{
            "snippet_cut_at_120_chars", {{"long.md", kLong}}, "needle", {{"long.md", 10, std::string(120, 'x')}}},
        SearchCase{"snippet_cut_counts_characters",
                   {{"th.md", "\xE0\xB8\x81" + std::string(119, 'a') +
                                  "\xE0\xB8\x82"
                                  "bc"}},
                   "bc",
                   {{"th.md", 10, "\xE0\xB8\x81" + std::string(119, 'a')}}},
        SearchCase{"unicode_lower_casing",
                   {{"u.md",
                     "\xC3\x89"
                     "COLE\nnothing"}},
                   "\xC3\x89"
                   "cole",
                   {{"u.md", 10,
                     "\xC3\x89"
                     "COLE"}}},
        SearchCase{"front_matter_not_searched_line_by_line", {{"f.md", "---\nsource: zebra\n---\nbody"}}, "zebra", {}},
        SearchCase{"unclosed_front_matter_is_body",
                   {{"o.md", "---\nsource: zebra\nbody"}},
                   "zebra",
                   {{"o.md", 10, "source: zebra"}}},
        SearchCase{"ties_newest_first",
                   {{"old.md", "---\nupdated: 2020-01-01T00:00:00Z\n---\nkiwi"},
                    {"new.md", "---\nupdated: 2024-01-01T00:00:00Z\n---\nkiwi"},
                    {"best.md", "---\ntitle: kiwi\nupdated: 2019-01-01T00:00:00Z\n---\n"}},
                   "Kiwi",
                   {{"best.md", 100, "kiwi"}, {"new.md", 10, "kiwi"}, {"old.md", 10, "kiwi"}}},
        SearchCase{"crlf_and_bom",
                   {{"w.md", "\xEF\xBB\xBF---\r\ntitle: Win\r\n---\r\nline one\r\nwin two\r\n"}},
                   "win",
                   {{"w.md", 110, "win two"}}},
        SearchCase{"query_with_line_feed_matches_no_line", {{"n.md", "a\nb"}}, "a\nb", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsFolder, BlankQueryGivesThePlainList) {
  file("a.md", "x");
  auto r = ws::kb_search(dir_.string(), " \t ");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  // A blank query takes the path of the plain list, whose entries have no score or snippet. The
  // JSON then leaves the key out instead of writing null.
  EXPECT_FALSE((*r)[0].score.has_value());
  EXPECT_EQ(Json((*r)[0]).dump().find("snippet"), std::string::npos);
}

TEST_F(WsFolder, KbListWalksWhatItMustAndSortsNewestFirst) {
  // The times do not follow the order in which the files are written, so the expected order can
  // come only from sorting by time.
  set_times(file("old.md", "a"), 1000);
  // The extension is matched in either case, and the title is the file name without it.
  set_times(file("sub/NOTE.MD", "b"), 3000);
  // A leading underscore leaves out the folder _templates below, but not a note such as this one.
  set_times(file("sub/_draft.md", "c"), 2000);
  file(".settings/x.md", "hidden");
  file("_templates/t.md", "template");
  file("readme.txt", "not an entry");
  file("bad.md", "caf\xE9");  // not UTF-8: left out
  // Neither link is followed: old.md is listed once, and the notes in sub do not appear again
  // under linkdir.
  ASSERT_EQ(::symlink(at("old.md").c_str(), at("link.md").c_str()), 0);
  ASSERT_EQ(::symlink(at("sub").c_str(), at("linkdir").c_str()), 0);
  // Opening a pipe for reading waits until something opens it for writing, so a reader that did
  // open it would hang this test.
  ASSERT_EQ(::mkfifo(at("pipe.md").c_str(), 0600), 0);  // never opened

  auto r = ws::kb_list(dir_.string());
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> got;
  // Cuts off the folder and the slash after it, which is the 1, and leaves the path inside the
  // folder.
  for (const auto& e : *r) got.push_back(e.path.substr(dir_.string().size() + 1));
  EXPECT_EQ(got, (std::vector<std::string>{"sub/NOTE.MD", "sub/_draft.md", "old.md"}));
  EXPECT_EQ((*r)[0].updated_ms, 3000000u);
  EXPECT_EQ((*r)[0].title, "NOTE");
  EXPECT_EQ((*r)[0].filename, "NOTE.MD");
}

TEST_F(WsFolder, EntryTimesComeFromFrontMatterElseTheFile) {
  const std::string a = file("a.md", "---\ncreated: 2024-01-15T10:30:00+07:00\nupdated: 2024-02-01 00:00:00\n---\n");
  const std::string b = file("b.md", "---\ncreated: 2024-1-5T10:30:00Z\nupdated: 1960-01-01T00:00:00Z\n---\n");
  // Both files get 1500000000.25 seconds, which is 1500000000250 in milliseconds. The fraction
  // shows that the file's time is not rounded to whole seconds.
  set_times(a, 1500000000, 250000000);
  set_times(b, 1500000000, 250000000);
  auto r = ws::kb_list(dir_.string());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // The entries are picked by name, so these checks do not depend on the sort order.
  const auto& ea = (*r)[0].filename == "a.md" ? (*r)[0] : (*r)[1];
  const auto& eb = (*r)[0].filename == "a.md" ? (*r)[1] : (*r)[0];
  // This is 10:30 on that day read as UTC. With the +07:00 applied it would be 03:30, or
  // 1705289400000.
  EXPECT_EQ(ea.created_ms, 1705314600000u);  // offset not applied
  // A blank in place of the T and a missing zone are both accepted.
  EXPECT_EQ(ea.updated_ms, *zudoze::parse_rfc3339_ms("2024-02-01T00:00:00"));
  // The updated value of b lies before 1970, so it is passed over and the file's last write is
  // used.
  EXPECT_EQ(eb.updated_ms, 1500000000250u);  // unreadable: the file's time
  // Creation time where the file system keeps one (never after the last
  // write we set, since we set it after creating), else the last write.
  EXPECT_GT(eb.created_ms, 0u);
}

// The byte FF cannot occur in UTF-8. In a file or folder name it becomes U+FFFD, written EF BF BD,
// so the path given back is for display and differs from the name on disk.
TEST_F(WsFolder, NamesThatAreNotUtf8AreListedWithReplacements) {
  file(std::string("caf\xFF.md"), "---\ntags: [x]\n---\n");
  file(std::string("dir\xFF/inner.md"), "in");
  auto r = ws::kb_list(dir_.string());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  std::vector<std::string> paths{(*r)[0].path, (*r)[1].path};
  // Nothing here sets the files' times, so their order in the answer is not fixed; sorting puts
  // caf before dir.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths[0], dir_.string() + "/caf\xEF\xBF\xBD.md");
  EXPECT_EQ(paths[1], dir_.string() + "/dir\xEF\xBF\xBD/inner.md");
  for (const auto& e : *r)
    if (e.filename != "inner.md") EXPECT_EQ(e.title, "caf\xEF\xBF\xBD");
  // Writing JSON needs valid UTF-8, so a raw FF left in one of the strings would make dump throw.
  EXPECT_NO_THROW(Json(*r).dump());
}

TEST_F(WsFolder, KbFolderMustExist) {
  const std::string f = file("f.md", "");
  // A path that is a file gets the same error as one that does not exist, with the path quoted as
  // it was given.
  for (const std::string& root : {at("missing"), f}) {
    EXPECT_EQ(ws::kb_list(root).error(), "KB folder not found: " + root);
    EXPECT_EQ(ws::kb_search(root, "x").error(), "KB folder not found: " + root);
    // An empty query takes the path of the plain list, which must report the folder in the same
    // way.
    EXPECT_EQ(ws::kb_search(root, "").error(), "KB folder not found: " + root);
  }
}

TEST_F(WsFolder, DirectJsonTextEqualsTheRecordForm) {
  // The quote in the title and the tab in the body have to be escaped in JSON, so the two ways of
  // writing the text are compared where they could differ.
  file("a.md", "---\ntitle: \"q\\\"t\"\ntags: [x, y]\n---\nline\twith tab");
  auto listed = ws::kb_list(dir_.string());
  auto found = ws::kb_search(dir_.string(), "tab");
  ASSERT_TRUE(listed.ok() && found.ok());
  EXPECT_EQ(ws::kb_entries_json(*listed), Json(*listed).dump());
  EXPECT_EQ(ws::kb_entries_json(*found), Json(*found).dump());
  const Json e = Json::parse(ws::kb_entries_json(*found))[0];
  std::vector<std::string> keys;
  for (auto& [k, v] : e.items()) keys.push_back(k);
  // The page gets the keys in this order. The last two are there because this entry comes from a
  // search.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "filename", "title", "tags", "type", "status", "createdMs",
                                            "updatedMs", "snippet", "score"}));
}

// Enough notes for several readers and a list written in parts: the order
// is newest first, and notes of the same time keep the walk's order (each
// folder's listing order, sub-folders where they are listed).
TEST_F(WsFolder, LargeListsKeepTheWalkOrderAmongEqualTimes) {
  // Four dates over 1500 notes give 375 notes for each time, so ties are the normal case here. For
  // example, i = 7 is area-2/sub/n7.md, dated 2024-01-04, and has a Quokka line because 7 divides
  // by 7.
  for (int i = 0; i < 1500; ++i) {
    const std::string rel = "area-" + std::to_string(i % 5) + (i % 3 ? "/sub/" : "/") + "n" + std::to_string(i) + ".md";
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel)) << "---\nupdated: 2024-01-0" << 1 + i % 4 << "T00:00:00Z\n---\n"
                           << (i % 7 ? "plain line\n" : "a Quokka line\n");
  }
  std::vector<std::pair<uint64_t, std::string>> walk;  // (updated, path) in walk order
  // The order in which a folder lists its names is not specified, so the expected order is read
  // from the disk, after all notes are written. A sub-folder is visited at the point where it is
  // listed, not after the files.
  const std::function<void(const std::filesystem::path&)> visit = [&](const std::filesystem::path& d) {
    for (const auto& ent : std::filesystem::directory_iterator(d)) {
      if (ent.is_directory()) {
        visit(ent.path());
      } else {
        const auto e = ws::parse_entry(zudoze::testing::file_text(ent.path().string()), "");
        // The optional can be read without a check because each note was written with a valid
        // updated value.
        walk.emplace_back(*zudoze::parse_rfc3339_ms(e.updated), ent.path().string());
      }
    }
  };
  visit(dir_);
  // The sort must be stable: notes of equal time keep their walk order, which a plain sort could
  // lose.
  std::stable_sort(walk.begin(), walk.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  auto listed = ws::kb_list(dir_.string());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), walk.size());
  for (size_t i = 0; i < walk.size(); ++i) ASSERT_EQ((*listed)[i].path, walk[i].second) << i;
  EXPECT_EQ(ws::kb_entries_json(*listed), Json(*listed).dump());

  auto found = ws::kb_search(dir_.string(), "quokka");
  ASSERT_TRUE(found.ok()) << found.error();
  std::vector<std::string> want, got;
  // Each matching note has one Quokka line and so scores 10. With equal scores, the hits must come
  // in the same order as the sorted walk.
  for (const auto& [updated, path] : walk)
    if (zudoze::testing::file_text(path).find("Quokka") != std::string::npos) want.push_back(path);
  for (const auto& e : *found) got.push_back(e.path);
  EXPECT_EQ(got, want);
  EXPECT_EQ(ws::kb_entries_json(*found), Json(*found).dump());
  // The text the commands answer with, written straight from the scan.
  EXPECT_EQ(*ws::kb_list_json(dir_.string()), ws::kb_entries_json(*listed));
  // The query is trimmed and matched in either case, so this gives the same text as the search for
  // quokka.
  EXPECT_EQ(*ws::kb_search_json(dir_.string(), " QUOKKA "), ws::kb_entries_json(*found));
  EXPECT_EQ(*ws::kb_search_json(dir_.string(), " "), ws::kb_entries_json(*listed));
  EXPECT_EQ(ws::kb_search_json(at("missing"), "x").error(), "KB folder not found: " + at("missing"));
}

struct CreateCase {
  const char* name;
  // Names already present in kb. A closing slash makes a folder, and the others become files with
  // the text old.
  std::vector<std::string> existing;
  const char* filename;
  const char* written;
};

class KbCreate : public WsFolder, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(KbCreate, TakesTheFirstFreeName) {
  const std::string root = at("kb");
  for (const auto& e : GetParam().existing) {
    if (e.back() == '/')
      folder("kb/" + e);
    else
      file("kb/" + e, "old");
  }
  auto r = ws::kb_create(root, GetParam().filename, "new entry");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, root + "/" + GetParam().written);
  EXPECT_EQ(contents(*r), "new entry");
  // The notes that were there before must keep their text, whichever name the new one got.
  for (const auto& e : GetParam().existing)
    if (e.back() != '/') EXPECT_EQ(contents(root + "/" + e), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Table, KbCreate,
    ::testing::Values(CreateCase{"free", {}, "note.md", "note.md"},
                      CreateCase{"counter_from_two", {"note.md", "note-2.md"}, "note.md", "note-3.md"},
                      CreateCase{"folder_is_taken", {"note.md/"}, "note.md", "note-2.md"},
                      CreateCase{"dot_md", {}, ".md", ".md"}, CreateCase{"dot_md_taken", {".md"}, ".md", ".md-2.md"},
                      CreateCase{"no_extension", {}, "README", "README"},
                      CreateCase{"no_extension_taken", {"README"}, "README", "README-2.md"},
                      CreateCase{"folders_dropped", {}, "../../a/b/c.md", "c.md"},
                      CreateCase{"empty_name", {}, "", "note.md"}, CreateCase{"dot_dot", {}, "..", "note.md"},
                      CreateCase{"trailing_dot", {"x."}, "x.", "x-2."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsFolder, KbCreateMakesTheFolderAndNeverFollowsABrokenLink) {
  auto r = ws::kb_create(at("new/kb"), "e.md", "x");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(contents(at("new/kb/e.md")), "x");
  // The link points to a file that does not exist. A check that follows links would call l.md
  // free, and writing to it would create elsewhere.md outside the folder.
  ASSERT_EQ(::symlink(at("elsewhere.md").c_str(), at("new/kb/l.md").c_str()), 0);
  auto l = ws::kb_create(at("new/kb"), "l.md", "y");
  ASSERT_TRUE(l.ok()) << l.error();
  EXPECT_EQ(*l, at("new/kb/l-2.md"));
  EXPECT_FALSE(exists(at("elsewhere.md")));
}

// The folder as the page wrote it, with or without a closing slash: one
// slash before the name, in the answer and on disk.
TEST_F(WsFolder, KbCreateJoinsTheFolderWithOneSlash) {
  auto r = ws::kb_create(at("kb") + "/", "e.md", "x");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, at("kb/e.md"));
  auto again = ws::kb_create(at("kb") + "//", "e.md", "y");
  ASSERT_TRUE(again.ok()) << again.error();
  // A slash is added only when the folder does not end in one, and the folder is otherwise given
  // back as written, here with both slashes. On disk a run of slashes counts as one, so e.md from
  // the first call is found and the counter is used.
  EXPECT_EQ(*again, at("kb") + "//e-2.md");
  EXPECT_EQ(contents(at("kb/e-2.md")), "y");
}

}  // namespace
