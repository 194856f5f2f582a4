// Choosing what is installed: the initial selection of features and install types, and the
// resolution of the selected features into components.
//
// The selection itself lives in the features (TxoFeature::SetSelected, UpdateFromChildren,
// TxoFeatures::FindFeature and UpdateStates) and the database (SelectInstallType, SelectFeature);
// those members are defined in Selection.cpp. Every change of a feature's state reaches the owning
// database's OnFeatureChanged hook; a successful SelectInstallType ends with OnInstallTypeChanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class TxoMainDatabase;
class TxoSilentSettings;

// The selection of a fresh run: without install types, every top-level feature whose condition
// holds; otherwise the first install type marked Default whose condition holds, else the first one
// in the list (which selects nothing when its own condition fails).
void SelectInitialInstallType(TxoMainDatabase& database);

// Resume and repair: the install type with this ID (conditions not considered) becomes the active
// one, or none; no feature changes.
void ActivateInstallType(TxoMainDatabase& database, std::string_view id);

// A repair's install type: activated as above, and also recorded as the database's install type,
// which the silent settings that the repair saves again take; an ID of no install type changes
// neither.
void ActivateRepairInstallType(TxoMainDatabase& database, std::string_view id);

// Repair: every feature the silent settings list (found by FindFeature) is selected.
void SelectSilentSettingsFeatures(TxoMainDatabase& database, const TxoSilentSettings& settings);

// Marks the components to install: those every selected (or partly selected) enabled feature
// refers to, or, in a database without features, every component. A component whose condition
// fails is not marked. The ID of the first reference to a component the database lacks, when there
// is one; the installation cannot go on then.
std::optional<std::string> MarkSelectedComponents(TxoMainDatabase& database);

// Removes every component that is not marked, and gives each marked one without a package the
// main package, `mainPackageName` (the engine's file name without folder and extension).
void RemoveUnselectedComponents(TxoMainDatabase& database, std::string_view mainPackageName);

}  // namespace tessaly
