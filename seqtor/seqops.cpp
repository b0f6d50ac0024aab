// The data operations of the Seqtor: bit strings of any width, one data cell per bit.
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

#include <algorithm>

namespace seqtor {

void CSeqModel::Fill(const CSeqOperand& x, uint32_t from, uint8_t v) {
  for (uint32_t i = from; i < x.size; i++) data_[x.cell + i] = v;
}

void CSeqModel::Mov(const CSeqOperand& a, const CSeqOperand& b) {
  uint8_t e = Ext(a);
  uint32_t l = std::min(a.size, b.size);
  for (uint32_t i = 0; i < l; i++) data_[b.cell + i] = data_[a.cell + i];
  Fill(b, l, e);
}

void CSeqModel::Add(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d, uint8_t c, bool dSigned) {
  uint8_t eA = Ext(a), eB = Ext(b), topA = Top(a), topB = Top(b);
  uint32_t M = std::min(std::max(a.size, b.size), d.size);
  for (uint32_t i = 0; i < M; i++) {
    uint8_t s = uint8_t(Bit(a, i, eA) + Bit(b, i, eB) + c);
    data_[d.cell + i] = s & 1;
    c = s >> 1;
  }
  if (M < d.size) {
    if (SeqOlderBuild || c == 0 || (dSigned && topA != topB)) {
      // The older build never writes the carry into a wider destination: it stays in CF.
      Fill(d, M, dSigned && M ? data_[d.cell + M - 1] : 0);
      data_[0] = c;
    } else {
      data_[d.cell + M] = 1;
      Fill(d, M + 1, dSigned ? 1 : 0);
      data_[0] = 0;
    }
  } else {
    data_[0] = c;
  }
}

void CSeqModel::Sub(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d) {
  uint8_t eA = Ext(a), eB = Ext(b), topA = Top(a), topB = Top(b);
  uint32_t M = std::min(std::max(a.size, b.size), d.size);
  int br = 0;
  uint8_t aLast = M ? Bit(a, M - 1, eA) : 0;
  for (uint32_t i = 0; i < M; i++) {
    int s = int(Bit(a, i, eA)) - int(Bit(b, i, eB)) - br;
    data_[d.cell + i] = uint8_t(s & 1);
    br = s < 0;
  }
  if (M < d.size) {
    uint8_t f;
    if constexpr (SeqOlderBuild) {
      f = (M ? data_[d.cell + M - 1] : 0) | uint8_t(br) | (topA == 1 && topB == 0);
    } else {
      f = aLast | uint8_t(br);
      if ((br && topA == 0 && topB == 1) || (!br && topB == 1)) f = 0;
    }
    Fill(d, M, f);
  }
  if (d.size) data_[0] = data_[d.cell + d.size - 1];
}

void CSeqModel::Inc(const CSeqOperand& a) {
  uint8_t c = 1;
  for (uint32_t i = 0; i < a.size && c; i++) {
    c = data_[a.cell + i];
    data_[a.cell + i] ^= 1;
  }
  data_[0] = c;  // a carry out of the top means the operand was all ones
}

void CSeqModel::Dec(const CSeqOperand& a) {
  uint8_t br = 1;
  for (uint32_t i = 0; i < a.size && br; i++) {
    br = !data_[a.cell + i];
    data_[a.cell + i] ^= 1;
  }
}

void CSeqModel::Neg(const CSeqOperand& a, const CSeqOperand& d) {
  uint32_t l = std::min(a.size, d.size);
  bool zero = true;
  for (uint32_t i = 0; i < a.size && zero; i++) zero = !data_[a.cell + i];
  uint8_t last = l ? data_[a.cell + l - 1] : 0;
  uint8_t c = 1;
  for (uint32_t i = 0; i < l; i++) {
    uint8_t s = uint8_t((1 - data_[a.cell + i]) + c);
    data_[d.cell + i] = s & 1;
    c = s >> 1;
  }
  if (l < d.size) Fill(d, l, zero || l == 1 ? 0 : uint8_t(1 - last));
}

void CSeqModel::Logic(uint32_t opcode, const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d) {
  uint32_t m = std::min({a.size, b.size, d.size}), M = std::min(std::max(a.size, b.size), d.size);
  for (uint32_t i = 0; i < m; i++) {
    uint8_t x = data_[a.cell + i], y = data_[b.cell + i];
    data_[d.cell + i] = opcode == opAnd ? (x & y) : opcode == opOr ? (x | y) : (x ^ y);
  }
  if (opcode == opAnd) {
    Fill(d, m, 0);
    return;
  }
  const CSeqOperand& longer = a.size > b.size ? a : b;
  for (uint32_t i = m; i < M; i++) data_[d.cell + i] = data_[longer.cell + i];
  Fill(d, M, 0);
}

void CSeqModel::Not(const CSeqOperand& a, const CSeqOperand& d) {
  uint32_t l = std::min(a.size, d.size);
  for (uint32_t i = 0; i < l; i++) data_[d.cell + i] = 1 - data_[a.cell + i];
  Fill(d, l, 1);
}

void CSeqModel::Shift(uint32_t opcode, const CSeqOperand& a, uint64_t k, const CSeqOperand& d) {
  if constexpr (SeqOlderBuild) {
    // The older build holds the count in a signed 32-bit number; a negative one shifts nothing.
    if (int32_t(uint32_t(k)) < 0) return;
    k = uint32_t(k);
  }
  const uint32_t A = a.size;
  if (A == 0) {
    Fill(d, 0, 0);
    return;
  }
  // The source is copied first, so the destination may overlap it.
  uint8_t* s = scratch_.data();
  std::copy_n(data_.begin() + a.cell, A, s);
  uint8_t eA = a.isSigned ? s[A - 1] : 0;
  uint32_t l = std::min(A, d.size);
  switch (opcode) {
    case opRol:
    case opRor: {
      uint32_t r = uint32_t(k % A), sh = opcode == opRol ? A - r : r;
      for (uint32_t i = 0; i < l; i++) data_[d.cell + i] = s[(i + sh) % A];
      Fill(d, l, 0);
      data_[0] = opcode == opRol ? s[sh % A] : s[(r + A - 1) % A];
      break;
    }
    case opRcl:
    case opRcr: {
      // The ring is the operand with the carry flag above its top bit.
      s[A] = data_[0];
      uint32_t ring = A + 1, r = uint32_t(k % ring), sh = opcode == opRcl ? ring - r : r;
      for (uint32_t i = 0; i < l; i++) data_[d.cell + i] = s[(i + sh) % ring];
      Fill(d, l, 0);
      if (r) data_[0] = s[(A + sh) % ring];
      break;
    }
    case opShl:
    case opSal: {
      if (k)  // with a count of 0 nothing is shifted out and the carry stays
        data_[0] = k > A ? (opcode == opShl ? 0 : s[0]) : s[A - k];
      uint64_t end = std::min<uint64_t>(A + k, d.size);
      for (uint32_t i = 0; i < d.size; i++)
        data_[d.cell + i] = i >= k && i < end ? s[i - k] : (opcode == opSal && i < k ? s[0] : 0);
      break;
    }
    case opShr:
    case opSar: {
      if (k) data_[0] = k > A ? (opcode == opShr ? 0 : s[A - 1]) : s[k - 1];
      uint32_t kk = uint32_t(std::min<uint64_t>(k, A)), e = opcode == opShr ? eA : s[A - 1];
      uint32_t n = std::min(A - kk, d.size);
      for (uint32_t i = 0; i < n; i++) data_[d.cell + i] = s[i + kk];
      Fill(d, n, uint8_t(e));
      break;
    }
    default: break;
  }
}

void CSeqModel::DoubleShift(uint32_t opcode, const CSeqOperand& a, const CSeqOperand& b, uint64_t k) {
  // One value C: B is its low part, A its high part; the carry sits above it in the ring forms.
  const uint32_t W = a.size + b.size;
  if (W == 0) return;
  // As in the single forms, a negative count does nothing in the older build, except in the two
  // plain rotations, which take it modulo the width.
  if constexpr (SeqOlderBuild)
    if (opcode != opRold && opcode != opRord && int32_t(uint32_t(k)) < 0) return;
  uint8_t* c = scratch_.data();
  uint8_t* r = c + W + 1;  // W <= 2 * 65536: the scratch holds two rings
  std::copy_n(data_.begin() + b.cell, b.size, c);
  std::copy_n(data_.begin() + a.cell, a.size, c + b.size);
  c[W] = data_[0];
  uint8_t cf = data_[0];
  switch (opcode) {
    case opRold:
    case opRord: {
      uint32_t s = uint32_t(k % W), sh = opcode == opRold ? W - s : s;
      for (uint32_t i = 0; i < W; i++) r[i] = c[(i + sh) % W];
      cf = opcode == opRold ? r[0] : r[W - 1];
      break;
    }
    case opRcld:
    case opRcrd: {
      uint32_t ring = W + 1, s = uint32_t(k % ring), sh = opcode == opRcld ? ring - s : s;
      for (uint32_t i = 0; i < ring; i++) r[i] = c[(i + sh) % ring];
      cf = r[W];
      break;
    }
    case opShld:
    case opSald: {
      if (k == 0) return;
      uint8_t in = opcode == opShld ? 0 : c[0];
      for (uint32_t i = 0; i < W; i++) r[i] = i >= k ? c[i - k] : in;
      cf = k <= W ? c[W - k] : in;
      break;
    }
    case opShrd:
    case opSard: {
      if (k == 0) return;
      uint8_t in = opcode == opShrd ? 0 : c[W - 1];
      for (uint32_t i = 0; i < W; i++) r[i] = i + k < W ? c[i + k] : in;
      cf = k <= W ? c[k - 1] : in;
      break;
    }
    default: return;
  }
  std::copy_n(r, b.size, data_.begin() + b.cell);
  std::copy_n(r + b.size, a.size, data_.begin() + a.cell);
  data_[0] = cf;
}

// Writes the low bits of v into d; bits of d above 63 get `above`.
void CSeqModel::WriteValue(const CSeqOperand& d, uint64_t v, uint8_t above) {
  for (uint32_t i = 0; i < d.size; i++) data_[d.cell + i] = i < 64 ? uint8_t((v >> i) & 1) : above;
}

namespace {
// The low 64 bits of an operand, sign-extended from its top bit when it is narrower and signed.
uint64_t Low64(const uint8_t* cells, uint32_t size, bool extend) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < size && i < 64; i++) v |= uint64_t(cells[i]) << i;
  if (extend && size && size < 64 && cells[size - 1]) v |= ~uint64_t(0) << size;
  return v;
}
// Magnitude of a divide operand (bits 0-31) and whether it was negative.
uint64_t Magnitude(const uint8_t* cells, const CSeqOperand& x, bool& negative) {
  negative = x.isSigned && x.size && cells[x.size - 1];
  uint32_t bits = x.isSigned && x.size ? x.size - 1 : x.size, w = std::min(bits, 32u);
  uint64_t u = Low64(cells, w, false);
  return negative ? ((uint64_t(1) << w) - u) & 0xFFFFFFFFu : u;
}
}  // namespace

