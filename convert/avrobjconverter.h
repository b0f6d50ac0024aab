// objconv's reader: AVR Studio object files, which list every instruction word of an AVR
// program with its word address and the source file and line it came from, turned into
// code blocks of 16-bit words, line records and one area per source file.
//
// The header's offsets, the record area and the file-name table are checked against the
// file before anything is read; a file that does not hold together is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/esiwriter.h"

namespace conv {

class CAvrObjConverter : public CEsiWriter {
 public:
  CAvrObjConverter(IESIFile* file, std::ostream& out);

  // Reads the input file and saves the ESI file; throws CConvertError on any failure.
  void Convert(const std::string& inputPath, const std::string& outputPath);
  // Only reads an image already in memory into the model (name is used in messages).
  void ReadImage(const std::uint8_t* data, std::size_t size, const std::string& name);

 private:
  void CloseRun();

  CMemory Code, Data;
  std::vector<CArea*> Files;
  std::uint32_t RunStart = 0;
  std::vector<std::uint8_t> Run;
};

}  // namespace conv
