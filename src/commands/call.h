// One request from the page, as a command handler sees it: argument reading
// by key and kind (with the exact failure texts the page relies on) and a
// one-shot answer.
//
// A handler reads its arguments in order and stops at the first failure; the
// reader has already answered the request then:
//
//   void h_write_text_file(Call& c) {
//     std::string path, content;
//     if (!c.text("path", path) || !c.text("content", content)) return;
//     c.reply(workspace::write_text_file(path, content));
//   }
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::app {
class OpenState;
}

namespace zudoze::commands {

// Delivers the answer: ok=true with JSON text, or ok=false with a JSON value
// (for this program always a JSON string). Called exactly once, from whichever
// thread answers: the host's responder hands the answer to its main loop.
using Responder = std::function<void(bool ok, std::string json)>;

class Call {
 public:
  Call(std::string name, nlohmann::json args, platform::AppHandle* app, app::OpenState* state, Responder responder,
       bool bytes_payload = false);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  Call(Call&& other) noexcept;
  ~Call();

  const std::string& name() const { return name_; }
  // The whole request body, for the framework layer's commands, whose
  // arguments are nested records rather than the flat keys read below.
  const nlohmann::json& args() const { return args_; }
  platform::AppHandle& app() { return *app_; }
  // The Env of the app the call came from (the one in use where there is
  // none): what the handler opens files through.
  Env& env() { return app_ ? app_->env() : Env::current(); }
  // The managed OpenState; answers the "state not managed" failure when absent.
  app::OpenState* state();

  // Argument readers: each returns false after answering the failure.
  bool text(std::string_view key, std::string& out);
  bool opt_text(std::string_view key, std::optional<std::string>& out);
  bool count(std::string_view key, uint64_t& out);
  bool opt_count(std::string_view key, std::optional<uint64_t>& out);
  // A boolean that may be missing or null (then false).
  bool opt_flag(std::string_view key, bool& out);
  bool texts(std::string_view key, std::vector<std::string>& out);
  // A record argument: the raw JSON object, to be read by the record's reader
  // (whose failures are reported with record_failed).
  bool record(std::string_view key, nlohmann::json& out);
  void record_failed(std::string_view key, const std::string& reader_message);

  // Answers.
  void reply_json(const Json& value);
  void reply_null() { reply_json(Json(nullptr)); }
  void fail(const std::string& message);
  bool answered() const { return answered_; }

  template <class T>
  void reply(const Result<T>& r) {
    if (!r.ok()) return fail(r.error());
    reply_value(r.value());
  }
  void reply(const Status& s) {
    if (!s.ok()) return fail(s.error());
    reply_null();
  }
  template <class T>
  void reply_value(const T& v) {
    Json j;
    try {
      j = v;  // to_json of the record or value
    } catch (const std::exception& ex) {
      return fail(ex.what());
    }
    reply_json(j);
  }

  // Raw answer for the framework layer (plugin commands).
  void answer(bool ok, std::string json);

 private:
  const nlohmann::json* lookup(std::string_view key, bool& bytes_failure);
  // The value of a key that must be there; null after failing the call.
  const nlohmann::json* required(std::string_view key);
  // False after failing the call; `v` is null when the key is absent or null.
  bool optional(std::string_view key, const nlohmann::json*& v);
  void arg_failed(std::string_view key, const std::string& detail);

  std::string name_;
  nlohmann::json args_;
  platform::AppHandle* app_;
  app::OpenState* state_;
  Responder responder_;
  bool bytes_payload_;
  bool answered_ = false;
};

}  // namespace zudoze::commands
