// The capability check of the framework's own commands: the permission
// catalogue (which commands each permission and set stands for), the page's
// capability resolved against it into grants, and the check of one request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::host {

struct CallOrigin;

struct Permission {
  std::vector<std::string> allow;  // command names, without prefix
  std::vector<std::string> deny;
  std::vector<Json> scope_allow;
  std::vector<Json> scope_deny;
};

struct Manifest {
  std::vector<std::string> default_set;  // members; qualified ones hold ':'
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

// One permission a reference stands for.
struct ResolvedPermission {
  std::string manifest;
  std::string identifier;
  const Permission* permission;
};

class PermissionCatalogue {
 public:
  // From manifest records {"key", "default", "permissions", "sets"}.
  static Result<PermissionCatalogue> from_json(const std::vector<Json>& manifests);
  // The catalogue embedded in the program.
  static const PermissionCatalogue& builtin();

  // "core:window:allow-close", "http:default", "core:default": the
  // permissions behind it, each once, in the order met.
  Result<std::vector<ResolvedPermission>> resolve(std::string_view reference) const;

  const std::map<std::string, Manifest>& manifests() const { return manifests_; }

 private:
  Status collect(const std::string& manifest, const std::string& identifier, int depth,
                 std::vector<ResolvedPermission>& out) const;
  std::map<std::string, Manifest> manifests_;
};

// "plugin:window|close" for a command of "core:window"; "plugin:fs|read_dir"
// for one of "fs".
std::string command_address(std::string_view manifest, std::string_view command);

struct Grant {
  bool local = true;                  // the app's own page; else remote
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  std::optional<uint64_t> scope_key;  // entry of Authority::scopes
};

struct CommandScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// The grants with their scopes, fixed for the life of the program.
class Authority {
 public:
  // Resolves a capability record ({"local", "windows", "webviews",
  // "permissions": [reference or {"identifier", "allow", "deny"}]}).
  static Result<Authority> from_capability(const PermissionCatalogue& catalogue, const Json& capability);
  // The page's grants from the embedded capability.
  static const Authority& builtin();

  // The scopes of the matching grants when the request may run; nullopt when
  // it is refused.
  std::optional<std::vector<const CommandScope*>> check(const std::string& address, const CallOrigin& origin) const;

  const std::map<std::string, std::vector<Grant>>& grants() const { return grants_; }
  const std::map<std::string, std::vector<Grant>>& denials() const { return denials_; }
  const std::map<uint64_t, CommandScope>& scopes() const { return scopes_; }

 private:
  std::map<std::string, std::vector<Grant>> grants_;
  std::map<std::string, std::vector<Grant>> denials_;
  std::map<uint64_t, CommandScope> scopes_;
};

// The refusal text of the check.
std::string not_allowed_text(const std::string& address);

// Glob matching of labels and scope patterns: "*" any run of characters
// except `separator` (none when 0), "**" any run at all, "?" one character.
bool glob_match(std::string_view pattern, std::string_view text, char separator = 0);

}  // namespace zudoze::host
