// The presetup window: a small window with a progress bar while packages are prepared, drawn from
// the package's "presetup.bmp" (shaped by its pure green pixels) or, without one, the dialog
// "DLG_PRESETUP". In a terminal its bar is a progress line on stderr; the splash shows with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "packages/PackageUi.h"
#include "platform/Handles.h"
#include "ui/Bitmap.h"

namespace tessaly::ui {

inline constexpr char kPresetupWindowName[] = "XOPresetupWindow";
// The bar inside the bitmap form, in the bitmap's pixels.
inline constexpr int32_t kPresetupBarLeft = 48;
inline constexpr int32_t kPresetupBarTop = 143;
inline constexpr int32_t kPresetupBarWidth = 189;
inline constexpr int32_t kPresetupBarHeight = 16;
// Pixels of this colour (0xRRGGBB, pure green) are cut out of the bitmap form.
inline constexpr uint32_t kPresetupTransparentColour = 0x00FF00;
// The distance from the work area's bottom right corner while a splash is shown.
inline constexpr int32_t kPresetupCornerMargin = 20;

class PresetupWindow final : public PackageUi {
 public:
  // The window exists only during a preparation, which ends it (EndPresetup) in every case.
  PresetupWindow() = default;
  PresetupWindow(const PresetupWindow&) = delete;
  PresetupWindow& operator=(const PresetupWindow&) = delete;

  void ErrorBoxCaption(std::string_view caption, std::string_view text) override;
  bool PresetupWindowExists() override;
  bool PresetupWindowVisible() override;
  void ShowPresetupWindow(std::string_view folder, std::string_view packageName) override;
  void SetPresetupCaption(std::string_view caption) override;
  void SetPresetupPosition(int32_t percent) override;
  void ShowSplash(std::string_view file) override;
  void EndPresetup() override;
  void Pause(int32_t milliseconds) override;

  host::WindowHandle Window() const { return window_; }
  host::WindowHandle ProgressBar() const { return progressBar_; }

 private:
  void CreateFromBitmap();
  void CreateFromDialog(std::string_view packageName);
  void Place();

  host::WindowHandle window_ = 0;
  host::WindowHandle progressBar_ = 0;
  std::optional<Bitmap> bitmap_;  // "presetup.bmp" of the package, when it brought one
};

}  // namespace tessaly::ui
