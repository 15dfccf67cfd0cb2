// Reading one Knowledge Base entry: its front matter and its score against
// a search.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "workspace/kb.h"
#include "workspace/text.h"

namespace zudoze::workspace {

namespace {

// Splits off the next line (without its line feed, and without a carriage
// return before it) from `rest`.
std::string_view next_line(std::string_view& rest) {
  // Without a line feed, `nl` is npos: the line is all of `rest`, and `rest` becomes empty, which
  // ends the caller's loop.
  const size_t nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void ascii_lower_in_place(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// Compares bytes, so both sides must already be lower-cased.
bool contains(std::string_view haystack, std::string_view needle) {
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

// A value that opens with a quote is read as a JSON string, so its escapes are resolved. If that
// fails, the quotes at both ends are stripped instead: `"Plan` without a closing quote gives
// `Plan`. Other values are only trimmed.
std::string parse_front_matter_value(std::string_view raw) {
  const std::string_view v = trim_white_space(raw);
  if (!v.empty() && v.front() == '"') {
    auto parsed = nlohmann::json::parse(v, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_string()) return parsed.get<std::string>();
    const size_t b = v.find_first_not_of('"');
    if (b == std::string_view::npos) return {};
    const size_t e = v.find_last_not_of('"');
    return std::string(v.substr(b, e - b + 1));
  }
  return std::string(v);
}

// Brackets are optional and empty pieces are dropped: `[a, "b", ]` gives `a` and `b`. Commas split
// before quotes are looked at, so a quoted piece cannot hold one.
std::vector<std::string> split_front_matter_list(std::string_view raw) {
  std::string_view v = trim_white_space(raw);
  while (!v.empty() && v.front() == '[') v.remove_prefix(1);
  while (!v.empty() && v.back() == ']') v.remove_suffix(1);
  std::vector<std::string> items;
  for (;;) {
    const size_t comma = v.find(',');
    std::string_view piece = trim_white_space(v.substr(0, comma));
    while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return items;
}

// The defaults set first hold unless a closed front matter block replaces them. `body` is a view,
// so `text` must outlive the returned entry.
ParsedEntry parse_entry(std::string_view text, std::string_view default_title) {
  ParsedEntry e;
  e.title = std::string(default_title);
  e.body = text;
  if (text.substr(0, 4) != "---\n") return e;
  const std::string_view rest = text.substr(4);
  std::string_view block;
  bool closed = false;
  // `pos` is always at the start of a line, and only a line of exactly `---` closes the block;
  // `----` does not.
  for (size_t pos = 0; pos < rest.size();) {
    const size_t nl = rest.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? rest.size() : nl;
    if (rest.substr(pos, end - pos) == "---") {
      block = rest.substr(0, pos);
      e.body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      closed = true;
      break;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // An opening fence that is never closed is ordinary text: the body stays the whole text and no
  // field is read.
  if (!closed) return e;
  std::string key;
  while (!block.empty()) {
    const std::string_view line = next_line(block);
    // Only the first colon separates key from value, so a time such as `10:30` stays whole. Lines
    // without a colon are skipped.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    key.assign(trim_white_space(line.substr(0, colon)));
    ascii_lower_in_place(key);
    const std::string_view raw = line.substr(colon + 1);
    if (key == "title") {
      // An empty title keeps the file name; when a key is repeated, the last non-empty title wins.
      if (auto v = parse_front_matter_value(raw); !v.empty()) e.title = std::move(v);
    } else if (key == "tags") {
      e.tags = split_front_matter_list(raw);
    } else if (key == "type") {
      if (auto v = parse_front_matter_value(raw); !v.empty()) e.type = std::move(v);
    } else if (key == "status") {
      std::string v = unicode_lower(parse_front_matter_value(raw));
      // Any other status leaves the value set so far, at first `curated`.
      if (v == "inbox" || v == "curated") e.status = std::move(v);
    } else if (key == "created") {
      // Kept as text here; the scan parses it and falls back to the file's own time when that
      // fails.
      e.created = parse_front_matter_value(raw);
    } else if (key == "updated") {
      e.updated = parse_front_matter_value(raw);
    }
  }
  return e;
}

// The parts add up: a title hit, a tag hit and three matching lines give 100 + 50 + 30 = 180.
std::optional<SearchHit> score_entry(const ParsedEntry& entry, std::string_view query, std::string& lowered) {
  SearchHit hit;
  const bool title_hit = contains(unicode_lower(entry.title), query);
  if (title_hit) hit.score = 100;
  // Tags count once however many match; the first one is kept for the snippet.
  const std::string* tag_hit = nullptr;
  for (const auto& tag : entry.tags) {
    if (contains(unicode_lower(tag), query)) {
      tag_hit = &tag;
      break;
    }
  }
  if (tag_hit) hit.score += 50;

  // Each matching line counts once: after a hit the search goes on at the
  // next line.
  size_t first_match = std::string::npos;
  // `find` returns a position counted from the start of `text`, not from `pos`, or npos.
  const auto count_lines = [&](std::string_view text, auto&& find) {
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t at = find(text, pos);
      if (at == std::string_view::npos) break;
      if (first_match == std::string::npos) first_match = at;
      hit.score += 10;
      const size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  };
  // Matches are counted within single lines, so a query holding a line feed skips the body.
  if (query.find('\n') == std::string_view::npos && !entry.body.empty()) {
    // Kept so that a second pass over the body can replace the first pass's points instead of
    // adding to them.
    const int base_score = hit.score;
    bool special = false;
    const bool ascii = is_ascii(query);
    if (ascii) {
      // ASCII letters compared without case straight in the text, which then
      // needs no lowered copy (line feeds and positions are the text's own).
      count_lines(entry.body,
                  [&](std::string_view t, size_t from) { return find_ascii_nocase(t, query, from, special); });
    }
    if (!ascii || (special && query.find_first_of("ik") != std::string_view::npos)) {
      // Other letters, or a KELVIN SIGN or U+0130 that may lower into an
      // ASCII match: the body is lower-cased once as a whole.
      hit.score = base_score;
      // The first pass's position belongs to the body, not to the lowered copy.
      first_match = std::string::npos;
      if (ascii)
        lower_for_ascii_search(entry.body, lowered);
      else
        unicode_lower_into(entry.body, lowered);
      count_lines(lowered, [&](std::string_view t, size_t from) {
        const void* found = ::memmem(t.data() + from, t.size() - from, query.data(), query.size());
        return found ? static_cast<size_t>(static_cast<const char*>(found) - t.data()) : std::string_view::npos;
      });
      // Lower-casing can change byte lengths, so a position in `lowered` does not fit the body.
      // The count of line feeds before the match does: two of them mean line index 2.
      if (first_match != std::string::npos)
        first_match = static_cast<size_t>(std::count(lowered.data(), lowered.data() + first_match, '\n'));
    } else if (first_match != std::string::npos) {
      first_match = static_cast<size_t>(std::count(entry.body.data(), entry.body.data() + first_match, '\n'));
    }
  }
  if (hit.score == 0) return std::nullopt;

  // The snippet prefers the first matching body line, then the title, then the tag.
  if (first_match != std::string::npos) {
    // first_match is now the matching line's index: lower-casing keeps line feeds.
    size_t line_index = first_match;
    // Cut from the original body, so the snippet keeps its upper-case letters. Each step finds a
    // line feed, since that many were counted before the match.
    std::string_view rest = entry.body;
    while (line_index--) rest.remove_prefix(rest.find('\n') + 1);
    const std::string_view line = next_line(rest);
    hit.snippet = std::string(first_chars(trim_white_space(line), 120));
  } else if (title_hit) {
    hit.snippet = entry.title;
  } else {
    // `tag_hit` is set here: the score is not zero, and neither the body nor the title matched.
    hit.snippet = "#" + *tag_hit;
  }
  return hit;
}

}  // namespace zudoze::workspace
