/*
 * Plays the converter's side of a serial link, one clock edge at a time. The SCLK hook passes
 * rising edges to ChannelStep, which lets StartFrame choose direction and register when no bits
 * are pending, then moves one bit through Shift. Execute runs independently of the link and
 * toggles DRDY from a random countdown that PowerOn first sets.
 */
#include "devices/standard/ad7712.h"

namespace bp {

CAD7712::CClk::CClk(CAD7712& owner, dev::CResourceData* next) : CBitImp(OwnFlags, "SCLK", next), FOwner(owner) {
  EnableAfterWrite();
}

void CAD7712::CClk::AfterWrite(unsigned, unsigned) {
  const std::uint8_t level = *WriteBytes();
  // A write that repeats the current level is not an edge and must not shift a bit.
  if (level == LastLevel) return;
  LastLevel = level;
  if (level != 0) FOwner.ChannelStep();
}

CAD7712::CAD7712(const char* name) : CDeviceBase(name) {
  Data.Type = "AD7712";
  DRDY = &(new CBitImp(OwnFlags, "DRDY", nullptr))->Data;
  SDATA = &(new CBitImp(OwnFlags, "SDATA", DRDY))->Data;
  SCLK = new CClk(*this, SDATA);
  TFS = &(new CBitImp(OwnFlags, "TFS", &SCLK->Data))->Data;
  RFS = &(new CBitImp(OwnFlags, "RFS", TFS))->Data;
  A0 = &(new CBitImp(OwnFlags, "A0", RFS))->Data;
  Clbr = &(new CRegisterImp(OwnFlags, "Clbr", 32, A0))->Data;
  DataReg = &(new CRegisterImp(OwnFlags, "Data", 24, Clbr))->Data;
  Ctrl = &(new CRegisterImp(OwnFlags, "Ctrl", 24, DataReg))->Data;
  // The resources form one linked chain, so Ctrl heads all of them while A0 starts at the one-bit
  // lines.
  Data.Pins = Data.Memories = Data.Registers = Ctrl;
  Data.Flags = Data.Bits = A0;
  PublishExecute();
}

HRESULT CAD7712::PowerOn() {
  CDeviceBase::PowerOn();
  for (dev::CResourceData* r : {RFS, TFS, A0, DRDY}) *static_cast<std::uint8_t*>(r->ReadValue) = 1;
  for (dev::CResourceData* r : {Ctrl, DataReg, Clbr}) WriteStorage(r->ReadValue, r->Size, 0);
  ChannelMode = Idle;
  BitsLeft = 0;
  SCLK->LastLevel = 1;
  *SCLK->Bytes() = 1;
  Countdown = NextCountdown();
  return S_OK;
}

unsigned CAD7712::Execute() {
  if (Countdown != 0) {
    --Countdown;
    return 1;
  }
  auto* drdy = static_cast<std::uint8_t*>(DRDY->ReadValue);
  *drdy = *drdy ? 0 : 1;
  // A draw of 5000 gives 5000 counting calls, and the next call toggles the line: 5001 steps.
  Countdown = NextCountdown();
  NotifyWrite(drdy, 1);
  return 1;
}

void CAD7712::StartFrame() {
  // RFS is tested first, so a read wins when RFS and TFS are both low.
  if (Line(RFS) == 0) {
    const dev::CResourceData* r = Line(A0) ? DataReg : Ctrl;
    Shift = ReadStorage(r->ReadValue, r->Size) & 0xFFFFFF;
    BitsLeft = 24;
    ChannelMode = Sending;
  } else if (Line(TFS) == 1) {
    ChannelMode = Idle;
    BitsLeft = 0;
  } else {
    BitsLeft = Line(A0) ? 32 : 24;
    Shift = 0;
    ChannelMode = Receiving;
  }
}

void CAD7712::ChannelStep() {
  // The edge that opens a frame also carries its first bit, so 24 bits take 24 edges. BitsLeft is
  // still zero afterwards if neither strobe is low.
  if (BitsLeft == 0) StartFrame();
  if (BitsLeft == 0) return;
  --BitsLeft;
  auto* sdata = static_cast<std::uint8_t*>(SDATA->ReadValue);
  if (ChannelMode == Sending) {
    *sdata = (Shift >> BitsLeft) & 1;
    NotifyWrite(sdata, 1);
  } else if (ChannelMode == Receiving) {
    Shift <<= 1;
    NotifyRead(sdata, 1);
    Shift |= *sdata & 1;
    if (BitsLeft == 0) {
      if (Line(A0))
        WriteStorage(Clbr->ReadValue, Clbr->Size, Shift);
      else
        WriteStorage(Ctrl->ReadValue, Ctrl->Size, Shift & 0xFFFFFF);
    }
  }
}

}  // namespace bp
