// The strict reading of the expression language, for authors.
//
// The engine reads conditions leniently (expr/ExprEval.h): an unclosed quoted run or parenthesis, a
// trailing operator and text after a top-level ")" are accepted and silently mean something else
// than the author wrote. This reading takes the same tokens, operators and functions as the
// evaluator it is given, evaluates nothing, and refuses all of these, naming what is wrong and where
// (a 1-based position inside the text). It never recurses, whatever the nesting.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {
class TrkEvaluator;
class TxoEvaluator;
class EvalEnvironment;
}

namespace tessaly::builder {

struct ExpressionProblem {
  size_t position = 0;  // 1-based, at most the text's length (1 for an empty text)
  std::string message;  // a sentence without the position
};

// The engine's evaluator with an environment that answers nothing (no file exists, no registry key,
// message boxes answer 0): it lends its grammar to the strict reading, with the functions of the
// project's plug-ins added, and may evaluate texts that reach nothing outside.
class GrammarEvaluator {
 public:
  GrammarEvaluator();
  ~GrammarEvaluator();
  GrammarEvaluator(const GrammarEvaluator&) = delete;
  GrammarEvaluator& operator=(const GrammarEvaluator&) = delete;

  // Adds a plug-in's function (count -1 any number, 0 written without parentheses).
  void AddFunction(std::string_view name, int count);
  TxoEvaluator& Evaluator() { return *evaluator_; }

 private:
  std::unique_ptr<EvalEnvironment> environment_;
  std::unique_ptr<TxoEvaluator> evaluator_;
};

// The first problem of `text` under the strict reading of `grammar`'s language, or none. An empty
// (or blank) text is no problem: an empty condition always holds.
std::optional<ExpressionProblem> CheckExpression(std::string_view text, TrkEvaluator& grammar);

}  // namespace tessaly::builder
