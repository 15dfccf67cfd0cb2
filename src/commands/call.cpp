/*
 * Gives a handler typed access to the arguments of one request and sends its single answer. The
 * readers find their value through required() or optional(), both built on lookup(); when
 * something is wrong they answer the failure themselves and return false, so the handler only has
 * to return. Replies and failures end in answer(), where answered_ lets the first one through and
 * drops later ones without notice. That flag is a plain bool, so one thread at a time may use a
 * Call.
 */
#include "commands/call.h"

#include <limits>

namespace zudoze::commands {

Call::Call(std::string name, nlohmann::json args, platform::AppHandle* app, app::OpenState* state, Responder responder,
           bool bytes_payload)
    : name_(std::move(name)),
      args_(std::move(args)),
      app_(app),
      state_(state),
      responder_(std::move(responder)),
      bytes_payload_(bytes_payload) {}

Call::Call(Call&& other) noexcept
    : name_(std::move(other.name_)),
      args_(std::move(other.args_)),
      app_(other.app_),
      state_(other.state_),
      responder_(std::move(other.responder_)),
      bytes_payload_(other.bytes_payload_),
      answered_(other.answered_) {
  // The flag was copied before this line, so a call that had already answered stays answered after
  // the move. The responder is cleared by hand because a moved-from std::function may still hold a
  // target.
  other.answered_ = true;  // the moved-from call never answers
  other.responder_ = nullptr;
}

Call::~Call() {
  // Every recognised request gets exactly one answer, even when a handler
  // returned without giving one.
  if (!answered_ && responder_) answer(false, dump_json(Json("command " + name_ + " ended without an answer")));
}

// A null return means the request has been answered with the failure, so the handler must stop
// there.
app::OpenState* Call::state() {
  if (!state_) {
    fail("state not managed for field `state` on command `" + name_ +
         "`. You must call `.manage()` before using this command");
  }
  return state_;
}

void Call::answer(bool ok, std::string json) {
  if (answered_) return;
  // The flag is set and the responder moved out before it is called, so an answer attempted from
  // inside the responder does nothing. What the responder captured is released when `r` goes out
  // of scope.
  answered_ = true;
  if (responder_) {
    auto r = std::move(responder_);
    responder_ = nullptr;
    r(ok, std::move(json));
  }
}

void Call::reply_json(const Json& value) {
  std::string text;
  try {
    // dump() throws on strings that are not valid UTF-8. The exception's text then becomes the
    // failure, so the page still gets an answer.
    text = value.dump();
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
  answer(true, std::move(text));
}

void Call::fail(const std::string& message) {
  // Error texts pass through unchanged; invalid UTF-8 is replaced rather
  // than failing the answer.
  answer(false, dump_json(Json(message)));
}

void Call::arg_failed(std::string_view key, const std::string& detail) {
  fail("invalid args `" + std::string(key) + "` for command `" + name_ + "`: " + detail);
}

// A null result has two meanings, which `bytes_failure` separates: true means the call has been
// failed already, false means the key is not there. Arguments that are not an object count as
// having no keys. The pointer leads into args_ and lasts only as long as that.
const nlohmann::json* Call::lookup(std::string_view key, bool& bytes_failure) {
  bytes_failure = false;
  if (bytes_payload_) {
    bytes_failure = true;
    arg_failed(key, "command " + name_ + " expected a value for key " + std::string(key) +
                        " but the IPC call used a bytes payload");
    return nullptr;
  }
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

const nlohmann::json* Call::required(std::string_view key) {
  bool bytes;
  const auto* v = lookup(key, bytes);
  if (bytes) return nullptr;
  // A key that is present with null is returned like any other value. For text(), `path: null`
  // therefore fails as an invalid type, while no `path` at all fails as a missing required key.
  if (!v) arg_failed(key, "command " + name_ + " missing required key " + std::string(key));
  return v;
}

bool Call::optional(std::string_view key, const nlohmann::json*& v) {
  bool bytes;
  v = lookup(key, bytes);
  if (bytes) return false;
  if (v && v->is_null()) v = nullptr;
  return true;
}

namespace {
std::string invalid_type(const nlohmann::json& v, const char* expected) {
  return "invalid type: " + describe_json_value(v) + ", expected " + expected;
}
}  // namespace

bool Call::text(std::string_view key, std::string& out) {
  const auto* v = required(key);
  if (!v) return false;
  if (!v->is_string()) {
    arg_failed(key, invalid_type(*v, "a string"));
    return false;
  }
  out = v->get<std::string>();
  return true;
}

bool Call::opt_text(std::string_view key, std::optional<std::string>& out) {
  const nlohmann::json* v;
  if (!optional(key, v)) return false;
  // The old value is cleared first, so an absent key cannot leave the caller with what the
  // variable held before.
  out.reset();
  if (!v) return true;
  if (!v->is_string()) {
    arg_failed(key, invalid_type(*v, "a string"));
    return false;
  }
  out = v->get<std::string>();
  return true;
}

namespace {
// Reads an unsigned 64-bit count; fills `detail` on failure.
bool read_count(const nlohmann::json& v, uint64_t& out, std::string& detail) {
  // As with u32 fields, unsigned is tested first so that values above the int64_t range keep their
  // value. The signed branch then only has to refuse negatives such as -1; 3.0 is a float and
  // fails as an invalid type.
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < 0) {
      detail = "invalid value: integer `" + std::to_string(i) + "`, expected u64";
      return false;
    }
    out = static_cast<uint64_t>(i);
    return true;
  }
  detail = invalid_type(v, "u64");
  return false;
}
}  // namespace

bool Call::count(std::string_view key, uint64_t& out) {
  const auto* v = required(key);
  if (!v) return false;
  std::string detail;
  if (!read_count(*v, out, detail)) {
    arg_failed(key, detail);
    return false;
  }
  return true;
}

bool Call::opt_count(std::string_view key, std::optional<uint64_t>& out) {
  const nlohmann::json* v;
  if (!optional(key, v)) return false;
  out.reset();
  if (!v) return true;
  uint64_t n;
  std::string detail;
  if (!read_count(*v, n, detail)) {
    arg_failed(key, detail);
    return false;
  }
  out = n;
  return true;
}

bool Call::opt_flag(std::string_view key, bool& out) {
  const nlohmann::json* v;
  if (!optional(key, v)) return false;
  out = false;
  if (!v) return true;
  if (!v->is_boolean()) {
    arg_failed(key, invalid_type(*v, "a boolean"));
    return false;
  }
  out = v->get<bool>();
  return true;
}

bool Call::texts(std::string_view key, std::vector<std::string>& out) {
  const auto* v = required(key);
  if (!v) return false;
  if (!v->is_array()) {
    arg_failed(key, invalid_type(*v, "a sequence"));
    return false;
  }
  // The list is built apart from `out`, so ["a", 5] fails on its second element and leaves `out`
  // as it was.
  std::vector<std::string> list;
  list.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_string()) {
      arg_failed(key, invalid_type(e, "a string"));
      return false;
    }
    list.push_back(e.get<std::string>());
  }
  out = std::move(list);
  return true;
}

bool Call::record(std::string_view key, nlohmann::json& out) {
  const auto* v = required(key);
  if (!v) return false;
  // Arrays are refused here, which is why a handler whose record also has an array form must take
  // the value from args() itself, as the backup decryption does.
  if (!v->is_object()) {
    arg_failed(key, invalid_type(*v, "a map"));
    return false;
  }
  out = *v;
  return true;
}

void Call::record_failed(std::string_view key, const std::string& reader_message) { arg_failed(key, reader_message); }

}  // namespace zudoze::commands
