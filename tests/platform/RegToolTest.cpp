// End to end: the toolbox's machine and reg commands on a fresh machine, and Wine reading what they
// wrote.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "platform/WineRegistry.h"
#include "tests/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace tessaly {
namespace {

// status stays -1 when the shell did not exit normally, for example on a signal.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wraps arg in single quotes for sh, closing and reopening the quotes around each single quote:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command line with WINEPREFIX set, capturing its output.
Outcome Shell(const std::string& prefix, const std::string& commandLine, const std::string& scratch) {
  // Output goes to files in scratch and is read back from there. Stdin is /dev/null, so a command
  // that asks for confirmation reads end of file.
  const std::string out = scratch + "/stdout", err = scratch + "/stderr";
  // WINEDEBUG=-all keeps Wine's debug lines out of the captured stderr.
  const std::string line = "WINEPREFIX=" + Quote(prefix) + " WINEDEBUG=-all " + commandLine + " >" + Quote(out) +
                           " 2>" + Quote(err) + " </dev/null";
  const int status = std::system(line.c_str());
  // Each call overwrites the same two files in scratch, so an outcome has to be read before the
  // next call.
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

Outcome Tool(const std::string& prefix, const std::vector<std::string>& args, const std::string& scratch) {
  std::string line = Quote(TESSALY_TOOL_PATH);
  // Every argument is quoted, so spaces, backslashes and non-ASCII bytes each reach the tool as
  // one argument.
  for (const std::string& arg : args) line += " " + Quote(arg);
  return Shell(prefix, line, scratch);
}

// The values a reg query printed: name -> "TYPE    DATA".
std::map<std::string, std::string> QueryLines(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  // Only lines indented by four spaces are values; key names and blank lines are skipped. The name
  // ends at the first run of four spaces after the indent, so "    text    REG_SZ    x" maps text
  // to "REG_SZ    x".
  while (std::getline(lines, line)) {
    // Wine ends its lines with CRLF; dropping the CR lets both tools' output compare alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("    ", 0) != 0) continue;
    const size_t split = line.find("    ", 4);
    if (split == std::string::npos) continue;
    values[line.substr(4, split - 4)] = line.substr(split + 4);
  }
  return values;
}

// HKCU is the short root name; queries print it as HKEY_CURRENT_USER.
const std::string kKey = "HKCU\\Software\\Tessaly Test\\\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87";  // ...\Ключ

// The values the tests add: name, type, /d data, and the data reg query shows.
struct Added {
  std::string name;
  std::string type;
  std::string data;
  std::string shown;
};
// shown is what a query prints. DWORDs are printed as 0x with eight hex digits, so 0x1f becomes
// 0x0000001f and 4294967295 becomes 0xffffffff. Binary is printed in upper case, and REG_MULTI_SZ
// keeps its \0 separators as typed.
const Added kAdded[] = {
    {"text", "REG_SZ", "caf\xc3\xa9 \xe2\x82\xac" "1", "caf\xc3\xa9 \xe2\x82\xac" "1"},
    {"number", "REG_DWORD", "4294967295", "0xffffffff"},
    {"small", "REG_DWORD", "0x1f", "0x0000001f"},
    {"bytes", "REG_BINARY", "01abFF00", "01ABFF00"},
    {"list", "REG_MULTI_SZ", "a\\0b\\0c", "a\\0b\\0c"},
    {"path", "REG_EXPAND_SZ", "%TEMP%\\x", "%TEMP%\\x"},
    {"na\xc3\xafve", "REG_SZ", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // naïve = 日本
};

class RegTool : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, and its machine subfolder is what the test passes to
  // machine init.
  void SetUp() override { prefix_ = temp_.path() + "/machine"; }
  // Runs the tool against this test's machine, with the temporary folder as scratch.
  Outcome Tessaly(const std::vector<std::string>& args) { return Tool(prefix_, args, temp_.path()); }

  test::TempFolder temp_;
  std::string prefix_;
};

TEST_F(RegTool, ValuesAddedReadBackTheSame) {
  const Outcome init = Tessaly({"machine", "init", prefix_});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("Windows version: 5.1.2600 Service Pack 3"), std::string::npos) << init.out;
  for (const Added& a : kAdded) {
    const Outcome add = Tessaly({"reg", "add", kKey, "/v", a.name, "/t", a.type, "/d", a.data, "/f"});
    ASSERT_EQ(add.status, 0) << a.name << ": " << add.err;
  }
  // /ve sets the default value, which query lists as (Default).
  ASSERT_EQ(Tessaly({"reg", "add", kKey, "/ve", "/d", "default", "/f"}).status, 0);
  // A key with no values, to be listed as a subkey.
  ASSERT_EQ(Tessaly({"reg", "add", kKey + "\\Sub", "/f"}).status, 0);

  const Outcome query = Tessaly({"reg", "query", kKey});
  ASSERT_EQ(query.status, 0) << query.err;
  const std::string full = "HKEY_CURRENT_USER\\Software\\Tessaly Test\\\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87";
  // A query starts with an empty line and then the key's full name, with the root spelled out.
  EXPECT_EQ(query.out.substr(0, full.size() + 2), "\n" + full + "\n");
  EXPECT_NE(query.out.find("\n\n" + full + "\\Sub\n"), std::string::npos) << query.out;
  std::map<std::string, std::string> values = QueryLines(query.out);
  EXPECT_EQ(values["(Default)"], "REG_SZ    default");
  for (const Added& a : kAdded) EXPECT_EQ(values[a.name], a.type + "    " + a.shown) << a.name;
  // Exactly the added values plus the default one; the subkey line is not counted as a value.
  EXPECT_EQ(values.size(), std::size(kAdded) + 1);

  // The spelled-out root and a path in another case find the same key. The value asked as NUMBER
  // matches number and is printed as asked.
  const Outcome one = Tessaly({"reg", "query", "HKEY_CURRENT_USER\\software\\tessaly test\\\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87",
                           "-v", "NUMBER"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(QueryLines(one.out), (std::map<std::string, std::string>{{"NUMBER", "REG_DWORD    0xffffffff"}}));

  // Without /f an existing value is not overwritten when nobody says yes.
  const Outcome refused = Tessaly({"reg", "add", kKey, "/v", "text", "/d", "other"});
  EXPECT_NE(refused.status, 0);
  // The first added value still holds its data.
  EXPECT_EQ(QueryLines(Tessaly({"reg", "query", kKey, "/v", "text"}).out)["text"], "REG_SZ    " + kAdded[0].shown);

  ASSERT_EQ(Tessaly({"reg", "delete", kKey, "/v", "bytes", "/f"}).status, 0);
  // A missing value makes query exit 1.
  EXPECT_EQ(Tessaly({"reg", "query", kKey, "/v", "bytes"}).status, 1);
  // Deleting the parent removes the key below it too, so the next query fails with the Windows
  // message.
  ASSERT_EQ(Tessaly({"reg", "delete", "HKCU\\Software\\Tessaly Test", "/f"}).status, 0);
  const Outcome gone = Tessaly({"reg", "query", kKey});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "ERROR: The system was unable to find the specified registry key or value.\n");
}

TEST_F(RegTool, ReportsUsageErrorsAndHelp) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Help prints usage on stdout with status 0. Bad syntax, an unknown root, an unknown type,
  // 4294967296 (one past the largest DWORD) and an odd number of hex digits give 2. A missing key
  // and deleting a bare root give 1.
  const Case cases[] = {
      {{"reg", "--help"}, 0},
      {{"machine", "--help"}, 0},
      {{"reg"}, 2},
      {{"reg", "query"}, 2},
      {{"reg", "frobnicate", "HKCU\\X"}, 2},
      {{"reg", "query", "HKXX\\Software"}, 2},
      {{"reg", "add", "HKCU\\X", "/t", "REG_WHATEVER", "/d", "1", "/f"}, 2},
      {{"reg", "add", "HKCU\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, 2},
      {{"reg", "add", "HKCU\\X", "/v", "n", "/t", "REG_BINARY", "/d", "abc", "/f"}, 2},
      {{"reg", "query", "HKCU\\X", "/v"}, 2},
      {{"reg", "query", "HKCU\\Missing"}, 1},
      {{"reg", "delete", "HKCU", "/f"}, 1},
      {{"machine", "frobnicate"}, 2},
  };
  for (const Case& c : cases) {
    const Outcome run = Tessaly(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
    // Success must print usage, and every failure must say something on stderr.
    if (c.status == 0) {
      EXPECT_NE(run.out.find("Usage"), std::string::npos) << shown;
    } else {
      EXPECT_FALSE(run.err.empty()) << shown;
    }
  }
  // No command leaves a temporary copy of user.reg behind.
  EXPECT_FALSE(fs::exists(prefix_ + "/user.reg.tmp"));
}

TEST_F(RegTool, MachineInitReportsABrokenRegistry) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  const std::string broken = "WINE REGISTRY Version 2\n\n[Software\n";
  std::ofstream(prefix_ + "/user.reg", std::ios::binary) << broken;
  const Outcome check = Tessaly({"machine", "init", prefix_});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("user.reg:3: Malformed key"), std::string::npos) << check.err;
  const Outcome add = Tessaly({"reg", "add", "HKCU\\Software\\X", "/f"});
  EXPECT_EQ(add.status, 1);
  // add refuses to work on the broken file and leaves it as it was.
  EXPECT_EQ(ReadFile(prefix_ + "/user.reg"), broken);

  // Init still exits 1 for the broken file but records the limited user setting, which the next
  // init reports.
  ASSERT_EQ(Tessaly({"machine", "init", prefix_, "--limited-user"}).status, 1);  // still broken, but set
  EXPECT_NE(Tessaly({"machine", "init", prefix_}).out.find("limited user"), std::string::npos);
}

// Windows has the key of the uninstall entries from the start, empty until something is installed.
TEST_F(RegTool, FreshMachineHasTheEmptyKeyOfTheUninstallEntries) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  const Outcome query =
      Tessaly({"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"});
  EXPECT_EQ(query.status, 0) << query.err;
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  EXPECT_NE(query.out.find(key + "\n"), std::string::npos) << query.out;
  EXPECT_EQ(query.out.find(key + "\\"), std::string::npos) << "no entries yet: " << query.out;
}

// A key nested 100,000 levels deep in user.reg (far deeper than a recursion per level could go):
// every command that loads, changes, saves or releases the registry meets it.
TEST_F(RegTool, KeysNestedDeeperThanAnyStackAreHandled) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  std::string path = "Software\\\\Deep";
  // Each level adds \\k to the key line, the escaped separator used in the file.
  for (int i = 0; i < 100000; ++i) path += "\\\\k";
  const std::string deepBlock = "\n[" + path + "] 1797076800\n#time=1dd8a305039a000\n\"v\"=\"x\"\n";
  std::ofstream(prefix_ + "/user.reg", std::ios::binary | std::ios::app) << deepBlock;

