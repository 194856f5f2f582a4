// The database's reduction to what the installation needs, once the dialogs are done: the
// components the selected features name, the packages those components live in, and each
// component's full content from its package's own database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class TxoMainDatabase;

// Marks the components to install. Without features: every component whose condition holds.
// Otherwise the features are walked in pre-order (a feature whose condition fails is skipped with
// its sub-features); each component listed by a selected feature is looked up by ID and marked
// when its condition holds. Answers the ID of a listed component the database lacks.
std::optional<std::string> MarkSelectedComponents(TxoMainDatabase& database);

// Removes the unmarked components; a marked one without a package belongs to the main package
// `mainPackageName`. Each component's package becomes needed, and the packages after the first that
// nothing needs are removed. Answers the name of a package the database lacks.
std::optional<std::string> AssignComponentPackages(TxoMainDatabase& database,
                                                   std::string_view mainPackageName);

// Replaces each component by its package's own entry of the same ID (which carries the files,
// registry values, INI entries, shortcuts and program runs), keeping the component's package.
void MergePackageComponents(TxoMainDatabase& database);

}  // namespace tessaly
