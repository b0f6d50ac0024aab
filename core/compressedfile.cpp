#include "core/compressedfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "compress/kelp.h"
#include "core/paths.h"
#include "platform/runfiles.h"

namespace core {

namespace {

// The Kelp writer has no context argument; the library runs one compression at a time.
thread_local std::FILE* gBodyFile = nullptr;
thread_local bool gBodyFailed = false;

int WriteData(const void* block, int length) {
  if (!gBodyFile || length < 0 || (length > 0 && std::fwrite(block, static_cast<size_t>(length), 1, gBodyFile) != 1)) {
    gBodyFailed = true;
    return 0;
  }
  return 1;
}

void PutU32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The output of an unpacking, grown as the stream fills it up to the length the header
// announced: first to a size most bodies fit in, then by doubling.
struct CGrowth {
  std::vector<uint8_t>& data;
  size_t limit;
  size_t first;
  bool noMemory;
};

// Stored bodies seldom pack to less than a sixteenth of their size.
size_t FirstGuess(size_t packedSize) { return 16 * packedSize + 65536; }

void* Grow(void* context, int /*used*/, int needed, int* size) {
  auto& growth = *static_cast<CGrowth*>(context);
  if (needed < 0 || static_cast<size_t>(needed) > growth.limit) return nullptr;
  const size_t next =
      std::min(growth.limit, std::max({static_cast<size_t>(needed), growth.first, 2 * growth.data.size()}));
  try {
    growth.data.resize(next);  // keeps the bytes unpacked so far
  } catch (const std::bad_alloc&) {
    growth.noMemory = true;
    return nullptr;
  }
  *size = static_cast<int>(next);
  return growth.data.data();
}

}  // namespace

CCompressedFile::CCompressedFile(const std::string& fileName, uint32_t signature, uint32_t extraSize)
    : FFileName(fileName), FSignature(signature), FExtraSize(extraSize) {}

void CCompressedFile::Write(const void* data, size_t size, const void* extra) {
  if (size > static_cast<size_t>(INT_MAX))
    throw EWriteError("Cannot write file " + Quoted(FFileName) + ": the contents are too large");
  CReplacingFile file;
  if (!file.Open(ExpandFileName(FFileName)))
    throw EFCreateError("Cannot create file " + Quoted(FFileName) + ": " + std::strerror(errno));
  std::FILE* f = file.Handle();
  unsigned char header[12];
  PutU32(header, FSignature);
  PutU32(header + 4, 0);  // the extra offset, known after the body
  PutU32(header + 8, static_cast<uint32_t>(size));
  bool ok = std::fwrite(header, sizeof header, 1, f) == 1;
  if (ok) {
    static const unsigned char none = 0;
    gBodyFile = f;
    gBodyFailed = false;
    KelpCompressData(size ? data : &none, static_cast<int>(size), WriteData);
    gBodyFile = nullptr;
    ok = !gBodyFailed;
  }
  off_t end = ok ? ftello(f) : -1;
  ok = ok && end >= 12 && end <= static_cast<off_t>(UINT32_MAX);
  if (ok) {
    FExtraOffset = static_cast<uint32_t>(end);
    PutU32(header + 4, FExtraOffset);
    ok = fseeko(f, 4, SEEK_SET) == 0 && std::fwrite(header + 4, 4, 1, f) == 1 && fseeko(f, 0, SEEK_END) == 0;
  }
  if (ok && extra && FExtraSize > 0) ok = std::fwrite(extra, FExtraSize, 1, f) == 1;
  if (!ok || !file.Commit()) throw EWriteError("Cannot write file " + Quoted(FFileName) + ": " + std::strerror(errno));
  FOffsetKnown = true;
}

void CCompressedFile::WriteExtra(const void* data) {
  if (!FOffsetKnown) {
    // The offset stands in the header even while the extra block is still missing.
    CStdStream file(ExpandFileName(FFileName), "rb");
    uint32_t sig, offset;
    if (!file.IsOpen()) throw EFOpenError("Cannot open file " + Quoted(FFileName) + ": " + std::strerror(errno));
    if (!file.Read(&sig) || !file.Read(&offset) || offset < 12)
      throw EReadError("Wrong contents of file " + Quoted(FFileName));
    FExtraOffset = offset;
    FOffsetKnown = true;
  }
  CStdStream file(ExpandFileName(FFileName), "r+b");
  if (!file.IsOpen()) throw EFOpenError("Cannot open file " + Quoted(FFileName) + ": " + std::strerror(errno));
  if (FExtraSize == 0) return;
  bool ok = file.Seek(FExtraOffset, CSeekMode::smFromBeginning) && file.Write(data, FExtraSize);
  ok = file.Close() && ok;
  if (!ok) throw EWriteError("Cannot write file " + Quoted(FFileName) + ": " + std::strerror(errno));
}

bool CCompressedFile::IsCompressed() {
  FChecked = false;
  CStdStream file(ExpandFileName(FFileName), "rb");
  if (!file.IsOpen()) return false;
  long long length = file.Size();
  if (length < 12 || !file.Read(&FReadSignature) || !file.Read(&FExtraOffset) || !file.Read(&FUnpackedSize))
    return false;
  FOffsetKnown = true;
  long long packed = length - static_cast<long long>(FExtraSize) - 12;
  FPackedSize = packed < 0 ? 0 : static_cast<uint32_t>(packed > UINT32_MAX ? UINT32_MAX : packed);
  FChecked = packed >= 0 && length == static_cast<long long>(FExtraOffset) + FExtraSize;
  return FChecked;
}

bool CCompressedFile::OpenChecked(CStdStream& file) {
  if (!FChecked && !IsCompressed()) {
    if (!CStdStream(ExpandFileName(FFileName), "rb").IsOpen())
      throw EFOpenError("Cannot open file " + Quoted(FFileName) + ": " + std::strerror(errno));
    throw EReadError("Wrong contents of file " + Quoted(FFileName));
  }
  if (!file.Open(ExpandFileName(FFileName), "rb"))
    throw EFOpenError("Cannot open file " + Quoted(FFileName) + ": " + std::strerror(errno));
  return true;
}

void CCompressedFile::Read(std::vector<uint8_t>& data) {
  CStdStream file;
  OpenChecked(file);
  if (FPackedSize > static_cast<uint32_t>(INT_MAX) || FUnpackedSize > static_cast<uint32_t>(INT_MAX))
    throw EReadError("Wrong contents of file " + Quoted(FFileName));
  // The stream packs repeated bytes down to a few bits each, so a small file could announce
  // a body thousands of times its size and really unpack to it. The files kept in these
  // containers pack to a fraction of their body, not to a thousandth of it: a body longer
  // than the file can plausibly hold is refused before anything is unpacked.
  if (FUnpackedSize > MaxUnpackedSize(FPackedSize))
    throw EReadError("Wrong contents of file " + Quoted(FFileName) + ": the stored length is too large");
  std::vector<uint8_t> packed;
  data.clear();
  try {
    packed.resize(FPackedSize);  // no more than the file holds
  } catch (const std::bad_alloc&) {
    throw EReadError("Cannot read file " + Quoted(FFileName) + ": out of memory");
  }
  if (!file.Seek(12, CSeekMode::smFromBeginning) || (FPackedSize > 0 && !file.Read(packed.data(), FPackedSize)))
    throw EReadError("Cannot read file " + Quoted(FFileName));
  // The header's length is believed only when the body unpacks to exactly that many bytes,
  // and memory is set aside as the body fills it, so a damaged header cannot make the reader
  // hold memory the body never fills.
  CGrowth growth{data, FUnpackedSize, std::min<size_t>(FUnpackedSize, FirstGuess(FPackedSize)), false};
  static uint8_t none;
  const int got =
      KelpDeCompressGrowing(FPackedSize ? packed.data() : &none, static_cast<int>(FPackedSize), Grow, &growth);
  if (got != static_cast<int>(FUnpackedSize)) {
    data.clear();
    if (growth.noMemory)
      throw EReadError("Wrong contents of file " + Quoted(FFileName) + ": the stored length is too large");
    throw EReadError("Damaged contents of file " + Quoted(FFileName));
  }
  data.resize(FUnpackedSize);
}

void CCompressedFile::ReadExtra(void* data) {
  CStdStream file;
  OpenChecked(file);
  if (FExtraSize > 0 && (!file.Seek(FExtraOffset, CSeekMode::smFromBeginning) || !file.Read(data, FExtraSize)))
    throw EReadError("Cannot read file " + Quoted(FFileName));
}

}  // namespace core
