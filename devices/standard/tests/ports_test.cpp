// The Ports device with its port servers, the shared-memory queues, a client in another
// process through the library's export, and Portdemo against a running port server.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "devices/standard/ports.h"
#include "testhost.h"
#include "tools/dev/testsupport/childprocess.h"

using namespace bptest;
using bp::CPorts;
using bp::CSharedQueue;
using bp::CTarlinPort;

namespace {

bool ShmExists(const std::string& queue) {
  return std::filesystem::exists("/dev/shm" + PosixShmName(CSharedQueue::BlockName(queue)));
}

struct Ports : ::testing::Test {
  // Port names of this process, so parallel runs never share queues.
  std::string P(const std::string& name) const { return "T" + std::to_string(getpid()) + name; }
  CPorts* D = new CPorts("ports");
  CHost Host;
  void SetUp() override { Host.Attach(D->Data); }
  void TearDown() override {
    if (D) D->Release();
  }
  void Configure(const std::string& lines) {
    ASSERT_EQ(D->SetConfig(lines.c_str()), S_OK);
    ASSERT_EQ(D->PowerOn(), S_OK);
  }
  dev::CResourceData* Port(std::size_t i) const { return &D->Servers().at(i)->Port; }
  std::uint32_t In(std::size_t i) const { return bp::ReadStorage(Port(i)->ReadValue, Port(i)->Size); }
};

TEST_F(Ports, WritesAppliedInOrderAndMasked) {
  Configure(P("A") + "[8]\r\n" + P("B") + "[12]");
  EXPECT_EQ(In(0), 0xFFu);
  EXPECT_EQ(In(1), 0xFFFu);
  EXPECT_EQ(D->IndicatorText(0, false), "255\\0 [0\\0]");
  EXPECT_NE(Port(0)->ReadValue, Port(0)->WriteValue);
  CTarlinPort a(P("A")), b(P("B"));
  ASSERT_TRUE(a.IsOpen());
  for (int v : {3, 0x1FF, 7}) EXPECT_EQ(a.Put(v), S_OK);
  const std::uint32_t expected[] = {3, 0xFF, 7};
  for (std::uint32_t e : expected) {
    Host.Updates.Flags.clear();
    EXPECT_EQ(D->Execute(), 1u);
    EXPECT_EQ(In(0), e);
    EXPECT_EQ(Host.Updates.Flags, std::vector<unsigned>{1});
    EXPECT_EQ(Host.Write.Calls.back(), std::make_pair(static_cast<const void*>(Port(0)->ReadValue), 1u));
  }
  EXPECT_EQ(In(1), 0xFFFu);
  EXPECT_EQ(b.Put(0x1234), S_OK);
  D->Execute();
  EXPECT_EQ(In(1), 0x234u);
  EXPECT_EQ(D->Servers()[0]->WritesApplied, 3u);
  Host.Updates.Flags.clear();
  D->Execute();  // nothing queued: no redraw
  EXPECT_TRUE(Host.Updates.Flags.empty());
  D->PowerOn();
  EXPECT_EQ(D->Servers()[0]->WritesApplied, 0u);
  EXPECT_EQ(In(0), 0xFFu);
}

TEST_F(Ports, ReadRequestsAnsweredOnePerStep) {
  Configure(P("R") + "[4]");
  bp::WriteStorage(Port(0)->WriteValue, 1, 0x3A);  // the output, as a link writes it
  CSharedQueue put, get;
  ASSERT_TRUE(put.Open(P("R") + ".Put"));
  ASSERT_TRUE(get.Open(P("R") + ".Get"));
  put.Append(bp::pcRead, 0);
  put.Append(9, 0);  // an unknown kind is dropped
  put.Append(bp::pcRead, 0);
  bp::CPortEntry e;
  D->Execute();
  ASSERT_TRUE(get.Peek(e));
  EXPECT_EQ(e.Kind, bp::pcReply);
  EXPECT_EQ(e.Value, 0xA);  // masked to the port's four bits
  get.Consume();
  EXPECT_FALSE(get.Peek(e));
  D->Execute();  // the unknown entry
  EXPECT_FALSE(get.Peek(e));
  D->Execute();
  EXPECT_TRUE(get.Peek(e));
  EXPECT_EQ(D->Servers()[0]->ReadsAnswered, 2u);
  // A 4-bit signed indicator with the input 15.
  EXPECT_EQ(D->IndicatorText(0, true).substr(0, 3), "-1\\");
  EXPECT_EQ(D->IndicatorText(0, false), "15\\10 [0\\2]");
}

// A writer that gets ahead of its reader sees the full queue; nothing is overwritten.
TEST_F(Ports, FullQueueIsVisibleToTheWriter) {
  Configure(P("F") + "[8]");
  CTarlinPort c(P("F"));
  int accepted = 0;
  while (c.Put(100 + accepted) == S_OK && accepted < 100) ++accepted;
  EXPECT_EQ(accepted, 32);
  for (int i = 0; i < accepted; ++i) {
    D->Execute();
    ASSERT_EQ(In(0), std::uint32_t(100 + i));
  }
  // Unaligned: after the wrap the queue holds at most 31 unread entries.
  accepted = 0;
  D->Execute();
  EXPECT_EQ(c.Put(1), S_OK);
  D->Execute();
  while (c.Put(200 + accepted) == S_OK && accepted < 100) ++accepted;
  EXPECT_EQ(accepted, 31);
  for (int i = 0; i < accepted; ++i) {
    D->Execute();
    ASSERT_EQ(In(0), std::uint32_t(200 + i));
  }
  // A reply that does not fit waits with its request.
  CSharedQueue put;
  ASSERT_TRUE(put.Open(P("F") + ".Put"));
  for (int i = 0; i < 33; ++i) {
    put.Append(bp::pcRead, 0);
    D->Execute();
  }
  EXPECT_EQ(D->Servers()[0]->ReadsAnswered, 32u);
  bp::CPortEntry e;
  EXPECT_TRUE(put.Peek(e));  // the 33rd request still queued
}

TEST_F(Ports, ChangedListKeepsQueuesOfKeptPortsAndRemovesTheOthers) {
  Configure(P("K") + "[8]\r\n" + P("X") + "[8]");
  CTarlinPort k(P("K"));
  EXPECT_EQ(k.Put(0x42), S_OK);
  EXPECT_TRUE(ShmExists(P("X") + ".Put"));
  ASSERT_EQ(D->SetConfig((P("N") + "[8]\r\n" + P("K") + "[8]").c_str()), S_OK);
  EXPECT_FALSE(ShmExists(P("X") + ".Put"));
  EXPECT_FALSE(ShmExists(P("X") + ".Get"));
  EXPECT_TRUE(ShmExists(P("K") + ".Put"));
  D->Execute();
  EXPECT_EQ(In(1), 0x42u);  // the new server continued from the queue's indices
  // A name that differs only in case is another port.
  CTarlinPort other(P("k"));
  EXPECT_EQ(other.TryGet(nullptr), E_FAIL);
  D->Execute();
  EXPECT_EQ(other.TryGet(nullptr), E_FAIL);
  // Two devices serving one name: the queues stay until the second one goes.
  CPorts* second = new CPorts("second");
  ASSERT_EQ(second->SetConfig((P("K") + "[8]").c_str()), S_OK);
  D->Release();
  D = nullptr;
  EXPECT_TRUE(ShmExists(P("K") + ".Put"));
  second->Release();
  EXPECT_FALSE(ShmExists(P("K") + ".Put"));
  EXPECT_FALSE(ShmExists(P("N") + ".Get"));
  CSharedQueue::Unlink(P("k") + ".Put");
  CSharedQueue::Unlink(P("k") + ".Get");
}

TEST_F(Ports, PortCountsFarBeyondAnyDesktopAreRefused) {
  Configure(P("Kept") + "[8]");
  std::string lines;
  for (std::size_t i = 0; i <= CPorts::MaxPorts; ++i) lines += P("M") + std::to_string(i) + "\r\n";
  Host.Texts.Texts.clear();
  EXPECT_EQ(D->SetConfig(lines.c_str()), E_FAIL);
  ASSERT_EQ(Host.Texts.Texts.size(), 1u);
  EXPECT_EQ(Host.Texts.Texts[0].second, "Settings of the ports are not valid: 1025 ports, at most 1024");
  EXPECT_FALSE(ShmExists(P("M0") + ".Put"));
  ASSERT_EQ(D->Servers().size(), 1u);  // the ports before stay
  EXPECT_EQ(D->Servers()[0]->Name(), P("Kept"));
}

// A queue object that another user made, or that anybody may open, is not used.
TEST_F(Ports, ForeignOrOpenQueueObjectsAreRefused) {
  struct Case {
    const char* Name;
    mode_t Mode;
    bool OtherOwner;
  } cases[] = {{"Open", 0666, false}, {"Group", 0660, false}, {"Foreign", 0600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string queue = P(c.Name) + ".Put";
    const std::string posix = PosixShmName(CSharedQueue::BlockName(queue));
    const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, CSharedQueue::Bytes), 0);
    ASSERT_EQ(fchmod(fd, c.Mode), 0);
    if (c.OtherOwner && fchown(fd, 65534, 65534) != 0) {
      close(fd);
      shm_unlink(posix.c_str());
      continue;  // only the superuser can hand an object to another user
    }
    close(fd);
    CSharedQueue q;
    EXPECT_FALSE(q.Open(queue));
    EXPECT_EQ(q.Error(), "Shared memory \"" + posix + "\" belongs to another user or is open to others");
    Host.Texts.Texts.clear();
    Configure(P(c.Name) + "[8]");
    ASSERT_EQ(Host.Texts.Texts.size(), 1u);
    EXPECT_NE(Host.Texts.Texts[0].second.find("belongs to another user or is open to others"), std::string::npos);
    shm_unlink(posix.c_str());
  }
  // Our own private object is shared as before.
  CSharedQueue mine, again;
  ASSERT_TRUE(mine.Open(P("Own")));
  ASSERT_TRUE(again.Open(P("Own")));
  ASSERT_TRUE(mine.Append(bp::pcWrite, 5));
  bp::CPortEntry e;
  ASSERT_TRUE(again.Peek(e));
  EXPECT_EQ(e.Value, 5);
  CSharedQueue::Unlink(P("Own"));
}

