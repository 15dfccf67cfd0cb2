#include "platform/secret_store.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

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
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

// Errors that say nobody answers for the Secret Service at all: no bus to
// reach, or no program owning or able to start the service's name. Anything
// else comes from a service that is there and must not be bypassed.
bool service_absent(const GError* e) {
  if (e->domain == G_IO_ERROR) return e->code != G_IO_ERROR_TIMED_OUT && e->code != G_IO_ERROR_CANCELLED;
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_BAD_ADDRESS:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

Err failed(const ErrorPtr& e) {
  if (g_error_matches(e.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return err(kKeyringLocked);
  return err(std::string("The keyring could not be used: ") + e->message);
}

// One connection to the Secret Service for one operation. A new one each time,
// since a shared one would answer from properties cached before the keyring
// was locked or unlocked elsewhere.
class Keyring {
 public:
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;
  ~Keyring() {
    if (service_) g_object_unref(service_);
  }

  // Nothing when no service answers; an error when one answers but stays
  // locked (after asking the desktop to unlock it) or fails.
  static Result<std::optional<Keyring>> open() {
    if (!service_possible()) return std::optional<Keyring>();
    GError* raw = nullptr;
    SecretService* service = secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION), nullptr, &raw);
    ErrorPtr error(raw);
    if (!service) {
      if (error && service_absent(error.get())) return std::optional<Keyring>();
      if (!error) return err("The keyring could not be used.");
      return failed(error);
    }
    std::optional<Keyring> k(Keyring{service});
    if (auto st = k->unlock_default(); !st) return st.take_error();
    return k;
  }

  Keyring(Keyring&& o) noexcept : service_(std::exchange(o.service_, nullptr)) {}

  // The items holding exactly these attributes (plus the schema's name), with
  // their secrets; locked ones are offered to the desktop's unlock prompt.
  Result<GList*> search(GHashTable* attrs) {
    GError* raw = nullptr;
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* items = secret_service_search_sync(service_, schema(), attrs, flags, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return failed(error);
    return items;
  }

  Status store(GHashTable* attrs, const std::string& label, const std::string& value) {
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* raw = nullptr;
    gboolean ok = secret_service_store_sync(service_, schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), secret,
                                            nullptr, &raw);
    secret_value_unref(secret);
    ErrorPtr error(raw);
    if (error) return failed(error);
    if (!ok) return err("The keyring could not be used.");
    return {};
  }

  Status clear(GHashTable* attrs) {
    GError* raw = nullptr;
    secret_service_clear_sync(service_, schema(), attrs, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return failed(error);
    return {};
  }

 private:
  explicit Keyring(SecretService* s) : service_(s) {}

  // A locked default collection is offered to the desktop's unlock prompt;
  // when that is dismissed or fails, nothing may go elsewhere instead.
  Status unlock_default() {
    GError* raw = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return failed(error);
    if (!collection) return {};  // none yet: storing creates it
    Status st;
    if (secret_collection_get_locked(collection)) {
      GList objects{collection, nullptr, nullptr};
      GError* raw2 = nullptr;
      gint unlocked = secret_service_unlock_sync(service_, &objects, nullptr, nullptr, &raw2);
      ErrorPtr error2(raw2);
      if (error2 || unlocked < 1) st = err(kKeyringLocked);
    }
    g_object_unref(collection);
    return st;
  }

  SecretService* service_ = nullptr;
};

struct Attributes {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  Attributes(const std::string& key, const std::string* folder) {
    g_hash_table_insert(table, g_strdup("key"), g_strdup(key.c_str()));
    if (folder) g_hash_table_insert(table, g_strdup("folder"), g_strdup(folder->c_str()));
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table); }
};

struct ItemList {
  GList* items;
  explicit ItemList(GList* l) : items(l) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

bool has_folder(SecretItem* item) {
  GHashTable* attrs = secret_item_get_attributes(item);
  bool has = attrs && g_hash_table_contains(attrs, "folder");
  if (attrs) g_hash_table_unref(attrs);
  return has;
}

// The secret of the first item that `wanted` accepts: nothing when none is
// found, the locked error when the matching item stays locked.
template <class Pred>
Result<std::optional<std::string>> first_secret(GList* items, Pred wanted) {
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (!wanted(item)) continue;
    if (secret_item_get_locked(item)) return err(kKeyringLocked);
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return err(kKeyringLocked);
    gsize size = 0;
    const gchar* data = secret_value_get(value, &size);
    std::string out(data, size);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(out));
  }
  return std::optional<std::string>();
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
  int fd = open_fd(*p, O_RDONLY | O_CLOEXEC | O_NOFOLLOW).release();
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
  // Created 0600 from the first byte, so no other local user can open it.
  return write_file_atomic(*p, value, 0600);
}

Status KeyFileSecretStore::remove(const std::string& key) {
  auto p = path_of(key, false);
  if (!p) return p.take_error();
  if (::unlink(p->c_str()) != 0 && errno != ENOENT) return err(last_os_error());
  return {};
}

DesktopSecretStore::DesktopSecretStore(fs::path fallback_dir, std::string folder, bool read_untagged)
    : fallback_dir_(fallback_dir),
      fallback_(std::move(fallback_dir)),
      folder_(std::move(folder)),
      read_untagged_(read_untagged) {}

