// The library built without its 256-bit vector code, as it runs on a processor without
// them: the same streams as the plain model of the reference coder, read back unchanged,
// also at the edges of the model's groups of symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "compress/kelp.h"
#include "compress/tests/kelp_reference.h"

using kelptest::Bytes;
using kelptest::Command;
using kelptest::Copy;
using kelptest::Lit;

namespace {

Bytes gPacked;

int Collect(const void* block, int length) {
  const auto* b = static_cast<const uint8_t*>(block);
  gPacked.insert(gPacked.end(), b, b + length);
  return 0;
}

Bytes Pack(const Bytes& input) {
  gPacked.clear();
  KelpCompressData(input.data(), int(input.size()), &Collect);
  return gPacked;
}

void ExpectUnpacks(const Bytes& expected, const Bytes& stream) {
  Bytes grown;
  EXPECT_EQ(kelptest::UnpackGrowing(stream, int(expected.size()), grown), int(expected.size()));
  EXPECT_EQ(grown, expected);
  Bytes out(expected.size() + 1, 0xEE);
  ASSERT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), int(out.size())),
            int(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  Bytes trusted(expected.size() + 1, 0xEE);
  KelpDeCompressData(stream.data(), trusted.data());
  EXPECT_EQ(trusted, out);
}

Bytes Random(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng() % unsigned(alphabet));
  return b;
}

Bytes OwnSource() {
  Bytes all;
  if (FILE* f = std::fopen((std::string(TARLIN_SOURCE_DIR) + "/compress/kelp.cpp").c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) all.push_back(uint8_t(c));
    std::fclose(f);
  }
  return all;
}

TEST(KelpBaseline, SameStreamsAsPlainModel) {
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"all equal", Bytes(100000, 0)},
      {"random", Random(60000, 21)},
      {"random, skewed to few symbols", Random(150000, 22, 3)},
      {"source text", OwnSource()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Pack(c.input);
    EXPECT_TRUE(stream == kelptest::ReferenceCompress(c.input));
    ExpectUnpacks(c.input, stream);
  }
}

TEST(KelpBaseline, ReadsEveryGroupEdge) {
  std::vector<Command> commands;
  for (uint8_t b : {0, 31, 32, 63, 64, 127, 128, 223, 224, 255})
    for (int i = 0; i < 30000; ++i) commands.push_back(Lit(b));
  Bytes expected;
  for (const Command& c : commands) expected.push_back(c.literal);
  for (int len = 4; len <= 258; ++len) {
    for (int dist : {1, 256, 257, 65536}) {
      commands.push_back(Copy(len, dist));
      for (int i = 0; i < len; ++i) expected.push_back(expected[expected.size() - size_t(dist)]);
    }
  }
  ExpectUnpacks(expected, kelptest::EncodeCommands(commands));

  // A stream's last symbol is read with the code exactly at its interval's lowest point;
  // for a group's last symbol that is the group's lowest point.
  for (uint8_t e : {0, 31, 32, 63, 64, 127, 128, 223, 224, 255}) {
    SCOPED_TRACE(int(e));
    std::vector<Command> ending;
    for (size_t i = 0; i < 1000; ++i) ending.push_back(commands[300 * i]);  // every edge, 100 times
    ending.push_back(Lit(e));
    Bytes literals;
    for (const Command& c : ending) literals.push_back(c.literal);
    ExpectUnpacks(literals, kelptest::EncodeCommands(ending));
  }
}

}  // namespace
