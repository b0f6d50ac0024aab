#include "simulators/Cpu8086/cpu8086.h"

#include <unistd.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "simulators/Cpu8086/dosfiles.h"
#include "simulators/Cpu80x86/alu.h"

static_assert(std::endian::native == std::endian::little, "byte registers are the halves of word registers");

namespace cpu8086 {

using x86::Alu16;
using x86::Alu8;

// ---------------------------------------------------------------- folders

namespace {
std::mutex StartLock;
std::string StartPath;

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
  std::lock_guard<std::mutex> g(StartLock);
  return StartPath;
}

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
  if (!Canonical(full, candidate)) {
    // A file still to be created: its folder must exist and the name must be a plain one.
    const std::size_t slash = full.rfind('/');
    const std::string leaf = full.substr(slash + 1);
    if (leaf == "." || leaf == "..") return {};
    std::string parent;
    if (!Canonical(full.substr(0, slash), parent)) return {};
    candidate = parent + "/" + leaf;
  }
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
  Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Data", &sp->Data, 8u, 65536u, 0u, S.Mem);
  EndGroup(&dev::CDeviceData::Memories);
  EndGroup(&dev::CDeviceData::Pins);
  FolderParam = AddParameter<sim::CFolderImp>("FolderIO", "Folder for file input/output operations");
}

CProcessor::~CProcessor() { CloseConsoleAndFiles(); }

void CProcessor::ResetCore() {
  ResetCoreState();
  S.R[IP] = S.R[SP] = S.R[FL] = 0;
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
  ConsolePtr.store(console.get());
  ConsoleOwner = std::move(console);
}

bool CProcessor::HandleOpen(unsigned n) const {
  if (n <= 2) return ConsoleIsOpen;
  return n < 16 && Files[n] != nullptr;
}

// ---------------------------------------------------------------- the core

void CProcessor::RunCore() {
  if (ConsoleProvider* c = ConsolePtr.load()) c->Resume();
  Kind = cpu::KindRunEntry;
  Runner runner{*this};
  Host host{this};
  sim::RunLoop(runner, host);
}

