// The names of the plug-in messages: the engine's events (1 to 22) and commands (256 to 281), and
// the names the engine and the plug-ins register while the installation runs, numbered from 4096.
//
// Names compare without regard to case (ANSI rules). A name keeps its number for the whole run and
// is never removed; a number found by name is the first one the name got. The store may be used
// from any thread: a worker's broadcast by name registers its name there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Threading.h"

namespace tessaly {

class TMsgStore {
 public:
  // The 48 predefined names, in their order.
  TMsgStore() = default;
  TMsgStore(const TMsgStore&) = delete;
  TMsgStore& operator=(const TMsgStore&) = delete;

  // The number of `name`, registered with the next dynamic number when new; 0 for an empty name.
  uint32_t RegisterMessageName(std::string_view name);
  // The name of `number`; null when no name has it. The text stays valid as long as the store.
  const char* MessageName(uint32_t number) const;
  size_t Count() const;

 private:
  mutable host::Mutex mutex_;
  // The registered names in number order from kFirstDynamic; a deque keeps each text in place.
  std::deque<std::string> names_;
  std::map<std::string, uint32_t> byUpperName_;
};

}  // namespace tessaly
