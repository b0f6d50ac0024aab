// The progress of long operations as a stack of nested ranges: one more step of an inner
// loop becomes a position of the whole operation. In job mode the progress goes into the
// tip of the tray icon (where the desktop has one).
#pragma once

#include <memory>
#include <string>

class CProgressValue {
 public:
  CProgressValue(int from, int to) : FFrom(from), FTo(to), FSpan(to - from) {}
  ~CProgressValue() { EndAll(); }
  CProgressValue(const CProgressValue&) = delete;
  CProgressValue& operator=(const CProgressValue&) = delete;

  int Begin(int count);
  void BeginNested(int count);
  int Step(int k);
  int Percent() const;
  int Position() const { return FPosition; }
  bool IsOpen() const { return FTop != nullptr; }
  void EndAll();

 private:
  struct CCountData {
    double From, To, Span;
    int Count = 0, Done = 0;
    std::unique_ptr<CCountData> Next;
  };
  void Open(double from, double to, int count);

  int FFrom, FTo, FSpan;
  std::unique_ptr<CCountData> FTop;
  int FPosition = 0;
};

// The tip of the tray icon: "Tarlin [" + text + "]", cut to the 63 characters the tip holds.
std::string TrayTip(const std::string& text);
