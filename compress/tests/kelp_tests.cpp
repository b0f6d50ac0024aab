#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "compress/kelp.h"
#include "compress/tests/kelp_reference.h"

using kelptest::Bytes;
using kelptest::Command;
using kelptest::Copy;
using kelptest::Lit;

namespace {

// Collects what the library hands to its write callback.
struct Sink {
  static inline Bytes stream;
  static inline std::vector<int> blocks;
  static inline int calls = 0;

  static int Write(const void* block, int length) {
    const auto* b = static_cast<const uint8_t*>(block);
    stream.insert(stream.end(), b, b + length);
    blocks.push_back(length);
    return 1000 + ++calls;  // lets a test see which call's result came back
  }
  static void Reset() {
    stream.clear();
    blocks.clear();
    calls = 0;
  }
};

Bytes Compress(const Bytes& input, int* result = nullptr) {
  Sink::Reset();
  int r = KelpCompressData(input.data(), int(input.size()), &Sink::Write);
  if (result) *result = r;
  return Sink::stream;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng() % alphabet);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A four-byte pattern followed by one random byte, over and over: every fifth position has
// thousands of earlier copies of its first four bytes in the window.
Bytes PatternEveryFive(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (i % 5 == 4) ? uint8_t(rng()) : uint8_t("WXYZ"[i % 5]);
  return b;
}

Bytes SourceText() {
  Bytes all;
  for (const char* name :
       {"/compress/kelp.cpp", "/compress/tests/kelp_reference.cpp", "/compress/tests/kelp_tests.cpp"}) {
    FILE* f = std::fopen((std::string(TARLIN_SOURCE_DIR) + name).c_str(), "rb");
    if (!f) continue;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
    std::fclose(f);
  }
  return all;
}

void ExpectRoundTrip(const Bytes& input, const Bytes& stream) {
  const int size = int(input.size());
  Bytes grown;
  EXPECT_EQ(kelptest::UnpackGrowing(stream, size, grown), size);
  EXPECT_EQ(grown, input);
  if (size > 0) {
    EXPECT_EQ(kelptest::UnpackGrowing(stream, size - 1, grown), -1);
  }
  Bytes out(input.size() + 1, 0xEE);
  ASSERT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), int(out.size())), int(input.size()));
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));
  EXPECT_EQ(out.back(), 0xEE);

  Bytes trusted(input.size() + 1, 0xEE);
  KelpDeCompressData(stream.data(), trusted.data());
  EXPECT_EQ(trusted, out);
}