  // Query lists k, the first level below Deep.
  const Outcome query = Tessaly({"reg", "query", "HKCU\\Software\\Deep"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_NE(query.out.find("HKEY_CURRENT_USER\\Software\\Deep\\k"), std::string::npos) << query.out;
  const Outcome add = Tessaly({"reg", "add", "HKCU\\Software\\Other", "/v", "a", "/d", "b", "/f"});
  EXPECT_EQ(add.status, 0) << add.err;
  // An unrelated add saves the file and keeps the deep block exactly as it was read.
  EXPECT_NE(ReadFile(prefix_ + "/user.reg").find(deepBlock), std::string::npos);
  const Outcome init = Tessaly({"machine", "init", prefix_});
  EXPECT_EQ(init.status, 0) << init.err;
  const Outcome removed = Tessaly({"reg", "delete", "HKCU\\Software\\Deep", "/f"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  // Deleting Deep removes all 100,000 levels, so the name no longer appears in the file.
  EXPECT_EQ(ReadFile(prefix_ + "/user.reg").find("Deep"), std::string::npos);
}

// A query of a broken file says so, with the line, instead of "not found"; both verbs say it once.
TEST_F(RegTool, QueryOfABrokenFileSaysItIsBroken) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "user.reg:1: Not a Wine registry file"},
      {"garbage", "\x7f""ELF\x01\x02 binary junk\n", "user.reg:1: Not a Wine registry file"},
      {"headerless", "[Software\\\\X] 1\n\"v\"=\"1\"\n", "user.reg:1: Not a Wine registry file"},
      {"malformed key", "WINE REGISTRY Version 2\n\n[Software\n", "user.reg:3: Malformed key"},
  };
  // Each case overwrites user.reg. query and add must both report the same problem with its line
  // number and must not report it as a missing key.
  for (const auto& test : cases) {
    std::ofstream(prefix_ + "/user.reg", std::ios::binary) << test.text;
    const Outcome query = Tessaly({"reg", "query", "HKCU\\Software\\X"});
    EXPECT_EQ(query.status, 1) << test.what;
    EXPECT_NE(query.err.find(test.says), std::string::npos) << test.what << ": " << query.err;
    EXPECT_EQ(query.err.find("unable to find"), std::string::npos) << test.what << ": " << query.err;
    const Outcome add = Tessaly({"reg", "add", "HKCU\\Software\\X", "/v", "n", "/d", "1", "/f"});
    EXPECT_EQ(add.status, 1) << test.what;
    EXPECT_NE(add.err.find(test.says), std::string::npos) << test.what << ": " << add.err;
    // The first and last positions of the message are the same, so add printed it once.
    EXPECT_EQ(add.err.find(test.says), add.err.rfind(test.says)) << test.what << " said twice: " << add.err;
    // A failed load never rewrites the file.
    EXPECT_EQ(ReadFile(prefix_ + "/user.reg"), test.text) << test.what;
  }
}

// A failed save is reported once, by the command, and not again when the process ends.
TEST_F(RegTool, FailedAddReportsItsErrorOnce) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  fs::remove(prefix_ + "/user.reg");
  // user.reg becomes a link into a folder that does not exist, so saving through it fails.
  fs::create_symlink(temp_.path() + "/nowhere/user.reg", prefix_ + "/user.reg");
  const Outcome add = Tessaly({"reg", "add", "HKCU\\Software\\X", "/f"});
  EXPECT_EQ(add.status, 1);
  const size_t first = add.err.find("user.reg");
  ASSERT_NE(first, std::string::npos) << add.err;
  // There is exactly one line on stderr: the command's own report, with no second report at exit.
  EXPECT_EQ(std::count(add.err.begin(), add.err.end(), '\n'), 1) << add.err;
  // The failed save leaves the link in place instead of replacing it with a file.
  EXPECT_TRUE(fs::is_symlink(prefix_ + "/user.reg"));
}

