// The installer's evaluator over a test's project database, as the engine's run has it: with
// conditions switched on and the evaluator installed as the database's condition hook, for as long
// as the object lives.
#pragma once

#include <string>

#include "database/XOClasses.h"
#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"

namespace tessaly::test {

class InstallerEvaluator {
 public:
  // `database` must outlive the object.
  explicit InstallerEvaluator(const TXMLObjectPtr<TxoMainDatabase>& database)
      : environment(database), savedEnabled_(ConditionsEnabled) {
    ConditionsEnabled = true;
    replaced_ = InstallConditionEvaluator(&conditions_);
  }
  ~InstallerEvaluator() {
    InstallConditionEvaluator(replaced_);
    ConditionsEnabled = savedEnabled_;
  }
  InstallerEvaluator(const InstallerEvaluator&) = delete;
  InstallerEvaluator& operator=(const InstallerEvaluator&) = delete;

  EngineEvalEnvironment environment;
  TxoEvaluator evaluator{environment};

 private:
  const TConditionEvaluator conditions_ = [this](const std::string& condition) {
    return evaluator.EvalCondition(condition);
  };
  bool savedEnabled_;
  const TConditionEvaluator* replaced_ = nullptr;
};

}  // namespace tessaly::test
