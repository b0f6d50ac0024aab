// simrun: runs a program on a processor plug-in, playing the host. Prints one line per
// instruction (its address, kind, cycles and the registers after it) and a final dump of
// the memories, so a model can be compared with an outside simulator.
#include <strings.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dev/simrun/image.h"
#include "tools/dev/simrun/plugin_host.h"

namespace {

// Turns the command line into an Options record, and Run then loads the plug-in and the image,
// powers the processor on, applies the --set writes and executes. Execution is either a trace,
// with Host called back around each instruction, or a free run that a second thread ends through
// Stop. Host, TextSink and NotifySink are reference-counted objects the processor calls, so they
// stay alive until it has been released. Host also holds the list of shown resources, which the
// closing registers line uses in both modes. The exit status is 0 after a normal run, 1 for a
// failure, and 2 when the --until address was not reached.
const char* const Usage =
    "usage: simrun PLUGIN IMAGE [options]\n"
    "  -t, --type NAME        processor type (default: the first the plug-in offers)\n"
    "  -f, --format hex|bin|esi  image format (default: hex for .hex/.ihx, esi for .esi, else bin)\n"
    "  -o, --offset N         load address of a raw binary image (default 0)\n"
    "  -m, --memory NAME      memory to load the image into (default: the code memory)\n"
    "  -n, --count N          instructions to run (default 1000)\n"
    "  -u, --until ADDR       stop before the instruction at ADDR\n"
    "  -r, --regs LIST        resources to print, comma-separated (default: all registers)\n"
    "  -F, --frequency MHZ    clock in MHz, set before power-on\n"
    "  -s, --set NAME=VALUE   write a register or pin contact word after power-on (repeatable)\n"
    "  -w, --notify           install the access sinks and print every notification\n"
    "  -q, --quiet            no per-instruction lines\n"
    "      --free SECONDS     run without the hook for that long, then print the speed\n"
    "      --no-dump          no final memory dump\n"
    "Numbers are decimal or 0x-prefixed hexadecimal.\n";

// errno is cleared first because strtoull sets it on overflow but leaves an old value alone, which
// would reject a good number. The end check refuses trailing text such as "12x". A leading minus
// needs its own test, since strtoull accepts "-1" and returns the largest value. The output may be
// changed even when the result is false.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && end != nullptr && *end == '\0' && text[0] != '-';
}

// Empty parts are dropped, so "A,,PC," gives A and PC. A text with nothing but separators gives an
// empty list, which Run treats like a missing --regs and shows all registers.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = text.find(separator, at);
    const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

// Rounds up to whole digits: 8 bits take 2, 9 bits take (9 + 3) / 4 = 3. Zero bits still give one
// digit, so a field is never printed with no width.
unsigned HexDigits(std::uint32_t bits) { return bits == 0 ? 1 : (bits + 3) / 4; }

// The host side: the per-instruction hook, the access sinks and the message sink.
class Host final : public CUnknown<cpu::IBeforeExecute> {
 public:
  cpu::CProcessorData* Cpu = nullptr;
  // Null when the processor has no code memory; addresses are then printed as 0 in four digits.
  dev::CResourceData* Ip = nullptr;
  // Borrowed from the processor, so Registers() must not be called after the processor is
  // released.
  std::vector<dev::CResourceData*> Shown;
  std::uint64_t Limit = 1000;
  bool HasUntil = false;
  std::uint64_t Until = 0;
  bool Quiet = false;
  std::uint64_t Executed = 0;
  // Tells a stop at the wanted address from a run that ended by the count or by itself; Run
  // derives exit status 2 from it.
  bool StoppedAtUntil = false;