// Values whose lines Wine reads otherwise than they say are shown as Wine reads them, with a warning.
TEST_F(RegTool, MalformedValuesAreShownWithAWarning) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  std::ofstream(prefix_ + "/user.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\n\n[Software\\\\X] 1\n"
         "\"junk\"=dword:xyz\n\"long\"=dword:123456789abc\n\"fine\"=dword:0000002a\n\"odd\"=hex:zz\n";
  const Outcome query = Tessaly({"reg", "query", "HKCU\\Software\\X"});
  ASSERT_EQ(query.status, 0) << query.err;
  std::map<std::string, std::string> values = QueryLines(query.out);
  EXPECT_EQ(values["junk"], "REG_DWORD    0x00000000");
  // A DWORD that is too long keeps its last eight hex digits, so 123456789abc reads as 0x56789abc.
  EXPECT_EQ(values["long"], "REG_DWORD    0x56789abc");
  EXPECT_EQ(values["fine"], "REG_DWORD    0x0000002a");
  for (const char* warning : {"user.reg:4: Malformed REG_DWORD data \"xyz\", read as 0x00000000",
                              "user.reg:5: Malformed REG_DWORD data \"123456789abc\", read as 0x56789abc",
                              "user.reg:7: Malformed value data"}) {
    EXPECT_NE(query.err.find(std::string("WARNING: ") + warning), std::string::npos) << query.err;
  }
  EXPECT_EQ(query.err.find("user.reg:6"), std::string::npos) << query.err;
}

