/*
 * Sends plugin commands by address, such as "plugin:window|show", and checks their answers, error
 * texts and side effects. Each of these tests builds its own Rig, so clipboard, events, window and
 * shortcuts start fresh. A call goes through Plugins::handle and blocks until its answer slot is
 * filled; the effect is then read back from the recording event sink, the memory clipboard or the
 * test desktop. The last test needs no Rig and calls the accelerator parser directly.
 */
#include <gtest/gtest.h>

#include "host/core/plugin_shortcut.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::Rig;

TEST(AppCommands, AnswerTheProductIdentity) {
  Rig rig;
  // The version is a literal, so this line has to change together with the version the app
  // reports.
  EXPECT_EQ(rig.call("plugin:app|version").value, "1.11.1");
  EXPECT_EQ(rig.call("plugin:app|name").value, "Zudoze");
  EXPECT_EQ(rig.call("plugin:app|identifier").value, "com.diridedovu.zudoze");
  EXPECT_EQ(rig.call("plugin:app|supports_multiple_windows").value, true);
}

TEST(Events, EmitReachesThePageAndNamesAreChecked) {
  Rig rig;
  // The id in this answer is what unlisten takes back further down, so the test stops if there is
  // none.
  auto id = rig.call("plugin:event|listen", {{"event", "sync:done"}, {"handler", 3}});
  ASSERT_TRUE(id.ok);
  EXPECT_TRUE(id.value.is_number_unsigned());
  EXPECT_TRUE(rig.call("plugin:event|emit", {{"event", "zudoze/ping"}, {"payload", {{"n", 1}}}}).ok);
  EXPECT_TRUE(rig.call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "a_b"}, {"payload", 2}}).ok);
  // An emit aimed at this label is answered as a success but does not reach the sink, which is why
  // three emits leave two records.
  EXPECT_TRUE(rig.call("plugin:event|emit_to", {{"target", "pdf-export"}, {"event", "elsewhere"}}).ok);
  auto events = rig.events.all();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "zudoze/ping");
  EXPECT_EQ(events[0].second["n"], 1);
  EXPECT_EQ(events[1].first, "a_b");
  EXPECT_TRUE(rig.call("plugin:event|unlisten", {{"event", "sync:done"}, {"eventId", id.value}}).ok);
  // The empty name gets the same error as names with a forbidden character.
  for (const char* bad : {"", "has space", "dot.name", "semi;colon"})
    EXPECT_EQ(rig.call("plugin:event|emit", {{"event", bad}}).error(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names")
        << bad;
}

TEST(DeepLink, CurrentLinksOrNull) {
  Rig rig;
  EXPECT_TRUE(rig.call("plugin:deep-link|get_current").value.is_null());
  rig.plugins->set_current_deep_links({"zudoze://new?text=hi"});
  EXPECT_EQ(rig.call("plugin:deep-link|get_current").value, nlohmann::json::array({"zudoze://new?text=hi"}));
}

TEST(Clipboard, TextGoesThroughThePlatformClipboard) {
  Rig rig;
  // Reading a clipboard that holds no text is a failed call, not an empty string.
  EXPECT_FALSE(rig.call("plugin:clipboard-manager|read_text").ok);
  EXPECT_TRUE(rig.call("plugin:clipboard-manager|write_text", {{"text", "copied"}}).ok);
  EXPECT_EQ(rig.call("plugin:clipboard-manager|read_text").value, "copied");
  // Reads the clipboard object itself, past the plugin, to show that the command wrote to the one
  // in the app handle.
  EXPECT_EQ(*rig.clipboard.read_text(), "copied");
  EXPECT_EQ(rig.call("plugin:clipboard-manager|write_text").error(),
            "invalid args `text` for command `write_text`: command write_text missing required key text");
}

TEST(Clipboard, APictureComesBackAsItsTypeAndBase64) {
  Rig rig;
  EXPECT_EQ(rig.call("plugin:clipboard-manager|read_image").error(), "The clipboard holds no image");
  // Eight bytes make two full groups of three and two bytes over, hence twelve base64 characters
  // with one "=" at the end.
  rig.clipboard.set_image(platform::ClipboardImage{"image/png", std::string("\x89PNG\r\n\x1a\n", 8)});
  auto got = rig.call("plugin:clipboard-manager|read_image");
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_EQ(got.value, nlohmann::json({{"mime", "image/png"}, {"base64", "iVBORw0KGgo="}}));
  // Copying text replaces the picture, as on the desktop.
  EXPECT_TRUE(rig.call("plugin:clipboard-manager|write_text", {{"text", "copied"}}).ok);
  EXPECT_FALSE(rig.call("plugin:clipboard-manager|read_image").ok);
}

TEST(Window, FullScreenToggleAndTheOtherGrantedCommands) {
  Rig rig;
  EXPECT_EQ(rig.call("plugin:window|is_fullscreen", {{"label", "main"}}).value, false);
  EXPECT_TRUE(rig.call("plugin:window|set_fullscreen", {{"label", "main"}, {"value", true}}).ok);
  EXPECT_EQ(rig.call("plugin:window|is_fullscreen", {{"label", "main"}}).value, true);
  // The command must change the desktop's own window state, not just what is_fullscreen answers.
  EXPECT_TRUE(rig.desktop.window().fullscreen);
  // This is a copy: the edits reach the desktop only through set_window. It gives the next
  // commands a minimized, unfocused window to bring back.
  auto w = rig.desktop.window();
  w.minimized = true;
  w.focused = false;
  rig.desktop.set_window(w);
  // Only the state after all three commands is checked, so neither change is tied to one of them.
  for (const char* cmd : {"unminimize", "show", "set_focus"})
    EXPECT_TRUE(rig.call(std::string("plugin:window|") + cmd, {{"label", "main"}}).ok) << cmd;
  EXPECT_FALSE(rig.desktop.window().minimized);
  EXPECT_TRUE(rig.desktop.window().focused);
  // No label is passed here, and the command still answers; a label that matches no window is an
  // error, as "settings" shows below.
  EXPECT_EQ(rig.call("plugin:window|inner_size").value["width"], 1100);
  EXPECT_EQ(rig.call("plugin:window|get_all_windows").value, nlohmann::json::array({"main"}));
  EXPECT_EQ(rig.call("plugin:window|set_fullscreen", {{"label", "main"}}).error(),
            "invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value");
  EXPECT_EQ(rig.call("plugin:window|show", {{"label", "settings"}}).error(), "window not found");
  EXPECT_TRUE(rig.call("plugin:window|set_title", {{"label", "main"}, {"value", "note.md * - Zudoze"}}).ok);
  EXPECT_EQ(rig.call("plugin:window|title", {{"label", "main"}}).value, "note.md * - Zudoze");
  EXPECT_EQ(rig.call("plugin:window|set_title", {{"label", "main"}}).error(),
            "invalid args `value` for command `set_title`: command set_title missing required key value");
  EXPECT_TRUE(rig.call("plugin:window|close", {{"label", "main"}}).ok);
  EXPECT_TRUE(rig.desktop.window().closed);
}

TEST(Unsupported, GrantedCommandsWithoutMeaningHereSaySo) {
  Rig rig;
  // The error repeats the whole address with its plugin prefix, for example "Command
  // plugin:menu|new is not supported on this desktop".
  for (const char* address :
       {"plugin:menu|new", "plugin:tray|new", "plugin:path|join", "plugin:image|new", "plugin:resources|close",
        "plugin:window|activity_name", "plugin:webview|internal_toggle_devtools", "plugin:app|register_listener"})
    EXPECT_EQ(rig.call(address).error(), std::string("Command ") + address + " is not supported on this desktop");
}

TEST(Dialogs, MessageAndTheRecordOfWhatWasShown) {
  Rig rig;
  // One answer is queued for two dialogs: the first takes the false, and the second finds the
  // queue empty and gets true.
  rig.desktop.queue_dialog_answer(false);
  auto a = rig.call("plugin:dialog|message", {{"message", "Delete?"}, {"title", "Zudoze"}, {"kind", "warning"}});
  EXPECT_EQ(a.value, false);
  EXPECT_EQ(rig.call("plugin:dialog|message", {{"message", "Done"}}).value, true);
  EXPECT_FALSE(rig.call("plugin:dialog|message").ok);
  auto shown = rig.desktop.dialogs_shown();
  // Three calls leave two records, since the one without a message fails before any dialog is
  // shown.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].command, "message");
  EXPECT_EQ(shown[0].args["kind"], "warning");
  rig.desktop.queue_dialog_answer({"/a.md", "/b.md"});
  EXPECT_EQ(rig.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).value.size(), 2u);
}

