/*
 * Checks the module layer on a fresh test machine. LoadLibrary takes a Windows path or a system
 * module name and returns a nonzero handle, GetProcAddress resolves an exported name on that
 * handle, and FreeLibrary gives the handle back. A host shared object is found through the
 * machine's drives whatever case its name has. Files that are not host libraries fail with handle
 * 0 and print nothing. Module wraps one handle as a movable owner, and RegisterSystemExport adds
 * exports to system modules such as user32.
 */
#include "platform/Module.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Abi.h"
#include "platform/Path.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::host {
namespace {

using AnswerFn = int32_t(TESSALY_CALL*)(int32_t);

class ModuleTest : public test::MachineFixture {};

TEST_F(ModuleTest, LoadsAHostSharedObjectByItsWindowsPathWhateverItsName) {
  MakeFolder(OnC("Plugins/0"));
  // The copy is named in mixed case and the load below asks for it in lower case, so each name in
  // the path is resolved without regard to case.
  std::filesystem::copy_file(TESSALY_TEST_MODULE, OnC("Plugins/0/Dialogs.DLL"));
  const ModuleHandle module = LoadLibrary("c:\\plugins\\0\\dialogs.dll");
  ASSERT_NE(module, 0u);
  const auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(module, "Answer"));
  ASSERT_NE(answer, nullptr);
  // Answer returns its argument plus one: 41 gives 42, and 1 gives 2 further on.
  EXPECT_EQ(answer(41), 42);
  EXPECT_EQ(GetProcAddress(module, "Question"), nullptr);
  EXPECT_EQ(LoadLibrary("C:\\Plugins\\0\\Dialogs.DLL"), module) << "one module, two loads";
  // Two loads of the same file are matched by two frees, and both succeed.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, WindowsProgramsAndOtherFilesFailQuietlyAsMissingOnes) {
  MakeFile(OnC("unpack.dll"), std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16));
  MakeFile(OnC("notes.dll"), "not a library");
  // Stderr is captured so that any message from the host loader would fail the check below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadLibrary("C:\\unpack.dll"), 0u);
  EXPECT_EQ(LoadLibrary("C:\\notes.dll"), 0u);
  EXPECT_EQ(LoadLibrary("C:\\missing.dll"), 0u);
  EXPECT_EQ(LoadLibrary(""), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a failed load prints nothing";
  // Module::Load gives an empty optional for the same failure that LoadLibrary reports as handle
  // 0.
  EXPECT_FALSE(Module::Load("C:\\unpack.dll"));
}

TEST_F(ModuleTest, OwnedModuleResolvesFunctionsAndCanBeReleased) {
  std::optional<Module> module = Module::Load(WindowsPathFromHost(TESSALY_TEST_MODULE));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->Function<AnswerFn>("Answer")(1), 2);
  // A move leaves the source with handle 0, so only one owner can free the module.
  Module moved = std::move(*module);
  EXPECT_EQ(module->handle(), 0u);
  // Release hands out the handle and empties the owner, which leaves the FreeLibrary below as the
  // only free.
  const ModuleHandle kept = moved.Release();
  EXPECT_NE(kept, 0u);
  EXPECT_EQ(moved.handle(), 0u);
  EXPECT_TRUE(FreeLibrary(kept));
}

TEST(SystemModules, User32OffersLayeredWindowsAndMoreCanBeAdded) {
  const ModuleHandle user32 = LoadLibrary("user32.dll");
  ASSERT_NE(user32, 0u);
  // A system name resolves to the same handle without its extension and in any case.
  EXPECT_EQ(LoadLibrary("USER32"), user32);
  using SetLayeredFn = int32_t(TESSALY_CALL*)(WindowHandle, uint32_t, uint8_t, uint32_t);
  const auto setLayered =
      reinterpret_cast<SetLayeredFn>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
  ASSERT_NE(setLayered, nullptr);
  EXPECT_EQ(GetProcAddress(user32, "setlayeredwindowattributes"), nullptr)
      << "export names match exactly";

  ASSERT_TRUE(RegisterWindowClass({"Layered", 0, &DefWindowProc}));
  CreateWindowParams params;
  params.className = "Layered";
  params.exStyle = WS_EX_LAYERED;
  const WindowHandle window = CreateWindowEx(params);
  // With alpha 77 and LWA_ALPHA the call returns 1, and the window's layered attributes then read
  // back alpha 77.
  EXPECT_EQ(setLayered(window, 0, 77, LWA_ALPHA), 1);
  EXPECT_EQ(GetLayeredWindowAttributes(window)->alpha, 77);
  DestroyWindow(window);
  UnregisterWindowClass("Layered");
  EXPECT_TRUE(FreeLibrary(user32));

  static int marker = 0;
  // The registered address is returned as it is for that export, even when the module is named in
  // upper case.
  RegisterSystemExport("advapi32.dll", "CheckTokenMembership", &marker);
  EXPECT_EQ(GetProcAddress(LoadLibrary("ADVAPI32.DLL"), "CheckTokenMembership"), &marker);
  // A system name that is not known fails with handle 0.
  EXPECT_EQ(LoadLibrary("kernel33.dll"), 0u);
}

}  // namespace
}  // namespace tessaly::host
