/*
 * Builds the installer's expression evaluator on top of the generic TrkEvaluator. The constructor
 * adds the operator and built-in function tables in the order of the header's index enums. The
 * overrides expand operands, apply operators by index, and run functions. A function with a null
 * Data pointer is a built-in, answered by pure helpers or by the EvalEnvironment; a function with
 * a non-null Data pointer belongs to a plug-in and is sent to it through a calculation record.
 * AskUser answers are kept for the evaluator's life, so each question is shown at most once.
 */
#include "expr/Evaluator.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "expr/CalcRecord.h"
#include "expr/ExprValues.h"
#include "platform/Codepage.h"
#include "platform/Collation.h"
#include "platform/WindowsConstants.h"
#include "support/FileNames.h"
#include "support/FileVersion.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

using Kind = TrkOperatorKind;

struct OperatorEntry {
  std::string_view name;
  TrkOperatorKinds kinds;
  int32_t priority;
};

// The order must match OperatorIndex, because ApplyOperator switches on op.Index(). A higher
// priority binds tighter, so "a or b and c" groups as "a or (b and c)".
constexpr OperatorEntry kOperators[] = {
    {"+", {Kind::kUnary, Kind::kBinary}, 3},
    {"-", {Kind::kUnary, Kind::kBinary}, 3},
    {"*", {Kind::kBinary}, 4},
    {"/", {Kind::kBinary}, 4},
    {"&", {Kind::kBinary}, 3},
    {"=", {Kind::kBinary}, 2},
    {"<>", {Kind::kBinary}, 2},
    {"and", {Kind::kBinary}, 1},
    {"or", {Kind::kBinary}, 0},
    {"not", {Kind::kUnary}, 5},
    {"<", {Kind::kBinary}, 2},
    {">", {Kind::kBinary}, 2},
    {"<=", {Kind::kBinary}, 2},
    {">=", {Kind::kBinary}, 2},
};
// Catches a missing or extra entry only; two swapped entries would still pass.
static_assert(std::size(kOperators) == TxoEvaluator::kOperatorCount);

struct FunctionEntry {
  std::string_view name;
  int32_t paramCount;
};

// The order must match FunctionIndex, because CallBuiltIn switches on the index. The count is the
// number of arguments passed to AddFunction.
constexpr FunctionEntry kFunctions[] = {
    {"Iif", 3},           {"FilePath", 1},          {"FileName", 1},
    {"NormalPath", 1},    {"FileVersion", 1},       {"FileDate", 1},
    {"FileExists", 1},    {"FolderExists", 1},      {"CompareVersion", 2},
    {"CompareDate", 2},   {"CompareText", 2},       {"RegKeyExists", 1},
    {"RegParamExists", 2}, {"RegParam", 3},         {"AskUser", 4},
    {"SubStr", 3},        {"FindSubStr", 3},        {"Length", 1},
    {"FileSize", 1},      {"Round", 1},             {"RenameFile", 3},
    {"ActiveInstallType", 0}, {"FeatureEnabled", 1}, {"DotNetInstalled", 0},
};
static_assert(std::size(kFunctions) == TxoEvaluator::kBuiltInFunctionCount);

// These are kept as long-lived strings so that Bool can return references to them.
const std::string kTrue = "1";
const std::string kFalse = "0";

const std::string& Bool(bool value) { return value ? kTrue : kFalse; }

// Reduces a comparison result to "1", "-1" or "0"; for example, -7 gives "-1".
std::string Sign(int64_t value) { return value > 0 ? "1" : value < 0 ? "-1" : "0"; }

// Takes a 1-based start, and a start below 1 counts as 1. SubStr("Setup", 2, 3) gives "etu", and a
// count past the end is cut short by substr. SubStr("ab", 3, 1) gives an empty text because 3
// exceeds the length 2; a count below 1 also gives an empty text.
std::string SubStr(const std::string& text, int32_t start, int32_t count) {
  if (start < 1) start = 1;
  if (count < 1 || static_cast<size_t>(start) > text.size()) return {};
  return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
}

// Today's year by the system clock's calendar date, passed to TextToDateTime for both dates so
// that both are read against the same year.
int CurrentYear() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Codes 0 to 3 pick an icon; any other code shows none.
uint32_t IconStyle(int32_t icon) {
  switch (icon) {
    case 0: return host::MB_ICONINFORMATION;
    case 1: return host::MB_ICONQUESTION;
    case 2: return host::MB_ICONWARNING;
    case 3: return host::MB_ICONERROR;
    default: return 0;
  }
}

// Any other value, including an unparsable one that StrToIntDef turns into 0, gives an OK button
// alone.
uint32_t ButtonStyle(int32_t buttons) {
  switch (buttons) {
    case 1: return host::MB_YESNO;
    case 2: return host::MB_OKCANCEL;
    default: return host::MB_OK;
  }
}

}  // namespace

