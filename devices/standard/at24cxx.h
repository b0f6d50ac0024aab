// "AT24Cxx": a serial EEPROM on a two-wire bus. The master drives "SCL" and "SDA"
// through links; the memory "EEPROM" keeps its content between sessions in a raw
// memory file (byte i of the file is byte i of the memory), saved when the device is
// deleted and before its file name changes.
#pragma once

#include <string>

#include "devices/standard/framework.h"

namespace bp {

class CFlash;

class CI2CChanel {
 public:
  // clang-format off
  enum State : std::uint8_t { Idle = 0, Receive = 2, Send = 3, Acknowledge = 4, Sent = 5, WaitAck = 6, NotAcknowledged = 7 };
  // clang-format on

  class CLine : public CBitImp {
   public:
    CLine(CI2CChanel& channel, const char* name, dev::CResourceData* next, bool twoSided);
    std::uint32_t LastLevel = 1;

   protected:
    CI2CChanel& FChannel;
  };
  class CSCL final : public CLine {
   public:
    CSCL(CI2CChanel& c, dev::CResourceData* next) : CLine(c, "SCL", next, false) {}
    void AfterWrite(unsigned, unsigned) override { FChannel.SclChanged(); }
  };
  class CSDA final : public CLine {
   public:
    CSDA(CI2CChanel& c, dev::CResourceData* next) : CLine(c, "SDA", next, true) {}
    void AfterWrite(unsigned, unsigned) override { FChannel.SdaChanged(); }
  };

  explicit CI2CChanel(CFlash& owner) : FOwner(owner) {}

  void SclChanged();
  void SdaChanged();
  void Reset();

  CSCL* SCL = nullptr;
  CSDA* SDA = nullptr;
  std::uint32_t Address = 0;
  std::int32_t BitCounter = 7, DataByte = 0, Shift = 0, Control = 0;
  State St = Idle;
  std::uint8_t Stage = 1;

 private:
  void Rising();
  void Falling();
  std::uint8_t Sample();
  void Drive(std::uint8_t v);
  CFlash& FOwner;
};

class CFlash final : public CDeviceBase {
 public:
  explicit CFlash(const char* name);
  ~CFlash() override;

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  // The largest part of the family holds 2 Mbit; a larger size is a mistyped setting.
  static constexpr std::int32_t MaxSize = 256 * 1024;

  // Refuses (with an error message, keeping the current settings) a text whose first line
  // is not a size from 1 to MaxSize; a missing second line is an empty file name.
  HRESULT SetConfig(const char* text) override;
  HRESULT PowerOn() override;
  HRESULT Properties() override;
  void FreeResources() override;

  // As the property dialog does when accepted. A size below 1 or above MaxSize is refused
  // (false).
  bool ApplyProperties(int size, const std::string& fileName, bool clear);

  std::uint8_t ReadByte(std::uint32_t& address);
  void WriteByte(std::uint32_t& address, std::uint8_t value);

  void Rebuild(bool clear);
  // Save reports a file that cannot be written as an error message (in the log while
  // the device is being deleted); a file that cannot be read leaves the memory alone.
  void Load(bool updateViews);
  void Save();
  void Clear(bool updateViews);

  std::int32_t Size = 1;
  std::string FileName;
  CI2CChanel Channel{*this};
  CMemoryImp* Memory = nullptr;

 private:
  bool FReleasing = false;
};

}  // namespace bp