bool CProcessor::Step() {
  std::uint16_t* r = S.R;
  std::uint8_t* mem = S.Mem;
  const std::uint16_t ip = r[IP];
  auto at = [&](unsigned k) -> std::uint8_t { return mem[static_cast<std::uint16_t>(ip + k)]; };
  const std::uint8_t b0 = mem[ip];
  const std::uint8_t b1 = at(1);
  const Entry e = DispatchTable[b0 | (b1 << 8)];
  const bool wide = e.Wide != 0;
  const unsigned size = wide ? 2 : 1;

  std::uint8_t* dst = nullptr;
  std::uint8_t* src = nullptr;
  std::uint32_t value = 0;
  unsigned len = 1;

  // The r/m operand of the ModR/M byte b1: a register or a byte of memory; ea gets the
  // effective address of the memory forms.
  std::uint16_t ea = 0;
  bool isMem = false;
  auto modrm = [&](bool w) __attribute__((always_inline))->std::uint8_t* {
    const unsigned mod = b1 >> 6, rm = b1 & 7;
    len = 2;
    if (mod == 3) return RegPtr(rm, w);
    isMem = true;
    unsigned a;
    switch (rm) {
      case 0: a = r[BX] + r[SI]; break;
      case 1: a = r[BX] + r[DI]; break;
      case 2: a = r[BP] + r[SI]; break;
      case 3: a = r[BP] + r[DI]; break;
      case 4: a = r[SI]; break;
      case 5: a = r[DI]; break;
      case 6:
        if (mod == 0) {
          a = at(2) | (at(3) << 8);
          len = 4;
        } else {
          a = r[BP];
        }
        break;
      default: a = r[BX]; break;
    }
    if (mod == 1) {
      a += static_cast<unsigned>(static_cast<std::int8_t>(at(2)));
      len = 3;
    } else if (mod == 2) {
      a += at(2) | (at(3) << 8);
      len = 4;
    }
    ea = static_cast<std::uint16_t>(a);
    return &mem[ea];
  };
  auto imm = [&](bool w) -> std::uint32_t {
    const std::uint32_t v = w ? (at(len) | (at(len + 1) << 8)) : at(len);
    len += w ? 2 : 1;
    return v;
  };
  auto announce = [&](std::uint8_t* p, bool w) { NotifyRead(p, SizeOf(p, w)); };

  switch (e.Dec) {
    case Decoder::Unknown: Text(dev::TextError, "Unknown instruction"); return false;
    case Decoder::RmRegDir: {
      std::uint8_t* rm = modrm(wide);
      std::uint8_t* reg = RegPtr((b1 >> 3) & 7, wide);
      if ((b0 & 2) != 0) {
        dst = reg;
        src = rm;
      } else {
        dst = rm;
        src = reg;
      }
      announce(dst, wide);
      announce(src, wide);
      value = Load(src, wide);
      break;
    }
    case Decoder::RmReg: {
      dst = modrm(wide);
      src = RegPtr((b1 >> 3) & 7, wide);
      announce(dst, wide);
      announce(src, wide);
      value = Load(src, wide);
      break;
    }
    case Decoder::RmImmSigned:
      dst = modrm(wide);
      announce(dst, wide);
      if (wide && (b0 & 2) != 0)
        value = static_cast<std::uint16_t>(static_cast<std::int8_t>(imm(false)));
      else
        value = imm(wide);
      break;
    case Decoder::RmImm:
      dst = modrm(wide);
      announce(dst, wide);
      value = imm(wide);
      break;
    case Decoder::RegImm:
      dst = RegPtr(b0 & 7, wide);
      announce(dst, wide);
      value = imm(wide);
      break;
    case Decoder::AccImm:
      dst = RegPtr(0, wide);
      announce(dst, wide);
      value = imm(wide);
      break;
    case Decoder::AccMem: {
      std::uint8_t* m = &mem[static_cast<std::uint16_t>(at(1) | (at(2) << 8))];
      len = 3;
      std::uint8_t* acc = RegPtr(0, wide);
      if ((b0 & 2) != 0) {
        dst = m;
        src = acc;
      } else {
        dst = acc;
        src = m;
      }
      announce(dst, wide);
      announce(src, wide);
      value = Load(src, wide);
      break;
    }
    case Decoder::XchgAcc:
      dst = Reg16(0);  // AX
      src = Reg16(b0 & 7);
      announce(dst, true);
      announce(src, true);
      value = Load(src, true);
      break;
    case Decoder::RmWord:
      dst = src = modrm(true);
      announce(src, true);
      value = Load(src, true);
      break;
    case Decoder::RegWord:
      dst = src = Reg16(b0 & 7);
      announce(src, true);
      value = Load(src, true);
      break;
    case Decoder::Rm:
      dst = src = modrm(wide);
      announce(src, wide);
      value = Load(src, wide);
      break;
    case Decoder::Lea:
      src = modrm(true);
      dst = Reg16((b1 >> 3) & 7);
      // With a register operand there is no address: the destination keeps its value.
      value = isMem ? ea : Load(dst, true);
      break;
    case Decoder::PortDx: value = r[DX]; break;
    case Decoder::Rel8:
      value = static_cast<std::uint16_t>(ip + 2 + static_cast<std::int8_t>(b1));
      len = 2;
      break;
    case Decoder::Rel16:
      value = static_cast<std::uint16_t>(ip + 3 + (b1 | (at(2) << 8)));
      len = 3;
      break;
    case Decoder::Imm8:
      value = b1;
      len = 2;
      break;
    case Decoder::Imm16:
      value = b1 | (at(2) << 8);
      len = 3;
      break;
    case Decoder::None: break;
  }
  r[IP] = static_cast<std::uint16_t>(ip + len);

  std::uint16_t& f = r[FL];
  auto group1 = [&](unsigned code) __attribute__((always_inline)) {
    const std::uint32_t d = Load(dst, wide);
    const std::uint32_t res = wide ? Alu16::Group1(code, d, value, f) : Alu8::Group1(code, d, value, f);
    Normalise();
    if (code != 7) {
      Store(dst, res, wide);
      NotifyWrite(dst, SizeOf(dst, wide));
    }
  };
  auto write = [&](std::uint8_t* p, std::uint32_t v, bool w) {
    Store(p, v, w);
    NotifyWrite(p, SizeOf(p, w));
  };
  auto* al = reinterpret_cast<std::uint8_t*>(&r[AX]);
  auto* ah = al + 1;

  switch (e.Operation) {
    case Op::Unknown: Text(dev::TextError, "Unknown instruction"); return false;
    case Op::Mov: write(dst, value, wide); break;
    case Op::Add: group1(0); break;
    case Op::Or: group1(1); break;
    case Op::Adc: group1(2); break;
    case Op::Sbb: group1(3); break;
    case Op::And: group1(4); break;
    case Op::Sub: group1(5); break;
    case Op::Xor: group1(6); break;
    case Op::Cmp: group1(7); break;
    case Op::Test:
      if (wide)
        Alu16::Logic(Load(dst, true) & value, f);
      else
        Alu8::Logic(Load(dst, false) & value, f);
      Normalise();
      break;
    case Op::Inc:
    case Op::Dec:
    case Op::Neg:
    case Op::Not: {
      std::uint32_t res;
      if (e.Operation == Op::Not)
        res = ~value;
      else if (wide)
        res = e.Operation == Op::Inc   ? Alu16::Inc(value, f)
              : e.Operation == Op::Dec ? Alu16::Dec(value, f)
                                       : Alu16::Neg(value, f);
      else
        res = e.Operation == Op::Inc   ? Alu8::Inc(value, f)
              : e.Operation == Op::Dec ? Alu8::Dec(value, f)
                                       : Alu8::Neg(value, f);
      Normalise();
      write(dst, res, wide);
      break;
    }
    case Op::Shift1:
    case Op::ShiftCl: {
      unsigned count = 1;
      if (e.Operation == Op::ShiftCl) {
        NotifyRead(&r[CX], 1);
        count = r[CX] & 31;
      }
      std::uint32_t res = value;
      if (count != 0) res = wide ? Alu16::Shift(e.Shift, value, count, f) : Alu8::Shift(e.Shift, value, count, f);
      Normalise();
      write(dst, res, wide);
      break;
    }
    case Op::Xchg: {
      const std::uint32_t d = Load(dst, wide);
      write(dst, value, wide);
      write(src, d, wide);
      break;
    }
    case Op::Xlat: {
      NotifyRead(al, 1);
      NotifyRead(&r[BX], 2);
      std::uint8_t* p = &mem[static_cast<std::uint16_t>(r[BX] + *al)];
      NotifyRead(p, 1);
      write(al, *p, false);
      break;
    }
    case Op::Lea: write(dst, value, true); break;
    case Op::Lahf:
      NotifyRead(&f, 1);
      write(ah, f & 0xFF, false);
      break;
    case Op::Sahf:
      NotifyRead(ah, 1);
      f = static_cast<std::uint16_t>((f & 0xFF00) | *ah);
      break;
    case Op::Push: {
      // A push subtracts first: PUSH SP stores the new stack pointer.
      r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
      const std::uint32_t v = src == Reg16(4) ? r[SP] : value;
      Store(&mem[r[SP]], v, true);
      break;
    }
    case Op::Pop: {
      const std::uint16_t v = Pop();
      Store(dst, v, true);
      break;
    }
    case Op::Pushf: Push(f); break;
    case Op::Popf: f = Pop(); break;
    case Op::Mul:
    case Op::Imul:
      if (!wide) {
        NotifyRead(al, 1);
        const std::uint32_t p = e.Operation == Op::Mul ? Alu8::Mul(*al, value, f) : Alu8::IMul(*al, value, f);
        Normalise();
        write(al, p, true);
      } else {
        NotifyRead(&r[AX], 2);
        const std::uint32_t p = e.Operation == Op::Mul ? Alu16::Mul(r[AX], value, f) : Alu16::IMul(r[AX], value, f);
        Normalise();
        write(al, p, true);
        write(reinterpret_cast<std::uint8_t*>(&r[DX]), p >> 16, true);
      }
      break;
    case Op::Div:
    case Op::Idiv: {
      std::uint32_t q = 0, rem = 0;
      x86::DivStatus st;
      if (!wide)
        st = e.Operation == Op::Div ? Alu8::Div(r[AX], value, q, rem) : Alu8::IDiv(r[AX], value, q, rem);
      else
        st = e.Operation == Op::Div ? Alu16::Div(std::uint32_t{r[DX]} << 16 | r[AX], value, q, rem)
                                    : Alu16::IDiv(std::uint32_t{r[DX]} << 16 | r[AX], value, q, rem);
      if (st != x86::DivStatus::Ok) {
        Text(dev::TextError, st == x86::DivStatus::DivideByZero ? "Division by zero" : "Integer overflow");
        return false;
      }
      if (!wide) {
        r[AX] = static_cast<std::uint16_t>((rem << 8) | q);
      } else {
        r[AX] = static_cast<std::uint16_t>(q);
        r[DX] = static_cast<std::uint16_t>(rem);
      }
      break;
    }
    case Op::Cbw: r[AX] = static_cast<std::uint16_t>(static_cast<std::int8_t>(*al)); break;
    case Op::Cwd: r[DX] = (r[AX] & 0x8000) != 0 ? 0xFFFF : 0; break;
    case Op::Aaa:
      x86::Aaa(r[AX], f);
      Normalise();
      break;
    case Op::Jmp: r[IP] = static_cast<std::uint16_t>(value); break;
    case Op::Call:
      Push(r[IP]);
      r[IP] = static_cast<std::uint16_t>(value);
      Kind = cpu::KindCall;
      break;
    case Op::Ret:
      r[IP] = Pop();
      Kind = cpu::KindReturn;
      break;
    case Op::RetN:
      r[IP] = Pop();
      r[SP] = static_cast<std::uint16_t>(r[SP] + value);
      Kind = cpu::KindReturn;
      break;
    case Op::Jcc:
      if (x86::Condition(b0 & 15, f)) r[IP] = static_cast<std::uint16_t>(value);
      break;
    case Op::Loop:
    case Op::Loope:
    case Op::Loopne: {
      const std::uint16_t cx = --r[CX];
      const bool zf = (f & x86::ZF) != 0;
      if (cx != 0 && (e.Operation == Op::Loop || (e.Operation == Op::Loope ? zf : !zf)))
        r[IP] = static_cast<std::uint16_t>(value);
      break;
    }
    case Op::Jcxz:
      if (r[CX] == 0) r[IP] = static_cast<std::uint16_t>(value);
      break;
    case Op::In: {
      const auto port = static_cast<std::uint16_t>(value);
      NotifyRead(&S.Ports[port], wide && port != 0xFFFF ? 2 : 1);
      std::uint32_t v = S.Ports[port];
      if (wide) v |= S.Ports[static_cast<std::uint16_t>(port + 1)] << 8;
      write(al, v, wide);
      break;
    }
    case Op::Out: {
      const auto port = static_cast<std::uint16_t>(value);
      NotifyRead(al, size);
      S.Ports[port] = *al;
      if (wide) S.Ports[static_cast<std::uint16_t>(port + 1)] = *ah;
      NotifyWrite(&S.Ports[port], wide && port != 0xFFFF ? 2 : 1);
      break;
    }
    case Op::Int:
      if (!DosService(value)) return false;
      break;
    case Op::Cld: f &= ~x86::DF; break;
    case Op::Cli: f &= ~x86::IF; break;
    case Op::Cmc: f ^= x86::CF; break;
    case Op::Clc: f &= ~x86::CF; break;
    case Op::Stc: f |= x86::CF; break;
    case Op::Std: f |= x86::DF; break;
    case Op::Sti: f |= x86::IF; break;
  }
  return true;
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
  for (unsigned a = S.R[DX]; a < 0x10000; ++a) {
    if (S.Mem[a] == 0) return true;
    if (name.size() >= PATH_MAX) return false;
    name += static_cast<char>(S.Mem[a]);
  }
  return false;
}

