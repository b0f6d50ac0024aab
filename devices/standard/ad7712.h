// "AD7712": the serial interface of an AD7712 converter. Three registers (Ctrl, Data,
// Clbr) shifted bit by bit on rising SCLK edges, most significant bit first, and a
// data-ready line that changes level every 5001 to 5100 steps.
#pragma once

#include <random>

#include "devices/standard/framework.h"

namespace bp {

class CAD7712 final : public CDeviceBase {
 public:
  explicit CAD7712(const char* name);

  HRESULT PowerOn() override;
  unsigned Execute() override;

  enum Mode : std::uint8_t { Idle = 0, Sending = 1, Receiving = 2 };

  // The SCLK line: its after-write hook is the edge detector.
  class CClk final : public CBitImp {
   public:
    CClk(CAD7712& owner, dev::CResourceData* next);
    void AfterWrite(unsigned, unsigned) override;
    std::uint32_t LastLevel = 1;

   private:
    CAD7712& FOwner;
  };

  dev::CResourceData *A0, *RFS, *TFS, *DRDY, *SDATA, *Ctrl, *DataReg, *Clbr;
  CClk* SCLK;
  Mode ChannelMode = Idle;
  std::uint32_t BitsLeft = 0, Shift = 0, Countdown = 0;

 private:
  void ChannelStep();
  void StartFrame();
  std::uint8_t Line(dev::CResourceData* r) const {
    NotifyRead(r->WriteValue, 1);
    return *static_cast<std::uint8_t*>(r->WriteValue) & 1;
  }
  std::uint32_t NextCountdown() { return 5000 + std::uniform_int_distribution<std::uint32_t>(0, 99)(FRandom); }
  std::minstd_rand FRandom;
};

}  // namespace bp
