/*
 * Checks the tables that decide which plugin commands the page may call, and the code that
 * consults them. The grants in Authority::builtin() are compared with a hand-kept list, and
 * references are resolved through PermissionCatalogue::builtin() into the commands they stand for.
 * Later tests pass an address and a CallOrigin to check(), then send refused calls through a Rig
 * to see the text the page receives. The built-in tables are only read here, so the tests do not
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/core/plugin_acl.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::Rig;

// The commands the page is granted, by area, as the program must carry them.
std::set<std::string> expected_grants() {
  // An area and a command make one address: fs and read_text_file give plugin:fs|read_text_file. A
  // changed grant has to be repeated here and in the total of 120 asserted below, which is 100 up
  // to window and 20 for the rest.
  const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"app",
       {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "theme",
        "title",
        "close",
        "keep_open",
        "destroy",
        "set_focus",
        "set_fullscreen",
        "set_title",
        "show",
        "unminimize"}},
      {"clipboard-manager", {"read_image", "read_text", "write_text"}},
      {"deep-link", {"get_current"}},
      {"dialog", {"message", "open", "save"}},
      {"fs", {"read_text_file", "write_text_file"}},
      {"global-shortcut", {"is_registered", "register", "unregister"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"process", {"restart"}},
      {"updater", {"check", "download_and_install"}},
  };
  // The set swallows a command listed twice, so it is the caller's check on the size that shows a
  // repeated entry.
  std::set<std::string> out;
  for (const auto& [area, cmds] : table)
    for (const auto& c : cmds) out.insert("plugin:" + area + "|" + c);
  return out;
}

// The sets are compared for equality, so a grant too many fails as surely as one that is missing.
// Each grant must also be local, for the window main alone and without webviews; otherwise a
// widened grant would pass, as its address stays the same.
TEST(Grants, AreExactlyTheGrantedCommandsForTheMainWindowOfTheOwnPage) {
  const Authority& a = Authority::builtin();
  std::set<std::string> got;
  for (const auto& [address, grants] : a.grants()) {
    got.insert(address);
    for (const auto& g : grants) {
      EXPECT_TRUE(g.local) << address;
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << address;
      EXPECT_TRUE(g.webviews.empty()) << address;
    }
    // plugin:window|is_fullscreen is granted twice and every other address once, which makes 121
    // grants for 120 addresses.
    EXPECT_EQ(grants.size(), address == "plugin:window|is_fullscreen" ? 2u : 1u) << address;
  }
  auto want = expected_grants();
  ASSERT_EQ(want.size(), 120u);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(a.denials().empty());
}

// Scope keys count from 1 in the order listed below, which is not alphabetical: fetch has 1,
// fetch_send 3 and fetch_cancel_body 5. Each key has its own entry in scopes(), with equal
// contents. The second loop covers the other direction, that nothing outside http has a key.
TEST(Grants, OnlyTheHttpCommandsCarryTheUrlScope) {
  const Authority& a = Authority::builtin();
  const std::vector<std::string> order = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body",
                                          "fetch_cancel_body"};
  ASSERT_EQ(a.scopes().size(), 5u);
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& grants = a.grants().at("plugin:http|" + order[i]);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].scope_key, std::optional<uint64_t>(i + 1)) << order[i];
    const auto& s = a.scopes().at(i + 1);
    ASSERT_EQ(s.allow.size(), 2u);
    EXPECT_EQ(s.allow[0]["url"], "http://**");
    EXPECT_EQ(s.allow[1]["url"], "https://**");
    EXPECT_TRUE(s.deny.empty());
  }
  for (const auto& [address, grants] : a.grants()) {
    if (address.starts_with("plugin:http|")) continue;
    for (const auto& g : grants) EXPECT_FALSE(g.scope_key) << address;
  }
}

// Collects the addresses a reference allows, or those it denies when denied is set. A reference
// may yield several permissions, and a command named by more than one of them counts once.
std::set<std::string> commands_of(const std::string& reference, bool denied = false) {
  auto r = PermissionCatalogue::builtin().resolve(reference);
  EXPECT_TRUE(r.ok()) << reference << ": " << (r.ok() ? "" : r.error());
  std::set<std::string> out;
  // An unknown reference gives an empty set too, but the failed expectation above keeps it from
  // passing for one without commands.
  if (!r.ok()) return out;
  for (const auto& p : *r)
    for (const auto& c : denied ? p.permission->deny : p.permission->allow) out.insert(command_address(p.manifest, c));
  return out;
}

// The totals are sums, so an entry lost from one manifest and gained by another would not change
// them; the separate counts for core:window and fs narrow that down.
TEST(Catalogue, HoldsEveryManifestPermissionAndSet) {
  const auto& m = PermissionCatalogue::builtin().manifests();
  EXPECT_EQ(m.size(), 21u);
  size_t permissions = 0, sets = 0;
  for (const auto& [key, man] : m) {
    permissions += man.permissions.size();
    sets += man.sets.size();
  }
  EXPECT_EQ(permissions, 536u);
  EXPECT_EQ(sets, 151u);
  EXPECT_EQ(m.at("core:window").permissions.size(), 157u);
  EXPECT_EQ(m.at("fs").permissions.size(), 140u);
  // Byte order of keys.
  EXPECT_EQ(m.begin()->first, "clipboard-manager");
  // In byte order l comes before o, and core comes before core:app because it is a prefix of it.
  EXPECT_EQ(std::next(m.begin())->first, "core");
  EXPECT_EQ(std::next(m.begin(), 2)->first, "core:app");
}

// A reference's name does not tell what it covers: ask and confirm both come down to dialog's
// message command, and allow-write-file takes in open and write, while deny-write-file names
// write_file alone.
TEST(Catalogue, ReferencesStandForTheirCommands) {
  EXPECT_EQ(commands_of("core:default").size(), 92u);
  EXPECT_EQ(commands_of("core:menu:default").size(), 22u);
  EXPECT_EQ(commands_of("core:tray:default").size(), 12u);
  for (const char* none : {"fsbookmark:default", "iosexport:default", "clipboard-manager:default",
                           "global-shortcut:default", "opener:allow-default-urls"})
    EXPECT_TRUE(commands_of(none).empty()) << none;
  EXPECT_EQ(commands_of("dialog:allow-ask"), std::set<std::string>{"plugin:dialog|message"});
  EXPECT_EQ(commands_of("dialog:allow-confirm"), std::set<std::string>{"plugin:dialog|message"});
  EXPECT_TRUE(commands_of("fs:deny-default", true).empty());
  EXPECT_EQ(commands_of("fs:allow-write-file"),
            (std::set<std::string>{"plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write"}));
  EXPECT_EQ(commands_of("fs:deny-write-file", true), std::set<std::string>{"plugin:fs|write_file"});
  EXPECT_EQ(commands_of("fs:allow-read-text-file-lines"),
            (std::set<std::string>{"plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"}));
  // A scope set: read-all's commands with the folder's path patterns.
  auto r = PermissionCatalogue::builtin().resolve("fs:allow-appdata-read-recursive");
  ASSERT_TRUE(r.ok());
  // The index below relies on the order: the permission with the path patterns comes second.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[1].permission->scope_allow.size(), 2u);
  EXPECT_EQ((*r)[1].permission->scope_allow[1]["path"], "$APPDATA/**");
  auto app = PermissionCatalogue::builtin().resolve("fs:scope-app");
  ASSERT_TRUE(app.ok());
  EXPECT_EQ((*app)[0].permission->scope_allow.size(), 10u);
  EXPECT_FALSE(PermissionCatalogue::builtin().resolve("fs:allow-everything").ok());
  EXPECT_FALSE(PermissionCatalogue::builtin().resolve("nosuch:default").ok());
}

struct AclCase {
  std::string address;
  CallOrigin origin;
  bool allowed;
};

// A call passes only if its address is granted and its origin fits the grant. The three other
// origins each differ from the default in one field: the window label, being local, or being the
// main frame. Addresses are compared whole and by case, so plugin:Window|close and a trailing
// space are refused, and download_and_install does not cover download.
TEST(Check, AllowsAndRefusesByAddressWindowAndOrigin) {
  CallOrigin main;
  CallOrigin other_window{"pdf-export", true, true};
  CallOrigin remote{"main", false, true};
  CallOrigin inner_frame{"main", true, false};
  const std::vector<AclCase> cases = {
      {"plugin:window|close", main, true},
      {"plugin:window|unminimize", main, true},
      {"plugin:window|set_focus", main, true},
      {"plugin:window|show", main, true},
      {"plugin:window|is_fullscreen", main, true},
      {"plugin:fs|read_text_file", main, true},
      {"plugin:http|fetch", main, true},
      {"plugin:updater|check", main, true},
      {"plugin:window|set_size", main, false},
      {"plugin:window|hide", main, false},
      {"plugin:window|set_title", main, true},
      {"plugin:window|set_min_size", main, false},
      {"plugin:fs|read_dir", main, false},
      {"plugin:fs|write_file", main, false},
      {"plugin:clipboard-manager|write_html", main, false},
      {"plugin:clipboard-manager|read_image", main, true},
      {"plugin:opener|open_url", main, false},
      {"plugin:process|exit", main, false},
      {"plugin:updater|download", main, false},
      {"plugin:updater|install", main, false},
      {"plugin:global-shortcut|unregister_all", main, false},
      {"plugin:fsbookmark|anything", main, false},
      {"plugin:window|close", other_window, false},
      {"plugin:fs|read_text_file", other_window, false},
      {"plugin:window|close", remote, false},
      {"plugin:app|version", inner_frame, false},
      {"plugin:Window|close", main, false},
      {"plugin:window|close ", main, false},
  };
  // Granted commands without a URL scope must return a value too, so has_value() is the test of
  // permission.
  for (const auto& c : cases)
    EXPECT_EQ(Authority::builtin().check(c.address, c.origin).has_value(), c.allowed)
        << c.address << " from " << c.origin.window_label;
}

TEST(Check, RefusalReachesThePageWithTheAddressAsSent) {
  Rig rig;
  for (const char* address : {"plugin:window|set_size", "plugin:fs|read_dir", "plugin:opener|open_url"}) {
    auto a = rig.call(address, {{"path", "/etc/passwd"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), std::string("Command ") + address + " not allowed by ACL");
  }
  auto a = rig.call("plugin:window|close", {{"label", "main"}}, CallOrigin{"pdf-export", true, true});
  EXPECT_EQ(a.error(), "Command plugin:window|close not allowed by ACL");
  // The same address is granted to main, so the window staying open shows that the refusal came
  // before the command ran.
  EXPECT_FALSE(rig.desktop.window().closed);
}

// handle() returns false for a name that is not a plugin address and leaves the callback uncalled,
// so another handler can still answer. The origin is wrong in all three fields, yet no refusal is
// sent.
TEST(Check, OwnCommandsAreLeftToTheDispatcher) {
  Rig rig;
  bool answered = false;
  commands::Call call("write_text_file", nlohmann::json::object(), &rig.app, nullptr,
                      [&](bool, std::string) { answered = true; });
  EXPECT_FALSE(rig.plugins->handle(std::move(call), CallOrigin{"pdf-export", false, false}));
  EXPECT_FALSE(answered);
}

TEST(Glob, MatchesLabelsAndUrlPatterns) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("pdf-*", "pdf-1"));
  EXPECT_TRUE(glob_match("https://**", "https://a.example/x/y?q=1", '/'));
  EXPECT_FALSE(glob_match("https://*", "https://a.example/x", '/'));
  EXPECT_TRUE(glob_match("https://*", "https://a.example", '/'));
  EXPECT_FALSE(glob_match("https://**", "http://a.example/", '/'));
  EXPECT_TRUE(glob_match("a?c", "abc"));
}

}  // namespace
}  // namespace zudoze::host
