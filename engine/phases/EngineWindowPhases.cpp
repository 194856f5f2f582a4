/*
 * Creates and destroys the hidden main window, keeping its handle in gRun.context.MainWindow,
 * where 0 means none. The error boxes forward to ui/.
 */
#include "engine/phases/EngineWindowPhases.h"

#include "engine/SetupRun.h"
#include "platform/Window.h"
#include "support/RunState.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

bool EngineWindowPhases::CreateMainWindow() {
  gRun.context.MainWindow = ui::CreateMainWindow(run_.WindowHooks);
  return gRun.context.MainWindow != 0;
}

// The class goes with the window: its procedure answers with this run's hooks.
void EngineWindowPhases::DestroyMainWindow() {
  if (gRun.context.MainWindow != 0) host::DestroyWindow(gRun.context.MainWindow);
  // The class is unregistered even when no window was created, so no class answering with this
  // run's hooks stays registered.
  host::UnregisterWindowClass(ui::kMainWindowClass);
  gRun.context.MainWindow = 0;
  gRun.context.MainIcon = 0;
}

void EngineWindowPhases::ErrorBox(const std::string& text) { ui::ErrorBox(text); }

void EngineWindowPhases::ErrorBoxCaption(const std::string& caption, const std::string& text) {
  ui::ErrorBoxCaption(caption, text);
}

}  // namespace tessaly
