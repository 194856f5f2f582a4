// The engine's window phases: the hidden main window and the error boxes of ui/.
#pragma once

#include "engine/phases/WindowPhases.h"

namespace tessaly {

class SetupRun;

class EngineWindowPhases final : public WindowPhases {
 public:
  // The main window answers with the run's WindowHooks.
  explicit EngineWindowPhases(SetupRun& run) : run_(run) {}

  bool CreateMainWindow() override;
  void DestroyMainWindow() override;
  void ErrorBox(const std::string& text) override;
  void ErrorBoxCaption(const std::string& caption, const std::string& text) override;

 private:
  SetupRun& run_;
};

}  // namespace tessaly
