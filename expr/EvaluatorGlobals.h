// The process's installer evaluator: the one TxoEvaluator of the run, over the project database
// MainDatabase and the machine, and the database's condition hook.
//
// They stand apart from the run state (support/RunState.h), which lies below this layer and cannot
// hold its classes; like MainDatabase they are created before the run and freed after it.
#pragma once

#include <memory>

#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"

namespace tessaly {

extern std::unique_ptr<EngineEvalEnvironment> EvaluatorEnvironment;
extern std::unique_ptr<TxoEvaluator> Evaluator;

// Creates the environment and the evaluator and installs EvalCondition as ConditionEvaluator, so
// that every CheckCondition evaluates with them (while ConditionsEnabled is on).
void CreateEvaluatorGlobals();
// Removes the hook and releases both.
void FreeEvaluatorGlobals();

}  // namespace tessaly