// Whether the entry written before tags has been looked for already: it is read
// once, so a secret this folder removed does not come back from it.
bool DesktopSecretStore::untagged_done(const std::string& key) const {
  if (!read_untagged_) return true;
  return ::access((fallback_dir_ / ("." + key + ".untagged-read")).c_str(), F_OK) == 0;
}

void DesktopSecretStore::mark_untagged_done(const std::string& key) {
  if (!read_untagged_ || untagged_done(key) || !valid_key(key)) return;
  std::error_code ec;
  fs::create_directories(fallback_dir_, ec);
  ::chmod(fallback_dir_.c_str(), 0700);
  open_fd(fallback_dir_ / ("." + key + ".untagged-read"), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

fs::path DesktopSecretStore::in_service_mark(const std::string& key) const {
  return fallback_dir_ / ("." + key + ".in-keyring");
}

bool DesktopSecretStore::kept_in_service(const std::string& key) const {
  struct stat st {};
  return ::lstat(in_service_mark(key).c_str(), &st) == 0;
}

void DesktopSecretStore::mark_kept_in_service(const std::string& key, bool kept) {
  if (!kept) {
    ::unlink(in_service_mark(key).c_str());
    return;
  }
  if (kept_in_service(key)) return;
  std::error_code ec;
  fs::create_directories(fallback_dir_, ec);
  ::chmod(fallback_dir_.c_str(), 0700);
  open_fd(in_service_mark(key), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

Result<std::optional<std::string>> DesktopSecretStore::load(const std::string& key) {
  if (!valid_key(key)) return err("Invalid secret name: " + key);
  auto keyring = Keyring::open();
  if (!keyring) return keyring.take_error();
  if (!*keyring) {
    if (kept_in_service(key)) return err(kKeyringUnreachable);
    return fallback_.load(key);
  }

  // A key file left beside a service holds the newer secret: every store into
  // the service removes it. It moves into the service and leaves the disk.
  auto plain = fallback_.load(key);
  if (!plain) return plain.take_error();
  if (*plain) {
    Attributes attrs(key, &folder_);
    if (auto st = (*keyring)->store(attrs.table, "Zudoze " + key, **plain); !st) return st.take_error();
    if (auto st = fallback_.remove(key); !st) return st.take_error();
    mark_untagged_done(key);
    mark_kept_in_service(key, true);
    return plain;
  }

  {
    Attributes attrs(key, &folder_);
    auto found = (*keyring)->search(attrs.table);
    if (!found) return found.take_error();
    ItemList items{*found};
    auto value = first_secret(items.items, [](SecretItem*) { return true; });
    if (value && *value) mark_kept_in_service(key, true);
    if (!value || *value) return value;
  }
  if (untagged_done(key)) return std::optional<std::string>();

  Attributes untagged(key, nullptr);
  auto found = (*keyring)->search(untagged.table);
  if (!found) return found.take_error();
  ItemList items{*found};
  auto value = first_secret(items.items, [](SecretItem* item) { return !has_folder(item); });
  if (!value) return value;
  if (*value) {
    Attributes attrs(key, &folder_);
    if (auto st = (*keyring)->store(attrs.table, "Zudoze " + key, **value); !st) return st.take_error();
    mark_kept_in_service(key, true);
  }
  mark_untagged_done(key);
  return value;
}

Status DesktopSecretStore::store(const std::string& key, const std::string& value) {
  if (!valid_key(key)) return err("Invalid secret name: " + key);
  auto keyring = Keyring::open();
  if (!keyring) return keyring.take_error();
  if (!*keyring) {
    // Written beside a service that holds the older value, it would be read
    // back in the clear and the service's copy taken for stale.
    if (kept_in_service(key)) return err(kKeyringUnreachable);
    return fallback_.store(key, value);
  }
  Attributes attrs(key, &folder_);
  if (auto st = (*keyring)->store(attrs.table, "Zudoze " + key, value); !st) return st;
  mark_untagged_done(key);
  mark_kept_in_service(key, true);
  return fallback_.remove(key);
}

Status DesktopSecretStore::remove(const std::string& key) {
  if (!valid_key(key)) return err("Invalid secret name: " + key);
  auto keyring = Keyring::open();
  if (!keyring) return keyring.take_error();
  if (*keyring) {
    Attributes attrs(key, &folder_);
    if (auto st = (*keyring)->clear(attrs.table); !st) return st;
    mark_untagged_done(key);
    mark_kept_in_service(key, false);
  } else if (kept_in_service(key)) {
    return err(kKeyringUnreachable);
  }
  return fallback_.remove(key);
}

std::string secret_folder_tag(const fs::path& data_dir) {
  std::error_code ec;
  fs::path abs = fs::weakly_canonical(fs::absolute(data_dir, ec), ec);
  if (ec || abs.empty()) abs = fs::absolute(data_dir, ec).lexically_normal();
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, abs.c_str(), -1);
  std::string tag(digest);
  g_free(digest);
  return tag;
}

std::unique_ptr<SecretStore> make_secret_store(const fs::path& data_dir, bool read_untagged) {
  return std::make_unique<DesktopSecretStore>(data_dir / "keys", secret_folder_tag(data_dir), read_untagged);
}

}  // namespace zudoze::platform
