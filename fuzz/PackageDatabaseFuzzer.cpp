// A package's own database ("db.pdb" deciphered) merged into its package: only its lists may
// change, never the folders and names the engine derived from the package file.
#include <cstddef>
#include <cstdint>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "fuzz/FuzzSupport.h"
#include "packages/Presetup.h"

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
  return 0;
}
