// A minimal host for trying processor plug-ins from the command line and in tests: loads
// a plug-in library, creates a processor by type name, and offers the resource look-ups
// and the memory loading a host needs. Errors come back as texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "plugin/plugin.h"

namespace simrun {

// One loaded plug-in library with its factory. Releases the factory and unloads the
// library when destroyed (after every device made from it has been released).
class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads the library at path and calls its CreateDevices. False with a message in error.
  bool Open(const std::string& path, std::string& error);
  void Close();

  dev::CDevicesData* Devices() const { return Factory; }
  std::vector<std::string> Types() const;

  // Creates a device of the given type that must be a processor. The returned record
  // carries one reference (release it through Processor->Release()). Null on failure
  // with a message in error. An empty type takes the first type the library offers.
  cpu::CProcessorData* CreateProcessor(const std::string& type, const std::string& name, std::string& error);

 private:
  std::string Path;
  CSharedLibrary Library;
  dev::CDevicesData* Factory = nullptr;
};

// Resources of a device, found by name without regard to letter case.
dev::CResourceData* FindResource(const dev::CDeviceData& device, const std::string& name);
// The first memory flagged as code memory, or nullptr.
dev::CResourceData* FindCodeMemory(const dev::CDeviceData& device);
// The value of a single-element resource (register, flag, bit, pin group), read through
// its BeforeRead hook and masked to its TotalBits (at most 64).
std::uint64_t ReadValue(dev::CResourceData& resource);
// Writes a single-element value through WriteValue and runs the AfterWrite hook.
void WriteValue(dev::CResourceData& resource, std::uint64_t value);

// Writes bytes into a memory at a byte address relative to the memory's first element,
// then runs its AfterWrite hook for the elements touched. False (with a message) when any
// byte would fall outside the memory.
bool LoadBytes(dev::CResourceData& memory, std::uint64_t address, const std::uint8_t* bytes, std::size_t count,
               std::string& error);

}  // namespace simrun
