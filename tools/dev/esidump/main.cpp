// esidump: lists the sections and records of ESI files.
//   esidump [-s] FILE...     -s: sections only
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "objfile/esi.h"
#include "objfile/esi_dump.h"
#include "objfile/kelp_binding.h"
#include "platform/modules.h"

namespace {

// An empty program folder becomes ".", so the path built from it in main stays relative to the
// current folder and does not turn into "/../dist".
std::string ExeFolder() {
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace

int main(int argc, char** argv) {
  bool headersOnly = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-s") == 0) {
    headersOnly = true;
    first = 2;
  }
  if (first >= argc) {
    std::cerr << "usage: esidump [-s] FILE...\n";
    return 2;
  }
  // A development program: Kelp.so is in the start folder beside devbin.
  esi::SetKelpFolder(ExeFolder() + "/../dist");

  char logName[] = "/tmp/esidump_XXXXXX";
  // mkstemp replaces the X's in logName and creates the file. Only the name is needed from here
  // on, so the descriptor is closed at once; its value still tells whether there is a log to use
  // and to remove.
  const int logFd = mkstemp(logName);
  if (logFd >= 0) close(logFd);
  int rc = 0;
  for (int i = first; i < argc; ++i) {
    IESIFile* f = esi::CreateFileObject(false);
    if (logFd >= 0) f->SetLog(logName);
    // Counts the files without the option: "-s a b" gives 4 - 2 = 2, so each listing gets a
    // heading.
    if (argc - first > 1) std::cout << "== " << argv[i] << "\n";
    if (f->LoadFromFile(argv[i])) {
      std::cout << "image " << f->GetImageSize() << " bytes, " << f->GetSectionCount() << " sections"
                << (esi::HasPredefinedTypes(f) ? ", predefined types" : "") << "\n";
      esi::DumpFile(f, std::cout, headersOnly);
    } else {
      // The log is detached from the object before it is read back here.
      f->SetLog(nullptr);
      std::cerr << "esidump: cannot load " << argv[i] << "\n";
      std::ifstream log(logName);
      std::string line;
      while (std::getline(log, line)) std::cerr << "  " << line << "\n";
      // One failed file makes the exit code 1, but the remaining files are still listed.
      rc = 1;
    }
    f->Release();
  }
  if (logFd >= 0) unlink(logName);
  return rc;
}
