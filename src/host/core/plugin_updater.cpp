#include "host/core/plugin_updater.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/fs.h"
#include "host/core/minisign.h"
#include "host/core/plugin_config.h"

namespace zudoze::host {
namespace {

using commands::Call;

constexpr int kDownloadTries = 3;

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

// Updates come over TLS; plain http only to this machine (tests, local mirrors).
bool allowed_url(const std::string& url) {
  if (url.starts_with("https://")) return true;
  for (const char* p :
       {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/", "http://[::1]:"})
    if (url.starts_with(p)) return true;
  return false;
}

struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() { curl_easy_cleanup(h); }
};

size_t append_body(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

Result<std::string> fetch_text(const std::string& url) {
  if (!allowed_url(url)) return err("The update address " + url + " is not https");
  CurlHandle c;
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(c.h);
  if (rc != CURLE_OK)
    return err(std::string("Could not reach the update server: ") + (*errbuf ? errbuf : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return err("The update server answered " + std::to_string(status));
  return body;
}

std::vector<long> version_parts(const std::string& v) {
  std::vector<long> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t end = v.find('.', start);
    if (end == std::string::npos) end = v.size();
    out.push_back(std::strtol(v.substr(start, end - start).c_str(), nullptr, 10));
    start = end + 1;
  }
  return out;
}

bool newer(const std::string& offered, const std::string& running) {
  auto a = version_parts(offered), b = version_parts(running);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string arch() {
  utsname u{};
  std::string m = ::uname(&u) == 0 ? u.machine : "x86_64";
  return m == "arm64" ? "aarch64" : m;
}

struct Offer {
  std::string version, notes, date, url, signature;
};

// The manifest: {version, notes, pub_date, platforms: {"linux-<arch>[-appimage|-deb]": {url, signature}}}.
Result<std::optional<Offer>> look(const Config& cfg) {
  if (cfg.endpoint.empty()) return err("No update address is set");
  auto text = fetch_text(cfg.endpoint);
  if (!text) return text.take_error();
  auto j = parse_json_strict(*text);
  if (!j || !j->is_object() || !(*j)["version"].is_string()) return err("The update manifest cannot be read");
  std::string version = (*j)["version"].get<std::string>();
  if (version.starts_with("v")) version.erase(0, 1);
  if (!newer(version, app_info().version)) return std::optional<Offer>{};
  const Json& platforms = j->value("platforms", Json::object());
  const std::string base = "linux-" + arch();
  const Json* entry = nullptr;
  for (const std::string& key : {base + (cfg.appimage.empty() ? "-deb" : "-appimage"), base}) {
    if (auto p = platforms.find(key); p != platforms.end() && p->is_object()) {
      entry = &*p;
      break;
    }
  }
  if (!entry || !(*entry)["url"].is_string() || !(*entry)["signature"].is_string())
    return err("The update " + version + " has no package for " + base);
  Offer o{version, j->value("notes", ""), j->value("pub_date", ""), (*entry)["url"].get<std::string>(),
          (*entry)["signature"].get<std::string>()};
  return std::optional<Offer>(std::move(o));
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
  if (!*t->started && t->app->events) {
    curl_off_t len = -1;
    curl_easy_getinfo(t->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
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

// Downloads to `part`, resuming what an earlier try left.
Status download(platform::AppHandle& app, const std::string& url, const fs::path& part) {
  if (!allowed_url(url)) return err("The update address " + url + " is not https");
  std::error_code ec;
  fs::remove(part, ec);
  curl_off_t reported = 0;
  bool started = false;
  std::string last_error;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    curl_off_t have = static_cast<curl_off_t>(fs::exists(part, ec) ? fs::file_size(part, ec) : 0);
    std::ofstream out(part, std::ios::binary | std::ios::app);
    if (!out) return err("Cannot write " + part.string());
    CurlHandle c;
    Transfer t{c.h, &out, &part, &app, have, 0, &reported, &started};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c.h, CURLOPT_RESUME_FROM_LARGE, have);
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(c.h);
    out.close();
    long status = 0;
    curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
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
    last_error = std::string("The download was interrupted: ") + (*errbuf ? errbuf : curl_easy_strerror(rc));
  }
  return err(last_error);
}

std::string file_name_of(const std::string& url, const std::string& version) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") name = "zudoze-" + version;
  return name;
}

Status install(platform::AppHandle& app, const Config& cfg, const Offer& offer, const std::string& package) {
  if (!cfg.appimage.empty()) {
    // Keeps the running file's permission bits; the old one stays whole until the rename.
    if (auto s = write_file_atomic(cfg.appimage, package); !s) return err("Cannot replace the AppImage: " + s.error());
    return {};
  }
  fs::path dir = app.data_dir / "updates";
  fs::path file = dir / file_name_of(offer.url, offer.version);
  if (auto s = write_file_atomic(file, package); !s) return err("Cannot keep the update: " + s.error());
  if (!app.launcher) return err("The update is saved as " + file.string() + "; open it to install it.");
  if (auto s = app.launcher->open_path(file); !s)
    return err("The update is saved as " + file.string() + " but could not be opened: " + s.error());
  return {};
}

}  // namespace

void updater_check(Call&& call) {
  std::thread([c = std::move(call)]() mutable {
    auto found = look(config_of(c.app()));
    if (!found) return c.fail(found.error());
    if (!*found) return c.reply_null();
    c.reply_json(offer_json(**found));
  }).detach();
}

void updater_download_and_install(Call&& call) {
  std::thread([c = std::move(call)]() mutable {
    platform::AppHandle& app = c.app();
    Config cfg = config_of(app);
    auto found = look(cfg);
    if (!found) return c.fail(found.error());
    if (!*found) return c.fail("No update available any more.");
    const Offer& offer = **found;
    std::error_code ec;
    fs::create_directories(app.data_dir / "updates", ec);
    fs::path part = app.data_dir / "updates" / (file_name_of(offer.url, offer.version) + ".part");
    if (auto s = download(app, offer.url, part); !s) return c.fail(s.error());
    auto package = read_file(part);
    fs::remove(part, ec);
    if (!package) return c.fail(package.error());
    if (auto s = minisign_verify(*package, cfg.pubkey, offer.signature); !s)
      return c.fail("The update was refused: " + s.error());
    if (auto s = install(app, cfg, offer, *package); !s) return c.fail(s.error());
    c.reply_null();
  }).detach();
}

}  // namespace zudoze::host