// A result that cannot be written is a failure, in every command.
TEST_F(RegTool, OutputThatCannotBeWrittenFailsTheCommand) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  const std::string tool = Quote(TESSALY_TOOL_PATH);
  for (const std::string& command : std::vector<std::string>{"reg query HKCU", "hash x", "machine init " + Quote(prefix_), "--help",
                                    "reg --help", "eval 1+1"}) {
    // /dev/full makes every write to stdout fail, so each command, help included, must exit 1 and
    // say so on stderr.
    const std::string line = "WINEPREFIX=" + Quote(prefix_) + " " + tool + " " + command + " >/dev/full 2>" +
                             Quote(temp_.path() + "/err") + " </dev/null";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command << ": " << status;
    EXPECT_NE(ReadFile(temp_.path() + "/err").find("cannot write to standard output"), std::string::npos)
        << command << ": " << ReadFile(temp_.path() + "/err");
  }
}

// A CRLF file stays CRLF on every line after a change, the lines Tessaly wrote included.
TEST_F(RegTool, CrlfFileIsWrittenBackWithCrlfOnEveryLine) {
  ASSERT_EQ(Tessaly({"machine", "init", prefix_}).status, 0);
  std::ofstream(prefix_ + "/user.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\r\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\r\n\r\n"
         "#arch=win64\r\n\r\n[Software\\\\Old] 1\r\n#time=1\r\n\"kept\"=\"yes\"\r\n";
  ASSERT_EQ(Tessaly({"reg", "add", "HKCU\\Software\\New", "/v", "added", "/d", "1", "/f"}).status, 0);
  const std::string text = ReadFile(prefix_ + "/user.reg");
  // The new value's line also gets CRLF, and the old block is kept byte for byte.
  EXPECT_NE(text.find("\"added\"=\"1\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Software\\\\Old] 1\r\n#time=1\r\n\"kept\"=\"yes\"\r\n"), std::string::npos) << text;
  size_t lone = 0;
  // Counts line feeds that have no carriage return before them; there must be none.
  for (size_t i = 0; i < text.size(); ++i) lone += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
  EXPECT_EQ(lone, 0u) << text;
  const Outcome query = Tessaly({"reg", "query", "HKCU\\Software\\Old"});
  EXPECT_EQ(QueryLines(query.out)["kept"], "REG_SZ    yes");
}

// ---------------------------------------------------------------------------------------------
// Wine reads what the toolbox wrote. One Wine session serves every test of the suite: its first
// start in a fresh machine populates it, which takes several seconds.

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

class WineInterop : public ::testing::Test {
 protected:
  // Holds everything the tests check, gathered once: the machine, system.reg before Wine ran, the
  // outcomes of Wine's query, export and ver, and the exported text converted to UTF-8.
  struct Session {
    test::TempFolder temp;
    std::string prefix;
    std::string systemBefore;
    Outcome query, exported, version;
    std::string exportText;  // UTF-8
  };

  // Builds the machine with the toolbox, adds the same values as the RegTool tests, and runs wine
  // reg query, reg export and cmd /c ver. It then waits for wineserver to end, so the registry
  // files are complete on disk.
  static void SetUpTestSuite() {
    std::string wine = FindOnPath("wine64");
    if (wine.empty()) wine = FindOnPath("wine");
    const std::string server = FindOnPath("wineserver");
    // session_ stays null when wine or wineserver is missing, and each test then skips.
    if (wine.empty() || server.empty()) return;
    session_ = new Session;
    Session& s = *session_;
    s.prefix = s.temp.path() + "/machine";
    const std::string scratch = s.temp.path();
    if (Tool(s.prefix, {"machine", "init", s.prefix}, scratch).status != 0) return;
    for (const Added& a : kAdded) Tool(s.prefix, {"reg", "add", kKey, "/v", a.name, "/t", a.type, "/d", a.data, "/f"}, scratch);
    Tool(s.prefix, {"reg", "add", kKey, "/ve", "/d", "default", "/f"}, scratch);
    // system.reg as the toolbox left it; a later test expects Wine to have made it larger.
    s.systemBefore = ReadFile(s.prefix + "/system.reg");

    const std::string exportFile = scratch + "/export.reg";
    s.query = Shell(s.prefix, Quote(wine) + " reg query " + Quote(kKey), scratch);
    // Z: names the host root, so Z: followed by exportFile is the host file; /y overwrites it
    // without asking.
    s.exported = Shell(s.prefix, Quote(wine) + " reg export " + Quote(kKey) + " " + Quote("Z:" + exportFile) + " /y", scratch);
    s.version = Shell(s.prefix, Quote(wine) + " cmd /c ver", scratch);
    Shell(s.prefix, Quote(server) + " -w", scratch);  // the server writes the registry as it exits

    const std::string bytes = ReadFile(exportFile);
    std::u16string text;
    // The export is UTF-16 little-endian: each pair of bytes is one code unit with the low byte
    // first, and a trailing odd byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    s.exportText = host::Utf16ToUtf8(text);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << "wine64 or wineserver is not installed";
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static Session* session_;
};

WineInterop::Session* WineInterop::session_ = nullptr;

TEST_F(WineInterop, WineQueriesTheValuesTessalyAdded) {
  ASSERT_EQ(session_->query.status, 0) << session_->query.err;
  std::map<std::string, std::string> wine = QueryLines(session_->query.out);
  // Wine reads every type the toolbox wrote.
  EXPECT_EQ(wine["(Default)"], "REG_SZ    default");
  EXPECT_EQ(wine["bytes"], "REG_BINARY    01ABFF00");
  EXPECT_EQ(wine["list"], "REG_MULTI_SZ    a\\0b\\0c");
  EXPECT_EQ(wine["path"], "REG_EXPAND_SZ    %TEMP%\\x");
  // Wine prints DWORDs without padding; the numbers agree.
  EXPECT_EQ(wine["number"], "REG_DWORD    0xffffffff");
  EXPECT_EQ(wine["small"], "REG_DWORD    0x1f");
}

TEST_F(WineInterop, WineExportsTheNonAsciiTextUnchanged) {
  ASSERT_EQ(session_->exported.status, 0) << session_->exported.err;
  const std::string& text = session_->exportText;
  // The key name and both non-ASCII values come back unchanged after passing through Wine's UTF-16
  // export.
  EXPECT_NE(text.find("\\Tessaly Test\\\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"text\"=\"caf\xc3\xa9 \xe2\x82\xac" "1\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"na\xc3\xafve\"=\"\xe6\x97\xa5\xe6\x9c\xac\""), std::string::npos) << text;
}

TEST_F(WineInterop, WineReportsWindowsXp) {
  // ver reports the version that machine init set, 5.1.2600.
  EXPECT_NE(session_->version.out.find("5.1.2600"), std::string::npos) << session_->version.out;
}

TEST_F(WineInterop, TessalyReadsTheMachineAfterWineCompletedIt) {
  // The toolbox reads the files after Wine rewrote them and sees every added value as before.
  const Outcome query = Tool(session_->prefix, {"reg", "query", kKey}, session_->temp.path());
  ASSERT_EQ(query.status, 0) << query.err;
  std::map<std::string, std::string> values = QueryLines(query.out);
  for (const Added& a : kAdded) EXPECT_EQ(values[a.name], a.type + "    " + a.shown) << a.name;
  // Init on a machine that Wine completed succeeds and still reports the same version.
  const Outcome check = Tool(session_->prefix, {"machine", "init", session_->prefix}, session_->temp.path());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Windows version: 5.1.2600 Service Pack 3"), std::string::npos) << check.out;
}

// The full registry Wine wrote (system.reg is about 1.7 MB) is written back byte for byte.
TEST_F(WineInterop, WinesOwnFilesRoundTripByteForByte) {
  const std::string system = ReadFile(session_->prefix + "/system.reg");
  // Wine's first start filled in system.reg, so the file grew past the toolbox's version.
  ASSERT_GT(system.size(), session_->systemBefore.size());
  struct File {
    std::string text;
    std::u16string root;
  };
  const File files[] = {{system, u"REGISTRY\\Machine"},
                        {ReadFile(session_->prefix + "/user.reg"), u"REGISTRY\\User\\S-1-5-21-0-0-0-1000"},
                        {ReadFile(session_->prefix + "/userdef.reg"), u"REGISTRY\\User\\.Default"}};
  for (const File& f : files) {
    host::WineRegistryFile file = host::WineRegistryFile::Parse(f.text, "wine.reg", f.root);
    // The text after << is evaluated only when the check fails, so front() is read only when
    // problems is not empty.
    EXPECT_TRUE(file.problems().empty()) << file.problems().front();
    // Serialize must reproduce Wine's text exactly, first with the original text kept and then
    // again after ForgetOriginalText.
    EXPECT_EQ(file.Serialize(""), f.text);
    file.ForgetOriginalText();
    EXPECT_EQ(file.Serialize(""), f.text);
  }
}

}  // namespace
}  // namespace tessaly
