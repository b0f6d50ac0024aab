// The shipped libraries' exports answer an allocation failure through their results: with
// every allocation failing, each export returns its failure value and nothing unwinds into
// the caller (which need not be C++).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {
std::atomic<bool> gFailAllocations{false};

void* Allocate(std::size_t size) {
  if (gFailAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// The program exports these (ENABLE_EXPORTS), so the plug-ins it loads allocate through
// them as well.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too: the standard library's call the forms above, but a runtime that
// replaces the allocator (a sanitizer's) need not, and the libraries use them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using HRESULT = std::int32_t;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
using ToolMessageProc = void (*)(int, int, int, const char*);

struct Library {
  explicit Library(const std::string& relative) : Path(std::string(TARLIN_DIST_DIR) + "/" + relative) {
    Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    if (Handle) dlclose(Handle);
  }
  template <class F>
  F Find(const char* name) const {
    return Handle ? reinterpret_cast<F>(dlsym(Handle, name)) : nullptr;
  }
  std::string Path;
  void* Handle = nullptr;
};

void IgnoreMessage(int, int, int, const char*) {}

// Runs call with every allocation failing; gives the export's answer.
template <class R>
R WithoutMemory(const std::function<R()>& call) {
  gFailAllocations = true;
  R result = call();
  gFailAllocations = false;
  return result;
}

struct ExportCase {
  const char* Library;
  const char* Export;
  // Calls the export (found in the library) and says whether it answered with failure.
  std::function<bool(void*)> AnswersFailure;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.Library << ":" << c.Export; }

class ExportGuard : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportGuard, AnAllocationFailureIsTheExportsFailureResult) {
  const ExportCase& c = GetParam();
  Library library(c.Library);
  ASSERT_NE(library.Handle, nullptr) << library.Path << ": " << dlerror();
  void* symbol = library.Find<void*>(c.Export);
  ASSERT_NE(symbol, nullptr) << c.Export;
  EXPECT_TRUE(WithoutMemory<bool>([&] { return c.AnswersFailure(symbol); }));
}

template <class F>
F As(void* symbol) {
  return reinterpret_cast<F>(symbol);
}

char gSource[] = "missing.asm";
char* gArgs[] = {gSource, nullptr};

// clang-format off
const ExportCase kCases[] = {
  {"Eval/Eval.so", "CreateExpressionFactory", [](void* f) {
     void* factory = &factory;
     return As<HRESULT (*)(void**)>(f)(&factory) == kFail && factory == nullptr; }},
  {"Esilib.so", "GetESIFileInterface", [](void* f) {
     void* file = &file;
     As<void (*)(void**)>(f)(&file);
     return file == nullptr; }},
  {"parser.so", "CreateOmnilexInstance", [](void* f) {
     void* instance = &instance;
     return !As<bool (*)(void**)>(f)(&instance) && instance == nullptr; }},
  {"AsmCpu8051.so", "Assemble", [](void* f) {
     return !As<bool (*)(int, char**, const char*, const char*, ToolMessageProc, int, int)>(f)(
         1, gArgs, ".", "English", IgnoreMessage, 0, 0); }},
  {"Linkcore.so", "Link", [](void* f) {
     return !As<bool (*)(int, char**, const char*, const char*, const char*, ToolMessageProc)>(f)(
         1, gArgs, "out.esi", ".", "English", IgnoreMessage); }},
  {"AsmSeqtor.so", "PostLink", [](void* f) {
     return !As<bool (*)(const char*, const char*, const char*, ToolMessageProc)>(f)(
         "missing.esi", ".", "", IgnoreMessage); }},
  {"Devices/Cpu8051.so", "CreateDevices", [](void* f) {
     void* data = &data;
     return As<HRESULT (*)(void**)>(f)(&data) == kFail && data == nullptr; }},
  {"DisAssemblers/Cpu8086(da).so", "CreateDisAssemblers", [](void* f) {
     void* data = &data;
     return As<HRESULT (*)(void**)>(f)(&data) == kFail && data == nullptr; }},
  {"DisAssemblers/Cpu8051(da).so", "CreateDisAssemblers", [](void* f) {
     void* data = &data;
     return As<HRESULT (*)(void**)>(f)(&data) == kFail && data == nullptr; }},
  {"Devices/Baseparts.so", "CreateTarlinPorts", [](void* f) {
     void* ports = &ports;
     return As<HRESULT (*)(void**)>(f)(&ports) == kFail && ports == nullptr; }},
  {"Devices/Seqtor.so", "Seqtor_Init", [](void* f) {
     return As<void* (*)(void*, std::int32_t)>(f)(nullptr, 0) == nullptr; }},
  {"HTMLView.so", "CreateHTMLViewer", [](void* f) {
     void* viewer = &viewer;
     return As<HRESULT (*)(void**)>(f)(&viewer) == kFail && viewer == nullptr; }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Shipped, ExportGuard, ::testing::ValuesIn(kCases));

}  // namespace
