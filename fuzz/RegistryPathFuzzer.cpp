// Registry paths as installers write them ("HKLM\Software\...") and the text forms of registry
// values, on a scratch machine. The input is the path, a NUL, the value name, a NUL and the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "support/RegIni.h"

using namespace tessaly;

namespace {

struct Input {
  std::string path;
  std::string name;
  std::string text;
};

Input Split(std::string_view whole) {
  const std::vector<std::string_view> parts = fuzz::SplitAt(whole, '\0');
  Input input;
  input.path = std::string(parts[0]);
  if (parts.size() > 1) input.name = std::string(parts[1]);
  if (parts.size() > 2) input.text = std::string(parts[2]);
  return input;
}

void CheckParse(const std::string& path) {
  if (path.ends_with('\\')) return;
  const RegPathParts parts = RegPathParse(path);
  const RegPathParts withSlash = RegPathParse(path + "\\");
  if (parts.root != withSlash.root || parts.subKey != withSlash.subKey) {
    fuzz::Fail("one trailing backslash changes the parsed path");
  }
}

void Read(const std::string& path, const std::string& name) {
  (void)RegPathKeyExists(path);
  (void)RegPathValueExists(path, name);
  (void)RegPathValueType(path, name);
  (void)RegPathValueSize(path, name);
  (void)RegPathReadText(path, name, "");
  (void)RegPathReadInteger(path, name, 0);
  std::vector<std::string> names;
  RegPathEnumKeys(path, names);
}

// The keys from the first below the root down to the path itself, as the caller wrote them.
std::vector<std::string> KeyChain(const std::string& path) {
  std::vector<std::string> chain;
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
    chain.push_back(path.substr(0, at));
  }
  chain.push_back(path);
  return chain;
}

// Writes a string value, reads it back and takes away what the write added.
void WriteAndUndo(const std::string& path, const std::string& name, const std::string& text) {
  const std::vector<std::string> chain = KeyChain(path);
  std::vector<bool> existed;
  for (const std::string& key : chain) existed.push_back(RegPathKeyExists(key));
  const bool hadValue = RegPathValueExists(path, name);
  if (!RegPathWriteString(path, name, text)) return;
  const std::string back = RegPathReadText(path, name, "");
  // Text that survives the machine's code page unchanged must come back as written.
  if (host::Utf8ToAnsi(host::AnsiToUtf8(text)) == text && back != text) {
    fuzz::Fail("a written string reads back differently");
  }
  if (!hadValue) (void)RegPathDeleteValue(path, name);
  for (size_t i = chain.size(); i-- > 0;) {
    if (!existed[i]) (void)RegPathDeleteKey(chain[i], false);
  }
}

void CheckTextForms(const std::string& text) {
  if (RegHexToBinary(RegBinaryToHex(text)) != text) fuzz::Fail("binary data does not survive its hex form");
  (void)RegHexToBinary(text);
  (void)RegMultiSzToText(text);
  const std::vector<std::string> lines = SplitTextLines(text);
  (void)RegMultiSzFromLines(lines);
  if (const std::optional<int32_t> number = RegTextToInteger(text)) {
    if (RegTextToInteger(std::to_string(*number)) != number) fuzz::Fail("an integer does not survive its text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenScratchMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input input = Split(fuzz::AsText(data, size));
  CheckParse(input.path);
  Read(input.path, input.name);
  WriteAndUndo(input.path, input.name, input.text);
  CheckTextForms(input.text);
  return 0;
}
