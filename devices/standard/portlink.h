// The shared-memory queues of the port link and the client's port objects.
//
// A port named N has two one-way queues: N + ".Put" (client to server: writes and read
// requests) and N + ".Get" (server to client: replies). Each queue is a shared block
// named "Mapping.CSharedMemory." + queue name, 264 bytes, little-endian:
//   0  write index (int32, 0..32, written only by the producer)
//   4  read index  (int32, 0..32, written only by the consumer)
//   8 + 8*i  entry i kind (byte), 12 + 8*i entry i value (int32), i = 0..31
// A queue is empty when both indices are equal. The producer never overwrites an
// entry the consumer has not taken: a full queue refuses the append.
#pragma once

#include <cstdint>
#include <string>

#include "devices/standard/tarlinports.h"
#include "platform/shm.h"
#include "plugin/plugin.h"

namespace bp {

enum CPortCmd : std::uint8_t { pcWrite = 0, pcRead = 1, pcReply = 2 };

struct CPortEntry {
  std::uint8_t Kind = 0;
  std::int32_t Value = 0;
};

class CSharedQueue {
 public:
  static constexpr int Capacity = 32;
  static constexpr std::size_t Bytes = 8 + 8 * Capacity;

  // Opens (or creates) the queue of that name; false when the system refuses it.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return FBlock.IsOpen(); }
  const std::string& Error() const { return FBlock.Error(); }
  // The shared-block name of a queue (what Unlink takes).
  static std::string BlockName(const std::string& name) { return "Mapping.CSharedMemory." + name; }
  static void Unlink(const std::string& name) { CSharedBlock::Unlink(BlockName(name)); }

  // Producer: false when the queue is full or not open.
  bool Append(std::uint8_t kind, std::int32_t value);
  // Consumer: the next entry without taking it; false when empty or not open.
  bool Peek(CPortEntry& entry) const;
  // Consumer: takes the entry Peek showed.
  void Consume();
  bool Full() const;

 private:
  std::int32_t* Index(int which) const;
  CSharedBlock FBlock;
};

// The client's end of one port.
class CTarlinPort final : public CUnknown<ITarlinPort> {
 public:
  // Opens both queues; Error() tells why when one fails.
  explicit CTarlinPort(const std::string& name);
  bool IsOpen() const { return FPut.IsOpen() && FGet.IsOpen(); }
  std::string Error() const { return FPut.IsOpen() ? FGet.Error() : FPut.Error(); }

  HRESULT Put(int value) override;
  HRESULT TryGet(int* value) override;
  int Get() override;

 private:
  bool Request();
  CSharedQueue FPut, FGet;
  bool FPending = false;
};

class CTarlinPorts final : public CUnknown<ITarlinPorts> {
 public:
  HRESULT GetPort(const char* name, ITarlinPort** port) override;
};

}  // namespace bp
