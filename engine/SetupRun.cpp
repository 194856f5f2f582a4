#include "engine/SetupRun.h"

#include "install/Environment.h"
#include "install/Journal.h"
#include "plugins/PlugImpl.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

SetupRun::SetupRun() {
  ResetRunState();
  MakeObjects();
  ConditionEvaluator = [this](const std::string& condition) {
    return Evaluator->EvalCondition(condition);
  };
  replacedEvaluator_ = InstallConditionEvaluator(&ConditionEvaluator);
}

SetupRun::~SetupRun() {
  ReleaseObjects();
  if (RunJournal().Attached() == InstallActions.get()) RunJournal().Attach(nullptr);
  InstallConditionEvaluator(replacedEvaluator_);
}

void SetupRun::Reset() {
  ReleaseObjects();
  ApplicationLock.reset();
  WindowHooks = {};
  ResetRunState();
  MakeObjects();
}

void SetupRun::FreeProjectDatabase() {
  MainDatabase = TXMLObject::Create<TxoMainDatabase>(nullptr);
  InstallActions->Database = MainDatabase.get();
}

// The evaluator is made afresh, so that no function a plug-in of an earlier run registered stays.
void SetupRun::MakeObjects() {
  MainDatabase = TXMLObject::Create<TxoMainDatabase>(nullptr);
  SilentSettings = TXMLObject::Create<TxoSilentSettings>(nullptr);
  Evaluator = std::make_unique<TxoEvaluator>(EvaluatorEnvironment);
  EvaluatorEnvironment.SetUninstallLog(&UninstallLog);
  InstallActions = TXMLObject::Create<TInstallActions>(nullptr);
  InstallActions->Database = MainDatabase.get();
  InstallActions->Journaled = true;
  RunJournal().Attach(InstallActions.get());
  InstallActions->Services.showError = [](std::string_view text) { ui::ErrorBox(text); };
  InstallActions->Services.setEnvironment = [](std::string_view name, std::string_view value) {
    return SetEnvironment(name, value);
  };
  UninstallLog.Reset();
}

// The plug-ins go before the objects their functions and services reach. A failure a plug-in meets
// while it unloads has nobody to be reported to here: the sequence unloads them in its finishing
// steps, where it is.
void SetupRun::ReleaseObjects() {
  if (PluginHost) {
    try {
      PluginHost->UnloadAll();
    } catch (...) {
    }
    PluginHost.reset();
  }
  EvaluatorEnvironment.SetPluginHost(nullptr);
  EvaluatorEnvironment.SetUninstallLog(nullptr);
}

}  // namespace tessaly
