/*
 * Evaluates expressions with the installer's evaluator over a project database on the fixture's
 * machine. It checks that the functions see the machine's files and registry, the database's
 * variables, conditions and selection, the host message box and plug-ins. SetUp builds the
 * evaluator over the database and attaches an uninstall log that keeps entries in memory.
 * EchoPlugins stands in for a plug-in host and counts the answer blocks it hands out, so a test
 * can check that each one comes back.
 */
#include "expr/EngineEvalEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XOClasses.h"
#include "expr/CalcRecord.h"
#include "platform/FileSystem.h"
#include "support/RegIni.h"
#include "tests/testing/InstallerEvaluator.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

// Keeps each uninstall entry as a (code, key, value) tuple so tests can compare it with
// make_tuple.
struct RecordingLog : UninstallLogWriter {
  std::vector<std::tuple<int, std::string, std::string>> entries;
  void WriteEntry(int code, std::string_view key, std::string_view value) override {
    entries.emplace_back(code, key, value);
  }
};

// A plug-in host whose one plug-in answers every function with its name and argument count.
struct EchoPlugins : EvalPluginHost {
  // Answer blocks handed out and not yet freed; zero after an evaluation means every answer was
  // given back.
  int liveBlocks = 0;
  // Counts argument texts up to the first empty one, so Echo(1, 2, 3) answers "Echo/3". The answer
  // is copied into a new heap block whose address the caller owns and must hand back to
  // FreeMemory.
  intptr_t SendCalcFunction(void*, intptr_t record) override {
    const auto* fields = reinterpret_cast<const CalcFunctionRecord*>(record);
    size_t count = 0;
    for (const char* argument = fields->arguments; *argument != '\0';
         argument += std::strlen(argument) + 1) {
      ++count;
    }
    const std::string answer = std::string(fields->name) + "/" + std::to_string(count);
    auto block = std::make_unique<char[]>(answer.size() + 1);
    std::memcpy(block.get(), answer.c_str(), answer.size() + 1);
    ++liveBlocks;
    return reinterpret_cast<intptr_t>(block.release());
  }
  // The unique_ptr takes the block back and deletes it with delete[] when it leaves scope.
  void FreeMemory(intptr_t block) override {
    std::unique_ptr<char[]> owned(reinterpret_cast<char*>(block));
    --liveBlocks;
  }
  host::WindowHandle ActiveWindow() override { return 0; }
};

// The installer's evaluator over a project database on a fresh machine, as the engine runs it.
class EngineEvalEnvironmentTest : public test::MachineFixture {
 protected:
  // The fixture's machine comes first, then the evaluator over this database with the in-memory
  // log, then the built-in variables in the same database.
  void SetUp() override {
    test::MachineFixture::SetUp();
    installer_.emplace(database);
    installer_->environment.SetUninstallLog(&log);
    InitBuiltInVars(*database);
  }
  // The evaluator is destroyed and IniFlushAll runs before the fixture's own teardown.
  void TearDown() override {
    installer_.reset();
    IniFlushAll();
    test::MachineFixture::TearDown();
  }

  // Parses the XML text and merges the resulting tags into the project database.
  void Load(std::string_view xml) {
    TXMLTag tag;
    tag.Parse(xml);
    database->Merge(tag);
  }
  EngineEvalEnvironment& Environment() { return installer_->environment; }
  TxoEvaluator& Evaluator() { return installer_->evaluator; }
  std::string Eval(std::string_view text) { return Evaluator().EvalExpression(text); }

  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  RecordingLog log;

 private:
  // Optional so it can be built in SetUp, after the fixture, and reset in TearDown before the
  // fixture tears down.
  std::optional<test::InstallerEvaluator> installer_;
};