TEST(KelpStream, KnownStreams) {
  struct Case {
    std::string input;
    Bytes stream;
  };
  const Case cases[] = {
      {"", {0x00, 0x00, 0x00, 0x00}},
      {"abc", {0xCF, 0x7F, 0x8A, 0xBA, 0xE1, 0x6E, 0x00}},
      {"aaaaa", {0xCF, 0x58, 0x12, 0x90, 0x34, 0x4E, 0xED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    int result = 0;
    EXPECT_EQ(Compress(Str(c.input), &result), c.stream);
    EXPECT_EQ(Sink::blocks, std::vector<int>{int(c.stream.size())});
    EXPECT_EQ(result, 1001);
    ExpectRoundTrip(Str(c.input), c.stream);
  }
  EXPECT_EQ(kelptest::ReadCommands(Compress(Str("aaaaa"))), (std::vector<Command>{Lit('a'), Copy(4, 1)}));
}

TEST(KelpStream, ShortInputsAreLiterals) {
  for (const std::string s : {"x", "xy", "xyz", "xxxx"}) {
    std::vector<Command> expected;
    for (char c : s) expected.push_back(Lit(uint8_t(c)));
    EXPECT_EQ(kelptest::ReadCommands(Compress(Str(s))), expected) << s;
    ExpectRoundTrip(Str(s), Compress(Str(s)));
  }
}

// The library's match index must give exactly the parse of a complete chain walk.
TEST(KelpStream, SameStreamAsChainWalk) {
  Bytes zerosThenRepeat = Concat({Bytes(70000, 0), Random(500, 1), Bytes(3000, 0), Random(500, 1)});
  Bytes farRepeat = Random(200000, 2, 4);  // long-lived trees, positions beyond 2 x window
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"random bytes", Random(20000, 3)},
      {"two symbols", Random(30000, 4, 2)},
      {"four symbols, far", farRepeat},
      {"source text", SourceText()},
      {"pattern every five", PatternEveryFive(60000, 5)},
      {"zeros and repeats", zerosThenRepeat},
      {"text repeated at 65536", Concat({SourceText(), Random(65536 - SourceText().size() % 65536, 6), SourceText()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = Compress(c.input);
    Bytes expected = kelptest::ReferenceCompress(c.input);
    ASSERT_EQ(stream.size(), expected.size());
    EXPECT_TRUE(stream == expected);
    ExpectRoundTrip(c.input, stream);
  }
}

TEST(KelpStream, LongRunIsOneLiteralAndMaximalCopies) {
  Bytes run(1000, 'a');
  auto cmds = kelptest::ReadCommands(Compress(run));
  EXPECT_EQ(cmds, (std::vector<Command>{Lit('a'), Copy(258, 1), Copy(258, 1), Copy(258, 1), Copy(225, 1)}));
  ExpectRoundTrip(run, Compress(run));
}

TEST(KelpStream, WindowReachesExactly65536Back) {
  Bytes head = Random(400, 7);
  // head again at distance 65536: one copy of 258 bytes and one of the rest, both that far
  Bytes at = Concat({head, Random(65536 - 400, 8), head});
  auto cmds = kelptest::ReadCommands(Compress(at));
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[cmds.size() - 2], Copy(258, 65536));
  EXPECT_EQ(cmds.back(), Copy(142, 65536));
  ExpectRoundTrip(at, Compress(at));

  // One byte further it is out of reach: the repeat is coded as literals.
  Bytes beyond = Concat({head, Random(65537 - 400, 8), head});
  cmds = kelptest::ReadCommands(Compress(beyond));
  for (const auto& c : cmds) EXPECT_LE(c.dist, 65536);
  EXPECT_EQ(cmds.back(), Lit(head.back()));
  ExpectRoundTrip(beyond, Compress(beyond));
}

TEST(KelpStream, LazyEvaluation) {
  // Earlier text offers "abcd" (4) for p and "bcdefg" (6) for p + 1: p becomes a literal.
  Bytes twoLonger = Str("abcd1bcdefg2#abcdefghUVWXYZ");
  auto cmds = kelptest::ReadCommands(Compress(twoLonger));
  EXPECT_EQ(std::vector<Command>(cmds.end() - 9, cmds.end() - 7), (std::vector<Command>{Lit('a'), Copy(6, 9)}));

  // Only one byte longer at p + 1: the first match stays.
  Bytes oneLonger = Str("abcd1bcdef2#abcdefghUVWXYZ");
  cmds = kelptest::ReadCommands(Compress(oneLonger));
  EXPECT_EQ(std::vector<Command>(cmds.end() - 12, cmds.end() - 10), (std::vector<Command>{Lit('#'), Copy(4, 12)}));

  // Ever longer matches up to the end of the first one: the first is coded unchanged and
  // the parse resumes after it, where the longest one is taken.
  Bytes chain = Str("abcd1bcdefg2cdefghij3defghijklm4efghijklmnop5#abcdefghijklmnopqrs");
  cmds = kelptest::ReadCommands(Compress(chain));
  EXPECT_EQ(std::vector<Command>(cmds.end() - 6, cmds.end()),
            (std::vector<Command>{Lit('#'), Copy(4, 46), Copy(12, 18), Lit('q'), Lit('r'), Lit('s')}));

  for (const Bytes* b : {&twoLonger, &oneLonger, &chain}) EXPECT_EQ(Compress(*b), kelptest::ReferenceCompress(*b));
}

TEST(KelpStream, SameInputTwiceGivesSameStream) {
  Bytes text = SourceText();
  Bytes first = Compress(text);
  Compress(Random(5000, 9));
  Bytes out(text.size());
  KelpDeCompressBounded(first.data(), int(first.size()), out.data(), int(out.size()));
  EXPECT_EQ(Compress(text), first);
}

TEST(KelpStream, BlocksOf4096) {
  // Random bytes do not compress: find a length whose stream fills whole blocks.
  for (int n = 12000; n < 14000; ++n) {
    Bytes input = Random(size_t(n), 10);
    int result = -1;
    Bytes stream = Compress(input, &result);
    if (stream.size() % 4096 != 0) {
      if (n == 12000) {
        EXPECT_EQ(Sink::blocks.back(), int(stream.size() % 4096));
        EXPECT_EQ(result, 1000 + Sink::calls);
      }
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Sink::blocks, std::vector<int>(stream.size() / 4096, 4096));
    ExpectRoundTrip(input, stream);
    return;
  }
  FAIL() << "no length gave a stream of whole blocks";
}

TEST(KelpStream, RoundTrips) {
  Bytes mixed = Concat({SourceText(), Random(3000, 11), Bytes(5000, 0xFF), SourceText()});
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"one byte", Str("Q")},
      {"70 KB of zeros", Bytes(70 * 1024, 0)},
      {"long run", Bytes(300000, 'r')},
      {"random 300 KB", Random(300000, 12)},
      {"mixed", mixed},
      {"pattern every five", PatternEveryFive(200000, 13)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTrip(c.input, Compress(c.input));
  }
}

TEST(KelpBounded, RejectsTruncatedAndOverlongStreams) {
  Bytes input = Concat({SourceText(), Random(2000, 14)});
  input.resize(std::min<size_t>(input.size(), 5000));
  Bytes stream = Compress(input);
  Bytes out(input.size());
  for (size_t n = 0; n < stream.size(); ++n)
    ASSERT_EQ(KelpDeCompressBounded(stream.data(), int(n), out.data(), int(out.size())), -1) << n;
  Bytes longer = stream;
  longer.push_back(0);
  EXPECT_EQ(KelpDeCompressBounded(longer.data(), int(longer.size()), out.data(), int(out.size())), -1);
  EXPECT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), int(out.size())), int(input.size()));
}

