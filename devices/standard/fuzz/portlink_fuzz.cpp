// Fuzz target: the port link's shared queues as another process may leave them. The input
// fills both blocks of a port (indices and entries, whatever they hold), then drives the
// client's end and the server's end in the order the rest of the input gives. An index out
// of its range, a full queue or an unknown kind must be taken without an access outside
// the block and without a hang.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "devices/standard/portlink.h"

namespace {

struct Link {
  std::string Name = "fuzzlink" + std::to_string(getpid());
  bp::CSharedQueue Put, Get;        // the server's ends: it takes from Put and answers into Get
  CSharedBlock PutBlock, GetBlock;  // the same memory as another process writes it
  bp::CTarlinPort* Client = nullptr;

  Link() {
    Put.Open(Name + ".Put");
    Get.Open(Name + ".Get");
    PutBlock.Open(bp::CSharedQueue::BlockName(Name + ".Put"), bp::CSharedQueue::Bytes);
    GetBlock.Open(bp::CSharedQueue::BlockName(Name + ".Get"), bp::CSharedQueue::Bytes);
    Client = new bp::CTarlinPort(Name);
  }
  ~Link() {
    Client->Release();
    bp::CSharedQueue::Unlink(Name + ".Put");
    bp::CSharedQueue::Unlink(Name + ".Get");
  }
};

void Fill(CSharedBlock& block, const std::uint8_t*& data, std::size_t& size) {
  const std::size_t n = std::min(size, bp::CSharedQueue::Bytes);
  std::memset(block.Data(), 0, bp::CSharedQueue::Bytes);
  std::memcpy(block.Data(), data, n);
  data += n;
  size -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Link link;
  if (!link.PutBlock.IsOpen() || !link.GetBlock.IsOpen() || !link.Client->IsOpen()) return 0;
  Fill(link.PutBlock, data, size);
  Fill(link.GetBlock, data, size);
  // Each further byte is one operation: its low bits choose it, the rest is its value.
  for (std::size_t i = 0; i < size && i < 4096; ++i) {
    const int value = data[i] >> 3;
    bp::CPortEntry e;
    switch (data[i] & 7) {
      case 0: link.Client->Put(value); break;
      case 1: {
        int got = 0;
        link.Client->TryGet(&got);
        break;
      }
      case 2:
        if (link.Put.Peek(e)) link.Put.Consume();
        break;
      case 3: link.Get.Append(bp::pcReply, value); break;
      case 4: link.Get.Full(); break;
      case 5:
        // Drains what the server would read: a queue ends within its capacity.
        for (int n = 0; n <= bp::CSharedQueue::Capacity && link.Put.Peek(e); ++n) link.Put.Consume();
        break;
      case 6: link.Put.Append(static_cast<std::uint8_t>(value), value); break;
      default: link.Get.Peek(e); break;
    }
  }
  return 0;
}
