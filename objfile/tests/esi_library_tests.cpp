// Esilib.so as the tools load it: by name, with Kelp.so found beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "objfile/esi.h"
#include "objfile/tests/test_util.h"

namespace {

// TARLIN_DIST_DIR has to expand to a string literal, since the skip message further down joins it
// to another literal.
const std::string kDist = TARLIN_DIST_DIR;

// Owns one dlopen handle, which is null when loading failed, so tests check it before calling Get.
// Objects made through the library must be released before this closes it, because their code
// lives there.
struct Library {
  explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  GetESIFileInterfaceProc Get(const char* name) const {
    return reinterpret_cast<GetESIFileInterfaceProc>(dlsym(handle, name));
  }
  void* handle;
};

// Saves a small file plain and packed through the library; returns the two results.
std::pair<bool, bool> SaveBoth(GetESIFileInterfaceProc make, const esitest::TempDir& dir) {
  IESIFile* f = nullptr;
  make(&f);
  EXPECT_NE(f, nullptr);
  // The esi variant brings its own sections, so kFormatInfo can be fetched after Init(0); a pure
  // file would have none here.
  f->Init(0);
  esi::CFormatInfo format{esi::kFormatVersion};
  f->GetSection(esi::kFormatInfo)->Add(&format, 1);
  const bool plain = f->SaveToFile(dir.File("plain.esi").c_str(), false, false);
  const bool packed = f->SaveToFile(dir.File("packed.esi").c_str(), false, true);
  f->Release();
  return {plain, packed};
}

TEST(EsiLibrary, ExportsAndKelpBesideIt) {
  Library lib(kDist + "/" + esi::kLibraryName);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto esiMake = lib.Get(esi::kGetESIFileInterfaceName);
  auto pureMake = lib.Get(esi::kGetPureESIFileInterfaceName);
  ASSERT_NE(esiMake, nullptr);
  ASSERT_NE(pureMake, nullptr);
  // This is the mangled name of esi::CreateFileObject(bool); dlsym finds only exported symbols.
  EXPECT_EQ(lib.Get("_ZN3esi16CreateFileObjectEb"), nullptr);  // nothing else is exported

  esitest::TempDir dir;
  const bool haveKelp = std::filesystem::exists(kDist + "/Kelp.so");
  const auto [plain, packed] = SaveBoth(esiMake, dir);
  EXPECT_TRUE(plain);
  EXPECT_EQ(packed, haveKelp);

  // The pure variant can read what the esi variant wrote, taking the 26 sections from the file
  // itself.
  IESIFile* f = nullptr;
  pureMake(&f);
  ASSERT_TRUE(f->LoadFromFile(dir.File("plain.esi").c_str()));
  EXPECT_EQ(f->GetSectionCount(), 26);
  EXPECT_EQ(f->Duplicate(), nullptr);
  if (haveKelp) {
    ASSERT_TRUE(f->LoadFromFile(dir.File("packed.esi").c_str()));
    // Index -1 counts from the end: with 26 sections it is section 25.
    EXPECT_EQ(*static_cast<const std::uint32_t*>(f->GetSection(-1)->GetData()), 10u);
  }
  f->Release();
}

TEST(EsiLibrary, WithoutKelpOnlyPlainFilesWork) {
  esitest::TempDir alone;
  const std::string copy = alone.File(esi::kLibraryName);
  // The packer is looked for in the folder of the loaded module, so a copy in a folder of its own
  // finds none.
  std::filesystem::copy_file(kDist + "/" + esi::kLibraryName, copy);
  Library lib(copy);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  esitest::TempDir dir;
  const auto [plain, packed] = SaveBoth(lib.Get(esi::kGetESIFileInterfaceName), dir);
  EXPECT_TRUE(plain);
  EXPECT_FALSE(packed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("packed.esi")));
  // Only plain.esi remains; the failed packed save leaves no temporary behind.
  EXPECT_EQ(dir.List().size(), 1u);
}

}  // namespace

#include <fcntl.h>
#include <unistd.h>

#include "objfile/kelp_binding.h"

namespace {

TEST(EsiLibrary, KelpBindingPacksAndUnpacks) {
  if (!esitest::KelpAvailable()) GTEST_SKIP() << "Kelp.so is not built in " TARLIN_DIST_DIR;
  esi::IKelp* kelp = nullptr;
  esi::CreateKelp(&kelp);
  ASSERT_NE(kelp, nullptr);
  esitest::TempDir dir;
  const std::string path = dir.File("block");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::uint8_t image[32];
  for (int i = 0; i < 32; ++i) image[i] = static_cast<std::uint8_t>(i % 5);
  auto* sink = new esi::CKelpData(fd);
  const int written = kelp->Compress(image, 32, sink);
  // The sink starts with a count of one, and it does not close fd, hence the separate close.
  sink->Release();
  close(fd);
  const auto block = esitest::ReadFile(path);
  // Compress counts the 4-byte size word too, so its result equals the file's length.
  EXPECT_EQ(written, static_cast<int>(block.size()));
  EXPECT_EQ(kelp->GetUnpackedSize(block.data()), 32u);
  std::uint8_t out[32] = {};
  EXPECT_EQ(kelp->Decompress(block.data(), static_cast<int>(block.size()), out, 32), 32);
  EXPECT_EQ(std::memcmp(out, image, 32), 0);
  // One byte too little room gives -1, not a shortened result.
  EXPECT_EQ(kelp->Decompress(block.data(), static_cast<int>(block.size()), out, 31), -1);
  // Starts non-null so that the check below proves QueryInterface wrote null.
  void* none = &none;
  EXPECT_EQ(kelp->QueryInterface(nullptr, &none), 1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kelp->AddRef(), 2);
  EXPECT_EQ(kelp->Release(), 1);
  EXPECT_EQ(kelp->Release(), 0);
}

}  // namespace