// Without a server Get gives up after its timeout; the request stays pending, so a late
// reply is taken by the next read and no second request is sent.
TEST_F(Ports, GetWithoutServerTimesOut) {
  const std::string name = P("G");
  CTarlinPort c(name);
  ASSERT_TRUE(c.IsOpen());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Get(), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(PortGetTimeoutMs));
  EXPECT_LT(waited, std::chrono::milliseconds(PortGetTimeoutMs + 3000));
  CSharedQueue put, get;
  ASSERT_TRUE(put.Open(name + ".Put"));
  ASSERT_TRUE(get.Open(name + ".Get"));
  bp::CPortEntry e;
  ASSERT_TRUE(put.Peek(e));
  EXPECT_EQ(e.Kind, bp::pcRead);
  put.Consume();
  EXPECT_EQ(c.TryGet(nullptr), E_FAIL);
  EXPECT_FALSE(put.Peek(e));  // still the one request
  get.Append(bp::pcReply, 77);
  int value = 0;
  EXPECT_EQ(c.TryGet(&value), S_OK);
  EXPECT_EQ(value, 77);
  CSharedQueue::Unlink(name + ".Put");
  CSharedQueue::Unlink(name + ".Get");
}

// ---- another process

// Runs f in a forked child; its result is the child's exit status.
template <class F>
pid_t Fork(F f) {
  const pid_t pid = fork();
  if (pid == 0) _exit(f());
  return pid;
}

