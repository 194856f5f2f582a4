// The strict reading for authors: expressions and documents walked by the schema. A first byte 0
// checks the rest as an expression: a problem lies inside the text, and a text the strict reading
// accepts is one the engine's own parser accepts too. Otherwise the rest is a document whose schema
// findings are taken with their places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/ExpressionCheck.h"
#include "authoring/ProjectCheck.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/Evaluator.h"
#include "fuzz/FuzzSupport.h"

using namespace tessaly;

namespace {


void CheckExpressionText(std::string_view text) {
  static builder::GrammarEvaluator grammar;
  TxoEvaluator& evaluator = grammar.Evaluator();
  const auto problem = builder::CheckExpression(text, evaluator);
  const std::string_view visible = text.substr(0, text.find('\0'));
  if (problem) {
    if (problem->position < 1 || problem->position > std::max<size_t>(visible.size(), 1)) std::abort();
    return;
  }
  // RenameFile and AskUser reach nothing here; every other function only reads.
  try {
    (void)evaluator.EvalExpression(visible);
  } catch (const TrkEvaluatorError&) {
    std::abort();  // the strict reading accepted what the engine refuses
  } catch (const std::exception&) {
    // conversions and arithmetic
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  if (input.empty()) return 0;
  if (input[0] == '\0') {
    CheckExpressionText(input.substr(1));
    return 0;
  }
  TXMLTag root;
  try {
    root.Parse(input);
  } catch (const TXMLParserError&) {
    return 0;
  }
  std::vector<builder::Finding> findings;
  const std::string text(input);
  builder::CheckDocumentSchema("fuzz.xml", text, root, TxoMainDatabase::StaticClass(), {}, findings);
  for (const builder::Finding& finding : findings) {
    if (finding.line < 0 || finding.column < 0) std::abort();
  }
  return 0;
}