TEST(KelpBounded, RejectsTooSmallOutput) {
  Bytes input = SourceText();
  Bytes stream = Compress(input);
  for (size_t cap : {size_t(0), size_t(1), input.size() / 2, input.size() - 1}) {
    Bytes out(cap + 16, 0xAB);
    EXPECT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), int(cap)), -1);
    for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "written past " << cap;
  }
  // A last copy longer than the space left is refused before anything is written.
  Bytes run = kelptest::EncodeCommands({Lit('z'), Copy(100, 1)});
  Bytes out(60, 0);
  EXPECT_EQ(KelpDeCompressBounded(run.data(), int(run.size()), out.data(), 50), -1);
  EXPECT_EQ(out[1], 0);
}

TEST(KelpBounded, RejectsCorruptCommands) {
  Bytes out(1000);
  const struct {
    const char* name;
    std::vector<Command> commands;
  } cases[] = {
      {"copy before any output", {Copy(4, 1)}},
      {"copy from before the start", {Lit('a'), Lit('b'), Copy(4, 3)}},
      {"copy far back", {Lit('a'), Copy(10, 65536)}},
  };
  for (const auto& c : cases) {
    Bytes stream = kelptest::EncodeCommands(c.commands);
    EXPECT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), 1000), -1) << c.name;
  }
  // Bytes that no encoder wrote: the code falls below every symbol.
  EXPECT_EQ(KelpDeCompressBounded(Bytes{0, 0, 0, 1}.data(), 4, out.data(), 1000), -1);
  EXPECT_EQ(KelpDeCompressBounded(nullptr, 0, out.data(), 1000), -1);
}

// The growing reader reads what the fixed-size one reads, sound or damaged, from a buffer
// that starts empty and moves at every growth, and ends with -1 where the output outgrows
// the limit or the buffer cannot grow.
TEST(KelpGrowing, ReadsWhatTheFixedReaderReads) {
  const Bytes input = Concat({SourceText(), Random(3000, 16), Bytes(5000, 'q')});
  const Bytes stream = Compress(input);
  Bytes grown;
  int grows = 0;
  ASSERT_EQ(kelptest::UnpackGrowing(stream, int(input.size()), grown, &grows), int(input.size()));
  EXPECT_EQ(grown, input);
  EXPECT_GT(grows, 20);
  EXPECT_EQ(kelptest::UnpackGrowing(stream, int(input.size()) - 1, grown), -1);
  EXPECT_EQ(kelptest::UnpackGrowing(stream, 0, grown, &grows), -1);
  EXPECT_EQ(grows, 1);
  EXPECT_EQ(KelpDeCompressGrowing(stream.data(), int(stream.size()), nullptr, nullptr), -1);
  // The empty stream asks for no room at all.
  EXPECT_EQ(kelptest::UnpackGrowing(Compress({}), 0, grown, &grows), 0);
  EXPECT_EQ(grows, 0);

  std::mt19937 rng(17);
  Bytes fixed(input.size());
  for (int i = 0; i < 300; ++i) {
    Bytes damaged = stream;
    if (i % 10 == 0)
      damaged.resize(rng() % damaged.size());
    else
      damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
    const int n = KelpDeCompressBounded(damaged.data(), int(damaged.size()), fixed.data(), int(fixed.size()));
    ASSERT_EQ(kelptest::UnpackGrowing(damaged, int(input.size()), grown), n) << i;
    if (n > 0) {
      ASSERT_TRUE(std::equal(grown.begin(), grown.end(), fixed.begin())) << i;
    }
  }
}

