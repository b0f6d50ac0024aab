// The two display models of the display library: the graphic LCD module (a command and a
// data register over 8 KB of display RAM laid out row by row, one byte = eight pixels
// side by side) and the LCD controller (4 pages of 80 column bytes, one byte = eight
// pixels one above the other, with a scrolling start line). Each model interprets the
// bytes the simulated program writes and keeps an off-screen picture up to date byte by
// byte; the view copies the picture (or only the rectangles of the last byte) to the
// screen.
//
// Threads: the register hooks drive the models on the simulation thread; the views read
// the picture on the main thread while the host handles NeedUpdate. No locks.
#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace disp {

// The settings of a display as "name=value" lines.
class CSettingsList {
 public:
  std::vector<std::string> Lines;

  void Clear() { Lines.clear(); }
  // The text form: every line ended by CR LF.
  std::string Text() const;
  // Replaces the lines by those of a text (CR LF or LF line ends).
  void SetText(const char* text);
  // The value after the first "=" of the first line whose name is exactly name.
  bool Value(const std::string& name, std::string& value) const;
  // A decimal integer; def when the line is missing or its value is not a decimal number.
  int ReadInteger(const std::string& name, int def) const;
  // Only the exact text "true" reads as true; def when the line is missing.
  bool ReadBool(const std::string& name, bool def) const;
  void WriteInteger(const std::string& name, int value);
  void WriteBool(const std::string& name, bool value);
};

// The five settings of a display.
struct CGeometry {
  int Width = 0, Height = 0, Grain = 0;
  bool Reverse = false, Turn = false;
  bool operator==(const CGeometry&) const = default;
};
CGeometry ReadGeometry(const CSettingsList& list);
void WriteGeometry(CSettingsList& list, const CGeometry& g);

// What both models share: geometry, the picture and the rectangles of the last change.
class CDisplayModel {
 public:
  // Settings are outside input: larger values are cut to these so that a picture never
  // becomes too big to allocate.
  static constexpr int MaxSide = 2048;
  static constexpr int MaxGrain = 32;

  explicit CDisplayModel(bool grid);
  virtual ~CDisplayModel() = default;
  // The picture points into the model's own pixels.
  CDisplayModel(const CDisplayModel&) = delete;
  CDisplayModel& operator=(const CDisplayModel&) = delete;

  virtual void Reset() = 0;
  void ResetAndRedraw() {
    Reset();
    RedrawAll();
  }
  // Stores the geometry (negative values become 0, larger ones the limits above),
  // rebuilds the picture and redraws it.
  void SetGeometry(int width, int height, bool turn, bool reverse, int grain);
  const CGeometry& Geometry() const { return FGeometry; }
  void ReadSettings(const CSettingsList& list);
  void WriteSettings(CSettingsList& list) const { WriteGeometry(list, FGeometry); }

  virtual bool Command(std::uint8_t code) = 0;
  virtual bool WriteData(std::uint8_t value) = 0;
  virtual std::uint8_t ReadData() = 0;
  virtual std::uint8_t Status() const = 0;
  virtual void RedrawAll() = 0;

  // The picture in screen pixels (grain × display pixels, turned and mirrored).
  const QImage& Picture() const { return FPicture; }
  int BitmapWidth() const { return FPicture.width(); }
  int BitmapHeight() const { return FPicture.height(); }
  // True when the last drawing change was one byte: LastRects() then holds the screen
  // rectangles it covered; false after a full redraw.
  bool LastChangeOneByte() const { return FLastChange; }
  const std::vector<QRect>& LastRects() const { return FLastRects; }
  // Counts the picture's changes (each byte drawn and each full redraw). A view copies at
  // its host's pace, often after several changes, and the last byte's rectangles then
  // cover only the last of them: the count tells it how many it missed.
  std::uint32_t ChangeCount() const { return FChanges.load(std::memory_order_relaxed); }

  QRgb Background() const { return FBackground; }
  static constexpr QRgb Foreground = 0xFF000000u;
  // The grid of the controller's unset pixels (red 0x32, green 0x32, blue 0x96).
  static constexpr QRgb GridColor = 0xFF323296u;

