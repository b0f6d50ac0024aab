/*
 * Backs the 8086 core with the host side: the registers and memory shown to the environment, a
 * confined folder for files, and the INT 21h services. A run goes through RunCore into the core's
 * loop, and an INT comes back to DosService, which takes its arguments from the registers, works
 * on the console or the file table and answers in AX and the carry flag. The console is made and
 * opened on demand and, like the files, is closed at reset, program end and destruction. File
 * names pass through ReadName, a textual check and ResolveDosName before OpenBeneath opens them.
 */
#include "simulators/Cpu8086/cpu8086.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "simulators/Cpu8086/dosfiles.h"

namespace cpu8086 {

// ---------------------------------------------------------------- folders

namespace {
std::mutex StartLock;
std::string StartPath;

// realpath resolves links and dot parts and fails when a component does not exist, so success also
// proves that the path exists.
bool Canonical(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  out = buffer;
  return true;
}
}  // namespace

void SetStartFolder(const char* path) {
  std::lock_guard<std::mutex> g(StartLock);
  StartPath = path != nullptr ? path : "";
}

std::string StartFolder() {
  // The lock covers the copy made for the return value, so a concurrent SetStartFolder cannot
  // change the string halfway.
  std::lock_guard<std::mutex> g(StartLock);
  return StartPath;
}

// Falls back from the given folder to the start folder and then to the working directory. An empty
// result means that no usable folder exists, and ResolveDosName then refuses every name.
std::string DosFolder(const std::string& folder) {
  std::string base = folder.empty() ? StartFolder() : folder;
  if (base.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    base = cwd;
  }
  for (char& c : base)
    if (c == '\\') c = '/';
  std::string root;
  if (!Canonical(base, root)) return {};
  return root;
}

std::string ResolveDosName(const std::string& folder, const std::string& rawName) {
  const std::string root = DosFolder(folder);
  if (root.empty()) return {};
  std::string name = rawName;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() == '/' || name.back() == '/') return {};
  const std::string full = root + "/" + name;
  if (full.size() >= PATH_MAX) return {};
  std::string candidate;
  // With root /data/dos, an existing sub\a.txt resolves here to /data/dos/sub/a.txt. A name such
  // as ..\x may resolve too, but then fails the prefix test below.
  if (!Canonical(full, candidate)) {
    // A file still to be created: its folder must exist and the name must be a plain one.
    const std::size_t slash = full.rfind('/');
    const std::string leaf = full.substr(slash + 1);
    if (leaf == "." || leaf == "..") return {};
    std::string parent;
    if (!Canonical(full.substr(0, slash), parent)) return {};
    candidate = parent + "/" + leaf;
  }
  // The closing slash keeps a sibling out: /data/dos2/x does not start with /data/dos/. A root of
  // / already ends in one and gets no second. The size test also refuses the root itself.
  const std::string prefix = root.back() == '/' ? root : root + "/";
  if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0) return {};
  return candidate;
}

// ---------------------------------------------------------------- the plug-in

namespace {
sim::CProcessorImp* Create(const char* name) { return new CProcessor(name); }
}  // namespace

const sim::ProcessorInfo Info = {CProcessor::TypeName, &Create, sim::ProcessorInfo::HelpIndex::FillsBuffer,
                                 &SetStartFolder, &BuildDispatchTables};

// ---------------------------------------------------------------- the processor object

