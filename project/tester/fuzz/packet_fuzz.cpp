// The packet readers on arbitrary text: the settings file (as lines, and through the
// dialog's model from a file), and a report table text used as the format of a line.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "project/tester/packet.h"
#include "project/tester/packetdialogmodel.h"
#include "tools/dev/scratch.h"

using core::CStringList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = devscratch::MakeFolder("packet_fuzz");
  const std::string text(reinterpret_cast<const char*>(data), size);
  CStringList lines;
  lines.SetText(text);
  CPacketSettings settings;
  std::vector<std::string> messages;
  ReadPacketSettings(lines.ToVector(), settings, messages);

  {
    std::ofstream out(folder + "/input.pkt", std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
  }
  CPacketTestingModel model{settings, folder};
  try {
    model.Load("input.pkt");
  } catch (const std::exception&) {}

  // A report text of the language file: formatted with fewer values than it may ask for.
  FormatTableText(text, {"name", "+", "", "", ""});
  FormatTableText(text, {});
  return 0;
}
