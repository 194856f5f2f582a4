// A value or the text of the failure that prevented it.
//
// The host layer reports failures as results, never as exceptions. Most calls answer with a bool or
// an optional, as their Windows counterparts do; calls whose failure a user must be told about in
// words (a malformed registry file, a machine folder in use) answer with a Status or a Result.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace tessaly::host {

// Success, or failure with a message meant for the user.
class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !message_; }
  explicit operator bool() const { return ok(); }
  // The failure's message; empty on success.
  const std::string& message() const {
    static const std::string none;
    return message_ ? *message_ : none;
  }

 private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

// A value of type T, or the message of the failure.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, like std::expected
  static Result Failure(std::string message) { return Result(std::move(message), 0); }
  Result(Status status) : error_(status.message()) { assert(!status.ok()); }  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& message() const { return error_; }

 private:
  Result(std::string message, int) : error_(std::move(message)) {}
  std::optional<T> value_;
  std::string error_;
};

}  // namespace tessaly::host