void CSeqModel::Mul(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d) {
  if constexpr (SeqOlderBuild) {
    // The older build multiplies magnitudes of at most 32 bits, as the division does.
    bool sA, sB;
    uint64_t p = Magnitude(&data_[a.cell], a, sA) * Magnitude(&data_[b.cell], b, sB);
    if (sA != sB)
      WriteValue(d, uint64_t(0) - p, p ? 1 : 0);
    else
      WriteValue(d, p, 0);
    return;
  }
  uint64_t x = Low64(&data_[a.cell], a.size, a.isSigned), y = Low64(&data_[b.cell], b.size, b.isSigned);
  uint64_t p = x * y;
  WriteValue(d, p, uint8_t(p >> 63));
}

void CSeqModel::Div(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d) {
  bool sA, sB;
  uint64_t x = Magnitude(&data_[a.cell], a, sA), y = Magnitude(&data_[b.cell], b, sB);
  if (y == 0) return;
  uint64_t q = x / y;
  if (sA != sB)
    WriteValue(d, uint64_t(0) - q, q ? 1 : 0);
  else
    WriteValue(d, q, 0);
}

void CSeqModel::Mod(const CSeqOperand& a, const CSeqOperand& b, const CSeqOperand& d) {
  uint64_t x = Low64(&data_[a.cell], std::min(a.size, 32u), false),
           y = Low64(&data_[b.cell], std::min(b.size, 32u), false);
  if (y == 0) return;
  WriteValue(d, x % y, 0);
}

void CSeqModel::Lsb(const CSeqOperand& a, const CSeqOperand& b) {
  uint32_t pos = 0;
  for (uint32_t i = a.size; i-- > 0;)
    if (data_[a.cell + i]) {
      pos = i;
      break;
    }
  WriteValue(b, pos, 0);
}

int CSeqModel::Compare(const CSeqOperand& a, const CSeqOperand& b, bool asSigned) const {
  uint8_t eA = asSigned ? Top(a) : 0, eB = asSigned ? Top(b) : 0;
  if (eA != eB) return eA ? -1 : 1;
  for (uint32_t i = std::max(a.size, b.size); i-- > 0;) {
    uint8_t x = Bit(a, i, eA), y = Bit(b, i, eB);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

}  // namespace seqtor