TEST_F(EngineEvalEnvironmentTest, FunctionsSeeTheMachinesFiles) {
  MakeFile(OnC("App/a.txt"), "12345");
  MakeFile(OnC("App/b.txt"), "1");
  MakeFolder(OnC("App/Sub"));
  // Packs a DOS date (years since 1980, month, day) into the high word and a DOS time (hours,
  // minutes, seconds halved) into the low word. This gives FileDate a known value to print.
  const uint32_t dos = ((44u << 9 | 3u << 5 | 7u) << 16) | (14u << 11 | 5u << 5 | 4u);
  ASSERT_TRUE(host::SetLastWriteTime("C:\\App\\a.txt", *host::LocalDosDateTimeToFileTime(dos)));
  // The second case writes %app% and still finds the file, so variable references ignore case as
  // well.
  SetVar(database.get(), "App", "C:\\App");
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"FileExists('%App%\\a.txt')", "1"},
      {"FileExists('%app%\\A.TXT')", "1"},  // names match without regard to case
      {"FileExists('%App%\\Sub')", "0"},
      {"FileExists('%App%\\none.txt')", "0"},
      {"FolderExists('%App%\\Sub')", "1"},
      {"FolderExists('%App%\\a.txt')", "0"},
      {"FolderExists(%Windows%)", "1"},
      {"FileSize('%App%\\a.txt')", "5"},
      {"FileSize('%App%\\none.*')", "-1"},
      {"FileDate('%App%\\a.txt')", "03/07/2024 14:05:08"},
      {"FileDate('%App%\\Sub')", "12/30/1899 00:00:00"},  // a folder has no date
      {"FileDate('%App%\\none.txt')", "12/30/1899 00:00:00"},
      {"FileVersion('%App%\\a.txt')", "0"},  // no version resource
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST_F(EngineEvalEnvironmentTest, RenameFileMovesAndRecordsForUninstall) {
  MakeFile(OnC("a.tmp"));
  MakeFile(OnC("b.tmp"));
  EXPECT_EQ(Eval("RenameFile('C:\\a.tmp', 'C:\\a.dll', 1)"), "1");
  EXPECT_EQ(Eval("RenameFile('C:\\b.tmp', 'C:\\b.dll', 0)"), "1");
  EXPECT_EQ(Eval("RenameFile('C:\\none.tmp', 'C:\\none.dll', 1)"), "1");  // failure is ignored
  EXPECT_TRUE(host::FileExists("C:\\a.dll"));
  EXPECT_FALSE(host::FileExists("C:\\a.tmp"));
  EXPECT_TRUE(host::FileExists("C:\\b.dll"));
  // Only the rename whose last argument is 1 logs an entry, under the new name with an empty
  // value. The rename with 0 and the failed one leave nothing.
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0], std::make_tuple(kUninstallCopyFiles, std::string("C:\\a.dll"),
                                            std::string()));

  // Without an uninstall log the file is moved and recorded nowhere.
  Environment().SetUninstallLog(nullptr);
  EXPECT_EQ(Eval("RenameFile('C:\\a.dll', 'C:\\c.dll', 1)"), "1");
  EXPECT_TRUE(host::FileExists("C:\\c.dll"));
  EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(EngineEvalEnvironmentTest, FunctionsSeeTheMachinesRegistry) {
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Demo", "Path", "C:\\Demo"));
  ASSERT_TRUE(RegPathWriteInteger("HKLM\\SOFTWARE\\Demo", "Count", 3));
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"RegKeyExists('HKLM\\SOFTWARE\\Demo')", "1"},
      {"RegKeyExists('HKLM\\SOFTWARE\\None')", "0"},
      {"RegParamExists('HKLM\\SOFTWARE\\Demo', 'path')", "1"},
      {"RegParamExists('HKLM\\SOFTWARE\\Demo', 'Other')", "0"},
      {"RegParam('HKLM\\SOFTWARE\\Demo', 'Path', 'none')", "C:\\Demo"},
      {"RegParam('HKLM\\SOFTWARE\\Demo', 'Count', 'none') + 1", "4"},
      {"RegParam('HKLM\\SOFTWARE\\Demo', 'Other', 'none')", "none"},
      {"RegParam('HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion', 'ProgramFilesDir', 0) = "
       "%ProgramFiles%",
       "1"},
  };
  // RegParamExists matches 'path' against Path, so value names ignore case. RegParam's third
  // argument is its answer when the value is missing, and an integer value comes back as a number
  // that adds 1.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST_F(EngineEvalEnvironmentTest, DotNetNeedsTheRuntimeHostAndAFramework) {
  const std::string server =
      "HKLM\\SOFTWARE\\Classes\\CLSID\\{E5CB7A31-7512-11D2-89CE-0080C792E5D8}\\InprocServer32";
  const std::string setup = "HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
  // With neither the runtime host nor a framework in the registry, the answer is 0.
  EXPECT_EQ(Eval("DotNetInstalled"), "0");
  ASSERT_TRUE(RegPathWriteString(server, "", "C:\\windows\\system32\\mscoree.dll"));
  EXPECT_EQ(Eval("DotNetInstalled"), "0");  // the host alone runs nothing
  // An Install value of 0 does not count as a framework.
  ASSERT_TRUE(RegPathWriteInteger(setup + "\\v4\\Full", "Install", 0));
  EXPECT_EQ(Eval("DotNetInstalled"), "0");
  ASSERT_TRUE(RegPathWriteInteger(setup + "\\v4\\Full", "Install", 1));
  EXPECT_EQ(Eval("DotNetInstalled"), "1");
  // With the v4 entry gone, an Install value of 1 under the older version key is enough.
  ASSERT_TRUE(RegPathDeleteKey(setup, true));
  ASSERT_TRUE(RegPathWriteInteger(setup + "\\v2.0.50727", "Install", 1));
  EXPECT_EQ(Eval("DotNetInstalled"), "1");
  ASSERT_TRUE(RegPathDeleteKey(server, false));
  EXPECT_EQ(Eval("DotNetInstalled"), "0");  // a framework without its runtime host
}

