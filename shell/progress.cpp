#include "shell/progress.h"

void CProgressValue::Open(double from, double to, int count) {
  auto data = std::make_unique<CCountData>();
  data->From = from;
  data->To = to;
  data->Span = to - from;
  data->Count = count;
  data->Next = std::move(FTop);
  FTop = std::move(data);
}

void CProgressValue::EndAll() {
  // Unlinked one by one, so a deep stack does not recurse in the destructors.
  while (FTop) FTop = std::move(FTop->Next);
}

int CProgressValue::Begin(int count) {
  EndAll();
  Open(FFrom, FTo, count);
  FPosition = FFrom;
  return FPosition;
}

void CProgressValue::BeginNested(int count) {
  if (!FTop) return;
  const CCountData& t = *FTop;
  const double n = t.Count ? t.Count : 1;
  const double from = t.Done * t.Span / n + t.From;
  const double to = t.Done == t.Count ? t.To : (t.Done + 1) * t.Span / n + t.From;
  Open(from, to, count);
}

int CProgressValue::Step(int k) {
  while (FTop) {
    CCountData& t = *FTop;
    t.Done += k;
    if (t.Done != t.Count) {
      FPosition = int(t.Done * t.Span / (t.Count ? t.Count : 1) + t.From);
      break;
    }
    FPosition = int(t.To);
    FTop = std::move(t.Next);
    k = 1;  // the enclosing range takes one step
  }
  return FPosition;
}

int CProgressValue::Percent() const { return FSpan ? int((double(FPosition) - FFrom) * 100.0 / FSpan) : 0; }

std::string TrayTip(const std::string& text) {
  std::string tip = "Tarlin [" + text + "]";
  // Counted in characters, and cut before the lead byte of the 64th, so a multi-byte
  // (Cyrillic) character is never split in half.
  int characters = 0;
  for (std::size_t i = 0; i < tip.size(); ++i) {
    if ((static_cast<unsigned char>(tip[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (++characters > 63) {
      tip.resize(i);
      break;
    }
  }
  return tip;
}