// The longest a step of the other process may take on a loaded machine before the test
// gives up on it (and kills it) instead of waiting for ever.
constexpr std::chrono::seconds kChildStep{120};

// A forked child that is killed and reaped when the test ends early.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The child's exit status, or 100 + the signal that ended it; -1 when it did not end in
  // time (it is killed then).
  int ExitStatus(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) break;
      if (got < 0 || std::chrono::steady_clock::now() >= until) return -1;
      poll(nullptr, 0, 5);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

// Reads one byte, waiting at most `limit`; `between` runs while nothing has arrived. False
// when the writer closed its end or the time ran out.
template <class F>
bool ReadByte(int fd, char* c, std::chrono::seconds limit, F between) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) return read(fd, c, 1) == 1;
    between();
  }
  return false;
}
bool ReadByte(int fd, char* c, std::chrono::seconds limit) {
  return ReadByte(fd, c, limit, [] {});
}

TEST_F(Ports, ClientInAnotherProcess) {
  const std::string name = P("C");
  Configure(name + "[8]");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  ChildGuard child(Fork([&]() -> int {
    void* lib = dlopen(TARLIN_DIST_DIR "/Devices/Baseparts.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 2;
    auto create = reinterpret_cast<CreateTarlinPortsProc>(dlsym(lib, CreateTarlinPortsName));
    ITarlinPorts* ports = nullptr;
    ITarlinPort* port = nullptr;
    if (create == nullptr || create(&ports) != S_OK || ports->GetPort(name.c_str(), &port) != S_OK) return 3;
    ports->Release();
    for (int v : {11, 12, 13})
      if (port->Put(v) != S_OK) return 4;
    char c = 'p';
    if (write(toParent[1], &c, 1) != 1) return 5;
    int value = 0;
    if (port->TryGet(&value) == S_OK) return 6;  // nothing answered yet
    value = port->Get();                         // the parent answers while we wait
    if (value != 0x5A) return 7;
    // Fill the queue while the parent does not step.
    int accepted = 0;
    while (port->Put(accepted) == S_OK) ++accepted;
    c = static_cast<char>(accepted);
    if (write(toParent[1], &c, 1) != 1) return 8;
    if (read(toChild[0], &c, 1) != 1) return 9;
    // Everything written was applied: now there is room again.
    if (port->Put(99) != S_OK) return 10;
    port->Release();
    return 0;
  }));
  // Only the child writes to the parent and reads from it: a child that dies early closes
  // the pipe, and the parent's read ends instead of waiting.
  close(toParent[1]);
  close(toChild[0]);
  struct Close {
    int a, b;
    ~Close() { close(a), close(b); }
  } closer{toParent[0], toChild[1]};
  char c = 0;
  ASSERT_TRUE(ReadByte(toParent[0], &c, kChildStep)) << "the other process did not put its values";
  for (std::uint32_t e : {11u, 12u, 13u}) {
    D->Execute();
    EXPECT_EQ(In(0), e);
  }
  bp::WriteStorage(Port(0)->WriteValue, 1, 0x5A);
  // Answer the request, then stop stepping so that the child fills the queue behind it.
  const auto until = std::chrono::steady_clock::now() + kChildStep;
  while (D->Servers()[0]->ReadsAnswered == 0 && std::chrono::steady_clock::now() < until) {
    D->Execute();
    poll(nullptr, 0, 1);
  }
  ASSERT_EQ(D->Servers()[0]->ReadsAnswered, 1u) << "the other process never asked for a value";
  ASSERT_TRUE(ReadByte(toParent[0], &c, kChildStep)) << "the other process did not fill the queue";
  const int accepted = c;
  EXPECT_GE(accepted, 31);
  const std::uint32_t writes = D->Servers()[0]->WritesApplied;
  for (int i = 0; i < accepted; ++i) {
    D->Execute();
    ASSERT_EQ(In(0), std::uint32_t(i));
  }
  EXPECT_EQ(D->Servers()[0]->WritesApplied, writes + accepted);
  ASSERT_EQ(write(toChild[1], &c, 1), 1);
  EXPECT_EQ(child.ExitStatus(kChildStep), 0);
  D->Execute();
  EXPECT_EQ(In(0), 99u);
}

// ---- Portdemo

// The program on the other end of "P8": receives a value through the handshake of bit 7
// of its input and acknowledges with bit 6 of its output, then sends the next value of
// its list the other way.
struct Partner {
  std::vector<int> ToSend;
  std::vector<int> Received;
  int State = 0, Sending = 0, Taken = 0;
  std::uint32_t Out = 0xFF;
  void Step(std::uint32_t in) {
    switch (State) {
      case 0:  // the demo puts its data with bit 7 low
        if (!(in & 0x80)) {
          Taken = static_cast<int>(in & 0x3F);
          Out &= ~0x40u;
          State = 1;
        }
        break;
      case 1:  // the demo is back to idle
        if (in & 0x80) {
          Out |= 0x40;
          Received.push_back(Taken);
          State = Sending < int(ToSend.size()) ? 2 : 5;
        }
        break;
      case 2:  // our data with bit 7 low
        Out = 0x40 | (ToSend[Sending] & 0x3F);
        State = 3;
        break;
      case 3:  // acknowledged with bit 6: raise bit 7, the data stays
        if (in & 0x40) {
          Out = 0xC0 | (ToSend[Sending] & 0x3F);
          State = 4;
        }
        break;
      case 4:  // the demo is back to idle; it waits for 2 and 4, anything else is sent again
        if (!(in & 0x40)) {
          const bool awaited = ToSend[Sending] == 2 || ToSend[Sending] == 4;
          ++Sending;
          State = awaited || Sending >= int(ToSend.size()) ? 0 : 2;
        }
        break;
      default: break;
    }
  }
};

struct Demo {
  testsupport::ChildProcess Child;
  bool Start() { return Child.Start({TARLIN_DIST_DIR "/Portdemo"}); }
  // True once the demo has ended; its exit status, or -2 when a signal ended it.
  bool Ended(int& status) {
    if (!Child.Poll()) return false;
    status = Child.Result().Signal == 0 ? Child.Result().Status : -2;
    return true;
  }
  int Wait() { return Child.Wait().Status; }
  std::string Output() const { return Child.Result().Out; }
};

// The demo's port name is fixed: tests (also of other builds on this machine) that run
// it take turns, or one would serve the other's demo.
struct CP8Turn {
  int Fd = open("/tmp/tarlin_portdemo_P8.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  CP8Turn() {
    if (Fd >= 0) flock(Fd, LOCK_EX);
  }
  ~CP8Turn() {
    if (Fd >= 0) close(Fd);
  }
};

void RemoveP8() {
  CSharedQueue::Unlink("P8.Put");
  CSharedQueue::Unlink("P8.Get");
}

TEST(Portdemo, ExchangesWithARunningPortServer) {
  CP8Turn turn;
  RemoveP8();
  for (const std::vector<int>& answers : {std::vector<int>{2, 4}, std::vector<int>{5, 2, 4}}) {
    CPorts* d = new CPorts("ports");
    ASSERT_EQ(d->SetConfig("P8[8]"), S_OK);
    d->PowerOn();
    dev::CResourceData& port = d->Servers()[0]->Port;
    Partner partner{answers, {}};
    Demo demo;
    ASSERT_TRUE(demo.Start());
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      bp::WriteStorage(port.WriteValue, 1, partner.Out);
      d->Execute();
      partner.Step(bp::ReadStorage(port.ReadValue, 1));
      if (demo.Ended(status)) break;
      if (std::chrono::steady_clock::now() > until) {
        demo.Child.Kill();
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(status, 0) << demo.Output();
    EXPECT_EQ(demo.Output(),
              "Port usage demo program\nPrepare...\nExchange...\nSending  1...\nReciving 2...\nSending  3...\n"
              "Reciving 4...\n");
    EXPECT_EQ(partner.Received, (std::vector<int>{1, 3}));
    d->Release();
  }
}

TEST(Portdemo, EndsWhenNothingServesThePort) {
  CP8Turn turn;
  RemoveP8();
  Demo demo;
  ASSERT_TRUE(demo.Start());
  EXPECT_EQ(demo.Wait(), 1);
  EXPECT_NE(demo.Output().find("No answer from the port P8"), std::string::npos);
  RemoveP8();
}

}  // namespace