TEST_F(EngineEvalEnvironmentTest, TheDatabaseAnswersForVariablesAndSelection) {
  Load("<p><variables><var name='Mode' value='full'/>"
       "<var name='Target' value='%ProgramFiles%\\App'/>"
       "<var name='Loop' value='x%Loop%'/></variables>"
       "<features><feature id='Main'/><feature id='Extras'/><feature id='Off' condition='0'/>"
       "<feature id='Parent'><features><feature id='Child'/></features></feature></features>"
       "<installtypes><installtype id='Typical' default='1'><features><feature id='main'/>"
       "<feature id='Off'/><feature id='Child'/></features></installtype></installtypes></p>");
  // No install type is active before one is selected, so the name is empty.
  EXPECT_EQ(Eval("ActiveInstallType"), "");
  // Activates the type marked default='1'. Its list names 'main' in lowercase yet enables Main,
  // and Off stays disabled because of its own condition of 0.
  SelectInitialInstallType(*database);
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"ActiveInstallType", "Typical"},
      {"FeatureEnabled('MAIN')", "1"},
      {"FeatureEnabled('Extras')", "0"},
      {"FeatureEnabled('Parent')", "1"},  // selected through its sub-feature
      {"FeatureEnabled('Child')", "0"},   // sub-features are not searched
      {"FeatureEnabled('Off')", "0"},
      {"%Mode% = 'full' and %Target% = '%ProgramFiles%\\App'", "1"},
      {"%mode% & %Unknown%", "full%Unknown%"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
  // Loop's value refers to itself, so expanding it never ends and throws EVariableError.
  EXPECT_THROW(Eval("%Loop% = 1"), EVariableError);
  // The evaluator still answers after that exception.
  EXPECT_EQ(Eval("1 = 1"), "1");
}

