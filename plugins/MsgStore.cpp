/*
 * Maps plug-in message names to numbers and back. Predefined names come from a fixed table that is
 * scanned in order. Any other name gets the next number from 4096, kept in a map keyed by its
 * uppercased text and in a deque indexed by number minus 4096. The mutex guards only these two
 * containers.
 */
#include "plugins/MsgStore.h"

#include "platform/Codepage.h"

namespace tessaly {

namespace {

struct Predefined {
  uint32_t number;
  const char* name;
};

constexpr Predefined kPredefined[] = {
    {1, "EV_SETSTARTUPINFO"},
    {2, "EV_LOAD"},
    {3, "EV_UNLOAD"},
    {4, "EV_START"},
    {5, "EV_FINISH"},
    {6, "EV_SHOWDIALOGS"},
    {7, "EV_LANGUAGECHANGED"},
    {8, "EV_BEFOREINSTALL"},
    {9, "EV_AFTERINSTALL"},
    {10, "EV_BEFOREPROCESSITEMS"},
    {11, "EV_AFTERPROCESSITEMS"},
    {12, "EV_BEFOREPROCESSITEM"},
    {13, "EV_AFTERPROCESSITEM"},
    {14, "EV_PROCESSITEM"},
    {15, "EV_FILEINSTALLPROGRESS"},
    {16, "EV_FEATURESTATECHANGED"},
    {17, "EV_INSTALLTYPECHANGED"},
    {18, "EV_VERSIONCONFLICT"},
    {19, "EV_GETPACKAGE"},
    {20, "EV_CHECKLAUNCHCONDITIONS"},
    {21, "EV_CALCFUNCTION"},
    {22, "EV_QUERYREBOOT"},
    {256, "CM_ABORTINSTALL"},
    {257, "CM_SUSPENDINSTALL"},
    {258, "CM_RESUMEINSTALL"},
    {259, "CM_PARSETEXT"},
    {260, "CM_GETLANGUAGE"},
    {261, "CM_SETLANGUAGE"},
    {262, "CM_GETVARIABLE"},
    {263, "CM_SETVARIABLE"},
    {264, "CM_GETFEATURE"},
    {265, "CM_GETFEATURESTATE"},
    {266, "CM_SETFEATURESTATE"},
    {267, "CM_GETINSTALLTYPE"},
    {268, "CM_SETINSTALLTYPE"},
    {269, "CM_SETPASSWORD"},
    {270, "CM_GETPCPARAM"},
    {271, "CM_GETPCGROUPNAMES"},
    {272, "CM_GETPCPARAMNAMES"},
    {273, "CM_GETPCCUSTOMCONFIG"},
    {274, "CM_CALCEXPRESSION"},
    {275, "CM_CALCBOOLEXPRESSION"},
    {276, "CM_REGISTERFUNCTION"},
    {277, "CM_ALLOCMEM"},
    {278, "CM_FREEMEM"},
    {279, "CM_ADDLOGRECORD"},
    {280, "CM_GETINSTALLICON"},
    {281, "CM_ISPASSWORDVALID"},
};
// Count() adds this size to the registered count, so the table must hold exactly these entries.
static_assert(std::size(kPredefined) == 48);

}  // namespace

namespace {

// Above the highest predefined number (281), so the two ranges never overlap.
constexpr uint32_t kFirstDynamic = 4096;

const char* PredefinedName(uint32_t number) {
  for (const Predefined& message : kPredefined) {
    if (message.number == number) return message.name;
  }
  return nullptr;
}

}  // namespace

// The predefined names are few and fixed: a scan finds them; the registered ones, of which a
// plug-in may make many, are kept sorted.
uint32_t TMsgStore::RegisterMessageName(std::string_view name) {
  if (name.empty()) return 0;
  // The uppercase form is the key for both the table scan and the map, which makes lookups ignore
  // case.
  std::string upper = host::AnsiUpper(name);
  for (const Predefined& message : kPredefined) {
    if (upper == message.name) return message.number;
  }
  std::lock_guard lock(mutex_);
  // The first registration gets 4096 and the second 4097. A name already present, in any case,
  // keeps its old number.
  const auto [at, added] =
      byUpperName_.emplace(std::move(upper), kFirstDynamic + static_cast<uint32_t>(names_.size()));
  // The first spelling is stored as given, not uppercased.
  if (added) names_.emplace_back(name);
  return at->second;
}

const char* TMsgStore::MessageName(uint32_t number) const {
  // Lookups below 4096 take no lock; a number that is not in the table, such as 100, gives null.
  if (number < kFirstDynamic) return PredefinedName(number);
  std::lock_guard lock(mutex_);
  // For example, 4097 gives index 1, the second registered name.
  const size_t index = number - kFirstDynamic;
  return index < names_.size() ? names_[index].c_str() : nullptr;
}

size_t TMsgStore::Count() const {
  std::lock_guard lock(mutex_);
  return std::size(kPredefined) + names_.size();
}

}  // namespace tessaly
