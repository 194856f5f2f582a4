// The plug-in services with the texts a plug-in passes: every command of the engine and messages of
// the plug-ins' own, over a project database. The input is command lines, optionally followed by a
// NUL and a project database (XML). A line is "NUMBER TEXT1|TEXT2": the command's number and up to
// two texts. Commands that answer into a buffer are asked for the size first, then given a buffer
// of exactly that size followed by guard bytes, which must stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"
#include "fuzz/FuzzSupport.h"
#include "install/UninstallLog.h"
#include "plugins/PlugImpl.h"
#include "plugins/PluginServices.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"

using namespace tessaly;

namespace {

constexpr size_t kGuard = 16;
constexpr char kGuardByte = '\x5A';
// A plug-in may ask for any block; the fuzzer keeps the sizes where the sanitizer's allocator
// answers without stopping the run.
constexpr intptr_t kLargestBlock = intptr_t{1} << 20;

enum class BufferAt { kNone, kParam1, kParam2 };

BufferAt BufferOf(uint32_t command) {
  switch (command) {
    case CM_GETPCGROUPNAMES:
    case CM_GETPCCUSTOMCONFIG:
      return BufferAt::kParam1;
    case CM_PARSETEXT:
    case CM_GETLANGUAGE:
    case CM_GETVARIABLE:
    case CM_GETFEATURE:
    case CM_GETINSTALLTYPE:
    case CM_GETPCPARAM:
    case CM_GETPCPARAMNAMES:
      return BufferAt::kParam2;
    default:
      return BufferAt::kNone;
  }
}

intptr_t Address(const std::string& text) { return reinterpret_cast<intptr_t>(text.c_str()); }

// The size query, then the copy into a buffer of exactly that size.
void QueryIntoBuffer(TPluginHost& host, uint32_t command, BufferAt at, intptr_t other) {
  const auto run = [&](intptr_t buffer) {
    return at == BufferAt::kParam1 ? RunPluginCommand(host, 0, command, buffer, other, 0)
                                   : RunPluginCommand(host, 0, command, other, buffer, 0);
  };
  const intptr_t size = run(0);
  if (size < 0) fuzz::Fail("a size query answered a negative size");
  if (size == 0) return;
  std::vector<char> buffer(static_cast<size_t>(size) + kGuard, kGuardByte);
  if (run(reinterpret_cast<intptr_t>(buffer.data())) != 0) fuzz::Fail("a filled buffer answered non-zero");
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
    if (buffer[i] != kGuardByte) fuzz::Fail("a command wrote beyond the size it asked for");
  }
}

void RunLine(TPluginHost& host, std::string_view line) {
  const size_t blank = line.find(' ');
  uint32_t command = 0;
  for (const char c : line.substr(0, blank)) {
    if (c < '0' || c > '9') return;
    command = command * 10 + static_cast<uint32_t>(c - '0');
    if (command > 100000) return;
  }
  const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  const size_t bar = rest.find('|');
  const std::string first(rest.substr(0, bar));
  const std::string second(bar == std::string_view::npos ? "" : rest.substr(bar + 1));
  if (command == CM_ALLOCMEM) {
    const intptr_t block = RunPluginCommand(host, 0, command,
                                            static_cast<intptr_t>(first.size()) % kLargestBlock, 0, 0);
    RunPluginCommand(host, 0, CM_FREEMEM, block, 0, 0);
    return;
  }
  if (command == CM_FREEMEM) {
    // An address the engine never gave out is ignored.
    RunPluginCommand(host, 0, command, Address(first), 0, 0);
    return;
  }
  if (command == CM_GETPCPARAM) {
    const std::string fallback = second;
    const TessalyParamRequest request{first.c_str(), second.c_str(), fallback.c_str()};
    QueryIntoBuffer(host, command, BufferAt::kParam2, reinterpret_cast<intptr_t>(&request));
    return;
  }
  const BufferAt at = BufferOf(command);
  if (at == BufferAt::kNone) {
    RunPluginCommand(host, 0, command, Address(first), Address(second), 0);
  } else {
    QueryIntoBuffer(host, command, at, Address(first));
  }
}

void LoadDatabase(TxoMainDatabase& database, std::string_view text) {
  TXMLTag document;
  try {
    document.Parse(text);
  } catch (const TXMLParserError&) {
    return;
  }
  database.Merge(document);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenScratchMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t split = input.find('\0');
  const TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  gRun.language.LanguageList = {"ENU=English (USA)", "DEU=German"};
  if (split != std::string_view::npos) LoadDatabase(*database, input.substr(split + 1));
  {
    EngineEvalEnvironment environment(database);
    TxoEvaluator evaluator(environment);
    TUninstallLog log;
    RunLock runLock;
    TPluginHost host(PluginHostContext{.database = *database,
                                       .evaluator = evaluator,
                                       .evaluatorEnvironment = environment,
                                       .uninstallLog = log,
                                       .runLock = runLock},
                     PluginHostServices{});
    for (const std::string_view line : fuzz::SplitAt(input.substr(0, split), '\n')) {
      try {
        RunLine(host, line);
      } catch (const std::runtime_error&) {
        // Expansion errors are the expected answers to hostile texts.
      }
    }
  }
  ResetRunState();
  IniFlushAll();
  return 0;
}