TEST_F(EngineEvalEnvironmentTest, ConditionsAreCheckedByTheEvaluator) {
  Load("<p><variables><var name='Lang' value='de' condition='%Country% = \"DE\"'/>"
       "<var name='Lang' value='en'/><var name='Country' value='US'/>"
       "<var name='Self' value='s' condition='%Self% = \"s\"'/></variables></p>");
  // Of the two Lang entries, the first's condition fails while Country is US, so the second's
  // value applies.
  EXPECT_EQ(GetVar(database.get(), "Lang", ""), "en");
  SetVar(database.get(), "Country", "DE");  // conditions follow the variables
  EXPECT_EQ(GetVar(database.get(), "Lang", ""), "de");
  TxoLaunchCondition condition;
  // Each of these counts as true: an empty condition, 1 with spaces around it, and a condition
  // spread over CRLF lines.
  for (const char* text : {"", "1", " 1 ", "%Country% = 'DE'\r\nand\r\n1"}) {
    condition.Condition = text;
    EXPECT_TRUE(condition.CheckCondition()) << text;
  }
  // Only a result of exactly 1 is true, so 2, 'true' and 1.0 fail. Country DE against 'de' also
  // fails, so text values compare with regard to case.
  for (const char* text : {"0", "2", "'true'", "1.0", "%Country% = 'de'"}) {
    condition.Condition = text;
    EXPECT_FALSE(condition.CheckCondition()) << text;
  }
  // A variable whose condition refers to itself never ends.
  EXPECT_THROW(GetVar(database.get(), "Self", ""), EVariableError);
  // With conditions switched off, the last condition, which failed above, passes.
  ConditionsEnabled = false;
  EXPECT_TRUE(condition.CheckCondition());
}

TEST_F(EngineEvalEnvironmentTest, AskUserShowsOneHostMessageBoxPerQuestion) {
  // The host message box takes its answers in order from TESSALY_MSGBOX_ANSWERS and writes each
  // box it shows as a JSON line to the file named by TESSALY_MSGBOX_LOG.
  const std::string boxes = temp_.path() + "/boxes.jsonl";
  ::setenv("TESSALY_MSGBOX_ANSWERS", "yes,no", 1);
  ::setenv("TESSALY_MSGBOX_LOG", boxes.c_str(), 1);
  const std::string first = Eval("AskUser('Setup', 'Install extras?', 1, 1)");
  // This repeats the first question apart from case and caption. It is answered with the first's 1
  // and shows no box, so the queued "no" goes to the next question.
  const std::string again = Eval("AskUser('Other', 'install extras?', 0, 2)");
  const std::string second = Eval("AskUser('Setup', 'Go on?', 2, 1)");
  ::unsetenv("TESSALY_MSGBOX_ANSWERS");
  ::unsetenv("TESSALY_MSGBOX_LOG");
  EXPECT_EQ(first, "1");
  EXPECT_EQ(again, "1");
  EXPECT_EQ(second, "0");
  std::ifstream in(boxes);
  std::stringstream lines;
  lines << in.rdbuf();
  // Two boxes in all: the repeated question is absent, and each box keeps the caption and text
  // exactly as its call gave them.
  EXPECT_EQ(lines.str(),
            "{\"caption\":\"Setup\",\"text\":\"Install extras?\",\"style\":36,\"answer\":\"yes\"}\n"
            "{\"caption\":\"Setup\",\"text\":\"Go on?\",\"style\":52,\"answer\":\"no\"}\n");
}

TEST_F(EngineEvalEnvironmentTest, PluginFunctionsReachThePluginHost) {
  int plugin = 0;
  ASSERT_EQ(Evaluator().RegisterFunction(&plugin, "Echo", -1), 24);
  // With no plug-in host set, the call evaluates to the empty text.
  EXPECT_EQ(Eval("Echo(1, 2)"), "");  // no plug-in host: no answer
  EchoPlugins plugins;
  Environment().SetPluginHost(&plugins);
  // Three arguments reach the host, which answers "Echo/3", and & appends '!'.
  EXPECT_EQ(Eval("Echo(1, 2, 3) & '!'"), "Echo/3!");
  // The evaluator has handed the answer block back through FreeMemory.
  EXPECT_EQ(plugins.liveBlocks, 0);
}

}  // namespace
}  // namespace tessaly
