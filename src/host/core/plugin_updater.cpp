#include "host/core/plugin_updater.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "common/curl_client.h"
#include "common/fs.h"
#include "host/core/minisign.h"
#include "host/core/plugin_config.h"
#include "host/core/update_manifest.h"

namespace zudoze::host {
namespace {

using commands::Call;

constexpr int kDownloadTries = 3;
// A manifest is a few hundred bytes; an endless one must not fill memory.
constexpr size_t kManifestCap = 1 << 20;
constexpr long kManifestSeconds = 60;
// Packages are tens of MiB; a manifest may declare the exact size.
constexpr curl_off_t kPackageCap = curl_off_t{512} << 20;
// All tries of one download together.
constexpr auto kDownloadTime = std::chrono::hours(1);

struct Config {
  std::string endpoint;
  std::string pubkey;
  std::string appimage;
};

Config config_of(const platform::AppHandle& app) {
  const Json& u = app_info().plugins.value("updater", Json::object());
  std::string endpoint;
  if (auto e = u.find("endpoints"); e != u.end() && e->is_array() && !e->empty() && (*e)[0].is_string())
    endpoint = (*e)[0].get<std::string>();
  const char* env_appimage = std::getenv("APPIMAGE");
  return {app.settings.get("updater.endpoint", endpoint), app.settings.get("updater.pubkey", u.value("pubkey", "")),
          app.settings.get("updater.appimage", env_appimage ? env_appimage : "")};
}

bool loopback_host(std::string host) {
  for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (host == "localhost" || host == "[::1]") return true;
  in_addr a{};
  return ::inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The address as the transfer will use it, when it may be fetched: the host
// is read the way the transfer reads it (after any user name and password),
// not from how the text starts.
Result<std::string> checked_url(const std::string& url) {
  auto refused = [&] { return err("The update address " + url + " is not https"); };
  auto u = parse_url(url);
  if (!u) return refused();
  if (u->scheme != "https" && !(u->scheme == "http" && loopback_host(u->host))) return refused();
  return std::move(u->normal);
}

// What every request to the update server shares: plain http only to this
// machine (checked_url), and redirects only onto https.
CurlOptions update_request(std::string url) {
  CurlOptions o;
  o.url = std::move(url);
  o.redirect_protocols = "https";
  o.connect_timeout_ms = 20'000;
  return o;
}

Result<std::string> fetch_text(const std::string& address) {
  auto url = checked_url(address);
  if (!url) return url.take_error();
  CurlEasy c;
  if (!c) return err("Could not reach the update server: the HTTP client could not be initialised");
  std::string text;
  CurlBody body{&text, kManifestCap};
  CurlOptions o = update_request(std::move(*url));
  o.max_file_size = static_cast<curl_off_t>(kManifestCap);
  o.total_timeout_ms = kManifestSeconds * 1000;
  c.apply(o);
  CURLcode rc = c.perform_into(body);
  if (rc == CURLE_FILESIZE_EXCEEDED || body.too_large) return err("The update manifest is larger than 1 MiB");
  if (rc != CURLE_OK) return err("Could not reach the update server: " + c.error_text(rc));
  const long status = c.status();
  if (status != 200) return err("The update server answered " + std::to_string(status));
  return text;
}

using Offer = UpdateOffer;

Result<std::optional<Offer>> look(const Config& cfg) {
  if (cfg.endpoint.empty()) return err("No update address is set");
  auto text = fetch_text(cfg.endpoint);
  if (!text) return text.take_error();
  return read_update_manifest(*text, app_info().version, !cfg.appimage.empty());
}

Json offer_json(const Offer& o) {
  return {{"version", o.version},
          {"currentVersion", app_info().version},
          {"body", o.notes},
          {"date", o.date.empty() ? Json(nullptr) : Json(o.date)}};
}

struct Transfer {
  CURL* h;
  std::ofstream* out;
  const fs::path* part;
  platform::AppHandle* app;
  curl_off_t offset;     // bytes already in the file when this try began
  curl_off_t written;    // bytes written in this try
  curl_off_t* reported;  // bytes the page has been told about
  bool* started;
  curl_off_t cap;
  bool too_large = false;
  bool first = true;
};

// On the first chunk the status is known: a server that ignored the range
// sends the whole file again, so the file starts over.
bool begin(Transfer* t) {
  long status = 0;
  curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200 && status != 206) return false;
  if (status == 200 && t->offset > 0) {
    t->out->close();
    t->out->open(*t->part, std::ios::binary | std::ios::trunc);
    t->offset = 0;
  }
  curl_off_t len = -1;
  curl_easy_getinfo(t->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  if (len >= 0 && t->offset + len > t->cap) {
    t->too_large = true;
    return false;
  }
  if (!*t->started && t->app->events) {
    t->app->events->emit(
        kUpdaterEvent,
        {{"event", "Started"}, {"data", {{"contentLength", len >= 0 ? Json(t->offset + len) : Json(nullptr)}}}});
  }
  *t->started = true;
  return true;
}

size_t write_chunk(char* data, size_t size, size_t n, void* p) {
  auto* t = static_cast<Transfer*>(p);
  if (t->first) {
    t->first = false;
    if (!begin(t)) return 0;
  }
  // A server that sends more than it may is cut off before the disk fills.
  if (t->offset + t->written + static_cast<curl_off_t>(size * n) > t->cap) {
    t->too_large = true;
    return 0;
  }
  t->out->write(data, static_cast<std::streamsize>(size * n));
  if (!*t->out) return 0;
  t->written += static_cast<curl_off_t>(size * n);
  // A try that starts over re-sends bytes the page already counted.
  curl_off_t end = t->offset + t->written;
  if (end > *t->reported && t->app->events) {
    t->app->events->emit(kUpdaterEvent, {{"event", "Progress"}, {"data", {{"chunkLength", end - *t->reported}}}});
    *t->reported = end;
  }
  return size * n;
}

// Downloads to `part`, resuming what an earlier try left, never more than
// `cap` bytes and within kDownloadTime for all tries together.
Status download(platform::AppHandle& app, const std::string& address, const fs::path& part, curl_off_t cap) {
  auto url = checked_url(address);
  if (!url) return url.take_error();
  Env& env = app.env();
  const std::stop_token stop = this_job_stop_token();
  const auto deadline = env.steady_now() + kDownloadTime;
  const std::string too_large = "The update package is larger than it may be";
  std::error_code ec;
  fs::remove(part, ec);
  curl_off_t reported = 0;
  bool started = false;
  std::string last_error;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    // A transfer cut short by the stop would otherwise be tried again.
    if (stop.stop_requested()) return err("The download was stopped: the app is closing");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - env.steady_now()).count();
    if (left <= 0) return err("The download took too long");
    curl_off_t have = static_cast<curl_off_t>(fs::exists(part, ec) ? fs::file_size(part, ec) : 0);
    std::ofstream out(part, std::ios::binary | std::ios::app);
    if (!out) return err("Cannot write " + part.string());
    CurlEasy c;
    if (!c) return err("The download was interrupted: the HTTP client could not be initialised");
    Transfer t{c.get(), &out, &part, &app, have, 0, &reported, &started, cap};
    CurlOptions o = update_request(*url);
    o.stall_seconds = 60;
    o.total_timeout_ms = static_cast<long>(left);
    c.apply(o);
    curl_easy_setopt(c.get(), CURLOPT_RESUME_FROM_LARGE, have);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(c.get());
    out.close();
    if (t.too_large) {
      fs::remove(part, ec);
      return err(too_large);
    }
    const long status = c.status();
    if (rc == CURLE_OK && (status == 200 || status == 206)) {
      if (!started && app.events) {
        app.events->emit(kUpdaterEvent, {{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
      }
      if (app.events) app.events->emit(kUpdaterEvent, {{"event", "Finished"}});
      return {};
    }
    if (status == 416) {  // the range lies past the file: start over
      fs::remove(part, ec);
      last_error = "The update server refused the rest of the download";
      continue;
    }
    if (status != 0 && status != 200 && status != 206)
      return err("The update server answered " + std::to_string(status));
    last_error = "The download was interrupted: " + c.error_text(rc);
  }
  return err(last_error);
}

std::string file_name_of(const std::string& url, const std::string& version) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") name = "zudoze-" + version;
  return name;
}

// The trusted comment is the release tool's "timestamp:<s>\tfile:<name>\tversion:<v>"
// (tab-separated fields); it is signed, so the fields name what was released.
std::string comment_field(const std::string& comment, std::string_view key) {
  size_t start = 0;
  while (start <= comment.size()) {
    size_t end = comment.find('\t', start);
    if (end == std::string::npos) end = comment.size();
    std::string_view field = std::string_view(comment).substr(start, end - start);
    if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':')
      return std::string(field.substr(key.size() + 1));
    start = end + 1;
  }
  return {};
}

// A correctly signed old package offered as a new version would otherwise
// install a downgrade: the signed version must be the one offered and newer
// than this build, and the signed file name the one downloaded.
Status check_signed_release(const std::string& comment, const Offer& offer) {
  std::string version = comment_field(comment, "version");
  if (version.starts_with("v")) version.erase(0, 1);
  if (version.empty()) return err("The update was refused: its signature names no version");
  if (!update_version_newer(version, app_info().version))
    return err("The update was refused: the signed package is version " + version + ", not newer than this one");
  if (version != offer.version)
    return err("The update was refused: the signed package is version " + version + ", not " + offer.version);
  const std::string file = comment_field(comment, "file");
  if (!file.empty()) {
    std::string fetched = file_name_of(offer.url, offer.version);
    if (char* plain = curl_easy_unescape(nullptr, fetched.c_str(), static_cast<int>(fetched.size()), nullptr)) {
      fetched = plain;
      curl_free(plain);
    }
    if (file != fetched) return err("The update was refused: the signature is for " + file + ", not " + fetched);
  }
  return {};
}

// Puts `from` in place of `to` in one rename, keeping `to`'s permission bits;
// the copy goes next to `to` first, since the two may lie on different disks.
Status replace_with(const fs::path& to, const fs::path& from) {
  struct stat st {};
  const mode_t mode = ::stat(to.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  const fs::path tmp = to.parent_path() / (".zudoze-update-" + to.filename().string() + ".tmp");
  ScopedRemove cleanup(tmp);
  std::error_code ec;
  fs::remove(tmp, ec);
  if (!fs::copy_file(from, tmp, ec)) return err(os_error_text(ec));
  UniqueFd fd = open_fd(tmp, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd.get() < 0 || ::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return err(last_os_error());
  fs::rename(tmp, to, ec);
  if (ec) return err(os_error_text(ec));
  cleanup.release();
  return {};
}

Status install(platform::AppHandle& app, const Config& cfg, const Offer& offer, const fs::path& package) {
  if (!cfg.appimage.empty()) {
    // The old one stays whole until the rename.
    if (auto s = replace_with(cfg.appimage, package); !s) return err("Cannot replace the AppImage: " + s.error());
    return {};
  }
  fs::path file = app.data_dir / "updates" / file_name_of(offer.url, offer.version);
  std::error_code ec;
  fs::rename(package, file, ec);
  if (ec) return err("Cannot keep the update: " + os_error_text(ec));
  if (!app.launcher) return err("The update is saved as " + file.string() + "; open it to install it.");
  if (auto s = app.launcher->open_path(file); !s)
    return err("The update is saved as " + file.string() + " but could not be opened: " + s.error());
  return {};
}

Status fetch_and_install(platform::AppHandle& app, const Config& cfg, const Offer& offer) {
  std::error_code ec;
  fs::create_directories(app.data_dir / "updates", ec);
  fs::path part = app.data_dir / "updates" / (file_name_of(offer.url, offer.version) + ".part");
  ScopedRemove cleanup(part);
  if (auto s = download(app, offer.url, part, offer.size >= 0 ? offer.size : kPackageCap); !s) return s;
  if (offer.size >= 0 && static_cast<curl_off_t>(fs::file_size(part, ec)) != offer.size)
    return err("The update was refused: the package is not the size the manifest gives");
  auto comment = minisign_verify_file(part, cfg.pubkey, offer.signature);
  if (!comment) return err("The update was refused: " + comment.error());
  if (auto s = check_signed_release(*comment, offer); !s) return s;
  return install(app, cfg, offer, part);
}

// Both run as jobs of the app's Env: a transfer there ends when the app
// closes (the curl handle sees the job's stop token).
void run_as_job(Call&& call, const char* name, std::function<void(Call&)> body) {
  auto c = std::make_shared<Call>(std::move(call));
  platform::AppHandle& app = c->app();
  auto started = app.env().start_job(name, [c, body = std::move(body)](std::stop_token) { body(*c); });
  if (!started) c->fail(started.error());
}

}  // namespace

bool update_url_allowed(const std::string& url) { return checked_url(url).ok(); }

void updater_check(Call&& call) {
  run_as_job(std::move(call), "update check", [](Call& c) {
    auto found = look(config_of(c.app()));
    if (!found) return c.fail(found.error());
    if (!*found) return c.reply_null();
    c.reply_json(offer_json(**found));
  });
}

void updater_download_and_install(Call&& call) {
  run_as_job(std::move(call), "update download", [](Call& c) {
    platform::AppHandle& app = c.app();
    Config cfg = config_of(app);
    auto found = look(cfg);
    if (!found) return c.fail(found.error());
    if (!*found) return c.fail("No update available any more.");
    // The partial file is gone before the page hears the outcome.
    if (auto s = fetch_and_install(app, cfg, **found); !s) return c.fail(s.error());
    c.reply_null();
  });
}

}  // namespace zudoze::host