  // Called once with KindRunEntry before the first instruction, then after each instruction with
  // that instruction's kind and cycles. The pointer therefore already shows the next instruction,
  // while PreviousIp holds the one that has just run. Returning true ends the trace. With a limit
  // of 2 the calls see Executed as 0, 1 and 2, and the third one stops.
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    const std::uint64_t ip = Ip != nullptr ? simrun::ReadValue(*Ip) : 0;
    if (kind != cpu::KindRunEntry) {
      ++Executed;
      if (!Quiet) PrintLine(kind, cycles);
    }
    // Must follow PrintLine, which still needs the old address. It is set on the entry call too,
    // so that the first printed line has its address.
    PreviousIp = ip;
    if (Executed >= Limit) return true;
    if (HasUntil && ip == Until) {
      StoppedAtUntil = true;
      return true;
    }
    return false;
  }

  std::string Registers() {
    std::string line;
    char text[64];
    for (dev::CResourceData* r : Shown) {
      const std::uint64_t v = simrun::ReadValue(*r);
      // Pin groups are shown as a whole 32-bit contact word, hence 8 digits whatever their
      // TotalBits.
      const unsigned digits = r->Flags & dev::ResourcePin ? 8 : HexDigits(r->TotalBits);
      std::snprintf(text, sizeof text, "%s%s=%0*llX", line.empty() ? "" : " ", r->Name, static_cast<int>(digits),
                    static_cast<unsigned long long>(v));
      line += text;
    }
    return line;
  }

 private:
  void PrintLine(unsigned kind, unsigned cycles) {
    const unsigned digits = Ip != nullptr ? HexDigits(Ip->TotalBits) : 4;
    std::printf("%8llu  %0*llX  kind %-3u cycles %-6u %s\n", static_cast<unsigned long long>(Executed),
                static_cast<int>(digits), static_cast<unsigned long long>(PreviousIp), kind, cycles,
                Registers().c_str());
  }

  std::uint64_t PreviousIp = 0;
};

class TextSink final : public CUnknown<dev::ISendText> {
 public:
  // A null text is printed as an empty one, because passing null to %s is undefined.
  void SendText(unsigned kind, const char* text) override {
    std::printf("message (kind %u): %s\n", kind, text != nullptr ? text : "");
  }
};

// Prints which resource's storage a notification touched.
class NotifySink final : public CUnknown<dev::IAccessNotify> {
 public:
  NotifySink(cpu::CProcessorData* cpu, bool write) : Cpu(cpu), Write(write) {}

  // Finds the resource by comparing the raw address with each resource's storage range. The walk
  // starts at Pins and follows Next, so the branch for other resources depends on their being
  // linked in the same chain. The first match ends the search.
  void Notify(const void* address, unsigned size) override {
    const auto* at = static_cast<const std::uint8_t*>(address);
    for (dev::CResourceData* r = Cpu->Pins; r != nullptr; r = r->Next) {
      // The two sides are crossed: what the processor writes is looked up in the storage the host
      // reads, and what it reads in the storage the host writes.
      const auto* storage = static_cast<const std::uint8_t*>(Write ? r->ReadValue : r->WriteValue);
      // The range is half-open: an address equal to storage plus Size already lies past this
      // resource.
      if (storage == nullptr || at < storage || at >= storage + r->Size) continue;
      const std::size_t offset = static_cast<std::size_t>(at - storage);
      if (r->Flags & dev::ResourcePin) {
        if (Write) {
          // A host reads the new value through the resource's BeforeRead hook.
          std::printf("notify write %s = %08llX\n", r->Name, static_cast<unsigned long long>(simrun::ReadValue(*r)));
        } else {
          std::printf("notify read %s\n", r->Name);
        }
      } else {
        // Turns a byte offset into an element number: with two-byte elements and a BaseIndex of 0,
        // offset 6 is element 3.
        const std::uint32_t element = r->BaseIndex + static_cast<std::uint32_t>(offset / dev::ElementBytes(r->Width));
        std::printf("notify %s %s[0x%X] (%u bytes)\n", Write ? "write" : "read", r->Name, element, size);
      }
      return;
    }
    std::printf("notify %s of unknown storage (%u bytes)\n", Write ? "write" : "read", size);
  }

