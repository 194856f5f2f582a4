// The run's journal, read by the next engine after a run was killed: the bytes become an
// action-log document as the recovery reads them, and the actions it holds, written again as
// journal records (some twice, as a run records an action again), read back to the same log.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/XMLTag.h"
#include "fuzz/FuzzSupport.h"
#include "install/Journal.h"

using namespace tessaly;

namespace {

std::string Record(size_t index, const std::string& text) {
  return std::to_string(index) + " " + std::to_string(text.size()) + "\n" + text + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document = JournalDocument(fuzz::AsText(data, size));
  if (document.rfind("<installactions>", 0) != 0 || document.size() < 33 ||
      document.compare(document.size() - 17, 17, "</installactions>") != 0) {
    fuzz::Fail("the journal's document is not one action log");
  }
  TXMLTag tag;
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  try {
    tag.Parse(document);
    actions->Assign(tag);
  } catch (const TXMLParserError&) {
    return 0;
  }
  std::string journal;
  for (size_t i = 0; i < actions->Count(); ++i) {
    const TXMLObject& item = actions->Items(i);
    const std::string text = item.AsXML(actions->ElementNameFor(item.Class()));
    if (i % 2 == 1) journal += Record(i, "<file filename=\"C:\\replaced\"/>");
    journal += Record(i, text);
  }
  journal += "7 1000\n<torn";
  TXMLTag again;
  try {
    again.Parse(JournalDocument(journal));
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("records the engine writes do not read back: ") + error.what());
  }
  TXMLObjectPtr<TInstallActions> reread = TXMLObject::Create<TInstallActions>(nullptr);
  reread->Assign(again);
  if (reread->AsXML(kInstallActionsRootName) != actions->AsXML(kInstallActionsRootName)) {
    fuzz::Fail("the journal reads back another log");
  }
  return 0;
}
