// What the package subsystem shows: its error boxes, the presetup window and the splash. The
// engine's windows provide it (ui/PresetupWindow.h); tests record it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly {

class PackageUi {
 public:
  // An error box with this caption, owned by the window the plug-ins report as active.
  virtual void ErrorBoxCaption(std::string_view caption, std::string_view text) = 0;

  virtual bool PresetupWindowExists() = 0;
  virtual bool PresetupWindowVisible() = 0;
  // Creates the presetup window when it does not exist (from `folder` + "presetup.bmp" when that
  // bitmap is there, else from the dialog), sets its bar to 0, places and shows it.
  virtual void ShowPresetupWindow(std::string_view folder, std::string_view packageName) = 0;
  virtual void SetPresetupCaption(std::string_view caption) = 0;
  virtual void SetPresetupPosition(int32_t percent) = 0;
  virtual void ShowSplash(std::string_view file) = 0;
  // Destroys the presetup window, releases its bitmap and closes the splash (after its time).
  virtual void EndPresetup() = 0;
  // Waits, handling the window messages meanwhile.
  virtual void Pause(int32_t milliseconds) = 0;

 protected:
  // Implementations are held by their owners and never deleted through the interface.
  ~PackageUi() = default;
};

}  // namespace tessaly
