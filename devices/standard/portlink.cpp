/*
 * Moves port commands between processes through single-producer, single-consumer rings in shared
 * memory, without locks. CTarlinPort appends writes and read requests to FPut and takes replies
 * from FGet. Append fills an entry, then publishes it through the write index; Peek copies an
 * entry and Consume then frees its slot through the read index, so a caller must peek before it
 * consumes.
 */
#include "devices/standard/portlink.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace bp {

static_assert(std::endian::native == std::endian::little, "the queues are little-endian in memory");
static_assert(CSharedQueue::Bytes == 264);

namespace {

// An index as stored (0..32) names the slot index % 32.
inline int Slot(std::int32_t index) { return index == CSharedQueue::Capacity ? 0 : index; }
// A stored index from the other process is trusted only inside its range.
inline std::int32_t Clamp(std::int32_t index) { return index < 0 || index > CSharedQueue::Capacity ? 0 : index; }

}  // namespace

bool CSharedQueue::Open(const std::string& name) { return FBlock.Open(BlockName(name), Bytes); }

void CSharedQueue::Close() { FBlock.Close(); }

std::int32_t* CSharedQueue::Index(int which) const { return static_cast<std::int32_t*>(FBlock.Data()) + which; }

// Append and Consume store 1 to 32, so an index is 0 only before its side first moves. Write 32
// with read 0 therefore means 32 unread entries, while after the first Consume the limit is 31:
// write 32, read 1 gives 0 + 1 == 1, full. A closed queue counts as full, which makes Append
// refuse.
bool CSharedQueue::Full() const {
  if (!IsOpen()) return true;
  const std::int32_t w = Clamp(__atomic_load_n(Index(0), __ATOMIC_ACQUIRE));
  const std::int32_t r = Clamp(__atomic_load_n(Index(1), __ATOMIC_ACQUIRE));
  // Every slot unread (only possible as write 32, read 0), or the next write would make
  // the indices equal and so the queue look empty.
  if (w != r && Slot(w) == Slot(r)) return true;
  return Slot(w) + 1 == r;
}

bool CSharedQueue::Append(std::uint8_t kind, std::int32_t value) {
  if (Full()) return false;
  const int slot = Slot(Clamp(__atomic_load_n(Index(0), __ATOMIC_RELAXED)));
  auto* base = static_cast<std::uint8_t*>(FBlock.Data()) + 8 + 8 * slot;
  base[0] = kind;
  // A read request leaves the slot's old value bytes in place, so Value means nothing for pcRead.
  if (kind != pcRead) std::memcpy(base + 4, &value, 4);
  // The entry is complete before the consumer can see the new index.
  __atomic_store_n(Index(0), slot + 1, __ATOMIC_RELEASE);
  return true;
}

bool CSharedQueue::Peek(CPortEntry& entry) const {
  if (!IsOpen()) return false;
  // This acquire pairs with the release in Append: whoever sees the new index also sees the
  // entry's bytes.
  const std::int32_t w = Clamp(__atomic_load_n(Index(0), __ATOMIC_ACQUIRE));
  const std::int32_t r = Clamp(__atomic_load_n(Index(1), __ATOMIC_RELAXED));
  if (w == r) return false;
  const auto* base = static_cast<const std::uint8_t*>(FBlock.Data()) + 8 + 8 * Slot(r);
  entry.Kind = base[0];
  std::memcpy(&entry.Value, base + 4, 4);
  return true;
}

void CSharedQueue::Consume() {
  if (!IsOpen()) return;
  const std::int32_t r = Clamp(__atomic_load_n(Index(1), __ATOMIC_RELAXED));
  if (Clamp(__atomic_load_n(Index(0), __ATOMIC_ACQUIRE)) == r) return;
  // The release keeps Peek's copy of the entry ahead of this store, after which the producer may
  // reuse the slot.
  __atomic_store_n(Index(1), Slot(r) + 1, __ATOMIC_RELEASE);
}

CTarlinPort::CTarlinPort(const std::string& name) {
  FPut.Open(name + ".Put");
  FGet.Open(name + ".Get");
}

HRESULT CTarlinPort::Put(int value) { return FPut.Append(pcWrite, value) ? S_OK : E_FAIL; }

// Keeps at most one read request outstanding. FPending stays set when TryGet finds nothing or Get
// times out, so the next call takes that late reply instead of queuing a second request.
bool CTarlinPort::Request() {
  if (FPending) return true;
  FPending = FPut.Append(pcRead, 0);
  return FPending;
}

HRESULT CTarlinPort::TryGet(int* value) {
  if (!Request()) return E_FAIL;
  CPortEntry e;
  if (!FGet.Peek(e)) return E_FAIL;
  FGet.Consume();
  if (e.Kind != pcReply) return E_FAIL;
  FPending = false;
  if (value != nullptr) *value = e.Value;
  return S_OK;
}

// Looks at the queue at least once before the deadline counts. A timeout returns 0, just like a
// reply of 0; TryGet's result tells the two apart.
int CTarlinPort::Get() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PortGetTimeoutMs);
  for (;;) {
    if (Request()) {
      CPortEntry e;
      while (FGet.Peek(e)) {
        FGet.Consume();
        if (e.Kind == pcReply) {
          FPending = false;
          return e.Value;
        }
      }
    }
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HRESULT CTarlinPorts::GetPort(const char* name, ITarlinPort** port) {
  if (port == nullptr) return E_FAIL;
  *port = nullptr;
  if (name == nullptr) return E_FAIL;
  auto* p = new (std::nothrow) CTarlinPort(name);
  if (p == nullptr) return E_FAIL;
  if (!p->IsOpen()) {
    p->Release();
    return E_FAIL;
  }
  *port = p;
  return S_OK;
}

}  // namespace bp
