#include "host/core/update_manifest.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/json.h"

namespace zudoze::host {
namespace {

// Packages are tens of MiB; a manifest may declare the exact size.
constexpr uint64_t kPackageCap = uint64_t{512} << 20;

std::vector<long> version_parts(const std::string& v) {
  std::vector<long> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t end = v.find('.', start);
    if (end == std::string::npos) end = v.size();
    out.push_back(std::strtol(v.substr(start, end - start).c_str(), nullptr, 10));
    start = end + 1;
  }
  return out;
}

bool newer_parts(const std::string& offered, const std::string& running) {
  auto a = version_parts(offered), b = version_parts(running);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string arch() {
  utsname u{};
  std::string m = ::uname(&u) == 0 ? u.machine : "x86_64";
  return m == "arm64" ? "aarch64" : m;
}

// A text field of a manifest object, "" when absent or not text (a const
// object's operator[] must not be asked for a missing key).
std::string text_field(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool update_version_newer(const std::string& offered, const std::string& running) {
  return newer_parts(offered, running);
}

// The manifest: {version, notes, pub_date, platforms: {"linux-<arch>[-appimage|-deb]": {url, signature, size?}}}.
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view text, const std::string& running,
                                                        bool appimage) {
  auto j = parse_json_strict(text);
  if (!j || !j->is_object() || !(*j)["version"].is_string()) return err("The update manifest cannot be read");
  std::string version = (*j)["version"].get<std::string>();
  if (version.starts_with("v")) version.erase(0, 1);
  if (!newer_parts(version, running)) return std::optional<UpdateOffer>{};
  // Looked at in place: the manifest is the server's, and a copy of it costs
  // what the server wants it to.
  const std::string base = "linux-" + arch();
  const Json* entry = nullptr;
  if (auto platforms = j->find("platforms"); platforms != j->end() && platforms->is_object()) {
    for (const std::string& key : {base + (appimage ? "-appimage" : "-deb"), base}) {
      if (auto p = platforms->find(key); p != platforms->end() && p->is_object()) {
        entry = &*p;
        break;
      }
    }
  }
  const std::string url = entry ? text_field(*entry, "url") : "";
  const std::string signature = entry ? text_field(*entry, "signature") : "";
  if (url.empty() || signature.empty()) return err("The update " + version + " has no package for " + base);
  UpdateOffer o{version, text_field(*j, "notes"), text_field(*j, "pub_date"), url, signature};
  if (auto size = entry->find("size"); size != entry->end()) {
    if (!size->is_number_unsigned() || size->get<uint64_t>() > kPackageCap)
      return err("The update " + version + " declares a package size that cannot be right");
    o.size = static_cast<long long>(size->get<uint64_t>());
  }
  return std::optional<UpdateOffer>(std::move(o));
}

}  // namespace zudoze::host
