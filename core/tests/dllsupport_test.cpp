/*
 * Checks the loading of shared libraries, either through a TLdll object for one library or through
 * GetDynamicLib, which remembers what it loaded until UnLoadLibs. A small test module supplies the
 * exports, and its folder comes from a build macro. The remembered libraries and AppContext
 * outlive a single test, so tests that use them call UnLoadLibs first.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "core/dllsupport.h"
#include "core/paths.h"

using core::AppContext;
using core::BeginRelativeOperation;
using core::EndRelativeOperation;
using core::GetDynamicLib;
using core::GetFilePath;
using core::GetModulePath;
using core::SelectLib;
using core::TLdll;
using core::UnLoadLibs;

namespace {

const std::string kDir = CORE_TESTMOD_DIR;
const std::string kLib = kDir + "/CoreTestMod.so";

using PathProc = const char* (*)();

TEST(DllSupport, LdllLoadsFromAFolderAndFindsExports) {
  TLdll lib("CoreTestMod.so", kDir.c_str());
  ASSERT_TRUE(lib.IsLoaded());
  EXPECT_NE(lib.GetProc("TestModulePath"), nullptr);
  EXPECT_EQ(lib.GetProc("NoSuchExport"), nullptr);
  // Only the named exports are visible.
  EXPECT_EQ(lib.GetProc("_Z13GetModulePathv"), nullptr);

  TLdll missing("NoSuchLibrary.so", kDir.c_str());
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetProc("TestModulePath"), nullptr);
}

TEST(DllSupport, ModulePathIsTheFolderOfTheCallingModule) {
  TLdll lib("CoreTestMod.so", (kDir + "/").c_str());
  ASSERT_TRUE(lib.IsLoaded());
  auto proc = reinterpret_cast<PathProc>(lib.GetProc("TestModulePath"));
  ASSERT_NE(proc, nullptr);
  // The module is expected to report its folder with symbolic links resolved, so kDir goes through
  // realpath too. Given a null buffer, realpath allocates the result, which has to be freed here.
  char* real = realpath(kDir.c_str(), nullptr);
  EXPECT_EQ(std::string(proc()), std::string(real) + "/");
  free(real);
  // From the test program itself: the program's folder.
  char* exe = realpath("/proc/self/exe", nullptr);
  EXPECT_EQ(GetModulePath(), GetFilePath(exe) + "/");
  free(exe);
}

// Counts calls of both unload checks; a test sets it to 0 right before the UnLoadLibs call it
// measures.
int gUnloadCalls = 0;
bool RefuseUnload(void*) {
  ++gUnloadCalls;
  return false;
}
bool AllowUnload(void*) {
  ++gUnloadCalls;
  return true;
}

TEST(DllSupport, EachLibraryIsListedOnceUnderAnySpelling) {
  UnLoadLibs();
  void* a = GetDynamicLib(kLib, {}, AllowUnload);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(AppContext().CurrentLib, a);
  ASSERT_TRUE(BeginRelativeOperation(kDir));
  // The path starts at kDir and leads back to the same file only while the last folder of kDir is
  // named modlib.
  void* b = GetDynamicLib("../modlib/./CoreTestMod.so", {}, AllowUnload);
  EndRelativeOperation();
  EXPECT_EQ(a, b);
  // Changes the selection, so that the CurrentLib check below shows that asking for a known
  // library selects it again.
  SelectLib(nullptr);
  EXPECT_EQ(GetDynamicLib(kDir + "//CoreTestMod.so"), a);
  EXPECT_EQ(AppContext().CurrentLib, a);
  // Equal handles do not prove a single entry, because the system loader returns the same handle
  // for a file opened twice. The number of unload checks does.
  gUnloadCalls = 0;
  UnLoadLibs();
  EXPECT_EQ(gUnloadCalls, 1);  // one entry
  EXPECT_EQ(GetDynamicLib(kDir + "/Missing.so"), nullptr);
  EXPECT_EQ(GetDynamicLib(""), nullptr);
}

TEST(DllSupport, LoadAndUnloadChecks) {
  UnLoadLibs();
  int checks = 0;
  // Turns down every real handle, so the calls below must return null although the file itself can
  // be loaded.
  auto refuse = [&](void* h) {
    ++checks;
    return h == nullptr;
  };
  EXPECT_EQ(GetDynamicLib(kLib, refuse), nullptr);
  EXPECT_EQ(GetDynamicLib(kLib, refuse), nullptr);
  EXPECT_EQ(checks, 2);  // no entry was kept: the second call loaded again

  void* h = GetDynamicLib(kLib, {}, RefuseUnload);
  ASSERT_NE(h, nullptr);
  gUnloadCalls = 0;
  UnLoadLibs();
  EXPECT_EQ(gUnloadCalls, 1);
  // The refused library stays loaded: its code can still be called.
  auto proc = reinterpret_cast<PathProc>(dlsym(h, "TestModulePath"));
  ASSERT_NE(proc, nullptr);
  EXPECT_NE(std::string(proc()), "");
}

TEST(DllSupport, BareNamesComeFromTheProgramFolderOrTheLoader) {
  UnLoadLibs();
  const std::string oldExe = AppContext().ExePath;
  // Makes the module's folder the program folder for one call. The old value returns before
  // anything is checked, as AppContext is shared with the other tests.
  AppContext().ExePath = kDir;
  void* h = GetDynamicLib("CoreTestMod.so");
  AppContext().ExePath = oldExe;
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(GetDynamicLib(kLib), h);
  void* libm = GetDynamicLib("libm.so.6");  // found by the loader's own search
  EXPECT_NE(libm, nullptr);
  EXPECT_EQ(GetDynamicLib("libm.so.6"), libm);
  UnLoadLibs();
  EXPECT_EQ(AppContext().CurrentLib, nullptr);
}

}  // namespace
