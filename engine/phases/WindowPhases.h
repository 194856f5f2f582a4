// The sequence's view of the engine's windows: the hidden main window and the error boxes.
#pragma once

#include <string>

namespace tessaly {

class WindowPhases {
 public:
  // The hidden main window; false when it cannot be created (it has said why).
  virtual bool CreateMainWindow() = 0;
  virtual void DestroyMainWindow() = 0;
  // An error box with the engine's caption ("Error" while no application title is known).
  virtual void ErrorBox(const std::string& text) = 0;
  // An error box with a fixed caption.
  virtual void ErrorBoxCaption(const std::string& caption, const std::string& text) = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~WindowPhases() = default;
};

}  // namespace tessaly
