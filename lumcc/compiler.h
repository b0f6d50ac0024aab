// lumcc: the C compiler of the Lumcpu teaching processor. One call compiles one source
// into code bytes, an assembler listing, line records and an ESI object file; a failure
// is reported on the console and in the message file.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace lumcc {

struct COptions {
  bool LineRecords = false;   // break values on line records ("-b", "-t")
  bool TestMode = false;      // exit() and abort() end the pass ("-t")
  std::string OutDir = ".";   // where the listing and the message file go
  std::string LibraryFolder;  // where parser.so and Esilib.so are; empty: the program's folder
  bool WriteEsi = true;       // tests that only look at the code leave the object file out
  // The last code address plus one and the data memory's size. Only the benchmark lifts
  // them, to time the generation of sources larger than the processor holds.
  unsigned CodeLimit = 255;
  unsigned DataLimit = 256;
};

// One line record as the console shows it.
struct CLineRecord {
  std::uint32_t Line = 0;
  std::uint32_t Address = 0;
  std::uint32_t Break = 0;  // the first break value, 0 for a plain line
};

// What a successful compilation produced, for tests and the benchmark.
struct COutput {
  std::vector<std::uint8_t> Code;
  std::vector<CLineRecord> Lines;
  std::map<std::string, std::int32_t> Globals;  // data address of each global variable
  std::int32_t MainLoopEnd = -1;                // address of the jump that restarts main
};

// Compiles source; writes the ESI file esiName (unless options.WriteEsi is off), the
// listing and, on failure, the message file. Returns 0 on success, -1 after an error.
int Compile(const std::string& source, const std::string& esiName, const COptions& options, std::ostream& console,
            COutput* output = nullptr);

}  // namespace lumcc
