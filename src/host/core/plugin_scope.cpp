/*
 * Decides which files and URLs the page may reach, refusing whatever no entry admits. Paths are
 * made canonical both when an entry is added and when a request is resolved, so links and ".." are
 * judged by where they lead. For URLs, one matching deny pattern outweighs every allow.
 */
#include "host/core/plugin_scope.h"

#include <system_error>

#include "common/curl_client.h"

namespace zudoze::host {

namespace fs = std::filesystem;

Result<fs::path> canonical_for_scope(const fs::path& path) {
  if (!path.is_absolute()) return err("not an absolute path");
  std::error_code ec;
  // Resolves the part that exists and keeps the rest, so a file yet to be created can be judged
  // too.
  fs::path c = fs::weakly_canonical(path, ec);
  if (ec) return err(ec.message());
  return c.lexically_normal();
}

void FsScope::allow_file(const fs::path& path) {
  auto c = canonical_for_scope(path);
  // A path that cannot be resolved adds no entry, and the caller is not told.
  if (!c) return;
  std::lock_guard lock(mu_);
  entries_.push_back({*c, Kind::File});
}

void FsScope::allow_directory(const fs::path& path, bool recursive) {
  auto c = canonical_for_scope(path);
  if (!c) return;
  std::lock_guard lock(mu_);
  entries_.push_back({*c, recursive ? Kind::Tree : Kind::Folder});
}

namespace {

// True when `inner` lies strictly below `outer` (whole components).
bool is_below(const fs::path& outer, const fs::path& inner) {
  // Comparing components keeps "/a/bc" out of "/a/b", which a plain prefix test would let in.
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing separator of "/a/b/"
    if (i == inner.end() || *o != *i) return false;
  }
  return i != inner.end();
}

}  // namespace

Result<fs::path> FsScope::resolve(const std::string& path) const {
  auto forbidden = [&] { return err("forbidden path: " + path); };
  // System calls stop at a NUL, so the file opened could differ from the one checked.
  if (path.empty() || path.find('\0') != std::string::npos) return forbidden();
  auto c = canonical_for_scope(fs::path(path));
  if (!c) return forbidden();
  std::lock_guard lock(mu_);
  for (const auto& e : entries_) {
    if (*c == e.path) return *c;
    switch (e.kind) {
      case Kind::File:
        break;
      case Kind::Folder:
        // Direct children only: "/a" admits "/a/x" but not "/a/x/y".
        if (c->has_parent_path() && c->parent_path() == e.path) return *c;
        break;
      case Kind::Tree:
        if (is_below(e.path, *c)) return *c;
        break;
    }
  }
  return forbidden();
}

Status check_url_scope(const std::vector<const CommandScope*>& scopes, const std::string& url) {
  auto refused = [&] { return err("url not allowed on the configured scope: " + url); };
  // Compare the URL as the transfer will see it: scheme and host in lower
  // case, so "HTTPS://Host/x" is judged like "https://host/x".
  auto parsed = parse_url(url, /*any_scheme=*/true);
  if (!parsed) return refused();
  const std::string& normal = parsed->normal;
  auto matches = [&](const std::vector<Json>& entries) {
    for (const auto& e : entries) {
      if (!e.is_object() || !e.contains("url") || !e["url"].is_string()) continue;
      if (glob_match(e["url"].get<std::string>(), normal, '/')) return true;
    }
    return false;
  };
  bool allowed = false;
  for (const auto* s : scopes) {
    if (matches(s->deny)) return refused();
    // No early return, since a later scope may still deny the URL.
    if (matches(s->allow)) allowed = true;
  }
  return allowed ? Status{} : refused();
}

}  // namespace zudoze::host
