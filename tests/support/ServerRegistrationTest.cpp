#include "support/ServerRegistration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "tests/testing/MachineFixture.h"
#include "tests/support/PEFixture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class ServerRegistrationTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    ASSERT_TRUE(host::CreateDirectory("C:\\work"));
    log_ = temp_.path() + "/server.log";
    setenv("TESSALY_TEST_SERVER_LOG", log_.c_str(), 1);
    unsetenv("TESSALY_TEST_SERVER_RESULT");
  }
  void TearDown() override {
    unsetenv("TESSALY_TEST_SERVER_LOG");
    unsetenv("TESSALY_TEST_SERVER_RESULT");
    MachineFixture::TearDown();
  }
  // Places the test module in the machine under `name`.
  std::string InstallModule(const std::string& name) {
    const std::string path = "C:\\work\\" + name;
    fs::copy_file(TESSALY_TEST_SERVER_MODULE, Host(path));
    return path;
  }
  std::string Calls() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string log_;
};

TEST_F(ServerRegistrationTest, HostModuleIsRegisteredThroughItsExports) {
  const std::string server = InstallModule("server.dll");
  EXPECT_TRUE(RegisterServer(server));
  EXPECT_TRUE(UnregisterServer(server));
  EXPECT_EQ(Calls(), "DllRegisterServer\nDllUnregisterServer\n");

  setenv("TESSALY_TEST_SERVER_RESULT", "0x80004005", 1);  // E_FAIL
  EXPECT_FALSE(RegisterServer(server));
  setenv("TESSALY_TEST_SERVER_RESULT", "1", 1);  // S_FALSE is a success
  EXPECT_TRUE(RegisterServer(server));
}

TEST_F(ServerRegistrationTest, FilesThatAreNoServerFail) {
  WriteHostFile("C:\\work\\notes.txt", "plain text, and no type library either");
  WriteHostFile("C:\\work\\windows.dll", test::BuildPEImage());  // cannot load on the host
  for (const char* file : {"C:\\work\\missing.dll", "C:\\work\\notes.txt", "C:\\work\\windows.dll"}) {
    EXPECT_FALSE(RegisterServer(file)) << file;
    EXPECT_FALSE(UnregisterServer(file)) << file;
  }
  EXPECT_EQ(Calls(), "");
}

// A program without the export is started with the switch (not waited for); it counts as
// registered once it started. Its path is quoted, so a blank in it does no harm.
TEST_F(ServerRegistrationTest, ProgramsAreStartedWithTheSwitch) {
  fs::create_directories(Host("C:\\work") + "/Server Folder");
  const std::string program = "C:\\work\\Server Folder\\A Server.exe";
  fs::copy_file(TESSALY_TEST_SERVER_PROGRAM, Host(program));
  EXPECT_TRUE(RegisterServer(program));
  EXPECT_TRUE(UnregisterServer(program));
  for (int i = 0; i < 500 && Calls().size() < 24; ++i) usleep(10000);
  std::string calls = Calls();
  EXPECT_TRUE(calls == "/REGSERVER\n/UNREGSERVER\n" || calls == "/UNREGSERVER\n/REGSERVER\n") << calls;
}

}  // namespace
}  // namespace tessaly
