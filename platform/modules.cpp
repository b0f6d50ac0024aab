#include "platform/modules.h"

#include "platform/library_flags.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string RealPath(const char* path) {
  char* r = ::realpath(path, nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

std::string FolderOfFile(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return file.substr(0, slash == 0 ? 1 : slash);  // the root keeps its separator
}

}  // namespace

std::string LibraryFileProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct CClose {
    int fd;
    ~CClose() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Reads exactly n bytes at offset; false when the file does not hold them.
  auto readAt = [fd, size](void* to, std::size_t n, std::uint64_t offset) {
    if (offset > size || n > size - offset) return false;
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  };
  ElfW(Ehdr) header{};
  if (!readAt(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
    return "an ELF file of another word size";
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) return "no usable program headers";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!readAt(&segment, sizeof segment, header.e_phoff + std::uint64_t(i) * sizeof segment))
      return "the program headers lie past the end of the file (it is cut)";
    if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC || segment.p_type == PT_INTERP) {
      if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
        return "a segment lies past the end of the file (it is cut)";
    }
  }
  return std::string();
}

std::string ProgramFile() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ProgramFolder() { return FolderOfFile(ProgramFile()); }

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  std::string file;
  if (::dladdr(address, &info) && info.dli_fname && *info.dli_fname) file = RealPath(info.dli_fname);
  if (file.empty()) file = ProgramFile();
  return file;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no library named";
    return nullptr;
  }
  // The loader maps a library's segments as its program headers describe them and does not
  // check them against the file's length: a cut file would fault on the first touch of a
  // page past its end, and a FIFO would hold the open. A named file is checked first.
  if (path.find('/') != std::string::npos) {
    const std::string problem = LibraryFileProblem(path);
    if (!problem.empty()) {
      if (error) *error = path + ": " + problem;
      return nullptr;
    }
  }
  void* handle = ::dlopen(path.c_str(), kLibraryLoadFlags);
  if (!handle && error) {
    const char* why = ::dlerror();
    *error = why ? why : "unknown reason";
  }
  return handle;
}

void* LibrarySymbol(void* handle, const char* name) { return handle && name ? ::dlsym(handle, name) : nullptr; }

void CloseLibrary(void* handle) {
  if (handle) ::dlclose(handle);
}

bool CSharedLibrary::Open(const std::string& path) {
  Close();
  FError.clear();
  FHandle = OpenLibrary(path, &FError);
  return FHandle != nullptr;
}

void CSharedLibrary::Close() {
  CloseLibrary(FHandle);
  FHandle = nullptr;
}

void* CSharedLibrary::Symbol(const char* name) const { return LibrarySymbol(FHandle, name); }

std::string LibraryFileOf(void* handle) {
  link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return RealPath(map->l_name);
}
