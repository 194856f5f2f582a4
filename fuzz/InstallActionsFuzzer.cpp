// The saved install action log ("InstallActions"), read on resume: the document is loaded as the
// engine loads it, and what the list keeps is written, read again and written the same way. Every
// item is an action of the element table, the file index finds each file under its name, and the
// texts the uninstall log would get stay single lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/XMLTag.h"
#include "fuzz/FuzzSupport.h"
#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "platform/Codepage.h"

using namespace tessaly;

namespace {

void CheckLogText(std::string_view text) {
  const std::string logged = UninstallLogText(text);
  if (logged.find_first_of("\r\n") != std::string::npos) {
    fuzz::Fail("a text for the uninstall log keeps a line break");
  }
}

void CheckItems(const TInstallActions& actions) {
  for (size_t i = 0; i < actions.Count(); ++i) {
    const TXMLObject& item = actions.Items(i);
    if (actions.ElementNameFor(item.Class()).empty()) {
      fuzz::Fail("the list holds an item that is no action of its table");
    }
    const auto* file = dynamic_cast<const TInstallFile*>(&item);
    if (file == nullptr) continue;
    CheckLogText(file->FileName());
    if (file->FileName().empty()) continue;
    const TInstallFile* found = actions.FindFile(file->FileName());
    if (found == nullptr || !host::AnsiSameText(found->FileName(), file->FileName()) ||
        actions.IndexOf(*found) > static_cast<int>(i)) {
      fuzz::Fail("FindFile misses the first file of a name: " + file->FileName());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeepValueSpaces = true;
  TXMLTag document;
  try {
    document.Parse(fuzz::AsText(data, size));
  } catch (const TXMLParserError&) {
    return 0;
  }
  if (!host::AnsiSameText(document.Name(), kInstallActionsRootName)) return 0;

  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  try {
    actions->Assign(document);
  } catch (const TXMLParserError&) {
    return 0;  // nested too deep
  }
  CheckItems(*actions);

  const std::string written = actions->AsXML(kInstallActionsRootName);
  TXMLTag reread;
  try {
    reread.Parse(written);
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("the saved log does not parse: ") + error.what());
  }
  TXMLObjectPtr<TInstallActions> again = TXMLObject::Create<TInstallActions>(nullptr);
  again->Assign(reread);
  if (again->Count() != actions->Count()) fuzz::Fail("the saved log reads back another count");
  if (again->AsXML(kInstallActionsRootName) != written) {
    fuzz::Fail("the saved log reads back differently:\n" + written + "\nagain:\n" +
               again->AsXML(kInstallActionsRootName));
  }
  CheckItems(*again);
  return 0;
}
