/*
 * Reads a fault plan from TESSALY_FAULT once and counts, in one process-wide atomic counter, only
 * the operations of the planned kind, so that exactly the N-th of them fails or, for killwrite,
 * ends the process.
 */
#include "platform/FaultInjection.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly::host {

namespace {

enum class Configured { kNone, kWrite, kRename, kSync, kRegistrySave, kKillWrite };

struct FaultPlan {
  Configured kind = Configured::kNone;
  unsigned long at = 0;
  const char* name = "";
};

FaultPlan ReadPlan() {
  FaultPlan plan;
  const char* text = std::getenv("TESSALY_FAULT");
  if (text == nullptr) return plan;
  static const struct {
    const char* name;
    Configured kind;
  } kKinds[] = {{"write", Configured::kWrite},
                {"rename", Configured::kRename},
                {"sync", Configured::kSync},
                {"regsave", Configured::kRegistrySave},
                {"killwrite", Configured::kKillWrite}};
  for (const auto& entry : kKinds) {
    const size_t length = std::strlen(entry.name);
    if (std::strncmp(text, entry.name, length) != 0 || text[length] != ':') continue;
    char* end = nullptr;
    const unsigned long at = std::strtoul(text + length + 1, &end, 10);
    // A zero count, missing digits or trailing text leave the plan empty, so "write:0" and
    // "write:3x" inject nothing.
    if (at == 0 || end == nullptr || *end != '\0') return plan;
    plan.kind = entry.kind;
    plan.at = at;
    plan.name = entry.name;
  }
  return plan;
}

const FaultPlan& Plan() {
  // Read once, on the first check; a later change of the variable has no effect.
  static const FaultPlan plan = ReadPlan();
  return plan;
}

std::atomic<unsigned long> gCounted{0};

}  // namespace

bool FaultDue(FaultKind kind) {
  const FaultPlan& plan = Plan();
  if (plan.kind == Configured::kNone) return false;
  // kKillWrite matches writes explicitly; the other kinds match when their value is the
  // FaultKind's plus one (Configured::kRename 2, FaultKind::kRename 1), so both enums must keep
  // this order.
  const bool counts = (plan.kind == Configured::kKillWrite && kind == FaultKind::kWrite) ||
                      static_cast<int>(plan.kind) == static_cast<int>(kind) + 1;
  // fetch_add returns the count before this operation, so adding one numbers them from 1; only the
  // N-th fails and later ones pass.
  if (!counts || gCounted.fetch_add(1) + 1 != plan.at) return false;
  std::fprintf(stderr, "tessaly: injected fault %s:%lu\n", plan.name, plan.at);
  // Flushed first, so the line reaches the test even when the process dies next.
  std::fflush(stderr);
#ifdef SIGKILL
  if (plan.kind == Configured::kKillWrite) std::raise(SIGKILL);
#endif
  if (plan.kind == Configured::kKillWrite) std::_Exit(137);
  return true;
}

}  // namespace tessaly::host
