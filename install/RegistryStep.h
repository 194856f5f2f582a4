// The registry step: one component's registry values added or removed, each change recorded in
// the action log with the value it replaced or removed, so that rollback restores that value's
// type and data (TInstallReg::SetOldValue). The plug-ins see each item as a TessalyRegistryItem.
#pragma once

namespace tessaly {

class TInstallActions;
class TXMLObject;
class TxoComponent;

inline constexpr const char* kRegistryErrorMessage = "Error changing registry data.";

// The component's registry items in list order, their texts expanded in `scope` (the component's
// package). Items whose condition fails are passed over. False, after kRegistryErrorMessage, when
// a value cannot be written: the run must stop, and the values written so far are in `actions`
// for rollback. Expansion errors propagate as EVariableError.
bool ApplyRegistry(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions);

}  // namespace tessaly
