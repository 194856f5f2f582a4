// The names of a package's files as the file step meets them: a cabinet name (which the package's
// author wrote) split into component and path, matched against an item's source and turned into a
// target below the item's Dst. Input: the cabinet name, then the item's Src and Dst, separated by
// NUL bytes. A target taken from the name never lies outside Dst's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "fuzz/FuzzSupport.h"
#include "install/FileRules.h"
#include "platform/Codepage.h"
#include "support/FileNames.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool opened = (fuzz::OpenScratchMachine(), true);
  (void)opened;
  static TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  const auto parts = fuzz::SplitAt(fuzz::AsText(data, size), '\0');
  if (parts.size() < 3) return 0;
  const std::optional<CabinetFileName> name = SplitCabinetName(parts[0]);
  if (!name) return 0;
  TXMLObjectPtr<TxoFile> item = TXMLObject::Create<TxoFile>(nullptr);
  item->Src = std::string(parts[1]);
  item->Dst = "C:\\App\\" + std::string(parts[2]);
  if (!SourceMatches(item->Src, name->relativePath)) return 0;
  try {
    const std::optional<FileTarget> target = FileTargetFor(database.get(), *item, name->relativePath);
    if (!target || !(HasWildcard(item->Src) || HasWildcard(item->Dst))) return 0;
    if (host::AnsiUpper(target->path).rfind("%GAC%\\", 0) == 0) return 0;
    const std::string dstFolder = ExtractFilePath(ExpandVars(database.get(), item->Dst));
    if (!IsInsideFolder(ExtractFilePath(target->path) + "x", dstFolder)) {
      fuzz::Fail("a target leaves the installation's folder: " + target->path);
    }
  } catch (const std::exception&) {
    // Expansion errors are the caller's to report.
  }
  return 0;
}
