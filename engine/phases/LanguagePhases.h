// The sequence's view of the languages: the language list, the start language, the messages.
#pragma once

#include <string>

namespace tessaly {

class LanguagePhases {
 public:
  virtual void BuildLanguageList() = 0;
  virtual void ChooseStartLanguage() = 0;
  virtual std::string GetMessage(int number) = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~LanguagePhases() = default;
};

}  // namespace tessaly