TEST(Process, RestartIsHandedToTheDesktop) {
  Rig rig;
  // The test desktop counts the request, so the test process itself runs on.
  EXPECT_TRUE(rig.call("plugin:process|restart").ok);
  EXPECT_EQ(rig.desktop.restarts(), 1);
}

TEST(GlobalShortcuts, RegisterPressAndUnregister) {
  Rig rig;
  const std::string accel = "CommandOrControl+Alt+N";
  EXPECT_EQ(rig.call("plugin:global-shortcut|is_registered", {{"shortcut", accel}}).value, false);
  ASSERT_TRUE(rig.call("plugin:global-shortcut|register", {{"shortcuts", {accel}}, {"handler", 7}}).ok);
  // Shortcuts are compared by what they mean, not by spelling: "ctrl+alt+n" finds the one
  // registered as "CommandOrControl+Alt+N".
  EXPECT_EQ(rig.call("plugin:global-shortcut|is_registered", {{"shortcut", "ctrl+alt+n"}}).value, true);
  // A second registration is refused under another spelling too, and the error quotes the spelling
  // of the refused request.
  EXPECT_EQ(rig.call("plugin:global-shortcut|register", {{"shortcuts", {"Control+Alt+N"}}, {"handler", 8}}).error(),
            "The shortcut \"Control+Alt+N\" is already registered");
  ASSERT_TRUE(rig.desktop.press_shortcut("Control+Alt+N"));
  auto events = rig.events.all();
  // One press gives two events, Pressed and then Released. They carry handler 7, so the refused
  // registration with handler 8 left the first in place.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, kShortcutEvent);
  EXPECT_EQ(events[0].second["state"], "Pressed");
  EXPECT_EQ(events[0].second["handler"], 7);
  // The payload holds the text used at registration, not the "Control+Alt+N" that was pressed.
  EXPECT_EQ(events[0].second["shortcut"], accel);
  EXPECT_EQ(events[1].second["state"], "Released");
  ASSERT_TRUE(rig.call("plugin:global-shortcut|unregister", {{"shortcuts", {accel}}}).ok);
  EXPECT_FALSE(rig.desktop.press_shortcut(accel));
  EXPECT_EQ(rig.call("plugin:global-shortcut|register", {{"shortcuts", {"Control+Nope"}}, {"handler", 1}}).error(),
            "The shortcut \"Control+Nope\" has an unknown key \"Nope\"");
  EXPECT_FALSE(rig.call("plugin:global-shortcut|register", nlohmann::json::object()).ok);
}

