// The packages of the selected components, once the dialogs are done: each component's package
// becomes needed, the packages nothing needs are dropped, and each component takes the full content
// its package's own database carries for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class TxoMainDatabase;

// Removes the unmarked components (a marked one without a package belongs to the main package
// `mainPackageName`), marks each remaining component's package as needed, and removes the packages
// after the first that nothing needs. Answers the name of a package the database lacks.
std::optional<std::string> AssignComponentPackages(TxoMainDatabase& database,
                                                   std::string_view mainPackageName);

// Replaces each component by its package's own entry of the same ID (which carries the files,
// registry values, INI entries, shortcuts and program runs), keeping the component's package.
void MergePackageComponents(TxoMainDatabase& database);

}  // namespace tessaly
