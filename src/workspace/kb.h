// The Knowledge Base: a folder of Markdown entries with optional front
// matter, listed newest first, searched with scores and snippets, and
// extended with new entries under names that never collide.
//
// Every call walks the folder anew: there is no index and no cache. The scan
// reads each entry file once, with one metadata call on the open file, and
// reuses its buffers from file to file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::workspace {

struct KbListEntry {
  std::string path;
  std::string filename;
  std::string title;
  std::vector<std::string> tags;
  std::string type;
  std::string status;
  uint64_t created_ms = 0;
  uint64_t updated_ms = 0;
  // Search results only; left out of the JSON when absent.
  std::optional<std::string> snippet;
  std::optional<int64_t> score;
};
void to_json(Json& j, const KbListEntry& e);
// The JSON array of `entries`, written directly (large lists answer faster).
std::string kb_entries_json(const std::vector<KbListEntry>& entries);

// What the reader takes from one entry's text.
struct ParsedEntry {
  std::string title;
  std::vector<std::string> tags;
  std::string type = "case";
  std::string status = "curated";
  std::string created;
  std::string updated;
  std::string_view body;  // points into the text given to parse_entry
};
// `text` has its byte order mark dropped and "\r\n" turned into "\n"
// already; `default_title` is the file name without its last extension.
ParsedEntry parse_entry(std::string_view text, std::string_view default_title);

std::string parse_front_matter_value(std::string_view raw);
std::vector<std::string> split_front_matter_list(std::string_view raw);

// Scores one entry against a trimmed, lower-cased query: 100 for the title,
// 50 for the tags, 10 per body line; none when nothing matches. `lowered`
// is scratch space reused across calls.
struct SearchHit {
  int64_t score = 0;
  std::string snippet;
};
std::optional<SearchHit> score_entry(const ParsedEntry& entry, std::string_view query, std::string& lowered);

Result<std::vector<KbListEntry>> kb_list(const std::string& root);
Result<std::vector<KbListEntry>> kb_search(const std::string& root, std::string_view query);
// The same answers as kb_entries_json text, written straight from the scan.
Result<std::string> kb_list_json(const std::string& root);
Result<std::string> kb_search_json(const std::string& root, std::string_view query);
// Writes `content` to a new file in `root` (created when missing) and
// returns its full path: `filename`'s last component, then "{stem}-2.{ext}",
// "-3" and on while the name is taken.
Result<std::string> kb_create(const std::string& root, std::string_view filename, std::string_view content);

}  // namespace zudoze::workspace
