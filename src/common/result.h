// A value or a user-facing error text: what every command handler returns.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zudoze {

// Wraps an error text in a type of its own, so that a Result<std::string> can tell a failure from
// a value. Functions return either a plain value or err(...), and both convert to Result
// implicitly; callers test it before they take the value or pass the error on.
struct Err {
  std::string message;
};

inline Err err(std::string message) { return Err{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Requires ok(): std::get throws std::bad_variant_access when the other alternative is held. The
  // same goes for error() on a success.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).message; }
  Err take_error() && { return std::get<1>(std::move(v_)); }
  Err take_error() const& { return std::get<1>(v_); }

 private:
  std::variant<T, Err> v_;
};

// Result<void>: success carries nothing.
struct Unit {};
// A variant cannot hold void, so a flag marks failure. Here error() on a success gives an empty
// text and does not throw.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err e) : e_(std::move(e)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return e_.message; }
  Err take_error() && { return std::move(e_); }
  Err take_error() const& { return e_; }

 private:
  Err e_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace zudoze