 private:
  cpu::CProcessorData* Cpu;
  bool Write;
};

// Prints rows of 16 bytes and leaves out those that are all zero, so consecutive printed rows may
// have a gap between their addresses. The last row is shorter when Size is not a multiple of 16.
void DumpMemory(dev::CResourceData& m) {
  // The bytes below are read straight from storage, so the hook has to run first, here for the
  // whole range at once.
  if (m.BeforeRead != nullptr) m.BeforeRead->BeforeRead(m.BaseIndex, m.Count);
  const std::uint32_t element = dev::ElementBytes(m.Width);
  std::printf("memory %s: %u x %u bits\n", m.Name, m.Count, m.Width);
  const auto* bytes = static_cast<const std::uint8_t*>(m.ReadValue);
  bool any = false;
  for (std::uint32_t row = 0; row < m.Size; row += 16) {
    const std::uint32_t n = m.Size - row < 16 ? m.Size - row : 16;
    bool zero = true;
    for (std::uint32_t i = 0; i < n; ++i) zero = zero && bytes[row + i] == 0;
    if (zero) continue;
    any = true;
    // The label counts elements, not bytes: in a 16-bit memory starting at 0, the row at byte 0x20
    // is labelled 00000010.
    std::printf("  %08X:", m.BaseIndex + row / element);
    for (std::uint32_t i = 0; i < n; ++i) std::printf(" %02X", bytes[row + i]);
    std::printf("\n");
  }
  if (!any) std::printf("  (all zero)\n");
}

struct Options {
  // An empty string means the option was not given, and Run picks the default.
  std::string Plugin, Image, Type, Format, Memory;
  std::uint64_t Offset = 0, Count = 1000, Until = 0;
  bool HasUntil = false, Quiet = false, Notify = false, Dump = true;
  // Zero means not given; the command line accepts only values above zero for both.
  double Frequency = 0, FreeSeconds = 0;
  std::vector<std::string> Regs, Sets;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "simrun: %s\n", text.c_str());
  return 1;
}

