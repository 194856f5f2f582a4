#include "platform/SelfCopy.h"

namespace tessaly::host {

// A running program's file is removed like any other on Linux: there is nothing to hand over.
Handover HandOverToTemporaryCopy(std::string_view, std::string&) { return Handover::kCarryOn; }

}  // namespace tessaly::host
