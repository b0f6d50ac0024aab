// The names of the 8051 written down once: the special function registers' addresses and
// the byte registers among them, the named bits and the PSW flags. The assembler back end
// predefines them in the order and spelling listed here; the simulator shows them in upper
// case, in alphabetical order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace cpu8051 {

// Special function register addresses (index into the internal data memory).
enum Sfr : uint8_t {
  // clang-format off
  P0 = 0x80, SP = 0x81, DPL = 0x82, DPH = 0x83, PCON = 0x87, TCON = 0x88, TMOD = 0x89,
  TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D, P1 = 0x90, SCON = 0x98, SBUF = 0x99,
  P2 = 0xA0, IE = 0xA8, P3 = 0xB0, IP = 0xB8, RCAP2L = 0xCA, RCAP2H = 0xCB, TL2 = 0xCC,
  TH2 = 0xCD, PSW = 0xD0, ACC = 0xE0, B = 0xF0,
  // clang-format on
};

// The byte registers among the special function registers, in the order and spelling the
// assembler predefines them.
struct SfrName {
  const char* Name;
  uint8_t Address;
};
inline constexpr SfrName kSfrNames[] = {
    {"acc", ACC},   {"b", B},       {"psw", PSW},       {"tcon", TCON},    {"scon", SCON}, {"ip", IP},   {"ie", IE},
    {"p0", P0},     {"p1", P1},     {"p2", P2},         {"p3", P3},        {"sp", SP},     {"dph", DPH}, {"dpl", DPL},
    {"th0", TH0},   {"tl0", TL0},   {"th1", TH1},       {"tl1", TL1},      {"th2", TH2},   {"tl2", TL2}, {"tmod", TMOD},
    {"pcon", PCON}, {"sbuf", SBUF}, {"rcap2h", RCAP2H}, {"rcap2l", RCAP2L}};

// A named bit of a special function register.
struct BitName {
  const char* Name;
  uint8_t Sfr;
  uint8_t Bit;
};

// clang-format off
inline constexpr BitName kBitNames[] = {
  {"ex0", IE, 0},    {"ex1", IE, 2},    {"et0", IE, 1},    {"et1", IE, 3},    {"et2", IE, 5},
  {"ea", IE, 7},     {"es", IE, 4},     {"pt0", IP, 1},    {"pt1", IP, 3},    {"pt2", IP, 5},
  {"px0", IP, 0},    {"px1", IP, 2},    {"ps", IP, 4},     {"it0", TCON, 0},  {"it1", TCON, 2},
  {"ie0", TCON, 1},  {"ie1", TCON, 3},  {"tr0", TCON, 4},  {"tr1", TCON, 6},  {"tf0", TCON, 5},
  {"tf1", TCON, 7},  {"sm0", SCON, 7},  {"sm1", SCON, 6},  {"sm2", SCON, 5},  {"rb8", SCON, 2},
  {"tb8", SCON, 3},  {"ri", SCON, 0},   {"ti", SCON, 1},   {"ren", SCON, 4},  {"idl", PCON, 0},
  {"pd", PCON, 1},   {"gf0", PCON, 2},  {"gf1", PCON, 3},  {"smod", PCON, 7}, {"M00", TMOD, 0},
  {"M01", TMOD, 1},  {"CT0", TMOD, 2},  {"GATE0", TMOD, 3}, {"M10", TMOD, 4}, {"M11", TMOD, 5},
  {"CT1", TMOD, 6},  {"GATE1", TMOD, 7}, {"RXD", P3, 0},   {"TXD", P3, 1},    {"INT0", P3, 2},
  {"INT1", P3, 3},   {"T0", P3, 4},     {"T1", P3, 5},     {"WR", P3, 6},     {"RD", P3, 7},
};

// The flags: bits of PSW.
inline constexpr BitName kFlagNames[] = {
  {"p", PSW, 0}, {"ov", PSW, 2}, {"rs0", PSW, 3}, {"rs1", PSW, 4}, {"f0", PSW, 5}, {"ac", PSW, 6}, {"cy", PSW, 7},
};
// clang-format on

// A name as the simulator shows it: upper case.
struct ShownName {
  char Text[8] = {};
  uint8_t Sfr = 0;
  uint8_t Bit = 0;
};

// The names in upper case and in alphabetical order, made at compile time.
template <std::size_t N>
constexpr std::array<ShownName, N> Shown(const BitName (&names)[N]) {
  std::array<ShownName, N> shown{};
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t k = 0; names[i].Name[k] != 0 && k + 1 < sizeof shown[i].Text; ++k) {
      const char c = names[i].Name[k];
      shown[i].Text[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    shown[i].Sfr = names[i].Sfr;
    shown[i].Bit = names[i].Bit;
  }
  std::sort(shown.begin(), shown.end(), [](const ShownName& a, const ShownName& b) {
    return std::lexicographical_compare(a.Text, a.Text + sizeof a.Text, b.Text, b.Text + sizeof b.Text);
  });
  return shown;
}

template <std::size_t N>
constexpr std::array<ShownName, N> Shown(const SfrName (&names)[N]) {
  BitName bits[N] = {};
  for (std::size_t i = 0; i < N; ++i) bits[i] = {names[i].Name, names[i].Address, 0};
  return Shown(bits);
}

constexpr bool NamesFit() {
  auto fits = [](const char* n) {
    std::size_t k = 0;
    while (n[k] != 0) ++k;
    return k < sizeof ShownName{}.Text;
  };
  for (const SfrName& r : kSfrNames)
    if (!fits(r.Name)) return false;
  for (const BitName& b : kBitNames)
    if (!fits(b.Name)) return false;
  for (const BitName& f : kFlagNames)
    if (!fits(f.Name)) return false;
  return true;
}
static_assert(NamesFit(), "a name is longer than the shown names hold");

inline constexpr auto kShownSfrs = Shown(kSfrNames);
inline constexpr auto kShownBits = Shown(kBitNames);
inline constexpr auto kShownFlags = Shown(kFlagNames);

}  // namespace cpu8051
