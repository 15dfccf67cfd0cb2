/*
 * Decides whether a plugin command may run for a given caller. A PermissionCatalogue is read from
 * JSON manifests and expands a reference such as a set into single permissions; an Authority then
 * turns a capability's references into grants and denials, keyed by command address. At call time
 * check looks up the address and compares the caller's origin with those entries. Malformed
 * manifests, unknown names and unreadable references fail the whole build instead of being
 * skipped, and the builtin instances raise that failure as an exception.
 */
#include "host/core/plugin_acl.h"

#include <algorithm>
#include <stdexcept>

#include "host/core/plugin_config.h"
#include "host/core/plugins.h"

namespace zudoze::host {

namespace {

// Null counts as an empty list. Anything else that is not a list throws, as does an element that
// is not a string; the callers turn the exception into an error result.
std::vector<std::string> string_list(const Json& j, const char* what) {
  std::vector<std::string> out;
  if (j.is_null()) return out;
  if (!j.is_array()) throw std::runtime_error(std::string(what) + " is not a list");
  for (const auto& e : j) out.push_back(e.get<std::string>());
  return out;
}

// Unlike string_list, a value that is not a list gives an empty result, so a missing scope needs
// no special case.
std::vector<Json> json_list(const Json& j) {
  std::vector<Json> out;
  if (j.is_array())
    for (const auto& e : j) out.push_back(e);
  return out;
}

// "core:window:allow-close" -> ("core:window", "allow-close"): the manifest
// key may itself hold ':', the identifier never does.
bool split_reference(std::string_view ref, std::string& manifest, std::string& identifier) {
  auto colon = ref.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == ref.size()) return false;
  manifest = std::string(ref.substr(0, colon));
  identifier = std::string(ref.substr(colon + 1));
  return true;
}

}  // namespace

// '?' takes one character and '*' a run, neither crossing sep; "**" does cross it, and sep 0 means
// there is no separator. On a mismatch the latest star takes one more character and matching
// resumes after it: "a*c" on "abbc" with sep 0 lets the star grow to "bb" before 'c' fits. The
// whole text has to match, not a part of it.
bool glob_match(std::string_view p, std::string_view t, char sep) {
  // Iterative matching with one backtrack point per kind of star.
  size_t pi = 0, ti = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  bool star_any = false;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_any = pi + 1 < p.size() && p[pi + 1] == '*';
      pi += star_any ? 2 : 1;
      star_p = pi;
      star_t = ti;
      continue;
    }
    if (pi < p.size() && (p[pi] == '?' ? t[ti] != sep || sep == 0 : p[pi] == t[ti])) {
      ++pi;
      ++ti;
      continue;
    }
    if (star_p != std::string_view::npos && (star_any || sep == 0 || t[star_t] != sep)) {
      ++star_t;
      ti = star_t;
      pi = star_p;
      continue;
    }
    return false;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// The "core:" prefix of a manifest key is left out: ("core:window", "close") gives
// "plugin:window|close". Grants are stored under this text, so check must be given the same form.
std::string command_address(std::string_view manifest, std::string_view command) {
  std::string_view area = manifest;
  if (area.starts_with("core:")) area.remove_prefix(5);
  std::string out = "plugin:";
  out += area;
  out += '|';
  out += command;
  return out;
}

std::string not_allowed_text(const std::string& address) { return "Command " + address + " not allowed by ACL"; }

Result<PermissionCatalogue> PermissionCatalogue::from_json(const std::vector<Json>& manifests) {
  PermissionCatalogue cat;
  try {
    for (const auto& m : manifests) {
      std::string key = m.at("key").get<std::string>();
      Manifest man;
      man.default_set = string_list(m.value("default", Json::array()), "default");
      // Kept in a named variable because items() refers to the object it walks; a temporary would
      // be gone before the loop body ran.
      const Json permissions = m.value("permissions", Json::object());
      for (const auto& [id, p] : permissions.items()) {
        Permission perm;
        const Json cmds = p.value("commands", Json::object());
        perm.allow = string_list(cmds.value("allow", Json::array()), "allow");
        perm.deny = string_list(cmds.value("deny", Json::array()), "deny");
        const Json scope = p.value("scope", Json::object());
        perm.scope_allow = json_list(scope.value("allow", Json()));
        perm.scope_deny = json_list(scope.value("deny", Json()));
        man.permissions.emplace(id, std::move(perm));
      }
      const Json sets = m.value("sets", Json::object());
      for (const auto& [id, members] : sets.items()) man.sets.emplace(id, string_list(members, "set"));
      // A repeated key is an error, since emplace would otherwise keep the first manifest and
      // silently drop the second.
      if (!cat.manifests_.emplace(key, std::move(man)).second) return err("manifest " + key + " appears twice");
    }
  } catch (const std::exception& ex) {
    return err(std::string("unreadable permission manifest: ") + ex.what());
  }
  return cat;
}

