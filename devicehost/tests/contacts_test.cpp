#include <gtest/gtest.h>

#include <cstring>

#include "devicehost/links.h"

using core::ValToContactOD;

namespace {

TEST(ContactWords, MasksAndOpenDrain) {
  EXPECT_EQ(ValToContactOD(0x0F), 0x0F0FF0F0u);
  EXPECT_EQ(dev::ContactToVal(ValToContactOD(0x0F)), 0x0F);
  EXPECT_EQ(ContactFieldMask(3, 1), 0x08080808u);
  EXPECT_EQ(ReleaseContactMasked(0, 2, 2), 0x0C0C0C0Cu);
  // A later driver of a junction keeps the neighbouring pins of the word.
  const std::uint32_t old = ValToContactOD(0xFF);
  const std::uint32_t low = ValToContactOD(0x00);
  const std::uint32_t r = AndContactMasked(old, 4, 1, low >> 4);
  EXPECT_EQ(dev::ContactToVal(r), 0xEF);
  EXPECT_EQ(dev::ContactToVal(AndValToContactODMasked(old, 0, 1, 0)), 0xFE);
}

// A one-bit resource at a bit offset (a flag inside a register byte) is read and written
// at that bit of its element, not at a later element.
TEST(ContactWords, SingleBitAtAnOffsetStaysInItsByte) {
  std::uint8_t src[8] = {0x20, 0, 0, 0, 0, 0, 0, 0};
  std::uint8_t dst[8] = {0x00, 0, 0, 0, 0, 0, 0, 0xFF};
  TransferBits(src, 5, 1, dst, 7, 1, 1);
  EXPECT_EQ(dst[0], 0x80);
  EXPECT_EQ(dst[7], 0xFF);
  src[0] = 0xDF;
  dst[0] = 0xFF;
  TransferBits(src, 5, 1, dst, 2, 1, 1);
  EXPECT_EQ(dst[0], 0xFB);
}

// Whole-byte runs of every length give what a bit-by-bit copy gives, also when the two
// ranges overlap inside one buffer (a link between two parts of one memory).
TEST(ContactWords, ByteRunsMatchABitByBitCopy) {
  const auto bitCopy = [](const std::uint8_t* s, unsigned sb, std::uint8_t* d, unsigned db, unsigned n) {
    std::uint8_t tmp[16] = {};
    for (unsigned i = 0; i < n; ++i) tmp[i / 8] |= ((s[(sb + i) / 8] >> ((sb + i) % 8)) & 1) << (i % 8);
    for (unsigned i = 0; i < n; ++i) {
      std::uint8_t& t = d[(db + i) / 8];
      t = static_cast<std::uint8_t>((t & ~(1u << ((db + i) % 8))) | (((tmp[i / 8] >> (i % 8)) & 1) << ((db + i) % 8)));
    }
  };
  struct Case {
    unsigned SrcByte, DstByte, Bytes, SrcWidth, DstWidth;
  };
  const Case cases[] = {{0, 8, 1, 8, 32}, {1, 9, 2, 16, 8}, {0, 12, 4, 32, 32}, {2, 5, 3, 8, 8},
                        {0, 1, 4, 8, 8},  {1, 0, 4, 8, 8},  {0, 2, 2, 16, 16},  {4, 0, 8, 8, 64}};
  for (const Case& c : cases) {
    std::uint8_t buffer[24], expected[24];
    for (unsigned i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<std::uint8_t>(0x3D * i + 7);
    std::memcpy(expected, buffer, sizeof buffer);
    bitCopy(expected, c.SrcByte * 8, expected, c.DstByte * 8, c.Bytes * 8);
    TransferBits(buffer, c.SrcByte * 8, c.SrcWidth, buffer, c.DstByte * 8, c.DstWidth, c.Bytes * 8);
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof buffer)) << c.SrcByte << " -> " << c.DstByte << ", " << c.Bytes;
  }
}

}  // namespace

namespace {

struct HandlerCall {
  int Data, Extra, Unit, Units, Bit, Bits;
};
HandlerCall LastCall;
int Calls = 0;
int Record(std::int32_t data, std::int32_t extra, std::int32_t unit, std::int32_t units, std::int32_t bit,
           std::int32_t bits) {
  LastCall = {data, extra, unit, units, bit, bits};
  ++Calls;
  return 1;
}

// Handler entries of an outside library: the accessed elements are turned into the
// receiver's units, also for an access that begins inside an element.
TEST(Sinks, HandlerEntriesGetTheAccessedUnits) {
  std::uint8_t storage[32] = {};
  dev::CResourceData memory{};
  memory.Width = 16;  // two bytes per element
  memory.Count = 16;
  memory.BaseIndex = 0x100;
  memory.ReadValue = memory.WriteValue = storage;
  CWriteConnects sink;
  CConnectsData& d = sink.AddHandler(storage + 4, 8);  // elements 0x102 .. 0x105
  d.Object = &memory;
  d.FirstElement = 0x102;
  d.StorageBase = storage;
  d.CallbackData = 7;
  d.ExtraArgument = 3;
  d.IndexBase = 10;
  d.UnitWidth = 8;
  d.Callback = &Record;
  struct Case {
    unsigned Offset, Size;
    HandlerCall Want;
  } cases[] = {
      {4, 2, {7, 3, 10, 2, 0, 16}},  // element 0x102 as two byte units
      {6, 4, {7, 3, 12, 4, 0, 32}},  // elements 0x103 and 0x104
      {7, 1, {7, 3, 12, 2, 0, 16}},  // the high byte of 0x103: its whole element
      {9, 2, {7, 3, 14, 4, 0, 32}},  // straddles 0x104 and 0x105
  };
  for (const Case& c : cases) {
    const int before = Calls;
    sink.Notify(storage + c.Offset, c.Size);
    ASSERT_EQ(Calls, before + 1) << c.Offset;
    EXPECT_EQ(LastCall.Unit, c.Want.Unit) << c.Offset;
    EXPECT_EQ(LastCall.Units, c.Want.Units) << c.Offset;
    EXPECT_EQ(LastCall.Bit, c.Want.Bit) << c.Offset;
    EXPECT_EQ(LastCall.Bits, c.Want.Bits) << c.Offset;
    EXPECT_EQ(LastCall.Data, 7);
    EXPECT_EQ(LastCall.Extra, 3);
  }
  const int before = Calls;
  sink.Notify(storage + 12, 4);  // behind the watched bytes
  sink.Notify(storage, 0);
  EXPECT_EQ(Calls, before);
  // Link removal keeps handler entries.
  sink.RemoveLinks();
  sink.Notify(storage + 4, 1);
  EXPECT_EQ(Calls, before + 1);
}

}  // namespace
