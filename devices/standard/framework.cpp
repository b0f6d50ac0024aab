/*
 * Shared groundwork of the devices: little-endian access to register storage, the device record
 * with its resource chain, and the line format of settings texts. The resources form one chain
 * reached from Data.Pins, which is given back on the last Release.
 */
#include "devices/standard/framework.h"

#include "core/strconv.h"

using core::Trim;
using core::TryStrToInt;

namespace bp {

std::uint32_t ReadStorage(const void* storage, std::uint32_t size) {
  const auto* b = static_cast<const std::uint8_t*>(storage);
  std::uint32_t v = 0;
  // Byte i lands in bits 8i to 8i+7, so the bytes 0x34, 0x12 read as 0x1234; size 0 gives 0.
  for (std::uint32_t i = 0; i < size && i < 4; ++i) v |= std::uint32_t(b[i]) << (8 * i);
  return v;
}

void WriteStorage(void* storage, std::uint32_t size, std::uint32_t value) {
  auto* b = static_cast<std::uint8_t*>(storage);
  for (std::uint32_t i = 0; i < size && i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

CDeviceBase::CDeviceBase(const char* name) : FName(name != nullptr ? name : "") {
  Data.Config = static_cast<dev::IConfig*>(static_cast<win::IDeviceViews*>(this));
  Data.Device = static_cast<dev::IDevice*>(static_cast<win::IDeviceViews*>(this));
  Data.DeviceViews = static_cast<win::IDeviceViews*>(this);
  Data.Name = FName.c_str();
  Data.Frequency = 1.0;
}

CDeviceBase::~CDeviceBase() = default;

// The destructor could no longer reach a derived class's FreeResources, hence the virtual call
// here.
unsigned CDeviceBase::Release() {
  // Resources go while the device is still whole.
  if (RefCount == 1) FreeResources();
  return CUnknownData<IDeviceBase>::Release();
}

void CDeviceBase::FreeResources() {
  dev::CResourceData* r = Data.Pins;
  while (r != nullptr) {
    // The link is read first because Release may delete the record that holds it.
    dev::CResourceData* next = r->Next;
    r->Resource->Release();
    r = next;
  }
  Data.Pins = Data.Memories = Data.Registers = Data.Flags = Data.Bits = nullptr;
}

void CDeviceBase::Error(const std::string& text) const {
  if (dev::ISendText* s = Data.SendText) s->SendText(2, text.c_str());
}

void CDeviceBase::OfferViews() {
  static const char* const types[] = {StandardView};
  Data.ViewsCount = 1;
  Data.ViewTypes = types;
}

HRESULT CDeviceBase::PublishConfig(std::string& buffer, std::string text) {
  buffer = std::move(text);
  Data.ConfigText = buffer.c_str();
  // The size counts the terminating zero. The text stays valid only until the next call with the
  // same buffer.
  Data.ConfigSize = static_cast<std::int32_t>(buffer.size() + 1);
  return S_OK;
}

std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> lines;
  if (text == nullptr) return lines;
  std::string_view s(text);
  while (!s.empty()) {
    // An empty line in the middle is kept as an empty string: "A", LF, LF, "B" gives three lines.
    const std::size_t p = s.find('\n');
    std::string_view line = s.substr(0, p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (p == std::string_view::npos) break;
    s.remove_prefix(p + 1);
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

bool ReadIntLine(const std::string& line, std::int32_t& value) { return TryStrToInt(Trim(line), value); }

CLibraryState& Library() {
  static CLibraryState state;
  return state;
}

}  // namespace bp
