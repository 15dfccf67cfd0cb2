#include "host/core/plugin_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs.h"
#include "common/text.h"

namespace zudoze::host {

namespace {

// The bare command name, as the framework's argument texts give it.
std::string command_of(const commands::Call& c) {
  auto bar = c.name().rfind('|');
  return bar == std::string::npos ? c.name() : c.name().substr(bar + 1);
}

bool read_path(commands::Call& c, std::string& path) {
  const std::string cmd = command_of(c);
  const auto& a = c.args();
  if (!a.is_object() || !a.contains("path")) {
    c.fail("invalid args `path` for command `" + cmd + "`: command " + cmd + " missing required key path");
    return false;
  }
  if (!a["path"].is_string()) {
    c.fail("invalid args `path` for command `" + cmd + "`: invalid type: " + describe_json_value(a["path"]) +
           ", expected a string");
    return false;
  }
  path = a["path"].get<std::string>();
  return true;
}

std::string open_error(const std::string& path, int errnum) {
  return "failed to open file at path: " + path + " with error: " + os_error_text(errnum);
}

}  // namespace

void fs_read_text_file(commands::Call&& c, const FsScope& scope) {
  std::string path;
  if (!read_path(c, path)) return;
  auto real = scope.resolve(path);
  if (!real) return c.fail(real.error());
  auto data = read_file(*real);
  if (!data) {
    // read_file's text already carries the os error; say which file.
    return c.fail("failed to open file at path: " + path + " with error: " + data.error());
  }
  c.reply_json(Json(to_utf8_lossy(*data)));
}

void fs_write_text_file(commands::Call&& c, const FsScope& scope) {
  std::string path;
  if (!read_path(c, path)) return;
  const auto& a = c.args();
  const nlohmann::json& d = a.contains("data") ? a["data"] : a.contains("contents") ? a["contents"] : nlohmann::json();
  if (!d.is_string())
    return c.fail("invalid args `data` for command `" + command_of(c) + "`: the text to write is required");
  std::string data = d.get<std::string>();
  const nlohmann::json opts = a.value("options", nlohmann::json::object());
  bool append = opts.is_object() && opts.value("append", false);
  bool create = !opts.is_object() || opts.value("create", true);
  bool create_new = opts.is_object() && opts.value("createNew", false);
  auto real = scope.resolve(path);
  if (!real) return c.fail(real.error());
  std::error_code ec;
  bool exists = std::filesystem::exists(*real, ec);
  if (create_new) return c.reply(write_file_exclusive(*real, data));
  if (!exists && !create) return c.fail(open_error(path, ENOENT));
  if (append) {
    // A link left where the file should be (dangling, so the scope saw no
    // target) must not lead the write elsewhere: the name is opened without
    // following it, and the file opened must still be a plain file within
    // the scope.
    int fd = open_fd(*real, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0644).release();
    if (fd < 0) return c.fail(open_error(path, errno));
    {
      struct stat st {};
      std::error_code link_ec;
      auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), link_ec);
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || link_ec || !scope.resolve(opened.string())) {
        ::close(fd);
        return c.fail("forbidden path: " + path);
      }
    }
    if (!write_all_fd(fd, data)) {
      int e = errno;
      ::close(fd);
      return c.fail(os_error_text(e));
    }
    int synced = ::fsync(fd);
    int sync_errno = errno;
    if (::close(fd) != 0 && synced == 0) return c.fail(last_os_error());
    if (synced != 0) return c.fail(os_error_text(sync_errno));
    return c.reply_null();
  }
  // A replaced file is never left half written.
  c.reply(write_file_atomic(*real, data));
}

}  // namespace zudoze::host
