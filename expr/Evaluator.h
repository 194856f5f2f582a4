// The installer's expression language: the conditions of the project database and the expressions
// plug-ins evaluate.
//
// All values are strings. A boolean is "1" (true) or "0" (false); only the exact text "1" is true,
// so "true", "2" or "1.0" are false. Numbers are decimal texts (see ExprValues.h). "%" and "." are
// operand characters, so variable references and decimal numbers are single operands; every operand
// is expanded for variable references before it is used.
//
// Operators, loosest first: "or" (0), "and" (1), "=" "<>" "<" ">" "<=" ">=" (2), "+" "-" "&" (3),
// "*" "/" (4), unary "not" (5); "+" and "-" are also unary. "=" and "<>" compare texts byte for byte
// (1 = 1.0 is false), the ordering operators compare numbers (2 < 10 is true).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expr/EvalEnvironment.h"
#include "expr/ExprEval.h"

namespace tessaly {

class TxoEvaluator : public TrkEvaluator {
 public:
  // The indexes of the operators and the built-in functions, in the order they are added.
  enum OperatorIndex : size_t {
    kOpPlus, kOpMinus, kOpMultiply, kOpDivide, kOpConcat, kOpEqual, kOpNotEqual, kOpAnd, kOpOr,
    kOpNot, kOpLess, kOpGreater, kOpLessEqual, kOpGreaterEqual, kOperatorCount
  };
  enum FunctionIndex : size_t {
    kFnIif, kFnFilePath, kFnFileName, kFnNormalPath, kFnFileVersion, kFnFileDate, kFnFileExists,
    kFnFolderExists, kFnCompareVersion, kFnCompareDate, kFnCompareText, kFnRegKeyExists,
    kFnRegParamExists, kFnRegParam, kFnAskUser, kFnSubStr, kFnFindSubStr, kFnLength, kFnFileSize,
    kFnRound, kFnRenameFile, kFnActiveInstallType, kFnFeatureEnabled, kFnDotNetInstalled,
    kBuiltInFunctionCount
  };

  // `environment` must outlive the evaluator.
  explicit TxoEvaluator(EvalEnvironment& environment);

  // Adds a plug-in function: its ID (above the built-in ones), or 0 when a function of that name
  // exists already (without regard to case), the plug-in is null or the count is below -1.
  int32_t RegisterFunction(void* plugin, std::string_view name, int32_t paramCount);
  // Removes the functions a plug-in registered; called before the plug-in is unloaded, so that no
  // expression reaches a plug-in that is gone.
  void UnregisterFunctions(void* plugin);

  // Evaluates a text in which line feeds are dropped and carriage returns count as blanks.
  std::string EvalExpression(std::string_view text);
  // True exactly when EvalExpression gives "1".
  bool EvalCondition(std::string_view text);

 protected:
  bool ValidateOperand(std::string& operand) override;
  std::string ApplyOperator(const TrkOperator& op, TrkOperatorKind kind, const std::string& left,
                            const std::string& right) override;
  std::string CallFunction(const TrkFunction& function,
                           const std::vector<std::string>* arguments) override;

 private:
  std::string CallBuiltIn(size_t index, const std::vector<std::string>& arguments);
  std::string CallPluginFunction(const TrkFunction& function,
                                 const std::vector<std::string>* arguments);
  std::string AskUser(const std::string& caption, const std::string& text, const std::string& icon,
                      const std::string& buttons);

  EvalEnvironment& environment_;
  // The answers AskUser obtained, by "*text*" (without regard to case), for the evaluator's life.
  std::vector<std::pair<std::string, std::string>> answers_;
  std::string lineBuffer_;  // a text without its line breaks, kept for its capacity
};

}  // namespace tessaly
