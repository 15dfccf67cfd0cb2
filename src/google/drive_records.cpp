/*
 * Turns the text of Drive's JSON answers into records. Each public decoder hands a small function
 * to decode(), which parses the body, checks that it is an object and runs the function on it. The
 * helpers throw Refused at the first value that does not fit, and decode() turns that into one
 * error text, so a single bad row refuses the whole answer.
 */
#include "google/drive_records.h"

#include "google/http_client.h"

namespace zudoze::google {
namespace {

// Thrown inside the decoders only; turned into the decode text at the edge.
struct Refused {};

const Json& object_of(const Json& j) {
  if (!j.is_object()) throw Refused{};
  return j;
}

// An absent key, null and a number all refuse; an empty text passes.
std::string required_text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) throw Refused{};
  return it->get<std::string>();
}

// Stricter than required_text: an empty identifier refuses too, because is_url_safe_id rejects it.
std::string required_id(const Json& obj) {
  std::string id = required_text(obj, "id");
  if (!is_url_safe_id(id)) throw Refused{};
  return id;
}

// Absent and null both read as no value, but a wrong type refuses instead of passing for absent.
std::optional<std::string> optional_text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Refused{};
  return it->get<std::string>();
}

// A list that is empty when its key is absent; null refuses.
const Json* list_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  if (!it->is_array()) throw Refused{};
  return &*it;
}

// The result type follows from what `f` returns. The parsed document ends with this call, so `f`
// must return copies and no references into it.
template <class F>
auto decode(std::string_view body, F&& f) -> Result<decltype(f(std::declval<const Json&>()))> {
  auto parsed = parse_json_strict(body);
  if (!parsed) return err(kDecodeError);
  try {
    return f(object_of(*parsed));
  } catch (const Refused&) {
    // Refused does not derive from std::exception, so each needs its own clause.
    return err(kDecodeError);
  } catch (const std::exception&) {
    return err(kDecodeError);
  }
}

DriveFile drive_file(const Json& j) {
  const Json& o = object_of(j);
  DriveFile f;
  f.id = required_id(o);
  f.name = required_text(o, "name");
  f.mimeType = required_text(o, "mimeType");
  f.md5Checksum = optional_text(o, "md5Checksum");
  f.modifiedTime = optional_text(o, "modifiedTime");
  // Kept as text; parse_drive_size makes the number.
  f.size = optional_text(o, "size");
  return f;
}

}  // namespace

bool is_url_safe_id(std::string_view id) {
  if (id.empty()) return false;
  for (unsigned char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

uint64_t parse_drive_size(const std::optional<std::string>& size) {
  if (!size) return 0;
  std::string_view s = *size;
  // One sign is dropped: "+12" gives 12, while "+" and "++12" give 0.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. After
    // 1844674407370955161 a digit 5 still fits and gives the largest 64-bit value; a 6 makes the
    // result 0.
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

Result<ListResp> decode_list_resp(std::string_view body) {
  return decode(body, [](const Json& o) {
    ListResp r;
    if (auto* files = list_of(o, "files"))
      for (auto& f : *files) r.files.push_back(drive_file(f));
    r.nextPageToken = optional_text(o, "nextPageToken");
    return r;
  });
}

Result<std::vector<LookupRow>> decode_lookup_rows(std::string_view body) {
  return decode(body, [](const Json& o) {
    std::vector<LookupRow> rows;
    if (auto* files = list_of(o, "files")) {
      for (auto& f : *files) {
        const Json& fo = object_of(f);
        LookupRow r;
        r.id = required_id(fo);
        auto it = fo.find("mimeType");
        if (it != fo.end()) {
          // An absent type leaves the text empty, which drive_find_folder treats as not a folder;
          // null refuses.
          if (!it->is_string()) throw Refused{};
          r.mimeType = it->get<std::string>();
        }
        rows.push_back(std::move(r));
      }
    }
    return rows;
  });
}

Result<std::vector<LockRow>> decode_lock_rows(std::string_view body) {
  return decode(body, [](const Json& o) {
    std::vector<LockRow> rows;
    if (auto* files = list_of(o, "files")) {
      for (auto& f : *files) {
        const Json& fo = object_of(f);
        rows.push_back(LockRow{required_id(fo), optional_text(fo, "modifiedTime")});
      }
    }
    return rows;
  });
}

Result<IdResp> decode_id_resp(std::string_view body) {
  return decode(body, [](const Json& o) { return IdResp{required_id(o)}; });
}

// The entries are copied as raw JSON and their fields are not checked, so whoever reads them must
// do that.
Result<ChangesResp> decode_changes_resp(std::string_view body) {
  return decode(body, [](const Json& o) {
    ChangesResp r;
    if (auto* changes = list_of(o, "changes"))
      for (auto& c : *changes) r.changes.push_back(c);
    r.nextPageToken = optional_text(o, "nextPageToken");
    return r;
  });
}

Result<TokResp> decode_tok_resp(std::string_view body) {
  return decode(body, [](const Json& o) { return TokResp{optional_text(o, "startPageToken")}; });
}

// A missing checksum is accepted here; drive_upload_media treats it as a failure.
Result<UploadResp> decode_upload_resp(std::string_view body) {
  return decode(body, [](const Json& o) { return UploadResp{optional_text(o, "md5Checksum")}; });
}

}  // namespace zudoze::google