int Run(const Options& o) {
  std::string error;
  simrun::PluginLibrary library;
  if (!library.Open(o.Plugin, error)) return Fail(error);
  cpu::CProcessorData* cpu = library.CreateProcessor(o.Type, "simrun", error);
  if (cpu == nullptr) return Fail(error);

  int status = 0;
  auto* host = new Host;
  auto* text = new TextSink;
  auto* reads = new NotifySink(cpu, false);
  auto* writes = new NotifySink(cpu, true);
  // Every exit after this point goes through here. The callbacks are detached and the processor
  // released before the objects it could call. The library is a local declared earlier, so it
  // unloads only after the processor is gone, as PluginLibrary requires.
  auto finish = [&](int code) {
    cpu->BeforeExecute = nullptr;
    cpu->ReadNotify = cpu->WriteNotify = nullptr;
    cpu->SendText = nullptr;
    cpu->Processor->Release();
    host->Release();
    text->Release();
    reads->Release();
    writes->Release();
    return code;
  };

  // Load the image into the memory through its memory interface.
  dev::CResourceData* memory = o.Memory.empty() ? simrun::FindCodeMemory(*cpu) : simrun::FindResource(*cpu, o.Memory);
  if (memory == nullptr)
    return finish(Fail(o.Memory.empty() ? "the processor has no code memory" : "no memory '" + o.Memory + "'"));
  void* answer = nullptr;
  if (memory->Resource->QueryData(&IID_MemoryData, &answer) != S_OK)
    return finish(Fail(std::string("resource '") + memory->Name + "' is not a memory"));
  auto* memoryData = static_cast<cpu::CMemoryData*>(answer);
  std::vector<simrun::ImageChunk> chunks;
  std::string format = o.Format;
  if (format.empty()) {
    const std::size_t dot = o.Image.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : o.Image.substr(dot);
    // The comparison ignores case, so "PROG.HEX" is read as hex. A dot in a folder name does no
    // harm: "lab.1/prog" gives ".1/prog", which matches nothing and means bin.
    format = strcasecmp(ext.c_str(), ".hex") == 0 || strcasecmp(ext.c_str(), ".ihx") == 0 ? "hex" : "bin";
    if (strcasecmp(ext.c_str(), ".esi") == 0) format = "esi";
  }
  // ESI addresses and sizes count memory units, so that reader needs the bytes per element of the
  // chosen memory.
  bool loaded = format == "esi" ? simrun::ReadEsiImage(o.Image, dev::ElementBytes(memory->Width), chunks, error)
                                : simrun::ReadImage(o.Image, format == "hex", o.Offset, chunks, error);
  // Stops at the first chunk that does not fit; error then holds the text from LoadBytes.
  for (std::size_t i = 0; loaded && i < chunks.size(); ++i)
    loaded = simrun::LoadBytes(*memoryData, chunks[i].Address, chunks[i].Bytes.data(), chunks[i].Bytes.size(), error);
  // Gives back the reference obtained from QueryData, before the check so that both outcomes
  // release it.
  memoryData->Memory->Release();
  if (!loaded) return finish(Fail(error));

  // Installed before power-on so that messages sent during it are printed as well.
  cpu->SendText = text;
  if (o.Frequency > 0) cpu->Frequency = o.Frequency;
  if (cpu->Processor->PowerOn() != S_OK) return finish(Fail("power-on failed"));
  // Installed after power-on, so accesses made while powering on are not printed.
  if (o.Notify) {
    cpu->ReadNotify = reads;
    cpu->WriteNotify = writes;
  }
  for (const std::string& set : o.Sets) {
    const std::size_t eq = set.find('=');
    std::uint64_t value = 0;
    dev::CResourceData* r = eq == std::string::npos ? nullptr : simrun::FindResource(*cpu, set.substr(0, eq));
    // The order of the tests matters: without an '=' r is null, and the rest of the text is not
    // parsed as a number.
    if (r == nullptr || !ParseNumber(set.substr(eq + 1), value)) return finish(Fail("bad --set '" + set + "'"));
    if (r->Count != 1)
      return finish(Fail(std::string("'") + r->Name + "' has several elements: load it from an image"));
    simrun::WriteValue(*r, value);
  }

  // Looked up again because memory may be a different one chosen with --memory, while the
  // instruction address comes from the code memory.
  dev::CResourceData* code = simrun::FindCodeMemory(*cpu);
  host->Ip = code != nullptr ? static_cast<cpu::CMemoryData*>(code)->Pointer : nullptr;
  if (o.Regs.empty()) {
    dev::ForEachInGroup(*cpu, &dev::CDeviceData::Registers, [&](dev::CResourceData& r) { host->Shown.push_back(&r); });
  } else {
    for (const std::string& name : o.Regs) {
      dev::CResourceData* r = simrun::FindResource(*cpu, name);
      if (r == nullptr) return finish(Fail("no resource '" + name + "'"));
      host->Shown.push_back(r);
    }
  }

  // Subtracted after a free run, so only instructions executed by that run enter the speed.
  const std::uint64_t instructionsBefore = cpu->Instructions;
  // BeforeExecute stays null on this path, so --count, --until and --quiet have no effect on a
  // free run.
  if (o.FreeSeconds > 0) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread stopper([&] {
      std::unique_lock<std::mutex> guard(lock);
      // wait_for returns the value of finished. False means the time is up and the processor is
      // still running, so it is stopped; true means Run came back by itself and no Stop is needed.
      if (!done.wait_for(guard, std::chrono::duration<double>(o.FreeSeconds), [&] { return finished; }))
        cpu->Processor->Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    cpu->Processor->Run();
    // Taken before the join, so waiting for the stopper thread does not count as running time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
      // Changed under the lock so the stopper cannot miss the wake-up between testing finished and
      // going to sleep.
      std::lock_guard<std::mutex> guard(lock);
      finished = true;
    }
    done.notify_one();
    // The stopper uses the locals above and cpu by reference, so it has to end before they go
    // away.
    stopper.join();
    const double count = static_cast<double>(cpu->Instructions - instructionsBefore);
    std::printf("free run: %.0f instructions in %.3f s, %.1f million per second\n", count, seconds,
                seconds > 0 ? count / seconds / 1e6 : 0.0);
  } else {
    host->Cpu = cpu;
    host->Limit = o.Count;
    host->HasUntil = o.HasUntil;
    host->Until = o.Until;
    host->Quiet = o.Quiet;
    cpu->BeforeExecute = host;
    // A count of 0 executes nothing and prints the state left by power-on and the --set writes.
    if (o.Count > 0) cpu->Processor->Trace();
    cpu->BeforeExecute = nullptr;
    if (o.HasUntil && !host->StoppedAtUntil) status = 2;  // the address was never reached
  }

  std::printf("end: instructions %llu, tackts %llu\n", static_cast<unsigned long long>(cpu->Instructions),
              static_cast<unsigned long long>(cpu->Tackts));
  std::printf("registers: %s\n", host->Registers().c_str());
  if (o.Dump) dev::ForEachInGroup(*cpu, &dev::CDeviceData::Memories, [](dev::CResourceData& m) { DumpMemory(m); });
  return finish(status);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Collects the arguments that are not options, so PLUGIN and IMAGE may stand before, between or
  // after the options.
  std::vector<std::string> free;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances the loop's own index, so the value is not looked at again as an argument. It takes
    // whatever comes next, even a text starting with '-'.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    auto number = [&](std::uint64_t& out) {
      std::string text;
      return value(text) && ParseNumber(text, out);
    };
    auto real = [&](double& out) {
      std::string text;
      if (!value(text)) return false;
      char* end = nullptr;
      out = std::strtod(text.c_str(), &end);
      // The test against zero also refuses an empty text, for which strtod gives 0 with end at the
      // terminator.
      return end != nullptr && *end == '\0' && out > 0;
    };
    bool ok = true;
    std::string text;
    if (arg == "-h" || arg == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (arg == "-t" || arg == "--type") {
      ok = value(o.Type);
    } else if (arg == "-f" || arg == "--format") {
      ok = value(o.Format) && (o.Format == "hex" || o.Format == "bin" || o.Format == "esi");
    } else if (arg == "-o" || arg == "--offset") {
      ok = number(o.Offset);
    } else if (arg == "-m" || arg == "--memory") {
      ok = value(o.Memory);
    } else if (arg == "-n" || arg == "--count") {
      ok = number(o.Count);
    } else if (arg == "-u" || arg == "--until") {
      ok = number(o.Until);
      // A separate flag is needed because 0 is a valid address to stop at.
      o.HasUntil = true;
    } else if (arg == "-r" || arg == "--regs") {
      ok = value(text);
      o.Regs = Split(text, ',');
    } else if (arg == "-F" || arg == "--frequency") {
      ok = real(o.Frequency);
    } else if (arg == "-s" || arg == "--set") {
      ok = value(text);
      o.Sets.push_back(text);
    } else if (arg == "-w" || arg == "--notify") {
      o.Notify = true;
    } else if (arg == "-q" || arg == "--quiet") {
      o.Quiet = true;
    } else if (arg == "--free") {
      ok = real(o.FreeSeconds);
    } else if (arg == "--no-dump") {
      o.Dump = false;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option '" + arg + "'\n" + Usage);
    } else {
      free.push_back(arg);
    }
    // arg is a copy of the option itself, so the message names the option although i may already
    // have moved to its value.
    if (!ok) return Fail("bad or missing value for '" + arg + "'");
  }
  if (free.size() != 2) {
    std::fputs(Usage, stderr);
    return 1;
  }
  o.Plugin = free[0];
  o.Image = free[1];
  return Run(o);
}
