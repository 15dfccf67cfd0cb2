/*
 * Hands links, files and folders to the desktop through GIO. A path is turned into a file URI and
 * then takes the same route as a link. Showing an item asks the file manager over the session bus
 * first and falls back to opening the parent folder.
 */
#include "platform/gio_launcher.h"

#include <gio/gio.h>

namespace zudoze::platform {

namespace {

// Frees the error it is given, so the caller must not touch it afterwards.
std::string take_message(GError* error, const char* fallback) {
  std::string msg = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return msg;
}

std::string file_uri(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return out;
}

class GioLauncher : public Launcher {
 public:
  Status open_uri(const std::string& uri) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    return err(take_message(error, "no program can open this link"));
  }

  Status open_path(const fs::path& path) override { return open_uri(file_uri(path)); }

  Status reveal(const fs::path& path) override {
    // The file manager's own interface selects the item; without one, the
    // folder that holds it opens instead.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
      const std::string uri = file_uri(path);
      const char* uris[] = {uri.c_str(), nullptr};
      // Blocks for at most 5000 ms. The call consumes the floating argument tuple, leaving only
      // the reply to release.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      g_object_unref(bus);
      if (reply) {
        g_variant_unref(reply);
        return {};
      }
    }
    // Dropped without being reported: the caller gets the status of the fallback instead.
    if (error) g_error_free(error);
    // Made absolute first, since a bare name such as "a.txt" has an empty parent.
    fs::path folder = fs::absolute(path).parent_path();
    if (folder.empty()) folder = "/";
    return open_path(folder);
  }
};

}  // namespace

std::unique_ptr<Launcher> make_desktop_launcher() { return std::make_unique<GioLauncher>(); }

}  // namespace zudoze::platform
