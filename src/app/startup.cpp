#include "app/startup.h"

#include <array>
#include <filesystem>

#include "common/fs.h"
#include "common/text.h"

namespace zudoze::app {

namespace {

// Kinds the editor never opens as text, in the order they are compared.
constexpr std::array<std::string_view, 79> kExcluded = {
    // pictures
    "png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "icns", "tif", "tiff", "avif", "heic", "heif", "svgz", "psd",
    "ai",
    // audio
    "mp3", "wav", "flac", "ogg", "oga", "m4a", "aac", "wma",
    // video
    "mp4", "m4v", "mkv", "mov", "avi", "webm", "wmv", "flv",
    // archives and disk images
    "zip", "rar", "7z", "gz", "tgz", "tar", "bz2", "xz", "zst", "jar", "war", "iso",
    // executables and object code
    "exe", "dll", "so", "dylib", "bin", "msi", "apk", "dmg", "class", "o", "obj", "lib", "a", "pdb", "node", "wasm",
    // office documents
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp",
    // fonts
    "ttf", "otf", "woff", "woff2", "eot",
    // databases and data
    "sqlite", "sqlite3", "db", "dat"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last component of a path, trailing separators ignored; empty for a
// root, an empty path or a path that ends in "..".
std::string_view last_component(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start, end - start);
  if (name == "..") return {};
  return name;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool excluded(std::string_view candidate) {
  for (auto e : kExcluded)
    if (e == candidate) return true;
  return false;
}

// The text after the name's last dot, when that dot is not its first
// character.
std::optional<std::string_view> extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

bool is_supported_path(std::string_view path) {
  std::string_view name = last_component(path);
  if (name.empty()) return true;
  if (!is_valid_utf8(name)) return true;
  const std::string lower = ascii_lower(name);
  if (auto ext = extension_of(lower); ext && excluded(*ext)) return false;
  std::string_view whole = lower;
  if (!whole.empty() && whole.front() == '.') whole.remove_prefix(1);
  return !excluded(whole);
}

bool is_capture_link(std::string_view text) { return text.size() >= 9 && text.substr(0, 9) == "zudoze://"; }

bool OpenState::queue_open_if_not_ready(const std::string& path) {
  std::lock_guard lock(mu_);
  if (frontend_ready_) return false;
  pending_opens_.push_back(path);
  return true;
}

bool OpenState::queue_capture_if_not_ready(const std::string& link) {
  std::lock_guard lock(mu_);
  if (frontend_ready_) return false;
  pending_captures_.push_back(link);
  return true;
}

std::vector<std::string> OpenState::take_pending_open() {
  std::lock_guard lock(mu_);
  frontend_ready_ = true;
  return std::exchange(pending_opens_, {});
}

std::vector<std::string> OpenState::take_pending_capture() {
  std::lock_guard lock(mu_);
  frontend_ready_ = true;
  return std::exchange(pending_captures_, {});
}

bool OpenState::frontend_ready() const {
  std::lock_guard lock(mu_);
  return frontend_ready_;
}

void to_json(Json& j, const InitialFile& f) {
  j = Json::object();
  j["path"] = f.path;
  j["content"] = f.content;
}

Result<std::optional<InitialFile>> open_initial_file(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::optional<InitialFile>{};
  const std::string& raw = args[1];
  std::string text = to_utf8_lossy(raw);
  if (is_capture_link(text) || !is_supported_path(text)) return std::optional<InitialFile>{};
  InitialFile file{text, {}};
  std::string_view name = last_component(raw);
  auto ext = extension_of(name);
  if (ext && ext->size() == 3) {
    std::string e = ascii_lower(*ext);
    if (e == "eml" || e == "msg") return std::optional<InitialFile>{std::move(file)};
  }
  auto content = read_file(raw);
  if (!content) return err("Could not open initial file: " + content.error());
  if (!is_valid_utf8(*content)) return err("Could not open initial file: stream did not contain valid UTF-8");
  file.content = std::move(*content);
  return std::optional<InitialFile>{std::move(file)};
}

std::vector<std::string> filter_supported_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths)
    if (is_supported_path(p)) out.push_back(p);
  return out;
}

void HandOff::handle_open_path(const std::string& path) {
  if (!is_supported_path(path)) return;
  if (state_.queue_open_if_not_ready(path)) return;
  if (bring_forward_) bring_forward_();
  events_.emit("open-file-request", Json(path));
}

void HandOff::handle_capture_url(const std::string& link) {
  if (state_.queue_capture_if_not_ready(link)) return;
  if (bring_forward_) bring_forward_();
  events_.emit("capture-url", Json(link));
}

void HandOff::focus_main_window() {
  if (state_.frontend_ready() && bring_forward_) bring_forward_();
}

void HandOff::scan_startup_args(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (is_valid_utf8(args[i]) && is_capture_link(args[i])) handle_capture_url(args[i]);
  for (size_t i = 2; i < args.size(); ++i)
    if (is_valid_utf8(args[i]) && !is_capture_link(args[i]) && is_supported_path(args[i])) handle_open_path(args[i]);
}

void HandOff::on_second_instance(const std::vector<std::string>& args, const std::string& cwd) {
  focus_main_window();
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (is_capture_link(a)) {
      handle_capture_url(a);
    } else if (is_supported_path(a)) {
      // The running instance has its own working directory: a relative path
      // only means something against the second launch's.
      std::filesystem::path p(a);
      if (p.is_relative() && !cwd.empty()) p = std::filesystem::path(cwd) / p;
      handle_open_path(p.lexically_normal().string());
    }
  }
}

void HandOff::on_deep_link_urls(std::string_view payload_json) {
  auto parsed = parse_json_strict(payload_json);
  if (!parsed || !parsed->is_array()) return;
  std::vector<std::string> links;
  for (const auto& v : *parsed) {
    if (!v.is_string()) return;
    links.push_back(v.get<std::string>());
  }
  for (const auto& l : links) handle_capture_url(l);
}

bool is_dev_build() {
#ifdef ZUDOZE_DEV_BUILD
  return true;
#else
  return false;
#endif
}

}  // namespace zudoze::app
