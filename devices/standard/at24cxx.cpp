/*
 * Emulates a two-wire serial EEPROM whose bytes live in memory and can be backed by a file.
 * SclChanged sorts clock edges into Rising, which samples SDA, and Falling, which changes it;
 * SdaChanged picks out START and STOP. Completed bytes pass through ReadByte and WriteByte to the
 * memory that Rebuild creates. Load fills that memory from the file, and Save writes it back when
 * the device is released or given another file name.
 */
#include "devices/standard/at24cxx.h"

#include <cstring>
#include <vector>

#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "core/strconv.h"
#include "devices/standard/views/deviceviews.h"
#include "platform/runfiles.h"

using core::AddLogLine;
using core::BeginRelativeOperation;
using core::CBaseDir;
using core::ChangeStartPathBase;
using core::CorrectFilePath;
using core::CStdStream;
using core::EndRelativeOperation;
using core::ExpandFileName;
using core::RegisterStartPathHandler;
using core::UnRegisterStartPathHandler;
using core::UpperCase;

namespace bp {

CI2CChanel::CLine::CLine(CI2CChanel& channel, const char* name, dev::CResourceData* next, bool twoSided)
    : CBitImp(OwnFlags, name, next), FChannel(channel) {
  if (twoSided) MakeTwoSided();
  EnableAfterWrite();
}

void CI2CChanel::Reset() {
  *SCL->Bytes() = 1;
  SCL->LastLevel = 1;
  *SDA->Bytes() = 1;
  *SDA->WriteBytes() = 1;
  SDA->LastLevel = 1;
  // Bits are numbered from 7 down to 0, so 7 means that a new byte is about to begin.
  BitCounter = 7;
  St = Idle;
}

void CI2CChanel::SclChanged() {
  const std::uint8_t level = *SCL->Bytes();
  if (level == SCL->LastLevel) return;
  SCL->LastLevel = level;
  if (level != 0)
    Rising();
  else
    Falling();
}

void CI2CChanel::SdaChanged() {
  // Either side can pull the line low, so the bus level is the AND of the host's value and the
  // device's own: 1 and 0 give 0.
  const std::uint8_t level = *SDA->WriteBytes() & *SDA->Bytes();
  if (level == SDA->LastLevel) return;
  SDA->LastLevel = level;
  FOwner.NotifyRead(SCL->Bytes(), 1);
  // With the clock low an SDA change is ordinary data; only a change while SCL is high marks a
  // START or STOP.
  if (*SCL->Bytes() == 0) return;
  if (level != 0) {  // STOP
    BitCounter = 7;
    St = Idle;
  } else {  // START
    // Address is deliberately not touched here: a host sets it in a write transfer, then sends a
    // second START and reads from that address.
    St = Receive;
    Stage = 1;
    Control = 0;
    BitCounter = 7;
  }
}

std::uint8_t CI2CChanel::Sample() {
  FOwner.NotifyRead(SDA->WriteBytes(), 1);
  return *SDA->WriteBytes() & *SDA->Bytes() & 1;
}

void CI2CChanel::Drive(std::uint8_t v) {
  *SDA->Bytes() = v;
  FOwner.NotifyWrite(SDA->Bytes(), 1);
  // Records the device's own change in LastLevel, so that it is not mistaken for an edge at the
  // next host write. Falling is the caller, with SCL low, so no START or STOP results.
  SdaChanged();
}

void CI2CChanel::Rising() {
  switch (St) {
    case Receive:
      // Each of the eight bits is set or cleared explicitly, so Shift needs no reset between
      // bytes.
      if (Sample())
        Shift |= 1 << BitCounter;
      else
        Shift &= ~(1 << BitCounter);
      if (BitCounter != 0) {
        --BitCounter;
      } else {
        DataByte = Shift & 0xFF;
        BitCounter = 7;
        St = Acknowledge;
      }
      break;
    case WaitAck:
      // A high ninth bit ends the read: the device then ignores the clock until a START or STOP. A
      // low one asks for the byte at the next address.
      if (Sample()) {
        St = NotAcknowledged;
      } else {
        ++Address;
        St = Send;
        Stage = 3;
        DataByte = FOwner.ReadByte(Address);
      }
      break;
    default: break;
  }
}

void CI2CChanel::Falling() {
  switch (St) {
    case Send:
      // The bit goes out while the clock is low, ready for the host to sample at the rising edge.
      Drive((DataByte >> BitCounter) & 1);
      if (BitCounter != 0)
        --BitCounter;
      else {
        BitCounter = 7;
        St = Sent;
      }
      break;
    case Acknowledge:
      // Two falling edges arrive in this state. The first, after the eighth data bit, finds SDA
      // released and pulls it low as the acknowledge; the second, after the ninth clock, finds it
      // low and handles the byte received.
      if (*SDA->Bytes() != 0) {
        Drive(0);
        break;
      }
      switch (Stage) {
        case 1:
          Control = DataByte & 0xFE;
          if (DataByte & 1) {
            St = Send;
            Stage = 3;
            DataByte = FOwner.ReadByte(Address);
            // This same falling edge must already put out bit 7 of the first byte, hence the
            // direct call in the new state.
            Falling();
          } else {
            St = Receive;
            Stage = 2;
          }
          break;
        case 2:
          // Bits 1 to 3 of the control byte become address bits 8 to 10. Control 0xA4 gives 4 << 7
          // = 0x200, and with a second byte of 0x10 the address is 0x210.
          Address = (static_cast<std::uint32_t>(Control & 0x0E) << 7) | static_cast<std::uint32_t>(DataByte);
          St = Receive;
          Stage = 3;
          break;
        default:
          // Further data bytes stay in stage 3, so one transfer can fill consecutive addresses.
          FOwner.WriteByte(Address, static_cast<std::uint8_t>(DataByte));
          St = Receive;
          ++Address;
          break;
      }
      // Ends the acknowledge by releasing SDA. When sending has begun, the line already carries
      // the first data bit, which a release would overwrite.
      if (St != Send) Drive(1);
      break;
    case Sent:
      // The eighth bit has been clocked out; the device lets go of SDA so that the host can answer
      // on the ninth clock.
      St = WaitAck;
      Drive(1);
      break;
    default: break;
  }
}

CFlash::CFlash(const char* name) : CDeviceBase(name) {
  Data.Type = "AT24Cxx";
  Channel.SDA = new CI2CChanel::CSDA(Channel, nullptr);
  Channel.SCL = new CI2CChanel::CSCL(Channel, &Channel.SDA->Data);
  Data.Pins = Data.Memories = Data.Registers = Data.Flags = Data.Bits = &Channel.SCL->Data;
  PublishProperties();
  // The handler captures this, so the destructor has to unregister it.
  RegisterStartPathHandler(this, [this] { FileName = ChangeStartPathBase(FileName); });
}

CFlash::~CFlash() { UnRegisterStartPathHandler(this); }

HRESULT CFlash::GetConfig() {
  static std::string buffer;  // shared by every EEPROM
  return PublishConfig(buffer, JoinLines({std::to_string(static_cast<std::uint32_t>(Size)), FileName}));
}

HRESULT CFlash::SetConfig(const char* text) {
  if (text == nullptr) {
    Size = 1;
    FileName.clear();
    Rebuild(false);
    return S_OK;
  }
  const std::vector<std::string> lines = SplitLines(text);
  std::int32_t size = 0;
  if (lines.empty() || !ReadIntLine(lines[0], size) || size < 1 || size > MaxSize) {
    Error("Settings of the EEPROM are not valid: the first line must give the size in bytes (1 to " +
          std::to_string(MaxSize) + "), the second the memory file");
    // Rejected settings leave an existing memory alone, but a device that has none yet still gets
    // one.
    if (Memory == nullptr) Rebuild(false);
    return E_FAIL;
  }
  Size = size;
  FileName = lines.size() > 1 ? lines[1] : std::string();
  try {
    Rebuild(false);
  } catch (const std::exception&) {
    // Nothing may leave the plug-in: the device keeps a memory of the smallest size.
    Error("The EEPROM memory of " + std::to_string(size) + " bytes cannot be allocated");
    Size = 1;
    Rebuild(false);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CFlash::PowerOn() {
  CDeviceBase::PowerOn();
  Channel.Reset();
  return S_OK;
}

void CFlash::FreeResources() {
  // The host is taking the device down: its message pane may already be gone.
  FReleasing = true;
  // Must run while Memory still exists. The pointers are cleared afterwards, and the null checks
  // in Save, Load, ReadByte and WriteByte rely on that.
  Save();
  CDeviceBase::FreeResources();
  Memory = nullptr;
  Channel.SCL = nullptr;
  Channel.SDA = nullptr;
}

std::uint8_t CFlash::ReadByte(std::uint32_t& address) {
  if (Memory == nullptr) return 0xFF;
  // Address is a reference, so the wrapped value also goes back to the channel: with 256 bytes,
  // address 256 becomes 0 and counting continues from there.
  if (address >= Memory->Data.Count) address %= Memory->Data.Count;
  return Memory->Bytes()[address];
}

void CFlash::WriteByte(std::uint32_t& address, std::uint8_t value) {
  if (Memory == nullptr) return;
  if (address >= Memory->Data.Count) address %= Memory->Data.Count;
  Memory->Bytes()[address] = value;
}

void CFlash::Rebuild(bool clear) {
  std::vector<std::uint8_t> kept;
  if (Memory != nullptr && !clear) {
    // Growing from 256 to 512 bytes keeps all 256 and leaves the rest 0xFF; shrinking cuts off the
    // end.
    const std::size_t n = std::min<std::size_t>(Memory->Data.Size, static_cast<std::size_t>(Size));
    kept.assign(Memory->Bytes(), Memory->Bytes() + n);
  }
  if (Memory != nullptr) Memory->Release();
  Memory = new CMemoryImp(OwnFlags, "EEPROM", static_cast<std::uint32_t>(Size), 8, nullptr, &Channel.SCL->Data);
  // The host's lists must start at the new memory, which links on to SCL and SDA.
  Data.Pins = Data.Memories = &Memory->Data;
  // Bytes no file and no earlier content set read as erased.
  std::memset(Memory->Bytes(), 0xFF, Memory->Data.Size);
  if (!kept.empty()) {
    std::memcpy(Memory->Bytes(), kept.data(), kept.size());
  } else if (!clear) {
    // The file is read only when there was no earlier memory to carry over and no clearing was
    // asked for.
    Load(false);
  }
  ResourcesChanged();
}

void CFlash::Load(bool updateViews) {
  if (FileName.empty() || Memory == nullptr) return;
  BeginRelativeOperation(CBaseDir::bdStartPath);
  const std::string path = ExpandFileName(CorrectFilePath(FileName));
  EndRelativeOperation();
  CStdStream in;
  if (!in.Open(path, "rb")) return;  // a missing file leaves the memory as it is
  // A file shorter than the memory changes only the leading bytes; the rest keep their values.
  const std::size_t got = std::fread(Memory->Bytes(), 1, Memory->Data.Size, in.Handle());
  (void)got;
  if (updateViews) NeedUpdate(1);
}

void CFlash::Save() {
  if (FileName.empty() || Memory == nullptr) return;
  BeginRelativeOperation(CBaseDir::bdStartPath);
  const std::string path = ExpandFileName(CorrectFilePath(FileName));
  EndRelativeOperation();
  if (WriteReplacingFile(path, std::string_view(reinterpret_cast<const char*>(Memory->Bytes()), Memory->Data.Size)))
    return;
  const std::string text = "The EEPROM memory cannot be written to \"" + path + "\"";
  if (FReleasing)
    AddLogLine("%s", text.c_str());
  else
    Error(text);
}

void CFlash::Clear(bool updateViews) {
  if (Memory != nullptr) std::memset(Memory->Bytes(), 0xFF, Memory->Data.Size);
  if (updateViews) NeedUpdate(1);
}

bool CFlash::ApplyProperties(int size, const std::string& fileName, bool clear) {
  // Refuses a bad size before anything is saved or changed.
  if (size < 1 || size > MaxSize) return false;
  const bool nameChanged = UpperCase(fileName) != UpperCase(FileName);
  // The contents reach their old file before the device moves to another one.
  if (nameChanged) Save();
  // A new size needs a new memory object; at the same size the existing one is refilled or cleared
  // in place.
  if (size != Size) {
    Size = size;
    FileName = fileName;
    Rebuild(clear);
  } else if (nameChanged) {
    FileName = fileName;
    if (clear)
      Clear(true);
    else
      Load(true);
  } else if (clear) {
    Clear(true);
  }
  return true;
}

HRESULT CFlash::Properties() {
  FlashProperties(*this);
  return S_OK;
}

}  // namespace bp
