// Portdemo: shows how an outside program exchanges data with the port "P8" of a
// simulated circuit through the port link of Baseparts.so. Four 6-bit values go back
// and forth with two handshake lines of the same port:
//   bits 0-5 data, bit 6 the handshake of the demo's sending direction, bit 7 that of
//   its receiving direction; 191 is the idle state, 192 acknowledges received data.
// The library is looked for in the devices folder beside the program.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "devices/standard/tarlinports.h"
#include "platform/modules.h"

namespace {

constexpr int Idle = 191, Acknowledge = 192;

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Ends the demo when the port gives no answer: nothing serves it.
[[noreturn]] void NoAnswer() {
  Say("No answer from the port P8: is the simulation running?");
  std::exit(1);
}

class CDemo {
 public:
  explicit CDemo(ITarlinPort* port) : FPort(port) {}

  void Put(int value) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PortGetTimeoutMs);
    while (FPort->Put(value) != S_OK) {  // the queue is full: the server has not caught up
      if (std::chrono::steady_clock::now() >= until) NoAnswer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int Read() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PortGetTimeoutMs);
    int value = 0;
    while (FPort->TryGet(&value) != S_OK) {
      if (std::chrono::steady_clock::now() >= until) NoAnswer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return value;
  }
  // Reads until bit has the level; returns that read.
  int WaitBit(int bit, bool set) {
    for (;;) {
      const int v = Read();
      if (((v >> bit) & 1) == (set ? 1 : 0)) return v;
    }
  }
  void Send(int v) {
    Put(v & 0x3F);
    WaitBit(6, false);
    Put(Idle);
    WaitBit(6, true);
  }
  int Receive() {
    WaitBit(7, false);
    Put(Acknowledge);
    const int kept = WaitBit(7, true);
    Put(Idle);
    return kept & 0x3F;
  }
  void ReceiveUntil(int wanted) {
    while (Receive() != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  ITarlinPort* FPort;
};

}  // namespace

int main() {
  Say("Port usage demo program");
  Say("Prepare...");
  const std::string folder = ProgramFolder();
  CSharedLibrary library((folder.empty() ? std::string(".") : folder) + "/Devices/Baseparts.so");
  if (!library.IsOpen()) {
    Say("Can't load DLL");
    return -1;
  }
  ITarlinPort* port = nullptr;
  auto create = library.Proc<CreateTarlinPortsProc>(CreateTarlinPortsName);
  ITarlinPorts* ports = nullptr;
  if (create != nullptr && create(&ports) == S_OK && ports != nullptr) {
    if (ports->GetPort("P8", &port) != S_OK) port = nullptr;
    ports->Release();
  }
  if (port == nullptr) {
    Say("Can't get port interface.h");
    return -1;
  }
  CDemo demo(port);
  Say("Exchange...");
  demo.Put(Idle);
  Say("Sending  1...");
  demo.Send(1);
  Say("Reciving 2...");
  demo.ReceiveUntil(2);
  Say("Sending  3...");
  demo.Send(3);
  Say("Reciving 4...");
  demo.ReceiveUntil(4);
  port->Release();
  return 0;
}
