// The running program's own file and folder, the file of the module that holds a piece
// of code, and shared libraries loaded at run time. Every part of the system that looks
// for files beside itself or loads a library by its path goes through here, so the way
// the platform answers those questions lives in one place.
#pragma once

#include <optional>
#include <string>

// Absolute path of the running program's file; empty when the platform cannot tell.
std::string ProgramFile();
// Folder of the running program's file, without a trailing separator; empty when unknown.
std::string ProgramFolder();
// Canonical absolute path of the module (program or shared library) whose code or data
// holds address; the program's file when the loader does not know the address.
std::string ModuleFileOf(const void* address);

// Owns one library loaded by path with its symbols resolved now and kept local to it.
// A path without '/' is looked up by the loader's own search (the library path), not in
// the current folder. The library finds its own dependencies beside itself through its
// $ORIGIN run path, so no folder is made current while it loads.
class CSharedLibrary {
 public:
  CSharedLibrary() = default;
  explicit CSharedLibrary(const std::string& path) { Open(path); }
  ~CSharedLibrary() { Close(); }
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  // Loads the library, closing any held before. False on failure (also for an empty path,
  // which would give the program's own handle), with the loader's reason in Error().
  bool Open(const std::string& path);
  void Close();

  bool IsOpen() const { return FHandle != nullptr; }
  void* Handle() const { return FHandle; }
  // The address of an export; null when it is missing or nothing is loaded.
  void* Symbol(const char* name) const;
  template <class T>
  T Proc(const char* name) const {
    return reinterpret_cast<T>(Symbol(name));
  }
  // The loader's reason for the last failed Open; empty after a successful one.
  const std::string& Error() const { return FError; }

 private:
  void* FHandle = nullptr;
  std::string FError;
};

// A library named by a path is loaded first by the program "loadprobe" beside the running
// program, in a child process of its own, and here only when that child survived: a library
// whose records take the system's loader down ends the child, not this program. The files
// that passed are remembered by their stamps (device, inode, size, change and write times)
// in "LoadProbe.lst" beside the probe, so an unchanged library is not loaded twice at
// start-up. Without the probe program (test programs outside the start folder) libraries
// load directly.
// Empty when the probe loaded the library, or no probe is used; otherwise the reason.
std::string ProbeLibrary(const std::string& path);

// Runs the probe program on the library in a child process: empty when the child answered
// that the library loaded there, or that the loader refused it (the load in this program
// then gives the loader's own reason); otherwise what became of the child, which vouches for
// nothing. No value when no child could be started or waited for.
std::optional<std::string> RunLoadProbe(const std::string& probe, const std::string& library);

// Empty when path names a regular ELF file of this machine's word size whose program headers
// and loaded segments lie within the file; otherwise the reason. Never blocks on a FIFO.
std::string LibraryFileProblem(const std::string& path);

// The same services on bare handles, for owners that keep handles in lists of their own.
// OpenLibrary gives null on failure and the loader's reason in *error when error is set.
void* OpenLibrary(const std::string& path, std::string* error = nullptr);
void* LibrarySymbol(void* handle, const char* name);
void CloseLibrary(void* handle);
// Canonical absolute path of the file a loaded library came from; empty when unknown.
std::string LibraryFileOf(void* handle);
