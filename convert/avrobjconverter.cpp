/*
 * Turns an object image into code blocks, line records and source areas, which the base writer
 * saves. ReadImage checks the header, reads the file names first because records refer to them by
 * index, then walks the records. Code bytes gather in Run while addresses follow on, and CloseRun
 * hands them over at each gap and at the end.
 */
#include "convert/avrobjconverter.h"

namespace conv {

namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kRecordSize = 9;

std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

CAvrObjConverter::CAvrObjConverter(IESIFile* file, std::ostream& out) : CEsiWriter(file, out) {
  AddMemory(Code, "CODE", "%DefaultCodeMemory", 16, true);
  AddMemory(Data, "DATA", "%DefaultDataMemory", 8, false);
  CodeBytesPerUnit = 2;
}

void CAvrObjConverter::Convert(const std::string& inputPath, const std::string& outputPath) {
  CheckOutput(inputPath, outputPath);
  std::vector<std::uint8_t> image;
  if (!ReadWholeFile(inputPath, image) || image.empty()) Fail(NotFoundText(inputPath));
  ReadImage(image.data(), image.size(), inputPath);
  image.clear();
  Save(outputPath);
}

void CAvrObjConverter::ReadImage(const std::uint8_t* data, std::size_t size, const std::string& name) {
  // The size test comes first, so that data[8] is read only when the header is there.
  if (size < kHeaderSize || data[8] != kRecordSize) Fail("[Error]: unknown file format");
  const std::size_t names = Big32(data), first = Big32(data + 4);
  if (names > size || first < kHeaderSize || first > names || (names - first) % kRecordSize != 0)
    Fail("[Error]: " + name + ": the offsets of the header do not fit the file");

  // The names, each ended by a zero, and after them an empty one.
  for (std::size_t pos = names;;) {
    std::size_t end = pos;
    while (end < size && data[end] != 0) ++end;
    if (end >= size) Fail("[Error]: " + name + ": the file-name table has no end");
    if (end == pos) break;
    const char* file = Intern(std::string(reinterpret_cast<const char*>(data + pos), end - pos));
    Files.push_back(NewArea(file, nullptr));
    AddDependencyList({file});
    pos = end + 1;
  }

  for (std::size_t pos = first; pos < names; pos += kRecordSize) {
    const std::uint8_t* r = data + pos;
    const std::uint32_t address = (std::uint32_t(r[0]) << 16) | (std::uint32_t(r[1]) << 8) | r[2];
    esi::CLineInfo line{};
    line.Address = address;
    line.Line = (std::uint32_t(r[6]) << 8) | r[7];
    // A file index beyond the name table leaves the line without an area.
    line.Area = r[5] < Files.size() ? &Files[r[5]]->Info : nullptr;
    AddLine(line);
    // Addresses count words: a run from 0x100 holding 6 bytes goes on at 0x103.
    if (!Run.empty() && RunStart + Run.size() / 2 != address) CloseRun();
    if (Run.empty()) RunStart = address;
    // The two code bytes are stored in the reverse of their order in the record.
    Run.push_back(r[4]);
    Run.push_back(r[3]);
  }
  CloseRun();
}

void CAvrObjConverter::CloseRun() {
  if (Run.empty()) return;
  // Counted before the move, which may empty Run.
  const auto words = static_cast<std::uint32_t>(Run.size() / 2);
  AddCodeBlock(RunStart, words, std::move(Run));
  Run.clear();
}

}  // namespace conv
