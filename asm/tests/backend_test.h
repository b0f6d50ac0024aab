// Assembling sources through asmcmd from the back-end tests: messages as text, the bytes of
// the absolute code segment read back from the object file, and Intel HEX images of the
// outside tools read into the same form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "toolmsg/tool_message.h"
#include "tools/tests/driver_test_util.h"

namespace asmtest {

using namespace drivertest;

// Address -> byte. Code addresses count bytes (a word address w covers 2w and 2w+1).
using Image = std::map<std::uint32_t, std::uint8_t>;

// The bytes of the absolute segment of a memory (its default segment bears the memory's name).
inline Image ObjectImage(const fs::path& file, const char* memory, unsigned unitBytes) {
  Image image;
  IESIFile* f = esi::CreateFileObject(true);
  if (f->LoadFromFile(file.c_str())) {
    IESISection* s = f->GetSection(esi::kSegmentInfo);
    const auto* segs = static_cast<const esi::CSegmentInfo*>(s->GetData());
    for (int i = 0; i < s->GetCount(); ++i) {
      if (!segs[i].Name || std::string(segs[i].Name) != memory) continue;
      for (std::uint32_t k = 0; k < segs[i].SectionCount; ++k) {
        const esi::CSectionInfo& sec = segs[i].Sections[k];
        if (!sec.Data) continue;
        for (std::uint32_t b = 0; b < sec.Size * unitBytes; ++b) image[sec.Start * unitBytes + b] = sec.Data[b];
      }
    }
  }
  f->Release();
  return image;
}

// The names of the value records of an object file (symbols and predefined names), with the
// record's type byte: "name:type" in record order.
inline std::vector<std::string> ValueNames(const fs::path& file) {
  std::vector<std::string> names;
  IESIFile* f = esi::CreateFileObject(true);
  if (f->LoadFromFile(file.c_str())) {
    IESISection* s = f->GetSection(esi::kValueInfo);
    const auto* v = static_cast<const esi::CValueInfo*>(s->GetData());
    for (int i = 0; i < s->GetCount(); ++i)
      names.push_back(std::string(v[i].Name ? v[i].Name : "") + ":" + std::to_string(v[i].Type));
  }
  f->Release();
  return names;
}

// An Intel HEX file's data records (extended linear and segment addresses honoured).
inline Image HexImage(const std::string& text) {
  Image image;
  std::istringstream in(text);
  std::string line;
  std::uint32_t base = 0;
  auto byteAt = [](const std::string& l, std::size_t i) {
    return static_cast<std::uint8_t>(std::stoul(l.substr(1 + 2 * i, 2), nullptr, 16));
  };
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.size() < 11 || line[0] != ':') continue;
    const unsigned n = byteAt(line, 0);
    if (line.size() < 11 + 2 * n) continue;
    const std::uint32_t addr = (byteAt(line, 1) << 8) | byteAt(line, 2);
    const unsigned type = byteAt(line, 3);
    if (type == 0) {
      for (unsigned i = 0; i < n; ++i) image[base + addr + i] = byteAt(line, 4 + i);
    } else if (type == 2 && n == 2) {
      base = ((byteAt(line, 4) << 8) | byteAt(line, 5)) << 4;
    } else if (type == 4 && n == 2) {
      base = ((byteAt(line, 4) << 8) | byteAt(line, 5)) << 16;
    }
  }
  return image;
}

// The bytes in address order, as "XX" texts.
inline std::string Hex(const Image& image) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [a, b] : image) {
    (void)a;
    if (!out.empty()) out += ' ';
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

// The 16-bit words of an image of word units (word w at bytes 2w and 2w+1, low byte first),
// in address order, as "XXXX" texts.
inline std::string Words(const Image& image) {
  std::string out;
  for (auto it = image.begin(); it != image.end(); ++it) {
    if (it->first & 1) continue;
    const auto hi = image.find(it->first + 1);
    char b[8];
    std::snprintf(b, sizeof b, "%04X", unsigned(it->second) | unsigned(hi == image.end() ? 0 : hi->second) << 8);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// The first differing address of two images, as text ("" when equal).
inline std::string FirstDifference(const Image& ours, const Image& theirs) {
  auto a = ours.begin();
  auto b = theirs.begin();
  char buf[128];
  for (; a != ours.end() && b != theirs.end(); ++a, ++b) {
    if (a->first != b->first || a->second != b->second) {
      std::snprintf(buf, sizeof buf, "ours %04X:%02X, theirs %04X:%02X", a->first, a->second, b->first, b->second);
      return buf;
    }
  }
  if (a != ours.end() || b != theirs.end()) return "the images differ in length";
  return "";
}

inline bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

// A row of a back end's table of sources, each assembled on its own.
struct AsmCase {
  const char* name;
  const char* source;
  const char* code;      // the code in address order, as the table's rendering shows it
  const char* messages;  // "kind line:column text" lines
};

// One back end's plug-in driven through asmcmd in a scratch folder.
class BackEndTest : public ScratchTest {
 protected:
  virtual const char* Plugin() const = 0;
  virtual unsigned CodeUnitBytes() const { return 1; }

  RunResult Asm(std::vector<std::string> args) {
    args.insert(args.begin(), "-L" + Dist(Plugin()));
    args.insert(args.begin(), Dist("asmcmd"));
    return RunProgram(args, dir_);
  }
  // The message file's records as "kind line:column text" lines.
  std::string Messages(const std::string& name) {
    const std::string err = ReadFile(dir_ / (name.substr(0, name.rfind('.')) + ".err"));
    std::string out;
    for (const auto& r : toolmsg::ParseRecords(err))
      out +=
          std::to_string(r.kind) + " " + std::to_string(r.line) + ":" + std::to_string(r.column) + " " + r.text + "\n";
    return out;
  }
  // Assembles source as s.asm; the messages, with the code bytes in image_.
  std::string AsmText(const std::string& source, const std::string& name = "s.asm") {
    fs::remove(dir_ / (name.substr(0, name.rfind('.')) + ".obj"));
    WriteFile(dir_ / name, source);
    last_ = Asm({name});
    image_ = ObjectImage(dir_ / (name.substr(0, name.rfind('.')) + ".obj"), "CODE", CodeUnitBytes());
    return Messages(name);
  }
  bool ObjectWritten(const std::string& name = "s.obj") const { return fs::exists(dir_ / name); }

  // Each case: its messages, and its code as show renders the image.
  template <std::size_t N>
  void ExpectCases(const AsmCase (&cases)[N], std::string (*show)(const Image&) = Hex) {
    for (const AsmCase& c : cases) {
      EXPECT_EQ(AsmText(c.source), c.messages) << c.name;
      EXPECT_EQ(show(image_), c.code) << c.name;
    }
  }
  // Each case an error that ends its source: its messages, no code and no object file.
  template <std::size_t N>
  void ExpectRefused(const AsmCase (&cases)[N]) {
    for (const AsmCase& c : cases) {
      EXPECT_EQ(AsmText(c.source), c.messages) << c.name;
      EXPECT_TRUE(image_.empty()) << c.name;
      EXPECT_FALSE(ObjectWritten()) << c.name;
    }
  }

  RunResult last_;
  Image image_;
};

}  // namespace asmtest
