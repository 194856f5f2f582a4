// The engine's command line.
//
// Argument 0 is the program; the engine knows the switches "repair", "resume:" followed by a
// folder, "s", "log:" followed by the installation log's file, "password:" followed by the
// installation password, "settings:" followed by a silent-settings file and "statedigest:" followed
// by the digest of a resumed run's saved state, each written after "/"
// or "-" in either letter case, anywhere on the line. In repair mode the second argument names the
// application to repair. Arguments of the form NAME=VALUE set variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly {

class CommandLine {
 public:
  CommandLine() = default;
  // The arguments as the process received them, argument 0 first.
  explicit CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  // The number of arguments after the program (ParamCount).
  size_t ParamCount() const { return arguments_.empty() ? 0 : arguments_.size() - 1; }
  // Argument `index` (ParamStr): 0 is the program; empty beyond the last one.
  const std::string& Param(size_t index) const;
  const std::vector<std::string>& Arguments() const { return arguments_; }

  // Whether an argument after the program is the switch `name` (see IsSwitch).
  bool HasSwitch(std::string_view name) const;
  bool IsRepair() const { return HasSwitch("repair"); }
  bool IsSilent() const { return HasSwitch("s"); }

  // The folder of the first switch matching "resume:*": the argument from its ninth character on,
  // with one pair of surrounding double quotes removed. Empty when there is no such switch.
  std::optional<std::string> ResumeFolder() const;
  // The text after the first switch "NAME:" ("/log:C:\\setup.log"), with one pair of surrounding
  // double quotes removed; none when there is no such switch.
  std::optional<std::string> SwitchValue(std::string_view name) const;
  std::optional<std::string> LogFile() const { return SwitchValue("log"); }
  // The arguments NAME=VALUE after the program (not switches, NAME not empty and without blanks,
  // slashes, backslashes or colons), in order.
  std::vector<std::pair<std::string, std::string>> Assignments() const;
  // The switches the engine does not know, as written.
  std::vector<std::string> UnknownSwitches() const;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace tessaly
