/*
 * Decides which files and capture links given to the program reach the page, and by which road.
 * Until the page first takes either queue, OpenState holds what arrives; from then on HandOff
 * raises the window and emits an event for each item. The first argument takes a road of its own:
 * open_initial_file reads it when asked. The ready flag and both queues share one mutex.
 */
#include "app/startup.h"

#include <filesystem>

#include "common/file_types.h"
#include "common/fs.h"
#include "common/text.h"

namespace zudoze::app {

bool is_capture_link(std::string_view text) { return text.size() >= 9 && text.substr(0, 9) == "zudoze://"; }

// The flag is tested and the path queued under one lock: otherwise the page could empty the queue
// between the two steps and the path would stay behind unseen.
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

// Either take call sets the one ready flag for both queues. Links queued before this call still
// wait for take_pending_capture, while new ones are sent as events.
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

// No file to open is a success with an empty optional; an error is kept for a supported file that
// could not be read or is not UTF-8.
Result<std::optional<InitialFile>> open_initial_file(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::optional<InitialFile>{};
  const std::string& raw = args[1];
  // The lossy text is for the checks and the page only. The file is read through the raw argument,
  // as replaced bytes would name another file.
  std::string text = to_utf8_lossy(raw);
  if (is_capture_link(text) || !is_supported_path(text)) return std::optional<InitialFile>{};
  InitialFile file{text, {}};
  // Mail files go back with the path alone and empty content, before the UTF-8 check that a binary
  // message would fail.
  if (const std::string e = lower_extension(raw); e == "eml" || e == "msg")
    return std::optional<InitialFile>{std::move(file)};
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
      // With the working directory /home/u/notes, ../a.md becomes /home/u/a.md. The normalising
      // works on the text alone and does not look at the disk.
      if (p.is_relative() && !cwd.empty()) p = std::filesystem::path(cwd) / p;
      handle_open_path(p.lexically_normal().string());
    }
  }
}

// All or nothing: the links are collected first, so one element that is not a string drops the
// whole list before any link is handled.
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
