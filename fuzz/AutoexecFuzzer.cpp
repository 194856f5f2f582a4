// autoexec.bat and environment lists: the SET lines read and rewritten, and the add_path list form.
// The input is "name NUL value NUL text"; the text is the batch file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "install/Autoexec.h"
#include "install/Environment.h"

using namespace tessaly;

namespace {

// After a rewrite the variable has exactly the value written (none for an empty one), a second
// rewrite changes nothing, and what command.com does not read stays at the end.
void CheckRewrite(std::string_view text, std::string_view name, std::string_view value) {
  (void)AutoexecValue(text, name);
  if (!IsAutoexecAssignment(name, value)) return;
  const std::string rewritten = RewriteAutoexec(text, name, value);
  const std::optional<std::string> read = AutoexecValue(rewritten, name);
  if (value.empty() ? read.has_value() : read != value) {
    fuzz::Fail("the rewritten file does not set the value written");
  }
  if (RewriteAutoexec(rewritten, name, value) != rewritten) fuzz::Fail("a second rewrite changes the file");
  const size_t ctrlZ = text.find('\x1A');
  if (ctrlZ != std::string_view::npos && !rewritten.ends_with(text.substr(ctrlZ))) {
    fuzz::Fail("the text after Ctrl-Z is not kept");
  }
}

// The list form has no empty entry and is its own list form. The name is not PATH, whose entries
// would be looked up on the machine.
void CheckList(std::string_view list) {
  const std::string normalized = NormalizeList("LIB", list);
  if (normalized.starts_with(';') || normalized.ends_with(';') ||
      normalized.find(";;") != std::string::npos) {
    fuzz::Fail("the list form has an empty entry");
  }
  if (NormalizeList("LIB", normalized) != normalized) fuzz::Fail("the list form is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = fuzz::SplitAt(fuzz::AsText(data, size), '\0');
  const std::string_view name = parts[0];
  const std::string_view value = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view text = parts.size() > 2 ? fuzz::AsText(data, size).substr(
                                                       name.size() + value.size() + 2)
                                                 : std::string_view();
  CheckRewrite(text, name, value);
  CheckList(value);
  CheckList(text);
  return 0;
}