 protected:
  // Screen position of display pixel (x, y) after mirroring and turning.
  virtual void MapPixel(int x, int y, int& sx, int& sy) const = 0;
  // Paints display pixel (x, y); a pixel outside the display is left out.
  void PutPixel(int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= FGeometry.Width || y >= FGeometry.Height) return;
    int sx, sy;
    MapPixel(x, y, sx, sy);
    FillSquare(sx * FGeometry.Grain, sy * FGeometry.Grain, on);
  }
  // Adds the screen rectangle of display pixels x0..x1, y0..y1 (inclusive) to the last rectangles.
  void AddLastRect(int x0, int y0, int x1, int y1);
  void BeginOneByte() {
    FLastRects.clear();
    FLastChange = true;
    CountChange();
  }
  // Ends a full redraw.
  void EndRedrawAll() {
    FLastChange = false;
    CountChange();
  }

  CGeometry FGeometry;
  bool FLastChange = false;

 private:
  void FillSquare(int left, int top, bool on);

  bool FGrid;
  QRgb FBackground;
  // The pixels are drawn straight into this buffer (never through the image, which
  // could copy itself while a view on the main thread holds it); the image only reads it.
  std::vector<QRgb> FPixels;
  QImage FPicture;
  std::vector<QRect> FLastRects;
  // Written only by the thread that draws (one writer), read by the view's thread while
  // the drawing thread stands still: no read-modify-write needed.
  std::atomic<std::uint32_t> FChanges{0};
  void CountChange() { FChanges.store(FChanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
};

// The graphic LCD module.
class CGraphicModel final : public CDisplayModel {
 public:
  static constexpr int RamSize = 8192;

  CGraphicModel();

  void Reset() override;
  bool Command(std::uint8_t code) override;
  bool WriteData(std::uint8_t value) override;
  std::uint8_t ReadData() override;
  std::uint8_t Status() const override { return FStatus; }
  void RedrawAll() override;

  const std::array<std::uint8_t, RamSize>& Ram() const { return FRam; }
  int Pointer() const { return FPointer; }
  int GraphicHome() const { return FHome; }

 protected:
  void MapPixel(int x, int y, int& sx, int& sy) const override;

 private:
  int BytesPerRow() const { return FGeometry.Width >> 3; }
  void DrawByte(int row, int column, std::uint8_t value);
  void RedrawAtPointer();
  void Store(std::uint8_t value) {
    FRam[FPointer] = value;
    RedrawAtPointer();
  }
  void Advance(int step) { FPointer = (FPointer + step + RamSize) % RamSize; }

  std::array<std::uint8_t, RamSize> FRam{};
  int FPointer = 0, FHome = 0;
  std::uint8_t FStatus = 3;
  bool FAutoWrite = false, FAutoRead = false;
  std::uint8_t FD1 = 0, FD2 = 0;
  int FParameters = 0;
};

// The column-oriented LCD controller.
class CControllerModel final : public CDisplayModel {
 public:
  static constexpr int Pages = 4, Columns = 80, RamSize = Pages * Columns;

  CControllerModel();

  void Reset() override;
  bool Command(std::uint8_t code) override;
  bool WriteData(std::uint8_t value) override;
  std::uint8_t ReadData() override;
  std::uint8_t Status() const override { return 0xC0; }
  void RedrawAll() override;

  const std::array<std::uint8_t, RamSize>& Ram() const { return FRam; }
  int Page() const { return FPage; }
  int Column() const { return FColumn; }
  int StartLine() const { return FStartLine; }
  // The byte shown for page p, column c (0 for columns the RAM does not hold).
  std::uint8_t DisplayByte(int page, int column) const;

 protected:
  void MapPixel(int x, int y, int& sx, int& sy) const override;

 private:
  void SetStartLine(int line);
  void DrawColumn(int row, int x, std::uint8_t value);
  void RedrawAtCursor(std::uint8_t value);

  std::array<std::uint8_t, RamSize> FRam{};
  int FPage = 0, FColumn = 0, FSavedColumn = 0;
  int FStartLine = 0, FStartPage = 0, FShift = 0, FComplement = 8;
  bool FReadModifyWrite = false, FDummyRead = true;
};

}  // namespace disp
