// The engine's command line: arguments separated by NUL bytes, argument 0 the program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CommandLine.h"
#include "fuzz/FuzzSupport.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  for (std::string_view part : fuzz::SplitAt(fuzz::AsText(data, size), '\0')) arguments.emplace_back(part);
  const CommandLine commandLine(arguments);

  if (commandLine.ParamCount() + 1 != arguments.size()) fuzz::Fail("ParamCount does not count the arguments");
  for (size_t i = 0; i <= arguments.size(); ++i) {
    const std::string expected = i < arguments.size() ? arguments[i] : std::string();
    if (commandLine.Param(i) != expected) fuzz::Fail("Param gives another argument");
  }
  const bool repair = commandLine.IsRepair();
  const bool silent = commandLine.IsSilent();
  (void)repair;
  (void)silent;
  // Any argument can name a switch; looking each one up must be safe too.
  for (const std::string& argument : arguments) (void)commandLine.HasSwitch(argument);
  if (const auto folder = commandLine.ResumeFolder()) {
    if (folder->size() + 8 > size) fuzz::Fail("the resume folder is longer than the command line");
  }
  return 0;
}
