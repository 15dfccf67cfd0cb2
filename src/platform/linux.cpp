/*
 * Moves an item to the trash with a blocking GIO call and turns a failure into an error status
 * carrying GIO's message.
 */
#include "platform/linux.h"

#include <gio/gio.h>

namespace zudoze::platform {

namespace {

class GioTrash : public Trash {
 public:
  Status trash(const fs::path& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok) return {};
    std::string msg = error ? error->message : "could not move the item to the trash";
    // Freed only after its text was copied into `msg`.
    if (error) g_error_free(error);
    return err(msg);
  }
};

}  // namespace

std::unique_ptr<Trash> make_desktop_trash() { return std::make_unique<GioTrash>(); }

}  // namespace zudoze::platform
