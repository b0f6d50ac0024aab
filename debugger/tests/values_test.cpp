// Program values: resource lookups by type, value records of whole resources and ranges,
// reads and writes of their bits (constants, index values, reversed bytes, pins), their
// descriptions, and the resource form of breakpoint conditions.
#include <gtest/gtest.h>

#include <cstring>

#include "core/stringlist.h"
#include "debugger/breaks.h"
#include "engine_doubles.h"

using core::CCompareType;
using core::CStringList;
using core::CVariableType;

namespace {

// Exercises the engine's value records on a "ValueCpu" processor that is loaded anew for each test
// of the fixture. A test takes a record from GetValueInfo, which covers a whole resource and is
// cached, or has CreateValueInfo fill its own struct for a range of elements and bits. It then
// moves bits with ReadValue and WriteValue and compares them with the raw bytes that Storage
// exposes, so the record code is checked against memory and not against itself. Descriptions,
// condition texts and CompareValues follow; the last needs no processor and runs without the
// fixture.
struct Values : ::testing::Test {
  EngineDesktop D;
  void SetUp() override { D.Load({{"V", "ValueCpu"}}, "V"); }
  CProcessor& V() { return D.Cpu("V"); }
  dev::CResourceData& Res(const std::string& name) {
    dbg::CResourceType t;
    dev::CResourceData* r = V().GetResourceWithType(name, &t);
    EXPECT_NE(r, nullptr) << name;
    return *r;
  }
  // T has to match the layout of the resource's elements: R12 takes 12 bits of a 16-bit word, M is
  // plain bytes, and a pin resource is reached through its 32-bit contact word.
  template <class T>
  T* Storage(const std::string& name) {
    return static_cast<T*>(Res(name).ReadValue);
  }
};

TEST_F(Values, ResourceTypesAndDefaultRanges) {
  // Type names are case-sensitive, unlike the resource names looked up below.
  EXPECT_EQ(CProcessor::GetResourceType("pin"), dbg::rtNone);
  EXPECT_EQ(CProcessor::GetResourceType("Pin"), dbg::rtPin);
  EXPECT_EQ(CProcessor::GetResourceType("Bit"), dbg::rtBit);
  EXPECT_STREQ(CProcessor::GetResourceTypeName(dbg::rtRegister), "Register");
  EXPECT_EQ(V().GetResourceWithType("r12", dbg::rtRegister), &Res("R12"));  // without regard to case
  // The type narrows the search: R12 exists, but not as a memory. A "Memory." prefix in the name
  // has the same effect for R16.
  EXPECT_EQ(V().GetResourceWithType("R12", dbg::rtMemory), nullptr);
  EXPECT_EQ(V().GetResource("Register.R16"), &Res("R16"));
  EXPECT_EQ(V().GetResource("Memory.R16"), nullptr);
  EXPECT_EQ(V().GetResource("M"), &Res("M"));  // a name without type (link texts)

  // Text is the default range offered for a resource and Width its default word size in bits.
  // Ranges count from the base index, so W with four elements gives "256 .. 259". A single element
  // gives no range, flags and bits give a bit position, and unknown names fall back to "0" and 8.
  struct Case {
    const char* Name;
    const char* Text;
    int Width;
  } cases[] = {
      {"Memory.One", "0", 8},    {"Memory.M", "0 .. 255", 8}, {"Memory.W", "256 .. 259", 16},
      {"Memory.None", "0", 8},   {"Register.R12", "0", 12},   {"Pin.P0", "0", 8},
      {"Register.None", "0", 8}, {"Flag.F", ".0", 1},         {"Bit.B", ".0", 1},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so a call that leaves the width unset fails.
    int width = -1;
    EXPECT_EQ(V().GetResDefWordSize(c.Name, width), c.Text) << c.Name;
    EXPECT_EQ(width, c.Width) << c.Name;
  }
  CStringList list;
  // The first mask admits all types and the second takes types out, which is why Pin.P0 is missing
  // from the expected text.
  V().GetResourcesList(0xFFFFFFFFu, dev::ResourcePin, list);
  EXPECT_EQ(list.GetText(),
            "Memory.M\r\nMemory.One\r\nMemory.Big\r\nMemory.W\r\nMemory.Odd\r\nRegister.R12\r\n"
            "Register.R16\r\nRegister.PC\r\nFlag.F\r\nBit.B\r\nBit.B5\r\n");
}

TEST_F(Values, RangesAndWholeResources) {
  dbg::CValueInfo v;
  // Both ends are inclusive: from bit 3 of element 2 to bit 1 of element 4 makes 5 + 8 + 2 = 15
  // bits. They touch three bytes of memory but pack into two bytes of value.
  ASSERT_NE(V().CreateValueInfo(&v, "M", "Memory", 2, 3, 4, 1), nullptr);
  EXPECT_EQ(v.TotalBits, 15u);
  EXPECT_EQ(v.Count, 3u);
  EXPECT_EQ(v.ValueBytes, 2u);
  EXPECT_EQ(v.Bytes, 3u);
  EXPECT_EQ(v.Type, dbg::rtMemory);
  // The name alone is not enough: M is a memory, so asking for it as a register gives null.
  EXPECT_EQ(V().CreateValueInfo(&v, "M", "Register", 0, 0, 0, 7), nullptr);

  dbg::CValueInfo* w = V().GetValueInfo("W");
  ASSERT_NE(w, nullptr);
  // A whole resource starts at its base index, not at 0; four elements of 16 bits make 8 bytes and
  // 64 bits.
  EXPECT_EQ(w->First, 0x100u);
  EXPECT_EQ(w->Count, 4u);
  EXPECT_EQ(w->Bytes, 8u);
  EXPECT_EQ(w->TotalBits, 64u);
  EXPECT_EQ(w->ValueBytes, 8u);
  EXPECT_EQ(V().GetValueInfo("W"), w);  // kept in the cache
  EXPECT_EQ(V().GetValueInfo("Nothing"), nullptr);
}

TEST_F(Values, ReadsClearTheLastByteAndConstantsKeepHigherBits) {
  *Storage<std::uint16_t>("R12") = 0x0ABC;
  dbg::CValueInfo* r12 = V().GetValueInfo("R12");
  std::uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The 12 bits fill two bytes. The unused high bits of the second are cleared although the buffer
  // held 0xFF, and the byte after the value is left alone.
  ASSERT_TRUE(V().ReadValue(r12, data));
  EXPECT_EQ(data[0], 0xBC);
  EXPECT_EQ(data[1], 0x0A);
  EXPECT_EQ(data[2], 0xFF);

  dbg::CValueInfo constant{};
  // With this flag First is the value itself and no resource is needed. Of 0x12345 the low 12 bits
  // count, 0x345, so the bytes are 0x45 and 0x03.
  constant.Flags = 0x20000000u;
  constant.First = 0x12345;
  constant.TotalBits = 12;
  constant.ValueBytes = 2;
  std::uint8_t c[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(V().ReadValue(&constant, c));
  EXPECT_EQ(c[0], 0x45);
  EXPECT_EQ(c[1], 0x03);  // the byte is cleared first, then the low 4 bits set
  EXPECT_EQ(c[2], 0xFF);
  EXPECT_EQ(c[3], 0xFF);
}

TEST_F(Values, BitRangesReadAndWriteOnlyTheirBits) {
  std::uint8_t* m = Storage<std::uint8_t>("M");
  m[2] = 0xA5;
  m[3] = 0x3C;
  m[4] = 0xFF;
  dbg::CValueInfo v;
  V().CreateValueInfo(&v, "M", "Memory", 2, 3, 4, 1);  // 15 bits from bit 3 of M[2]
  std::uint8_t data[2] = {0, 0};
  ASSERT_TRUE(V().ReadValue(&v, data));
  // Least significant byte first, the three bytes form 0xFF3CA5. Dropping the 3 bits below the
  // range and keeping 15 gives 0x6794.
  const std::uint32_t all = 0xFF3CA5u >> 3;
  EXPECT_EQ(data[0] | data[1] << 8, all & 0x7FFF);
  const std::uint8_t zero[2] = {0, 0};
  ASSERT_TRUE(V().WriteValue(&v, zero));
  // The write must leave the neighbours in the shared bytes: bits 0-2 of M[2] and bits 2-7 of M[4]
  // survive, while M[3] lies wholly inside the range.
  EXPECT_EQ(m[2], 0xA5 & 0x07);
  EXPECT_EQ(m[3], 0x00);
  EXPECT_EQ(m[4], 0xFC);

  // Elements of 12 bits: the padding behind each element is not part of the value.
  std::uint8_t* odd = Storage<std::uint8_t>("Odd");
  const std::uint8_t init[4] = {0x23, 0xF1, 0x56, 0xF4};  // 0x123 and 0x456, padding set
  std::memcpy(odd, init, 4);
  dbg::CValueInfo two;
  // The two elements are packed without a gap: 0x123 takes bits 0-11 of the value and 0x456 bits
  // 12-23, which gives 0x456123.
  V().CreateValueInfo(&two, "Odd", "Memory", 0, 0, 1, 11);
  EXPECT_EQ(two.TotalBits, 24u);
  std::uint8_t got[3] = {};
  ASSERT_TRUE(V().ReadValue(&two, got));
  EXPECT_EQ(got[0] | got[1] << 8 | got[2] << 16, 0x456123);
  const std::uint8_t put[3] = {0xBC, 0x9A, 0x78};  // 0x789ABC: elements 0xABC and 0x789
  ASSERT_TRUE(V().WriteValue(&two, put));
  // The mask leaves the padding bits out of the comparison, so the test makes no demand on what a
  // write does to them.
  EXPECT_EQ(odd[0] | (odd[1] & 0x0F) << 8, 0xABC);
  EXPECT_EQ(odd[2] | (odd[3] & 0x0F) << 8, 0x789);
}

TEST_F(Values, IndexValuesAreReadFirstAndAFailedIndexStopsTheAccess) {
  std::uint8_t* m = Storage<std::uint8_t>("M");
  m[13] = 0x77;
  *Storage<std::uint16_t>("R16") = 3;
  dbg::CValueInfo v;
  V().CreateValueInfo(&v, "M", "Memory", 10, 0, 10, 7);
  // The index is added to the element numbers: 10 + 3 reads M[13].
  v.Index = V().GetValueInfo("R16");
  std::uint8_t x = 0;
  ASSERT_TRUE(V().ReadValue(&v, &x));
  EXPECT_EQ(x, 0x77);

  dbg::CValueInfo broken{};  // an index whose resource is not known
  broken.TotalBits = 8;
  broken.ValueBytes = 1;
  v.Index = &broken;
  x = 0x11;
  EXPECT_FALSE(V().ReadValue(&v, &x));
  // A failed read leaves the caller's buffer as it was.
  EXPECT_EQ(x, 0x11);
  EXPECT_FALSE(V().WriteValue(&v, &x));
  // A failed index must not be taken as 0, which would have written M[10], nor may an earlier
  // index be reused, which would have written M[13].
  EXPECT_EQ(m[10], 0);
  EXPECT_EQ(m[13], 0x77);

  v.Index = &v;  // a value that indexes itself is refused, not followed for ever
  EXPECT_FALSE(V().ReadValue(&v, &x));
  // An index that leads outside the resource is refused too.
  *Storage<std::uint16_t>("R16") = 300;
  // The record reads the register anew at each access, so the index is now 300, and element 310 is
  // past M's last element, 255.
  v.Index = V().GetValueInfo("R16");
  EXPECT_FALSE(V().ReadValue(&v, &x));
  EXPECT_FALSE(V().WriteValue(&v, &x));
}

TEST_F(Values, ReversedBytesKeepTheBitsAroundTheValue) {
  std::uint8_t* w = Storage<std::uint8_t>("W");
  w[0] = 0x12;  // element 0x100 holds 0x1234, most significant byte first
  w[1] = 0x34;
  dbg::CValueInfo v;
  // Bits 4-11 of 0x1234 are 0x23. The bits are counted in the element's value, after its bytes
  // have been put in order.
  V().CreateValueInfo(&v, "W", "Memory", 0x100, 4, 0x100, 11);
  v.Flags = 0x80000000u;
  std::uint8_t x = 0;
  ASSERT_TRUE(V().ReadValue(&v, &x));
  EXPECT_EQ(x, 0x23);
  const std::uint8_t ab = 0xAB;
  ASSERT_TRUE(V().WriteValue(&v, &ab));
  // The new element is 0x1AB4: the outer digits 1 and 4 stay and the middle two are replaced.
  EXPECT_EQ(w[0], 0x1A);
  EXPECT_EQ(w[1], 0xB4);
  EXPECT_EQ(w[2], 0x00);  // the next element is not touched

  // Whole elements: every element's byte order is reversed on the way in and out.
  dbg::CValueInfo both;
  // W starts at 0x100 with two bytes per element, so these elements are w[2..3] and w[4..5].
  V().CreateValueInfo(&both, "W", "Memory", 0x101, 0, 0x102, 15);
  both.Flags = 0x80000000u;
  const std::uint8_t in[4] = {0x01, 0x02, 0x03, 0x04};
  ASSERT_TRUE(V().WriteValue(&both, in));
  EXPECT_EQ(w[2], 0x02);
  EXPECT_EQ(w[3], 0x01);
  EXPECT_EQ(w[4], 0x04);
  EXPECT_EQ(w[5], 0x03);
  std::uint8_t out[4] = {};
  ASSERT_TRUE(V().ReadValue(&both, out));
  EXPECT_EQ(0, std::memcmp(out, in, 4));
}

TEST_F(Values, BitsAtAnOffsetInsideTheirByte) {
  // B and B5 share this byte as its bits 0 and 5, so a write to one must keep the other.
  std::uint8_t* b = Storage<std::uint8_t>("B");
  *b = 0x20;
  dbg::CValueInfo* b5 = V().GetValueInfo("B5");
  std::uint8_t x = 0xFF;
  ASSERT_TRUE(V().ReadValue(b5, &x));
  // The bit is moved down to bit 0 and the rest of the buffer byte is cleared.
  EXPECT_EQ(x, 1);
  const std::uint8_t zero = 0, one = 1;
  ASSERT_TRUE(V().WriteValue(b5, &zero));
  EXPECT_EQ(*b, 0x00);
  *b = 0xDF;
  ASSERT_TRUE(V().WriteValue(b5, &one));
  EXPECT_EQ(*b, 0xFF);
  ASSERT_TRUE(V().WriteValue(V().GetValueInfo("B"), &zero));
  EXPECT_EQ(*b, 0xFE);
}

TEST_F(Values, PinsGoThroughContactWords) {
  std::uint32_t* contact = Storage<std::uint32_t>("P0");
  *contact = 0x5A000000u;  // b3 drives the levels 0x5A
  dbg::CValueInfo* p = V().GetValueInfo("P0");
  std::uint8_t x = 0;
  ASSERT_TRUE(V().ReadValue(p, &x));
  EXPECT_EQ(x, 0x5A);
  dbg::CValueInfo high;
  // Pins 4-7 alone: of the levels 0x5A this reads the upper digit, 5.
  V().CreateValueInfo(&high, "P0", "Pin", 0, 4, 0, 7);
  ASSERT_TRUE(V().ReadValue(&high, &x));
  EXPECT_EQ(x, 0x5);
  *contact = 0xFFFFFFFFu;
  const std::uint8_t three = 0x3;
  ASSERT_TRUE(V().WriteValue(&high, &three));
  // The result is checked by reading the levels back, so the test does not depend on how a write
  // arranges the contact word.
  ASSERT_TRUE(V().ReadValue(p, &x));
  EXPECT_EQ(x, 0x3F);  // pins 4-7 now 0011, pins 0-3 as they were
}

TEST_F(Values, DescriptionsOfValues) {
  dbg::CValueInfo v;
  V().CreateValueInfo(&v, "Big", "Memory", 0x10, 0, 0x20, 7);
  std::string device, resource, type;
  unsigned first, firstBit, last, lastBit;
  ASSERT_TRUE(V().GetValueDescribe(&v, &device, &resource, &type, &first, &firstBit, &last, &lastBit));
  EXPECT_EQ(device, "V");
  EXPECT_EQ(resource, "Big");
  EXPECT_EQ(type, "Memory");
  EXPECT_EQ(first, 0x10u);
  EXPECT_EQ(last, 0x20u);
  EXPECT_EQ(lastBit, 7u);
  const std::string text = V().GetValueDescribe(v);
  // Element numbers in Big are padded to four digits, while the register's element 0 further down
  // must appear as a single digit.
  EXPECT_NE(text.find("0x0010"), std::string::npos) << text;
  EXPECT_NE(text.find("0x0020"), std::string::npos) << text;
  V().CreateValueInfo(&v, "R16", "Register", 0, 2, 0, 9);
  const std::string reg = V().GetValueDescribe(v);
  EXPECT_NE(reg.find("0x0"), std::string::npos) << reg;
  EXPECT_EQ(reg.find("0x00"), std::string::npos) << reg;
  // A record without a resource has nothing to describe and gives an empty text.
  dbg::CValueInfo unbound{};
  EXPECT_EQ(V().GetValueDescribe(unbound), "");
}

TEST_F(Values, ConditionTextsRoundTrip) {
  // Each row is written as text and parsed back, and all fields must survive. The rows cover a
  // range with partial bytes, a negative value, the lowest signed 12-bit number, a value beyond 32
  // bits and a single bit.
  struct Case {
    const char* Resource;
    const char* Type;
    int From, FromBit, To, ToBit;
    CVariableType Var;
    CCompareType Compare;
    std::int64_t Value;
  } cases[] = {
      {"M", "Memory", 16, 0, 16, 7, CVariableType::vtUnsigned, CCompareType::ctEqual, 200},
      {"M", "Memory", 2, 3, 4, 1, CVariableType::vtSigned, CCompareType::ctLess, -5},
      {"R12", "Register", 0, 0, 0, 11, CVariableType::vtSigned, CCompareType::ctGreaterEqual, -2048},
      {"Big", "Memory", 0x100, 0, 0x107, 7, CVariableType::vtUnsigned, CCompareType::ctNotEqual,
       0x123456789ABCLL},  // wider than 4 bytes
      {"F", "Flag", 0, 0, 0, 0, CVariableType::vtUnsigned, CCompareType::ctGreater, 0},
  };
  for (const Case& c : cases) {
    const std::string text =
        ConditionToString("V", c.Resource, c.Type, c.From, c.FromBit, c.To, c.ToBit, c.Var, c.Compare, c.Value, &V());
    SCOPED_TRACE(text);
    EXPECT_EQ(text[0], '$');
    std::string processor, resource, type;
    int from = -1, fromBit = -1, to = -1, toBit = -1;
    CVariableType var = CVariableType::vtNone;
    std::int64_t value = 0;
    EXPECT_EQ(StringToCondition(text, processor, resource, type, from, fromBit, to, toBit, var, value, &V()),
              c.Compare);
    EXPECT_EQ(processor, "V");
    EXPECT_EQ(resource, c.Resource);
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(from, c.From);
    EXPECT_EQ(fromBit, c.FromBit);
    EXPECT_EQ(to, c.To);
    EXPECT_EQ(toBit, c.ToBit);
    EXPECT_EQ(var, c.Var);
    EXPECT_EQ(value, c.Value);
  }
  std::string p, r, t;
  int a = 0, b = 0, e = 0, f = 0;
  CVariableType var = CVariableType::vtNone;
  std::int64_t value = 0;
  // ctNone is the answer for text that is no condition: no comparison, a right side that is not a
  // number, or nothing at all.
  EXPECT_EQ(StringToCondition("$V.Memory.M[1]", p, r, t, a, b, e, f, var, value, &V()), CCompareType::ctNone);
  EXPECT_EQ(StringToCondition("$V.Memory.M[1] == x1", p, r, t, a, b, e, f, var, value, &V()), CCompareType::ctNone);
  EXPECT_EQ(StringToCondition("", p, r, t, a, b, e, f, var, value, &V()), CCompareType::ctNone);
  EXPECT_EQ(VariablePrefixed("x == 1"), "$x == 1");
}

TEST(CompareValues, WidthsSignsAndShortData) {
  struct Case {
    std::vector<std::uint8_t> Current;
    unsigned Bits;
    // Data wider than Bits is cut to Bits before its sign is taken: {0x00, 0x08} at 12 bits is
    // -2048, where 16 bits would make it 2048. Shorter data is extended, with its sign if Signed
    // and with zeros otherwise, and empty data counts as 0.
    std::vector<std::uint8_t> Data;
    bool Signed;
    CCompareType Compare;
    bool Expected;
  } cases[] = {
      {{0x80}, 8, {0, 0, 0, 0}, true, CCompareType::ctLess, true},               // -128 < 0
      {{0x80}, 8, {0, 0, 0, 0}, false, CCompareType::ctLess, false},             // 128 < 0
      {{0xFF}, 8, {0xFF, 0xFF, 0xFF, 0xFF}, true, CCompareType::ctEqual, true},  // -1 == -1
      {{0x00, 0x01}, 16, {0xFF, 0x00}, false, CCompareType::ctGreater, true},    // 256 > 255: high byte decides
      {{0xFF, 0x0F}, 12, {0xFF, 0xFF}, true, CCompareType::ctEqual, true},       // 12-bit -1
      {{0xFF, 0x07}, 12, {0x00, 0x08}, true, CCompareType::ctGreater, true},     // 2047 > -2048
      {{1, 0, 0, 0, 0, 0, 0, 2}, 64, {1, 0, 0, 0}, false, CCompareType::ctEqual, false},  // all eight bytes count
      {{1, 0, 0, 0, 0, 0, 0, 0}, 64, {1, 0, 0, 0}, false, CCompareType::ctEqual, true},   // short data: zeros
      {{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       64,
       {0xFE, 0xFF, 0xFF, 0xFF},
       true,
       CCompareType::ctEqual,
       true},
      {{5}, 8, {5}, false, CCompareType::ctNone, false},
      {{5}, 8, {5}, false, CCompareType::ctLessEqual, true},
      {{5}, 8, {}, false, CCompareType::ctGreaterEqual, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareValues(c.Current.data(), c.Data.data(), c.Data.size(), c.Bits, c.Signed, c.Compare), c.Expected)
        << int(c.Current[0]) << " bits " << c.Bits << " compare " << int(c.Compare);
  }
}

}  // namespace