struct AccelCase {
  std::string text;
  // A bitwise OR of the kMod flags; 0 stands for a key without modifiers.
  unsigned modifiers;
  std::string keysym;
};

TEST(Accelerators, ReadModifiersAndKeys) {
  // Letters come out in lower case, and named keys take their keysym name, so "PageUp" gives
  // "Prior". In "Control++" the first plus separates and the second is the key. The last row is
  // one non-ASCII letter in UTF-8, named by its code point as "U00C9".
  const std::vector<AccelCase> good = {
      {"CommandOrControl+Alt+N", kModControl | kModAlt, "n"},
      {"Control+Shift+K", kModControl | kModShift, "k"},
      {"Control+Super+Alt+Shift+7", kModControl | kModSuper | kModAlt | kModShift, "7"},
      {"Alt+/", kModAlt, "slash"},
      {"Control++", kModControl, "plus"},
      {"Shift+Space", kModShift, "space"},
      {"F5", 0, "F5"},
      {"Control+F24", kModControl, "F24"},
      {"Control+PageUp", kModControl, "Prior"},
      {"Alt+Up", kModAlt, "Up"},
      {"Control+KeyQ", kModControl, "q"},
      {"Control+Digit3", kModControl, "3"},
      {"Control+\xC3\x89", kModControl, "U00C9"},
  };
  for (const auto& c : good) {
    auto a = parse_accelerator(c.text);
    // Stops on a parse failure, since the lines below read the parsed value.
    ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
    EXPECT_EQ(a->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(a->keysym, c.keysym) << c.text;
  }
  // A valid accelerator has exactly one key, placed after its modifiers. "Control+Alt" has none,
  // "Control+A+B" has two, "A+Control" has them in the wrong order, and F25 lies just past the
  // accepted F24.
  for (const char* bad :
       {"", "Control+", "Control+Alt", "Control+A+B", "A+Control", "Control+F25", "Control+Bogus", "Control++Alt"})
    EXPECT_FALSE(parse_accelerator(bad).ok()) << bad;
}

}  // namespace
}  // namespace zudoze::host
