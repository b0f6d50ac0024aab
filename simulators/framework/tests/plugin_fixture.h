// A processor plug-in loaded through its factory as the host loads it, for the plug-in
// tests of every processor: one processor created and queried for its record, its
// resource chain searchable by name, and recorders for the host's text sink and hook.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "plugin/plugin.h"

namespace simtest {

struct CTextRecorder final : CUnknown<dev::ISendText> {
  std::vector<std::string> lines;
  void SendText(unsigned kind, const char* text) override { lines.push_back(std::to_string(kind) + ":" + text); }
};

// Lets a given number of instructions through per run and records every call.
struct CBudgetHook final : CUnknown<cpu::IBeforeExecute> {
  int budget = 0;
  std::vector<unsigned> kinds, cycles;
  cpu::CMemoryData* code = nullptr;
  bool BeforeExecute(cpu::CMemoryData* memory, unsigned kind, unsigned c) override {
    code = memory;
    kinds.push_back(kind);
    cycles.push_back(c);
    return budget-- <= 0;
  }
};

class CPluginTest : public ::testing::Test {
 protected:
  // The library's path, the processor type to create and the name to give it.
  CPluginTest(const char* path, const char* type, const char* name) : FPath(path), FType(type), FName(name) {}

  void SetUp() override {
    lib = dlopen(FPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateDevicesProc>(dlsym(lib, CreateDevicesName));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(&devices), S_OK);
    ASSERT_NE(devices, nullptr);
    dev::CDeviceData* d = nullptr;
    ASSERT_EQ(devices->Devices->CreateDevice(FName, FType, &d), S_OK);
    void* rec = nullptr;
    ASSERT_EQ(d->Device->QueryData(&IID_ProcessorData, &rec), S_OK);
    cpu = static_cast<cpu::CProcessorData*>(rec);
    cpu->Processor->Release();  // the query reference
  }
  void TearDown() override {
    if (cpu) cpu->Processor->Release();
    if (devices) devices->Devices->Release();
    if (lib) dlclose(lib);
  }

  dev::CResourceData* Find(const char* name) {
    for (dev::CResourceData* r = cpu->Pins; r; r = r->Next)
      if (std::strcmp(r->Name, name) == 0) return r;
    return nullptr;
  }
  // A register of that name (a pin group may have the same one).
  dev::CResourceData* FindRegister(const char* name) {
    for (dev::CResourceData* r = cpu->Registers; r && r != cpu->Flags; r = r->Next)
      if (std::strcmp(r->Name, name) == 0) return r;
    return nullptr;
  }
  std::uint8_t* Bytes(const char* name) { return static_cast<std::uint8_t*>(Find(name)->ReadValue); }
  // A resource as the host's tables of it see it.
  struct Shape {
    const char* name;
    std::uint32_t flags, width, count;
  };
  // Each resource is there, with its flags, width and count.
  void ExpectShapes(std::initializer_list<Shape> shapes) {
    for (const Shape& e : shapes) {
      SCOPED_TRACE(e.name);
      dev::CResourceData* r = Find(e.name);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Flags, e.flags);
      EXPECT_EQ(r->Width, e.width);
      EXPECT_EQ(r->Count, e.count);
    }
  }
  std::vector<std::string> Group(dev::CResourceData* from, dev::CResourceData* to) {
    std::vector<std::string> names;
    for (dev::CResourceData* r = from; r != to; r = r->Next) names.push_back(r->Name);
    return names;
  }
  // Writes a program at the start of the named memory.
  void Load(const char* memory, std::initializer_list<std::uint8_t> program) {
    std::uint8_t* code = Bytes(memory);
    std::size_t i = 0;
    for (std::uint8_t b : program) code[i++] = b;
  }

  // Writes value into the named register, flag, bit or memory element in place and runs
  // its write hook, as the host's views and dialogs do (index: the element's address).
  // A pin group of the same name as a register is taken only when nothing else has it.
  void HostWrite(const char* name, std::uint64_t value, std::uint32_t index = 0) {
    dev::CResourceData* r = nullptr;
    for (dev::CResourceData* c = cpu->Memories; c && !r; c = c->Next)
      if (std::strcmp(c->Name, name) == 0) r = c;
    if (!r) r = Find(name);
    ASSERT_NE(r, nullptr) << name;
    HostWrite(r, value, index);
  }
  void HostWrite(dev::CResourceData* r, std::uint64_t value, std::uint32_t index = 0) {
    ASSERT_NE(r, nullptr);
    ASSERT_LE(r->Width + r->BitOffset, 64u);
    ASSERT_GE(index, r->BaseIndex);
    ASSERT_LT(index - r->BaseIndex, r->Count);
    const std::uint32_t bytes = (r->Width + r->BitOffset + 7) / 8;
    auto* at = static_cast<std::uint8_t*>(r->WriteValue) + std::size_t(index - r->BaseIndex) * ((r->Width + 7) / 8);
    std::uint64_t word = 0;
    std::memcpy(&word, at, bytes);
    const std::uint64_t mask = (r->Width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << r->Width) - 1)
                               << r->BitOffset;
    word = (word & ~mask) | ((value << r->BitOffset) & mask);
    std::memcpy(at, &word, bytes);
    if (r->AfterWrite) r->AfterWrite->AfterWrite(index, 1);
  }
  // The value of the named register, flag or bit (or memory element at index).
  std::uint64_t ValueOf(const char* name, std::uint32_t index = 0) {
    dev::CResourceData* r = Find(name);
    if (!r) return ~std::uint64_t{0};
    if (r->BeforeRead) r->BeforeRead->BeforeRead(index, 1);
    const std::uint32_t bytes = (r->Width + r->BitOffset + 7) / 8;
    const auto* at =
        static_cast<const std::uint8_t*>(r->ReadValue) + std::size_t(index - r->BaseIndex) * ((r->Width + 7) / 8);
    std::uint64_t word = 0;
    std::memcpy(&word, at, bytes > 8 ? 8 : bytes);
    word >>= r->BitOffset;
    return r->Width >= 64 ? word : word & ((std::uint64_t{1} << r->Width) - 1);
  }
  // A free run on another thread, stopped from this one once its loop is seen running.
  void RunThenStop() {
    std::thread runner([&] { cpu->Processor->Run(); });
    // Run clears the stop flag as it starts, so stop only once the loop is seen running.
    const volatile auto& executed = cpu->Instructions;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (executed == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_GT(executed, 0u) << "the run never started";
    EXPECT_EQ(cpu->Processor->Stop(), S_OK);
    runner.join();
  }
  // Executes count instructions through the host's hook.
  void Execute(int count) {
    CBudgetHook hook;
    hook.budget = count;
    cpu->BeforeExecute = &hook;
    cpu->Processor->Trace();
    cpu->BeforeExecute = nullptr;
  }

  void* lib = nullptr;
  dev::CDevicesData* devices = nullptr;
  cpu::CProcessorData* cpu = nullptr;

 private:
  const char* FPath;
  const char* FType;
  const char* FName;
};

}  // namespace simtest
