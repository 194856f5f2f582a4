// XML documents and the objects bound to them: a project database, a package database and silent
// settings are read from the document and written again. A first byte 0 reads with white space in
// attribute values collapsed (the tools' default); otherwise they keep it, as the engine reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "fuzz/FuzzSupport.h"

using namespace tessaly;

namespace {

// What the writer writes, the reader reads back into a tree that is written the same way.
std::string CheckWriterRoundTrip(const TXMLTag& document) {
  const std::string written = document.AsXML();
  TXMLTag again;
  try {
    again.Parse(written);
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("the writer's output does not parse: ") + error.what());
  }
  if (again.AsXML() != written) fuzz::Fail("the writer's output reads back differently");
  return written;
}

// An object's XML form, loaded into a fresh object of its class and written again, is the same.
template <class T>
void CheckObjectRoundTrip(const TXMLTag& document, std::string_view rootName, bool merge) {
  TXMLObjectPtr<T> object = TXMLObject::Create<T>(nullptr);
  if (merge) {
    object->Merge(document);
  } else {
    object->Assign(document);
  }
  const std::string written = object->AsXML(rootName);
  TXMLTag reread;
  try {
    reread.Parse(written);
  } catch (const TXMLParserError& error) {
    fuzz::Fail(std::string("an object's XML does not parse: ") + error.what());
  }
  TXMLObjectPtr<T> copy = TXMLObject::Create<T>(nullptr);
  copy->Assign(reread);
  if (copy->AsXML(rootName) != written) fuzz::Fail("an object's XML reads back differently");
  TXMLObjectPtr<T> assigned = TXMLObject::Create<T>(nullptr);
  assigned->Assign(*object);
  if (assigned->AsXML(rootName) != written) fuzz::Fail("a copied object writes differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  KeepValueSpaces = !(size > 0 && data[0] == 0);
  if (!KeepValueSpaces) text.remove_prefix(1);

  TXMLTag document;
  try {
    document.Parse(text);
  } catch (const TXMLParserError& error) {
    if (error.Line() < 1 || error.Position() < 0) fuzz::Fail("a syntax error without its place");
    return 0;
  }
  CheckWriterRoundTrip(document);
  if (document.Name().empty()) return 0;
  CheckObjectRoundTrip<TxoMainDatabase>(document, kProjectRootName, true);
  CheckObjectRoundTrip<TxoPackage>(document, document.Name(), true);
  CheckObjectRoundTrip<TxoSilentSettings>(document, kSilentSettingsRootName, false);
  return 0;
}