TxoEvaluator::TxoEvaluator(EvalEnvironment& environment) : environment_(environment) {
  // Variable references and decimal numbers are single operands.
  OperandChars().Include('%');
  OperandChars().Include('.');
  SymbolOperatorChars().Exclude('%');
  for (const OperatorEntry& entry : kOperators) {
    AddOperator(entry.name, entry.kinds, 0, entry.priority);
  }
  for (const FunctionEntry& entry : kFunctions) {
    AddFunction(entry.name, entry.paramCount, nullptr);
  }
}

int32_t TxoEvaluator::RegisterFunction(void* plugin, std::string_view name, int32_t paramCount) {
  // Rejects a null plug-in, an empty name and a count below kAnyCount.
  if (plugin == nullptr || name.empty() || paramCount < TrkFunction::kAnyCount) return 0;
  // Keeps a plug-in from shadowing a built-in or another plug-in's function of the same name.
  if (IsFunction(name)) return 0;
  return AddFunction(name, paramCount, plugin).ID();
}

void TxoEvaluator::UnregisterFunctions(void* plugin) {
  if (plugin == nullptr) return;
  // Walks backwards because DeleteFunction removes entries from Functions(); the indexes below i
  // stay valid while later ones disappear.
  for (size_t i = Functions().size(); i-- > 0;) {
    const TrkFunction& function = *Functions()[i];
    if (function.Data() == plugin) DeleteFunction(function);
  }
}

std::string TxoEvaluator::EvalExpression(std::string_view text) {
  // Fast path: a text without CR or LF is evaluated as it stands. Otherwise "a\r\nb" becomes "a
  // b".
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
    SetExpression(text);
    return Evaluate();
  }
  lineBuffer_.clear();
  for (char c : text) {
    if (c == '\n') continue;
    lineBuffer_ += c == '\r' ? ' ' : c;
  }
  SetExpression(lineBuffer_);
  return Evaluate();
}

// Only the exact result "1" is true; "2" or "true" give false.
bool TxoEvaluator::EvalCondition(std::string_view text) { return EvalExpression(text) == kTrue; }

bool TxoEvaluator::ValidateOperand(std::string& operand) {
  // Expansion changes only texts that hold a reference or a line-break mark "||".
  for (size_t i = 0; i < operand.size(); ++i) {
    // A single '|' does not trigger expansion, and a hit expands the whole operand once.
    if (operand[i] == '%' || (operand[i] == '|' && i + 1 < operand.size() && operand[i + 1] == '|')) {
      operand = environment_.ExpandVars(operand);
      break;
    }
  }
  // Never rejects an operand.
  return true;
}

std::string TxoEvaluator::ApplyOperator(const TrkOperator& op, TrkOperatorKind kind,
                                        const std::string& left, const std::string& right) {
  // A unary operator's operand arrives in `right`, and `left` is ignored.
  const bool unary = kind == TrkOperatorKind::kUnary;
  switch (op.Index()) {
    case kOpPlus:
      // Unary plus normalizes the text through a number round trip.
      if (unary) return NumberToText(TextToNumber(right));
      return NumberToText(CheckedAdd(TextToNumber(left), TextToNumber(right)));
    case kOpMinus:
      if (unary) return NumberToText(-TextToNumber(right));
      return NumberToText(CheckedSubtract(TextToNumber(left), TextToNumber(right)));
    case kOpMultiply:
      return NumberToText(CheckedMultiply(TextToNumber(left), TextToNumber(right)));
    case kOpDivide:
      return NumberToText(CheckedDivide(TextToNumber(left), TextToNumber(right)));
    case kOpConcat:
      return left + right;
    case kOpEqual:
      return Bool(left == right);
    case kOpNotEqual:
      return Bool(left != right);
    case kOpAnd:
      // Only exact "1" texts count as true, so "2 and 1" gives "0".
      return Bool(left == kTrue && right == kTrue);
    case kOpOr:
      return Bool(left == kTrue || right == kTrue);
    case kOpNot:
      return Bool(right != kTrue);
    case kOpLess:
      return Bool(TextToNumber(left) < TextToNumber(right));
    case kOpGreater:
      return Bool(TextToNumber(left) > TextToNumber(right));
    case kOpLessEqual:
      return Bool(TextToNumber(left) <= TextToNumber(right));
    case kOpGreaterEqual:
      return Bool(TextToNumber(left) >= TextToNumber(right));
    default:
      // Reached only when an operator's index has no case here, for example a table that has
      // drifted from the enum.
      throw std::logic_error("operator \"" + op.Name() + "\" has no action");
  }
}

std::string TxoEvaluator::CallFunction(const TrkFunction& function,
                                       const std::vector<std::string>* arguments) {
  // Built-ins were added with null data, so a non-null Data pointer marks a plug-in's function.
  if (function.Data() != nullptr) return CallPluginFunction(function, arguments);
  // A built-in written without parentheses gets an empty argument list in place of null.
  static const std::vector<std::string> kNoArguments;
  return CallBuiltIn(function.Index(), arguments != nullptr ? *arguments : kNoArguments);
}