int CProcessor::OpenDosFile(unsigned mode) {
  static constexpr const char* modes[4] = {"rb", "wb", "r+b", "w+b"};
  if (mode >= 4) return -1;
  std::string name;
  if (!ReadName(name)) return -1;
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

bool CProcessor::DosService(unsigned number) {
  std::uint16_t* r = S.R;
  if (number != 0x21) {
    Text(dev::TextError, "Supported only Int 21h");
    return false;
  }
  const unsigned handle = r[BX];
  // Transfers stop at the end of memory.
  const std::uint32_t at = r[DX];
  const std::uint32_t count = std::min<std::uint32_t>(r[CX], 0x10000 - at);
  switch (r[AX] >> 8) {
    case 0x3C:
    case 0x3D: {
      const int h = OpenDosFile((r[AX] >> 8) == 0x3C ? 3 : (r[AX] & 0xFF));
      if (h < 0) {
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
        r[AX] = static_cast<std::uint16_t>(std::fread(&S.Mem[at], 1, count, Files[handle]));
      }
      SetCarry(false);
      return true;
    }
    case 0x40:
      if (handle == 1) OpenConsole();
      if (!HandleOpen(handle)) {
        SetCarry(true);
        return true;
      }
      if (handle <= 2) {
        Console().Write(reinterpret_cast<const char*>(&S.Mem[at]), count);
      } else {
        std::fwrite(&S.Mem[at], 1, count, Files[handle]);
        std::fflush(Files[handle]);
      }
      SetCarry(false);
      return true;
    case 0x4C: {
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
