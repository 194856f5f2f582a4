// The registry step: one component's registry values added or removed, each change recorded in
// the action log with the value it replaced or removed, so that rollback restores that value's
// type and data. The old data is kept in the text form of its type (RegPathReadText); a type that
// has none (REG_QWORD and the like) keeps its bytes as hexadecimal text (RegPathReadHex).
#pragma once

#include <cstdint>

#include "platform/Abi.h"

namespace tessaly {

class TInstallActions;
class TXMLObject;
class TxoComponent;

// The item as the plug-ins see it in EV_BEFOREPROCESSITEM and EV_AFTERPROCESSITEM (kind 1): the
// expanded texts, the value type (0 str, 1 int, 2 bin, 3 mstr) and the action (0 add, 1 remove).
struct TRegItemRecord {
  tessaly_address_t Key;    // const char*: the registry path
  tessaly_address_t Param;  // const char*: the value name
  tessaly_address_t Value;  // const char*: the value as text
  int32_t ParamType;
  int32_t Action;
};
TESSALY_ABI_FIRST_FIELD(TRegItemRecord, Key);
TESSALY_ABI_FIELD_AFTER(TRegItemRecord, Key, Param, 4);
TESSALY_ABI_FIELD_AFTER(TRegItemRecord, Param, Value, 8);
TESSALY_ABI_FIELD_AFTER(TRegItemRecord, Value, ParamType, 12);
TESSALY_ABI_FIELD_AFTER(TRegItemRecord, ParamType, Action, 16);
TESSALY_ABI_SIZE(TRegItemRecord, 20);

inline constexpr const char* kRegistryErrorMessage = "Error changing registry data.";

// The component's registry items in list order, their texts expanded in `scope` (the component's
// package). Items whose condition fails are passed over. False, after kRegistryErrorMessage, when
// a value cannot be written: the run must stop, and the values written so far are in `actions`
// for rollback. Expansion errors propagate as EVariableError.
bool ApplyRegistry(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions);

}  // namespace tessaly
