/*
 * Creates the evaluator environment, then a TxoEvaluator constructed from it, then a condition
 * hook that calls that evaluator; freeing undoes these steps in reverse order.
 */
#include "expr/EvaluatorGlobals.h"

#include "database/XOClasses.h"

namespace tessaly {

std::unique_ptr<EngineEvalEnvironment> EvaluatorEnvironment;
std::unique_ptr<TxoEvaluator> Evaluator;

void CreateEvaluatorGlobals() {
  EvaluatorEnvironment = std::make_unique<EngineEvalEnvironment>();
  Evaluator = std::make_unique<TxoEvaluator>(*EvaluatorEnvironment);
  ConditionEvaluator = [](const std::string& condition) {
    return Evaluator->EvalCondition(condition);
  };
}

void FreeEvaluatorGlobals() {
  // The hook is cleared first, so no condition evaluation can reach the evaluator once it is
  // released.
  ConditionEvaluator = nullptr;
  Evaluator.reset();
  EvaluatorEnvironment.reset();
}

}  // namespace tessaly