CProcessor::CProcessor(const char* name) : CProcessorImp(TypeName, name, 12.0) {
  BuildDispatchTables();

  // The chain is built from its end: the flag bits from OF back to CF, the registers from
  // Flags back to AX, then the memories. There are no bits and no pins.
  constexpr std::uint32_t own = dev::ResourceOwn;
  auto* flags = reinterpret_cast<std::uint8_t*>(&S.R[FL]);
  EndGroup(&dev::CDeviceData::Bits);
  Add<sim::CBitImp>(own, "OF", 11u, flags);
  Add<sim::CBitImp>(own, "DF", 10u, flags);
  Add<sim::CBitImp>(0, "IF", 9u, flags);
  Add<sim::CBitImp>(0, "TF", 8u, flags);
  Add<sim::CBitImp>(own, "SF", 7u, flags);
  Add<sim::CBitImp>(own, "ZF", 6u, flags);
  Add<sim::CBitImp>(own, "AF", 4u, flags);
  Add<sim::CBitImp>(own, "PF", 2u, flags);
  Add<sim::CBitImp>(own, "CF", 0u, flags);
  EndGroup(&dev::CDeviceData::Flags);
  Add<sim::CRegisterImp>(own, "Flags", 16u, &S.R[FL]);
  // The registers must be added before the memories, because Code takes the address of IP's data
  // and Data that of SP's.
  auto* ip = Add<sim::CRegisterImp>(own, "IP", 16u, &S.R[IP]);
  Add<sim::CRegisterImp>(own, "SI", 16u, &S.R[SI]);
  Add<sim::CRegisterImp>(own, "DI", 16u, &S.R[DI]);
  Add<sim::CRegisterImp>(own, "BP", 16u, &S.R[BP]);
  auto* sp = Add<sim::CRegisterImp>(own, "SP", 16u, &S.R[SP]);
  static constexpr struct {
    const char* Word;
    const char* Low;
    const char* High;
    Reg R;
  } pairs[] = {{"DX", "DL", "DH", DX}, {"CX", "CL", "CH", CX}, {"BX", "BL", "BH", BX}, {"AX", "AL", "AH", AX}};
  // Each pair goes in as high byte, low byte, word, so the finished chain reads AX, AL, AH, BX and
  // so on. All three share the storage of one word, with the low byte first.
  for (const auto& p : pairs) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&S.R[p.R]);
    Add<sim::CRegisterImp>(0, p.High, 8u, bytes + 1);
    Add<sim::CRegisterImp>(0, p.Low, 8u, bytes);
    Add<sim::CRegisterImp>(own, p.Word, 16u, bytes);
  }
  EndGroup(&dev::CDeviceData::Registers);
  Add<sim::CMemoryImp>(0, "Ports", nullptr, 8u, 65536u, 0u, S.Ports);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code", &ip->Data, 8u, 65536u, 0u, S.Mem);
  CodeMemory = &code->Data;
  // Code and Data are two views of the same 64 KB, so a change through one shows in the other.
  Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Data", &sp->Data, 8u, 65536u, 0u, S.Mem);
  EndGroup(&dev::CDeviceData::Memories);
  EndGroup(&dev::CDeviceData::Pins);
  FolderParam = AddParameter<sim::CFolderImp>("FolderIO", "Folder for file input/output operations");
}

CProcessor::~CProcessor() { CloseConsoleAndFiles(); }

void CProcessor::ResetCore() {
  // Memory keeps its contents over a reset, but files and console do not stay open.
  ResetCoreState();
  Core<DosHost>::Reset(S, Env);
  CloseConsoleAndFiles();
}

HRESULT CProcessor::Stop() {
  CProcessorImp::Stop();
  // A program waiting for a console line must not hold the run: the read gives up.
  if (ConsoleProvider* c = ConsolePtr.load()) c->Cancel();
  return S_OK;
}

void CProcessor::SetConsole(std::unique_ptr<ConsoleProvider> console) {
  CloseConsole();
  // The old console is closed while it is still owned, and the pointer that Stop loads moves on
  // before the assignment below destroys it. After a null console, the next use makes one through
  // MakeConsole.
  ConsolePtr.store(console.get());
  ConsoleOwner = std::move(console);
}

// Handles 0 to 2 share the one console, and files get 6 to 15.
bool CProcessor::HandleOpen(unsigned n) const {
  if (n <= 2) return ConsoleIsOpen;
  return n < 16 && Files[n] != nullptr;
}

// ---------------------------------------------------------------- the core

void CProcessor::RunCore() {
  // A Cancel from Stop lasts until Resume. Without this call the first console read of the new run
  // would give up at once.
  if (ConsoleProvider* c = ConsolePtr.load()) c->Resume();
  Core<DosHost>::Run(S, Env);
}

// ---------------------------------------------------------------- DOS services

ConsoleProvider& CProcessor::Console() {
  if (ConsolePtr.load() == nullptr) {
    ConsoleOwner = MakeConsole();
    ConsolePtr.store(ConsoleOwner.get());
  }
  return *ConsoleOwner;
}

bool CProcessor::OpenConsole() {
  if (ConsoleIsOpen) return true;
  ConsoleIsOpen = Console().Open("Console Cpu8086");
  return ConsoleIsOpen;
}

void CProcessor::CloseConsole() {
  if (!ConsoleIsOpen) return;
  // Only the open state ends here. The provider is kept, and OpenConsole can open it again.
  ConsoleIsOpen = false;
  if (ConsoleOwner) ConsoleOwner->Close();
}

void CProcessor::CloseAllFiles() {
  for (std::FILE*& file : Files) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
}

void CProcessor::CloseConsoleAndFiles() {
  CloseConsole();
  CloseAllFiles();
}

bool CProcessor::ReadName(std::string& name) const {
  // The zero-ended name at DX; one without its zero before the end of memory is refused.
  name.clear();
  // The address does not wrap at FFFFh: a name starting at FFFEh has room for one character and
  // its zero.
  for (unsigned a = S.R[DX]; a < 0x10000; ++a) {
    if (S.Mem[a] == 0) return true;
    if (name.size() >= PATH_MAX) return false;
    name += static_cast<char>(S.Mem[a]);
  }
  return false;
}

