// An environment variable set (or removed) for one scope and put back as it was when the scope
// ends, also when a failed assertion leaves the test early: a variable left changed would leak
// into every later test of the same program.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tessaly::test {

class ScopedEnv {
 public:
  // `value` empty removes the variable for the scope.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Changes the variable again within the scope; the value before the scope is still what returns.
  void Set(const std::optional<std::string>& value) const {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tessaly::test