// Built on first use, and thread-safe as a function-local static. If building throws, nothing is
// stored and the next call tries again.
const PermissionCatalogue& PermissionCatalogue::builtin() {
  static const PermissionCatalogue cat = [] {
    std::vector<Json> manifests;
    for (const auto& f : embedded_config_files())
      if (f.name.starts_with("permissions/")) manifests.push_back(embedded_config_json(f.name));
    auto c = from_json(manifests);
    if (!c) throw std::runtime_error(c.error());
    return std::move(c).value();
  }();
  return cat;
}

// Walks sets depth first and appends the single permissions it reaches to out. A member with a ':'
// names its own manifest; one without is looked up in the current manifest. The first failure
// stops the walk, and resolve then discards what was gathered.
Status PermissionCatalogue::collect(const std::string& manifest, const std::string& identifier, int depth,
                                    std::vector<ResolvedPermission>& out) const {
  // The limit also ends sets that contain each other: a -> b -> a reaches depth 17 and gives an
  // error instead of recursing without end.
  if (depth > 16) return err("permission sets nest too deeply at " + manifest + ":" + identifier);
  auto m = manifests_.find(manifest);
  if (m == manifests_.end()) return err("unknown permission manifest " + manifest);
  const Manifest& man = m->second;
  auto members = [&](const std::vector<std::string>& list) -> Status {
    for (const auto& member : list) {
      Status s;
      if (member.find(':') != std::string::npos) {
        std::string mk, id;
        if (!split_reference(member, mk, id)) return err("unreadable permission reference " + member);
        s = collect(mk, id, depth + 1, out);
      } else {
        s = collect(manifest, member, depth + 1, out);
      }
      if (!s) return s;
    }
    return {};
  };
  // Order of lookup: "default" first, then sets, then permissions, so a set hides a permission of
  // the same name.
  if (identifier == "default") return members(man.default_set);
  if (auto s = man.sets.find(identifier); s != man.sets.end()) return members(s->second);
  auto p = man.permissions.find(identifier);
  if (p == man.permissions.end()) return err("unknown permission " + manifest + ":" + identifier);
  // A permission reached through several sets is kept once. Comparing addresses works because each
  // entry points at the catalogue's own object, which also means that the catalogue must outlive
  // the result.
  for (const auto& r : out)
    if (r.permission == &p->second) return {};
  out.push_back({manifest, identifier, &p->second});
  return {};
}

Result<std::vector<ResolvedPermission>> PermissionCatalogue::resolve(std::string_view reference) const {
  std::string manifest, identifier;
  // A bare manifest key names its default set ("core" alone is not a
  // reference, but "core:default" is).
  if (!split_reference(reference, manifest, identifier))
    return err("unreadable permission reference " + std::string(reference));
  std::vector<ResolvedPermission> out;
  if (auto s = collect(manifest, identifier, 0, out); !s) return s.take_error();
  return out;
}

