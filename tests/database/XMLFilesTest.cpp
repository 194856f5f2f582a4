// Documents in files of a fresh machine, by Windows path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

// OnC gives the host path of a file that a path on drive C names, so a test can check what
// "C:\..." paths wrote.
class XMLFiles : public test::MachineFixture {
 protected:
  // Makes C:\Temp, which the tests write into.
  void SetUp() override {
    test::MachineFixture::SetUp();
    MakeFolder(OnC("Temp"));
  }
  // Reads in binary mode so that the "\r\n" line ends of the written XML compare byte for byte.
  std::string Read(const std::string& hostPath) const {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& hostPath, const std::string& text) const {
    std::ofstream(hostPath, std::ios::binary) << text;
  }
};

TEST_F(XMLFiles, TagsAreSavedAndLoaded) {
  TXMLTag tag;
  tag.Parse("<doc a='1'><item/></doc>");
  ASSERT_TRUE(tag.SaveToFile("C:\\Temp\\doc.xml"));
  EXPECT_EQ(Read(OnC("Temp/doc.xml")), tag.AsXML());

  // A read-only file is replaced; a file in a missing folder is not written.
  ASSERT_TRUE(host::SetFileAttributes("C:\\Temp\\doc.xml", host::FileAttribute::kReadOnly));
  tag.Attributes().Add("b", "2");
  // Another case of the same path names the same file, and the read-only attribute does not stop
  // the save.
  EXPECT_TRUE(tag.SaveToFile("c:\\temp\\DOC.XML"));
  EXPECT_EQ(Read(OnC("Temp/doc.xml")), tag.AsXML());
  // The folder C:\Missing was never made, so the save returns false.
  EXPECT_FALSE(tag.SaveToFile("C:\\Missing\\doc.xml"));

  // A tag without a name touches nothing.
  TXMLTag unnamed;
  // The save fails and the file keeps the previous content, as the next line checks.
  EXPECT_FALSE(unnamed.SaveToFile("C:\\Temp\\doc.xml"));
  EXPECT_EQ(Read(OnC("Temp/doc.xml")), tag.AsXML());

  TXMLTag loaded;
  EXPECT_TRUE(loaded.LoadFromFile("C:\\TEMP\\doc.xml"));
  EXPECT_EQ(loaded.AsXML(), tag.AsXML());
  EXPECT_FALSE(loaded.LoadFromFile("C:\\Temp\\none.xml"));
  // C:\Temp is a folder, not a file, so loading it fails.
  EXPECT_FALSE(loaded.LoadFromFile("C:\\Temp"));

  Write(OnC("Temp/bad.xml"), "<a>\r\n</b>");
  // A closing tag that does not match is a parser error thrown from the load, not a false result.
  EXPECT_THROW(loaded.LoadFromFile("C:\\Temp\\bad.xml"), TXMLParserError);
}

TEST_F(XMLFiles, ObjectsAreSavedUnderARootAndLoadedOnlyFromIt) {
  TxoMainDatabase database;
  // The lambda builds a parsed tag that lives only until the end of this statement.
  database.Merge(*[] {
    auto tag = std::make_unique<TXMLTag>();
    tag->Parse("<xo2project installstate='isregservers'><variables><var name='A' value='1'/>"
               "</variables></xo2project>");
    return tag;
  }());
  // An empty root name makes the save fail, and no file is created.
  EXPECT_FALSE(database.SaveToFile("C:\\Temp\\MainDB", ""));
  EXPECT_FALSE(std::filesystem::exists(OnC("Temp/MainDB")));
  ASSERT_TRUE(database.SaveToFile("C:\\Temp\\MainDB", kProjectRootName));
  EXPECT_EQ(Read(OnC("Temp/MainDB")), database.AsXML(kProjectRootName));

  TxoMainDatabase resumed;
  resumed.Variables.SetValue("Stale", "x");
  // Path and root name both match without regard to case; the earlier "Stale" variable does not
  // survive, as the next comparison shows.
  EXPECT_TRUE(resumed.LoadFromFile("C:\\Temp\\maindb", "XO2Project"));
  EXPECT_EQ(resumed.AsXML(kProjectRootName), database.AsXML(kProjectRootName));
  EXPECT_EQ(resumed.InstallState, TxoInstallState::isRegServers);

  // Another root leaves the object as it was; an empty root name accepts any root.
  TxoSilentSettings settings;
  settings.ActiveInstallType = "kept";
  // The file's root is the project root, so this load fails and the object stays as it was.
  EXPECT_FALSE(settings.LoadFromFile("C:\\Temp\\MainDB", kSilentSettingsRootName));
  EXPECT_EQ(settings.ActiveInstallType, "kept");
  // With any root accepted, the content is replaced: ActiveInstallType is cleared and the file's
  // variable is read.
  EXPECT_TRUE(settings.LoadFromFile("C:\\Temp\\MainDB", ""));
  EXPECT_EQ(settings.ActiveInstallType, "");
  EXPECT_EQ(settings.Variables.Count(), 1u);
  // There is no such file.
  EXPECT_FALSE(settings.LoadFromFile("C:\\Temp\\setup.sss", kSilentSettingsRootName));
}

}  // namespace
}  // namespace tessaly