TEST(KelpBounded, DamagedStreamsStayInBounds) {
  Bytes input = SourceText();
  Bytes stream = Compress(input);
  std::mt19937 rng(15);
  Bytes out(input.size() + 64);
  for (int i = 0; i < 300; ++i) {
    Bytes damaged = stream;
    damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
    int cap = int(input.size());
    std::fill(out.begin(), out.end(), 0x5A);
    int n = KelpDeCompressBounded(damaged.data(), int(damaged.size()), out.data(), cap);
    ASSERT_GE(n, -1);
    ASSERT_LE(n, cap);
    for (size_t k = size_t(cap); k < out.size(); ++k) ASSERT_EQ(out[k], 0x5A);
  }
}

// The bytes a list of commands stands for, or nothing when a copy reaches before the start.
bool Replay(const std::vector<Command>& commands, Bytes& out) {
  out.clear();
  for (const Command& c : commands) {
    if (c.len == 0) {
      out.push_back(c.literal);
      continue;
    }
    if (c.dist > int(out.size())) return false;
    for (int i = 0; i < c.len; ++i) out.push_back(out[out.size() - size_t(c.dist)]);
  }
  return true;
}

// The library's symbol search and model update against the plain reader (a linear walk over
// the frequencies with a division per symbol), on command lists no parse would make: every
// length and distance byte, skewed statistics that halve the models many times, and
// damaged copies of the streams.
TEST(KelpBounded, AgreesWithPlainReader) {
  std::mt19937 rng(16);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<Command> commands{Lit(uint8_t(rng()))};
    int produced = 1;
    const int skew = round % 4;  // 0: uniform; 1-3: ever stronger favourites
    auto pick = [&](int n) {
      int v = int(rng() % unsigned(n));
      for (int k = 0; k < skew; ++k) v = std::min(v, int(rng() % unsigned(n)));
      return v;
    };
    const int count = round == 11 ? 400000 : 20000;  // the last round runs the models long
    for (int i = 0; i < count; ++i) {
      if (rng() % 3 == 0 || produced < 4) {
        commands.push_back(Lit(uint8_t(skew == 3 ? 'e' : pick(256))));
        ++produced;
      } else {
        const int len = 4 + pick(255);
        commands.push_back(Copy(len, 1 + pick(std::min(produced, 65536))));
        produced += len;
      }
    }
    Bytes expected;
    ASSERT_TRUE(Replay(commands, expected));
    const Bytes stream = kelptest::EncodeCommands(commands);
    Bytes out(expected.size() + 16, 0xEE);
    ASSERT_EQ(KelpDeCompressBounded(stream.data(), int(stream.size()), out.data(), int(out.size())),
              int(expected.size()));
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    std::fill(out.begin(), out.end(), 0xEE);
    KelpDeCompressData(stream.data(), out.data());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));

    // A damaged stream the library accepts must say what the plain reader reads from it.
    for (int d = 0; d < 20; ++d) {
      Bytes damaged = stream;
      const size_t at = rng() % damaged.size();
      for (size_t k = at; k < std::min(damaged.size(), at + 1 + rng() % 4); ++k) damaged[k] ^= uint8_t(1 + rng() % 255);
      const int n = KelpDeCompressBounded(damaged.data(), int(damaged.size()), out.data(), int(out.size()));
      if (n < 0) continue;
      Bytes reread;
      ASSERT_TRUE(Replay(kelptest::ReadCommands(damaged), reread));
      ASSERT_EQ(reread.size(), size_t(n));
      ASSERT_TRUE(std::equal(reread.begin(), reread.end(), out.begin()));
    }
  }
}

