// Drive's JSON answers as plain records. Decoding is strict: one JSON object,
// no repeated key, the right type for every known key, required keys present;
// unknown keys are skipped. Identifiers must be URL-safe, because they are
// put into request addresses. Any refusal is "error decoding response body".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::google {

struct DriveFile {
  std::string id;
  std::string name;
  std::string mimeType;
  std::optional<std::string> md5Checksum;
  std::optional<std::string> modifiedTime;
  std::optional<std::string> size;
};

struct ListResp {
  std::vector<DriveFile> files;
  std::optional<std::string> nextPageToken;
};

// A row of the folder lookup.
struct LookupRow {
  std::string id;
  std::string mimeType;  // empty when absent
};

// A row of the lock listing.
struct LockRow {
  std::string id;
  std::optional<std::string> modifiedTime;
};

struct IdResp {
  std::string id;
};

struct ChangesResp {
  std::vector<Json> changes;
  std::optional<std::string> nextPageToken;
};

struct TokResp {
  std::optional<std::string> startPageToken;
};

// The answer of a content upload, read back to check what Drive stored.
struct UploadResp {
  std::optional<std::string> md5Checksum;
};

Result<ListResp> decode_list_resp(std::string_view body);
Result<std::vector<LookupRow>> decode_lookup_rows(std::string_view body);
Result<std::vector<LockRow>> decode_lock_rows(std::string_view body);
Result<IdResp> decode_id_resp(std::string_view body);
Result<ChangesResp> decode_changes_resp(std::string_view body);
Result<TokResp> decode_tok_resp(std::string_view body);
Result<UploadResp> decode_upload_resp(std::string_view body);

// Drive's identifiers are made of letters, digits, "-" and "_".
bool is_url_safe_id(std::string_view id);

// A size text: optional "+" then decimal digits; anything else, or a value
// beyond 64 bits, reads as 0.
uint64_t parse_drive_size(const std::optional<std::string>& size);

}  // namespace zudoze::google
