// A package's own database ("db.pdb" deciphered) merged into its package: only its lists may
// change, never the folders and names the engine derived from the package file. Its file list is
// packed as it is read: every packed record is found again by its name, and the list writes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "fuzz/FuzzSupport.h"
#include "packages/Presetup.h"
#include "platform/Codepage.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  TxoPackage& package = database->Packages.Add();
  package.SetFileName("Extras");
  package.FullFileName = "C:\\dist\\Extras.xop";
  package.TempPath = "C:\\temp\\Extras\\";
  try {
    MergePackageDatabase(package, fuzz::AsText(data, size));
  } catch (const TXMLParserError&) {
  }
  if (package.FileName() != "Extras" || package.FullFileName != "C:\\dist\\Extras.xop" ||
      package.TempPath != "C:\\temp\\Extras\\" || package.Prepared || package.PresetupSize != 0) {
    fuzz::Fail("the package database changed what the engine derived from the file");
  }
  const TxoFileInfos& infos = package.FileInfos;
  for (size_t i = 0; i < infos.PackedCount(); ++i) {
    const std::string name(infos.Packed(i).Name);
    const std::optional<TFileInfoView> found = infos.FindInfo(name);
    if (!found || !host::AnsiSameText(found->Name, name)) fuzz::Fail("a packed file record is not found by its name");
  }
  if (package.AsXML("xo2package").empty()) fuzz::Fail("the package wrote nothing");
  return 0;
}