// Each permission entry is either a plain reference or an object that adds its own allow and deny
// scopes. Those extras apply to every permission the reference expands to, and each permission
// starts from a copy of base, so all of them share the capability's windows, webviews and local
// flag. A missing "permissions" list is an error; a missing "local" means true.
Result<Authority> Authority::from_capability(const PermissionCatalogue& catalogue, const Json& capability) {
  Authority a;
  try {
    Grant base;
    base.local = capability.value("local", true);
    base.windows = string_list(capability.value("windows", Json::array()), "windows");
    base.webviews = string_list(capability.value("webviews", Json::array()), "webviews");
    uint64_t next_scope = 1;
    for (const auto& entry : capability.at("permissions")) {
      std::string reference;
      std::vector<Json> extra_allow, extra_deny;
      if (entry.is_string()) {
        reference = entry.get<std::string>();
      } else {
        reference = entry.at("identifier").get<std::string>();
        extra_allow = json_list(entry.value("allow", Json()));
        extra_deny = json_list(entry.value("deny", Json()));
      }
      auto resolved = catalogue.resolve(reference);
      if (!resolved) return resolved.take_error();
      for (const auto& r : *resolved) {
        const Permission& p = *r.permission;
        Grant g = base;
        bool scoped = !extra_allow.empty() || !extra_deny.empty() || !p.scope_allow.empty() || !p.scope_deny.empty();
        // A scope is stored when at least one command can carry its key. All commands of this
        // permission share the one key, while the same permission in another entry gets a separate
        // scope. A grant without a scope leaves scope_key unset.
        if (scoped && (!p.allow.empty() || !p.deny.empty())) {
          CommandScope sc;
          sc.allow = extra_allow;
          sc.allow.insert(sc.allow.end(), p.scope_allow.begin(), p.scope_allow.end());
          sc.deny = extra_deny;
          sc.deny.insert(sc.deny.end(), p.scope_deny.begin(), p.scope_deny.end());
          g.scope_key = next_scope;
          a.scopes_.emplace(next_scope++, std::move(sc));
        }
        for (const auto& c : p.allow) a.grants_[command_address(r.manifest, c)].push_back(g);
        for (const auto& c : p.deny) a.denials_[command_address(r.manifest, c)].push_back(g);
      }
    }
  } catch (const std::exception& ex) {
    return err(std::string("unreadable capability: ") + ex.what());
  }
  return a;
}

const Authority& Authority::builtin() {
  static const Authority a = [] {
    auto r = from_capability(PermissionCatalogue::builtin(), embedded_config_json("capabilities/main.json"));
    if (!r) throw std::runtime_error(r.error());
    return std::move(r).value();
  }();
  return a;
}

namespace {

bool grant_matches(const Grant& g, const CallOrigin& origin) {
  // Only the app's own page counts as local; an inner frame of it is not
  // the page itself, so it gets nothing either.
  bool local = origin.app_page && origin.main_frame;
  // The flag has to be equal, not merely permitted: a grant with local false does not cover the
  // app's own page.
  if (g.local != local) return false;
  // Window and webview patterns are alternatives, both tried against the window label. With both
  // lists empty the grant matches nobody.
  for (const auto& w : g.windows)
    if (glob_match(w, origin.window_label)) return true;
  for (const auto& w : g.webviews)
    if (glob_match(w, origin.window_label)) return true;
  return false;
}

}  // namespace

// Nothing means refused, while an empty list means allowed without any scope, so callers must tell
// the two apart. The pointers lead into this Authority and are valid as long as it lives.
std::optional<std::vector<const CommandScope*>> Authority::check(const std::string& address,
                                                                 const CallOrigin& origin) const {
  // Denials come first and win over any grant, but just for origins that the denying entry itself
  // matches.
  if (auto d = denials_.find(address); d != denials_.end())
    for (const auto& g : d->second)
      if (grant_matches(g, origin)) return std::nullopt;
  auto it = grants_.find(address);
  if (it == grants_.end()) return std::nullopt;
  std::vector<const CommandScope*> scopes;
  bool any = false;
  for (const auto& g : it->second) {
    if (!grant_matches(g, origin)) continue;
    any = true;
    // A matching grant without a scope allows the command but adds nothing to the list. A command
    // listed twice in one permission yields two grants with the same key, so the scope is added
    // once.
    if (g.scope_key) {
      const CommandScope* s = &scopes_.at(*g.scope_key);
      if (std::find(scopes.begin(), scopes.end(), s) == scopes.end()) scopes.push_back(s);
    }
  }
  if (!any) return std::nullopt;
  return scopes;
}

}  // namespace zudoze::host
