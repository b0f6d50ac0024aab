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

int CProgressValue::Percent() const {
  return FSpan ? int((double(FPosition) - FFrom) * 100.0 / FSpan) : 0;
}

std::string TrayTip(const std::string& text) {
  std::string tip = "Tarlin [" + text + "]";
  if (tip.size() > 63) tip.resize(63);
  return tip;
}