// Returns the lowest free handle from 6 up, or -1 for a bad mode, a refused name, a full table or
// a failed open.
int CProcessor::OpenDosFile(unsigned mode) {
  static constexpr const char* modes[4] = {"rb", "wb", "r+b", "w+b"};
  if (mode >= 4) return -1;
  std::string name;
  if (!ReadName(name)) return -1;
  // Refuses absolute names, drive prefixes such as C: and names with a leading dot, which covers
  // .. but also .cfg.
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name[0] == '.' || (name.size() > 1 && name[1] == ':'))
    return -1;
  int slot = -1;
  for (int i = 6; i < 16; ++i) {
    if (Files[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return -1;
  // The name check refuses what leaves the folder by its text; the open itself follows no
  // link below the folder, so a link (even one to a file still to be made) cannot either.
  if (ResolveDosName(FolderParam->Path(), name).empty()) return -1;
  std::FILE* file = OpenBeneath(DosFolder(FolderParam->Path()), name, modes[mode]);
  if (file == nullptr) return -1;
  Files[slot] = file;
  return slot;
}

// True continues the program, with carry telling whether the service succeeded. False ends the run
// and leaves IP at the INT, so the next run would execute it again.
bool CProcessor::DosService(unsigned number) {
  std::uint16_t* r = S.R;
  if (number != 0x21) {
    Text(dev::TextError, "Supported only Int 21h");
    return false;
  }
  const unsigned handle = r[BX];
  // Transfers stop at the end of memory.
  const std::uint32_t at = r[DX];
  // With DX = FFF0h and CX = 20h, only 16 bytes are transferred. DX is at most FFFFh, so the room
  // left is at least 1.
  const std::uint32_t count = std::min<std::uint32_t>(r[CX], 0x10000 - at);
  switch (r[AX] >> 8) {
    case 0x3C:
    case 0x3D: {
      // Create has the fixed mode 3, w+b, which empties an existing file; open takes its mode from
      // AL.
      const int h = OpenDosFile((r[AX] >> 8) == 0x3C ? 3 : (r[AX] & 0xFF));
      if (h < 0) {
        // Every failed open reports the same code 2, whatever the cause.
        r[AX] = 2;
        SetCarry(true);
      } else {
        r[AX] = static_cast<std::uint16_t>(h);
        SetCarry(false);
      }
      return true;
    }
    case 0x3E:
      if (handle >= 6 && handle < 16 && Files[handle] != nullptr && std::fclose(Files[handle]) == 0) {
        Files[handle] = nullptr;
        SetCarry(false);
      } else {
        SetCarry(true);
      }
      return true;
    case 0x3F: {
      // Handle 1 does not open the console here, so reading from it works only once the console is
      // open.
      if (handle == 0 || handle == 2) OpenConsole();
      if (!HandleOpen(handle)) {
        SetCarry(true);
        return true;
      }
      if (handle <= 2) {
        ConsoleProvider& console = Console();
        console.SetTitle("Console Cpu8086 [waiting input...]");
        const long n = console.ReadLine(reinterpret_cast<char*>(&S.Mem[at]), count);
        console.SetTitle("Console Cpu8086");
        if (n < 0) return false;  // stopped while waiting: the INT runs again next time
        r[AX] = static_cast<std::uint16_t>(n);
      } else {
        // The count fits AX because CX bounds it. At end of file it is short or 0, with carry
        // still clear.
        r[AX] = static_cast<std::uint16_t>(std::fread(&S.Mem[at], 1, count, Files[handle]));
      }
      SetCarry(false);
      return true;
    }
    case 0x40:
      // Only handle 1 opens the console for writing; 0 and 2 need it open already.
      if (handle == 1) OpenConsole();
      if (!HandleOpen(handle)) {
        SetCarry(true);
        return true;
      }
      if (handle <= 2) {
        Console().Write(reinterpret_cast<const char*>(&S.Mem[at]), count);
      } else {
        std::fwrite(&S.Mem[at], 1, count, Files[handle]);
        // Flushing after each write hands the bytes to the system at once instead of at close.
        std::fflush(Files[handle]);
      }
      SetCarry(false);
      return true;
    case 0x4C: {
      // Closing comes before the message, so the program's files are complete when the host hears
      // of the exit.
      CloseConsoleAndFiles();
      char text[64];
      std::snprintf(text, sizeof text, "Program terminated, with exit code: %d", r[AX] & 0xFF);
      Text(0, text);
      return false;
    }
    default: Text(dev::TextError, "Supported only 3Dh, 3Eh, 3Ch, 40h, 3Fh, and 4Ch functions"); return false;
  }
}

}  // namespace cpu8086
