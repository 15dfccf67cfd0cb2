/*
 * Registers the running executable with the desktop as the handler of its link scheme. It finds
 * its own path, stops if a system-wide entry already starts that same file, and otherwise writes
 * an icon and a desktop entry into the user's data folder. Last, it loads the entry back through
 * GIO and makes it the scheme's default.
 */
#include "host/gtk/desktop_entry.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/fs.h"
#include "common/text.h"
#include "host/core/host_core.h"

namespace zudoze::host {
namespace {

namespace fs = std::filesystem;

// The file an entry's Exec starts, looked up on PATH as a launcher would.
fs::path program_of(GDesktopAppInfo* info) {
  // Yields an empty path when the entry names no program or PATH does not have it, which the
  // caller takes as no match.
  const char* exec = g_app_info_get_executable(G_APP_INFO(info));
  if (!exec || !*exec) return {};
  gchar* found = g_find_program_in_path(exec);
  if (!found) return {};
  fs::path p(found);
  g_free(found);
  return p;
}

// An installed package puts the entry in a system data folder; a second one in
// the user's folder would shadow it (and outlive the package's updates).
bool system_entry_starts(const fs::path& exe, const std::string& id) {
  for (const gchar* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) {
    fs::path entry = fs::path(*dir) / "applications" / id;
    std::error_code ec;
    if (!fs::is_regular_file(entry, ec)) continue;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) continue;
    fs::path program = program_of(info);
    g_object_unref(info);
    // Compares the files themselves, not their spelling, so a symbolic link on PATH still matches.
    // With `ec` given, a failed comparison does not throw.
    if (!program.empty() && fs::equivalent(program, exe, ec)) return true;
  }
  return false;
}

}  // namespace

void register_desktop_entry() {
  char exe[4096];
  // readlink writes no terminator, so one byte is kept back for the zero set below.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = 0;
  const std::string id = std::string(kIdentifier) + ".desktop";
  if (system_entry_starts(exe, id)) return;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is passed over in favour of HOME. With "/data/u" the entry goes to
  // /data/u/applications and the icon below /data/u/icons.
  std::filesystem::path apps = data_home && *data_home == '/' ? std::filesystem::path(data_home) / "applications"
                               : home ? std::filesystem::path(home) / ".local/share/applications"
                                      : std::filesystem::path();
  if (apps.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(apps, ec);
  const std::string quoted = desktop_exec_arg(exe);
  std::string entry =
      "[Desktop Entry]\nType=Application\nName=Zudoze\nComment=Markdown editor and knowledge base\n"
      "Exec=" +
      quoted + " %U\nIcon=" + std::string(kIdentifier) +
      "\nTerminal=false\nCategories=Office;TextEditor;\n"
      "MimeType=text/markdown;text/plain;x-scheme-handler/zudoze;\n";
  // The icon the desktop entry names, for launchers and task bars.
  if (GBytes* png = g_resources_lookup_data("/com/diridedovu/zudoze/icons/128x128/apps/com.diridedovu.zudoze.png",
                                            G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
    std::filesystem::path icons = apps.parent_path() / "icons/hicolor/128x128/apps";
    std::filesystem::create_directories(icons, ec);
    gsize n = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(png, &n));
    std::string data(bytes, n);
    auto existing = read_file(icons / (std::string(kIdentifier) + ".png"));
    if (!existing || *existing != data) (void)write_file_atomic(icons / (std::string(kIdentifier) + ".png"), data);
    g_bytes_unref(png);
  }
  auto current = read_file(apps / id);
  // Written only when the content differs, so an ordinary start leaves the file alone, while a
  // moved executable changes the Exec line and triggers a rewrite.
  if (!current || *current != entry) (void)write_file_atomic(apps / id, entry);
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename((apps / id).c_str());
  if (!info) return;
  // Only the link scheme is claimed as a default. For Markdown and plain text the entry just lists
  // the program as able to open them.
  GAppInfo* existing = g_app_info_get_default_for_type("x-scheme-handler/zudoze", FALSE);
  bool ours = existing && g_strcmp0(g_app_info_get_id(existing), id.c_str()) == 0;
  if (existing) g_object_unref(existing);
  if (!ours) g_app_info_set_as_default_for_type(G_APP_INFO(info), "x-scheme-handler/zudoze", nullptr);
  g_object_unref(info);
}

}  // namespace zudoze::host