std::string TxoEvaluator::CallBuiltIn(size_t index, const std::vector<std::string>& args) {
  switch (index) {
    case kFnIif:
      // Only an exact "1" picks the second argument. Both branches arrive already computed.
      return args[0] == kTrue ? args[1] : args[2];
    case kFnFilePath:
      // The directory part without its trailing backslash.
      return RemoveBackslash(ExtractFilePath(args[0]));
    case kFnFileName:
      return ExtractFileName(args[0]);
    case kFnNormalPath:
      return AddBackslash(args[0]);
    case kFnFileVersion:
      // A file without a version resource gives "0".
      return environment_.GetFileVersion(args[0]).value_or(kFalse);
    case kFnFileDate: {
      const auto age = environment_.FileAge(args[0]);
      // A missing file gives the text of a default DateTimeValue.
      return age ? DosDateTimeToText(*age) : DateTimeToText({});
    }
    case kFnFileExists:
      return Bool(environment_.FileExists(args[0]));
    case kFnFolderExists:
      return Bool(environment_.DirExists(args[0]));
    case kFnCompareVersion:
      return Sign(CompareVersions(args[0], args[1]));
    case kFnCompareDate: {
      const int year = CurrentYear();
      const DateTimeValue first = TextToDateTime(args[0], year);
      const DateTimeValue second = TextToDateTime(args[1], year);
      return Sign(first < second ? -1 : first > second ? 1 : 0);
    }
    case kFnCompareText:
      return Sign(host::CompareStringIgnoreCase(args[0], args[1]));
    case kFnRegKeyExists:
      return Bool(environment_.RegPathKeyExists(args[0]));
    case kFnRegParamExists:
      return Bool(environment_.RegPathValueExists(args[0], args[1]));
    case kFnRegParam:
      return environment_.RegPathReadText(args[0], args[1], args[2]);
    case kFnAskUser:
      return AskUser(args[0], args[1], args[2], args[3]);
    case kFnSubStr:
      // An unparsable start counts as 1; an unparsable count becomes 0, which gives an empty text.
      return SubStr(args[0], StrToIntDef(args[1], 1), StrToIntDef(args[2], 0));
    case kFnFindSubStr:
      return std::to_string(FindSubStrPosition(args[0], args[1], StrToIntDef(args[2], 1)));
    case kFnLength:
      // The length in bytes.
      return std::to_string(args[0].size());
    case kFnFileSize:
      // -1 when nothing matches.
      return std::to_string(environment_.FileSize(args[0]));
    case kFnRound:
      return RoundToText(TextToNumber(args[0]));
    case kFnRenameFile:
      // Only a file that was moved is recorded: after a failed move the new name may belong to a
      // file the installation must not remove.
      if (environment_.MoveFile(args[0], args[1]) && args[2] == kTrue) {
        environment_.LogInstalledFile(args[1]);
      }
      // Always "1", even when the move failed.
      return kTrue;
    case kFnActiveInstallType:
      return environment_.ActiveInstallType();
    case kFnFeatureEnabled:
      return Bool(environment_.FeatureEnabled(args[0]));
    case kFnDotNetInstalled:
      return Bool(environment_.DotNetInstalled());
    default:
      throw std::logic_error("function without an action");
  }
}

std::string TxoEvaluator::AskUser(const std::string& caption, const std::string& text,
                                  const std::string& icon, const std::string& buttons) {
  // Each distinct question is asked once per run, whatever its caption, icon or buttons.
  const std::string key = "*" + text + "*";
  for (const auto& [question, answer] : answers_) {
    if (host::AnsiSameText(question, key)) return answer;
  }
  // For example, icon "1" and buttons "1" give MB_ICONQUESTION + MB_YESNO.
  const uint32_t style = IconStyle(StrToIntDef(icon, 0)) + ButtonStyle(StrToIntDef(buttons, 0));
  const int pressed = environment_.ShowMessageBox(caption, text, style);
  // OK or Yes gives "1"; No, Cancel or any other answer gives "0".
  const std::string& answer =
      Bool(pressed == host::IDOK || pressed == host::IDYES);
  // The key leaves out the caption, icon and buttons, so a repeat with different ones still gets
  // the stored answer.
  answers_.emplace_back(key, answer);
  return answer;
}

std::string TxoEvaluator::CallPluginFunction(const TrkFunction& function,
                                             const std::vector<std::string>* arguments) {
  // The record block stays alive until this function returns, so the plug-in can read it during
  // SendCalcFunction.
  const CalcRecordBlock record(function.ID(), function.Name(), arguments);
  const intptr_t result = environment_.SendCalcFunction(function.Data(), record.Address());
  // 0 means no result: an empty text, and no block to free.
  if (result == 0) return {};
  // The destructor frees the plug-in's block after the returned string has copied it, and also
  // when that copy throws.
  struct Release {
    EvalEnvironment& environment;
    intptr_t block;
    ~Release() { environment.FreePluginMemory(block); }
  } release{environment_, result};
  return std::string(reinterpret_cast<const char*>(result));
}

}  // namespace tessaly
