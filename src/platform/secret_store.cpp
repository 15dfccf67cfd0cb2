#include "platform/secret_store.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs.h"

namespace zudoze::platform {
namespace {

bool valid_key(const std::string& key) {
  if (key.empty() || key.size() > 128 || key[0] == '.') return false;
  for (unsigned char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

const SecretSchema* schema() {
  static const SecretSchema s = {"com.diridedovu.zudoze.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// No session bus means no Secret Service; asking would only wait.
bool service_possible() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (bus && *bus) return true;
  if (runtime && *runtime) return ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
  return false;
}

}  // namespace

KeyFileSecretStore::KeyFileSecretStore(fs::path dir) : dir_(std::move(dir)) {}

Result<fs::path> KeyFileSecretStore::path_of(const std::string& key, bool create_dir) {
  if (!valid_key(key)) return err("Invalid secret name: " + key);
  if (create_dir) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return err(os_error_text(ec));
    struct stat st {};
    if (::lstat(dir_.c_str(), &st) != 0) return err(last_os_error());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return err("The key folder is not private: " + dir_.string());
    if ((st.st_mode & 0077) != 0 && ::chmod(dir_.c_str(), 0700) != 0) return err(last_os_error());
  }
  return dir_ / key;
}

Result<std::optional<std::string>> KeyFileSecretStore::load(const std::string& key) {
  auto p = path_of(key, false);
  if (!p) return p.take_error();
  int fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return err(last_os_error());
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    ::close(fd);
    // A key that others could read is no secret any more.
    return err("The key file is readable by other users: " + p->string());
  }
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return err(os_error_text(e));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(data));
}

Status KeyFileSecretStore::store(const std::string& key, const std::string& value) {
  auto p = path_of(key, true);
  if (!p) return p.take_error();
  fs::path tmp = *p;
  tmp += ".tmp-" + std::to_string(::getpid());
  ScopedRemove cleanup(tmp);
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err(last_os_error());
  if (!write_all_fd(fd, value)) {
    int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  ::close(fd);
  if (::rename(tmp.c_str(), p->c_str()) != 0) return err(last_os_error());
  cleanup.release();
  return {};
}

Status KeyFileSecretStore::remove(const std::string& key) {
  auto p = path_of(key, false);
  if (!p) return p.take_error();
  if (::unlink(p->c_str()) != 0 && errno != ENOENT) return err(last_os_error());
  return {};
}

DesktopSecretStore::DesktopSecretStore(fs::path fallback_dir) : fallback_(std::move(fallback_dir)) {}

Result<std::optional<std::string>> DesktopSecretStore::load(const std::string& key) {
  if (service_possible()) {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (!error) {
      if (value) {
        std::string out(value);
        secret_password_free(value);
        return std::optional<std::string>(std::move(out));
      }
    } else {
      g_error_free(error);
    }
  }
  return fallback_.load(key);
}

Status DesktopSecretStore::store(const std::string& key, const std::string& value) {
  if (service_possible()) {
    GError* error = nullptr;
    const std::string label = "Zudoze " + key;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                             &error, "key", key.c_str(), nullptr);
    if (ok && !error) {
      (void)fallback_.remove(key);
      return {};
    }
    if (error) g_error_free(error);
  }
  return fallback_.store(key, value);
}

Status DesktopSecretStore::remove(const std::string& key) {
  if (service_possible()) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
  }
  return fallback_.remove(key);
}

std::unique_ptr<SecretStore> make_secret_store(const fs::path& data_dir) {
  return std::make_unique<DesktopSecretStore>(data_dir / "keys");
}

}  // namespace zudoze::platform