// The library's models (sums kept in groups of symbols, a shortcut for symbol 0) against the
// plain model of the reference coder, at their edges: the first and last symbol of each
// group, symbol 0 and symbol 255 (the top and the bottom of the scale), one symbol repeated
// until its model has been halved many times, and inputs from empty to random.
TEST(KelpStream, ModelEdgesAgreeWithPlainModel) {
  const uint8_t edges[] = {0, 1, 31, 32, 63, 64, 127, 128, 223, 224, 254, 255};
  auto repeated = [](std::initializer_list<uint8_t> bytes, int times) {
    std::vector<Command> c;
    for (uint8_t b : bytes)
      for (int i = 0; i < times; ++i) c.push_back(Lit(b));
    return c;
  };
  std::vector<Command> cycling;
  for (int i = 0; i < 60000; ++i) cycling.push_back(Lit(edges[i % std::size(edges)]));
  std::vector<Command> copies{Lit(1), Lit(2), Lit(3), Lit(4)};
  int produced = 4;
  for (int len = 4; len <= 258; ++len) {
    for (int dist : {1, 2, 256, 257, 8192, 8193, 65535, 65536}) {
      if (dist > produced) continue;
      copies.push_back(Copy(len, dist));
      produced += len;
    }
  }
  const struct {
    const char* name;
    std::vector<Command> commands;
  } streams[] = {
      {"symbol 0 only, halved many times", repeated({0}, 300000)},
      {"symbol 255 only, halved many times", repeated({255}, 300000)},
      {"each group's last symbol in turn", repeated({31, 63, 95, 127, 159, 191, 223, 255}, 40000)},
      {"each group's first symbol in turn", repeated({32, 64, 96, 128, 160, 192, 224, 0}, 40000)},
      {"group edges cycling", cycling},
      {"every length at edge distances", copies},
  };
  for (const auto& c : streams) {
    SCOPED_TRACE(c.name);
    Bytes expected;
    ASSERT_TRUE(Replay(c.commands, expected));
    ExpectRoundTrip(expected, kelptest::EncodeCommands(c.commands));
  }

  // The last symbol of a stream is read with the code exactly at the lowest point of its
  // interval (the flush writes low itself): for the last symbol of a group that point is
  // the group's lowest one, where the search must not fall into the group below. Every edge
  // ends a stream once as a byte of the byte model (after the models have grown, with the
  // edges themselves, and in a fresh model) and once as the high byte of a distance in the
  // control model.
  std::vector<Command> longCopies{Lit(1), Lit(2), Lit(3), Lit(4)};
  for (int i = 0; i < 255; ++i) longCopies.push_back(Copy(258, 4));
  for (uint8_t e : edges) {
    SCOPED_TRACE(int(e));
    std::vector<Command> grown(cycling.begin(), cycling.begin() + 3001);
    grown.push_back(Lit(e));
    std::vector<Command> farCopy = longCopies;
    farCopy.push_back(Copy(5, e * 256 + 1));
    for (const auto* commands : {&grown, &farCopy}) {
      Bytes expected;
      ASSERT_TRUE(Replay(*commands, expected));
      ExpectRoundTrip(expected, kelptest::EncodeCommands(*commands));
    }
    ExpectRoundTrip({e}, kelptest::EncodeCommands({Lit(e)}));
  }

  const struct {
    const char* name;
    Bytes input;
  } inputs[] = {
      {"empty", {}},
      {"one byte 00", {0x00}},
      {"one byte FF", {0xFF}},
      {"all equal", Bytes(200000, 0xFF)},
      {"random", Random(100000, 17)},
      {"random, skewed to few symbols", Random(200000, 18, 3)},
  };
  for (const auto& c : inputs) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Compress(c.input);
    EXPECT_TRUE(stream == kelptest::ReferenceCompress(c.input));
    ExpectRoundTrip(c.input, stream);
  }
}

// Threads take turns on the library's state: each gets the stream it would get alone.
TEST(KelpLibrary, ThreadsTakeTurns) {
  static thread_local Bytes mine;
  auto collect = [](const void* block, int length) {
    const auto* b = static_cast<const uint8_t*>(block);
    mine.insert(mine.end(), b, b + length);
    return 0;
  };
  std::vector<Bytes> inputs, expected;
  for (uint32_t t = 0; t < 4; ++t) {
    inputs.push_back(Concat({Random(20000, 20 + t, 8), SourceText()}));
    expected.push_back(Compress(inputs.back()));
  }
  std::vector<int> failures(inputs.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < inputs.size(); ++t) {
    threads.emplace_back([&, t] {
      Bytes out(inputs[t].size());
      for (int round = 0; round < 5; ++round) {
        mine.clear();
        KelpCompressData(inputs[t].data(), int(inputs[t].size()), collect);
        if (mine != expected[t]) ++failures[t];
        int n = KelpDeCompressBounded(mine.data(), int(mine.size()), out.data(), int(out.size()));
        if (n != int(out.size()) || out != inputs[t]) ++failures[t];
      }
      Bytes().swap(mine);  // thread-local storage is not always reclaimed before leak checks
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(inputs.size(), 0));
}

TEST(KelpLibrary, ExportsItsFunctionsByName) {
  void* lib = dlopen(TARLIN_DIST_DIR "/Kelp.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"KelpCompressData", "KelpDeCompressData", "KelpDeCompressBounded", "KelpDeCompressGrowing"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
