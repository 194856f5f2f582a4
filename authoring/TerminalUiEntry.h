// The UI plug-ins a project can be given by "tessaly pack" (the terminal installer, the Windows
// wizard) in a project: the plug-in's entry in the main package's own database (db.xml,
// whose plug-in list the engine loads the package's plug-ins from), the
// space each feature needs (which only the builder knows: it sees every component's files), and
// the library the entry's folder "plugins\<n>\" must carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <string_view>

namespace tessaly::builder {

// The plug-in ID the terminal installer answers to.
inline constexpr char kTerminalUiId[] = "TerminalUI";
// Its library's name in the package.
inline constexpr char kTerminalUiFileName[] = "terminal-ui.dll";
// The wizard's plug-in ID and library (tessaly pack --gui).
inline constexpr char kWizardId[] = "Wizard";
inline constexpr char kWizardFileName[] = "wizard.dll";

struct TerminalUiEntry {
  std::optional<std::string> packageXml;  // the main package's database, changed or not
  int index = -1;  // the entry's place in the package's plug-in list; -1: no entry
};

// Finds the entry with the terminal installer's ID in the plug-in list of the main package's
// database `packageXml` (absent: an empty one), or appends one when `add` is set. An entry without
// a "FeatureSizes" group in its configuration gets one: each feature of the project database
// `mainXml` with the bytes of its components' files, as `componentSize` gives them for a component
// ID. Throws TXMLParserError for a text that does not parse. Without an entry the package's text
// is left as it is.
TerminalUiEntry WithTerminalUi(const std::optional<std::string>& packageXml,
                               const std::string& mainXml, bool add,
                               const std::function<uint64_t(std::string_view)>& componentSize);

// The same for the UI plug-in with the ID `pluginId`.
TerminalUiEntry WithUiPlugin(const std::optional<std::string>& packageXml, const std::string& mainXml,
                             std::string_view pluginId, bool add,
                             const std::function<uint64_t(std::string_view)>& componentSize);

}  // namespace tessaly::builder
