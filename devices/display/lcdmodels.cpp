/*
 * Turns the bytes a simulated program writes into display RAM and a picture, and settings text
 * into the picture's geometry. A stored byte is drawn at once: its pixels are mapped through
 * mirroring and turning, then filled as grain-sized squares in the pixel buffer, while the touched
 * rectangles and a change count are kept for the view. Changing the geometry rebuilds the buffer
 * and redraws it from RAM. Command and WriteData return whether the view should be asked to
 * repaint.
 */
#include "devices/display/lcdmodels.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace disp {

// ---- settings

std::string CSettingsList::Text() const {
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Empty lines inside the text are kept, but a final line end adds none: "A\r\nB" and "A\r\nB\r\n"
// both give two lines.
void CSettingsList::SetText(const char* text) {
  Lines.clear();
  if (text == nullptr) return;
  std::string_view s(text);
  while (!s.empty()) {
    const std::size_t end = s.find('\n');
    std::string_view line = s.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Lines.emplace_back(line);
    // Needed to end the loop: npos + 1 wraps to 0, which would remove nothing and read the last
    // line again.
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
}

// Names match with case and spaces as they stand, and a value keeps further equals signs: "A=b=c"
// gives "b=c". Without a match, value is left untouched.
bool CSettingsList::Value(const std::string& name, std::string& value) const {
  for (const std::string& line : Lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, eq, name) != 0 || eq != name.size()) continue;
    value = line.substr(eq + 1);
    return true;
  }
  return false;
}

// Spaces, trailing characters and numbers beyond int all lead to def, since the whole value must
// parse.
int CSettingsList::ReadInteger(const std::string& name, int def) const {
  std::string text;
  if (!Value(name, text)) return def;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return def;
  return value;
}

bool CSettingsList::ReadBool(const std::string& name, bool def) const {
  std::string text;
  if (!Value(name, text)) return def;
  return text == "true";
}

// Appends without looking for an older line of that name. Value finds the first one, so a list
// must be cleared before it is written again.
void CSettingsList::WriteInteger(const std::string& name, int value) {
  Lines.push_back(name + "=" + std::to_string(value));
}

void CSettingsList::WriteBool(const std::string& name, bool value) {
  Lines.push_back(name + "=" + (value ? "true" : "false"));
}

CGeometry ReadGeometry(const CSettingsList& list) {
  CGeometry g;
  g.Width = list.ReadInteger("Width", 0);
  g.Height = list.ReadInteger("Height", 0);
  g.Grain = list.ReadInteger("Grain", 0);
  g.Reverse = list.ReadBool("Reverse", false);
  g.Turn = list.ReadBool("Turn", false);
  return g;
}

void WriteGeometry(CSettingsList& list, const CGeometry& g) {
  list.Clear();
  list.WriteInteger("Width", g.Width);
  list.WriteInteger("Height", g.Height);
  list.WriteInteger("Grain", g.Grain);
  list.WriteBool("Reverse", g.Reverse);
  list.WriteBool("Turn", g.Turn);
}

// ---- the shared part

namespace {
QRgb ButtonFace() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    return QGuiApplication::palette().color(QPalette::Button).rgb();
  return 0xFFF0F0F0u;  // the usual button face when no window system is up
}
// The picture's longest side in screen pixels; a larger grain is lowered to fit.
constexpr int MaxPictureSide = 4096;
}  // namespace

CDisplayModel::CDisplayModel(bool grid) : FGrid(grid), FBackground(ButtonFace()) {}

// Grain is lowered until the longer side fits: 1500 pixels at grain 3 would need 4500, so grain
// becomes 4096 / 1500 = 2. Width, height or grain 0 is allowed and leaves a null picture.
void CDisplayModel::SetGeometry(int width, int height, bool turn, bool reverse, int grain) {
  FGeometry.Width = std::clamp(width, 0, MaxSide);
  FGeometry.Height = std::clamp(height, 0, MaxSide);
  FGeometry.Grain = std::clamp(grain, 0, MaxGrain);
  const int side = std::max(FGeometry.Width, FGeometry.Height);
  if (side > 0 && FGeometry.Grain * side > MaxPictureSide) FGeometry.Grain = std::max(1, MaxPictureSide / side);
  FGeometry.Turn = turn;
  FGeometry.Reverse = reverse;
  const int g = FGeometry.Grain;
  const int w = g * (turn ? FGeometry.Height : FGeometry.Width);
  const int h = g * (turn ? FGeometry.Width : FGeometry.Height);
  // The image refers to the buffer without owning it, so it is dropped before assign can move the
  // pixels.
  FPicture = QImage();
  FPixels.assign(std::size_t(w) * std::size_t(h), FBackground);
  if (w > 0 && h > 0)
    FPicture =
        QImage(reinterpret_cast<const uchar*>(FPixels.data()), w, h, w * int(sizeof(QRgb)), QImage::Format_RGB32);
  FLastRects.clear();
  // Room for the most rectangles one controller byte can cover, one per 32 lines plus partly
  // visible ones, so drawing a byte does not reallocate the list.
  FLastRects.reserve(FGeometry.Height / 32 + 2);
  RedrawAll();
}

void CDisplayModel::ReadSettings(const CSettingsList& list) {
  const CGeometry g = ReadGeometry(list);
  // Turn comes before Reverse here, the opposite of CGeometry's order; both are bool, so the
  // compiler would not notice a swap.
  SetGeometry(g.Width, g.Height, g.Turn, g.Reverse, g.Grain);
}

// Does no range check: PutPixel has already refused pixels outside the display. With the grid on,
// an unset square has its top row and left column in the grid color: 5 of 9 pixels at grain 3, and
// the whole square at grain 1.
void CDisplayModel::FillSquare(int left, int top, bool on) {
  const int g = FGeometry.Grain;
  if (g <= 0) return;
  const std::size_t stride = std::size_t(FPicture.width());
  for (int j = 0; j < g; ++j) {
    QRgb* line = FPixels.data() + std::size_t(top + j) * stride + std::size_t(left);
    for (int k = 0; k < g; ++k) {
      if (on)
        line[k] = Foreground;
      else
        line[k] = FGrid && (j == 0 || k == 0) ? GridColor : FBackground;
    }
  }
}

// Mirroring can swap the corners, hence the minimum and maximum. On a reversed 128 × 64 graphic
// display at grain 1, pixels 0 to 7 of row 0 map to 127 down to 120 in row 63, giving a rectangle
// at (120, 63) of 8 × 1. The corners are not clipped, so callers pass pixels inside the display.
void CDisplayModel::AddLastRect(int x0, int y0, int x1, int y1) {
  const int g = FGeometry.Grain;
  if (g <= 0) return;
  int ax, ay, bx, by;
  MapPixel(x0, y0, ax, ay);
  MapPixel(x1, y1, bx, by);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  FLastRects.emplace_back(left * g, top * g, (std::max(ax, bx) - left + 1) * g, (std::max(ay, by) - top + 1) * g);
}

// ---- the graphic module

CGraphicModel::CGraphicModel() : CDisplayModel(false) { Reset(); }

// Clears the RAM but leaves the picture as it is; ResetAndRedraw brings the two together again.
void CGraphicModel::Reset() {
  FStatus = 3;
  FAutoWrite = FAutoRead = false;
  FD1 = FD2 = 0;
  FParameters = 0;
  FPointer = FHome = 0;
  FRam.fill(0);
  FLastChange = false;
}

// Reverse mirrors both axes, a half turn, and comes first, in unturned coordinates. Turn is then a
// quarter turn clockwise: with height 64, pixel (0, 0) lands at (63, 0).
void CGraphicModel::MapPixel(int x, int y, int& sx, int& sy) const {
  if (FGeometry.Reverse) {
    x = FGeometry.Width - 1 - x;
    y = FGeometry.Height - 1 - y;
  }
  if (FGeometry.Turn) {
    sx = FGeometry.Height - 1 - y;
    sy = x;
  } else {
    sx = x;
    sy = y;
  }
}

bool CGraphicModel::Command(std::uint8_t code) {
  // Whatever the command, the next parameter byte goes to FD1 again.
  FParameters = 0;
  switch (code) {
    // FD1 is the low byte and five bits of FD2 the high part: 0x34 then 0x12 gives 0x1234. The
    // mask keeps the address below RamSize.
    case 0x24: FPointer = ((FD2 & 0x1F) << 8) + FD1; return false;
    case 0x42:
      FHome = ((FD2 & 0x1F) << 8) + FD1;
      RedrawAll();
      return true;
    case 0xB0:
      FAutoWrite = true;
      FStatus = 11;
      return false;
    case 0xB1:
      FAutoRead = true;
      FStatus = 7;
      return false;
    case 0xB2:
      FAutoWrite = FAutoRead = false;
      FStatus = 3;
      return false;
    case 0xC0:
      // Store draws at the pointer, so the pointer moves only afterwards.
      Store(FD1);
      Advance(1);
      return true;
    case 0xC1:
      // The byte waits in FD1 until the program reads DATA.
      FD1 = FRam[FPointer];
      Advance(1);
      return false;
    case 0xC2:
      Store(FD1);
      Advance(-1);
      return true;
    case 0xC3:
      FD1 = FRam[FPointer];
      Advance(-1);
      return false;
    case 0xC4: Store(FD1); return true;
    case 0xC5: FD1 = FRam[FPointer]; return false;
    default: break;
  }
  // The low three bits choose a bit of the byte at the pointer; 0xF0 to 0xF7 clear it, 0xF8 to
  // 0xFF set it. 0xFA sets bit 2, the sixth pixel from the left.
  if (code >= 0xF0) {
    const std::uint8_t bit = std::uint8_t(1u << (code & 7));
    Store(code >= 0xF8 ? std::uint8_t(FRam[FPointer] | bit) : std::uint8_t(FRam[FPointer] & ~bit));
    return true;
  }
  return false;
}

// Outside auto write, bytes fill FD1 and FD2 in turn and a third overwrites FD1. Nothing is drawn,
// so the answer is false.
bool CGraphicModel::WriteData(std::uint8_t value) {
  if (!FAutoWrite) {
    ((FParameters & 1) == 0 ? FD1 : FD2) = value;
    ++FParameters;
    return false;
  }
  Store(value);
  Advance(1);
  return true;
}

// In auto read the read itself moves the pointer; otherwise FD1 is answered, which holds the last
// byte fetched or written there.
std::uint8_t CGraphicModel::ReadData() {
  if (FAutoRead) {
    FD1 = FRam[FPointer];
    Advance(1);
  }
  return FD1;
}

void CGraphicModel::DrawByte(int row, int column, std::uint8_t value) {
  for (int i = 0; i < 8; ++i) PutPixel(column + i, row, (value >> (7 - i)) & 1);
}

// Addresses wrap at the end of RAM. Width is cut to whole bytes: at 130 pixels, 16 bytes are drawn
// per row and the last two columns keep the background.
void CGraphicModel::RedrawAll() {
  const int bytesPerRow = BytesPerRow();
  int p = FHome;
  for (int r = 0; r < FGeometry.Height; ++r)
    for (int j = 0; j < bytesPerRow; ++j) {
      DrawByte(r, 8 * j, FRam[p]);
      p = (p + 1) % RamSize;
    }
  EndRedrawAll();
}

void CGraphicModel::RedrawAtPointer() {
  // Comes before the early returns, so a byte that is not visible still counts as a change, with
  // no rectangles.
  BeginOneByte();
  // A display narrower than one byte shows nothing (and must not divide by zero).
  const int bytesPerRow = BytesPerRow();
  if (bytesPerRow <= 0) return;
  // Adding RamSize keeps the offset positive when the picture wraps past the end of RAM. Home 8000
  // and pointer 100 give 292; at 16 bytes per row that is row 18, column 32.
  const int offset = (FPointer - FHome + RamSize) % RamSize;
  const int row = offset / bytesPerRow, column = 8 * (offset % bytesPerRow);
  if (row >= FGeometry.Height) return;
  DrawByte(row, column, FRam[FPointer]);
  AddLastRect(column, row, column + 7, row);
}

// ---- the controller

CControllerModel::CControllerModel() : CDisplayModel(true) { Reset(); }

void CControllerModel::Reset() {
  FReadModifyWrite = false;
  FDummyRead = true;
  FPage = FColumn = FSavedColumn = 0;
  SetStartLine(0);
  FRam.fill(0);
  FLastChange = false;
}

// Splits the line once for DisplayByte and RedrawAll: 13 gives start page 1, shift 5 and
// complement 3.
void CControllerModel::SetStartLine(int line) {
  FStartLine = line;
  FStartPage = line >> 3;
  FShift = line & 7;
  FComplement = 8 - FShift;
}

// Turn goes counterclockwise here, unlike the graphic module: with width 80, pixel (0, 0) lands at
// (0, 79).
void CControllerModel::MapPixel(int x, int y, int& sx, int& sy) const {
  if (FGeometry.Reverse) {
    x = FGeometry.Width - 1 - x;
    y = FGeometry.Height - 1 - y;
  }
  if (FGeometry.Turn) {
    sx = y;
    sy = FGeometry.Width - 1 - x;
  } else {
    sx = x;
    sy = y;
  }
}

bool CControllerModel::Command(std::uint8_t code) {
  if (code >= 0xB8 && code <= 0xBB) {
    FPage = code & 3;
    return false;
  }
  if (code <= 0x7F) {
    FColumn = code & 0x7F;
    // The first read after this leaves the column where it is, so the same column is read twice
    // before the counter moves.
    FDummyRead = true;
    return false;
  }
  if (code >= 0xC0 && code <= 0xDF) {
    SetStartLine(code & 0x1F);
    RedrawAll();
    return true;
  }
  switch (code) {
    case 0xE0:
      FReadModifyWrite = true;
      FDummyRead = true;
      // Reads leave the column alone in this mode while writes still advance it; 0xEE returns to
      // the column saved here.
      FSavedColumn = FColumn;
      break;
    case 0xEE:
      FReadModifyWrite = false;
      FColumn = FSavedColumn;
      break;
    case 0xE2:
      FPage = FColumn = FSavedColumn = 0;
      SetStartLine(0);
      break;
    default: break;
  }
  return false;
}

bool CControllerModel::WriteData(std::uint8_t value) {
  // Columns past the RAM (the counter reaches 127) hold nothing: the byte is dropped.
  const bool held = FColumn < Columns;
  if (held) FRam[FPage * Columns + FColumn] = value;
  if (held)
    RedrawAtCursor(value);
  else
    BeginOneByte();
  // Moved after drawing, which uses the old column. The counter stops at the display's width.
  if (FColumn < FGeometry.Width) ++FColumn;
  return true;
}

std::uint8_t CControllerModel::ReadData() {
  const std::uint8_t value = FColumn < Columns ? FRam[FPage * Columns + FColumn] : 0;
  if (FDummyRead)
    FDummyRead = false;
  else if (!FReadModifyWrite && FColumn < FGeometry.Width)
    ++FColumn;
  return value;
}

// Joins the bottom of one page with the top of the next. At shift 3, the low byte moved down by 3
// fills bits 0 to 4 and the high byte moved up by 5 fills bits 5 to 7. At shift 0 the high mask is
// 0 and the low byte passes whole. The page must already include the start page.
std::uint8_t CControllerModel::DisplayByte(int page, int column) const {
  if (column < 0 || column >= Columns) return 0;
  const unsigned low = FRam[(page & 3) * Columns + column];
  const unsigned high = FRam[((page + 1) & 3) * Columns + column];
  const unsigned lowMask = (1u << FComplement) - 1;               // the complement lowest bits
  const unsigned highMask = 0xFFu & ~((1u << (8 - FShift)) - 1);  // the shift highest bits
  return std::uint8_t(((low >> FShift) & lowMask) | ((high << FComplement) & highMask));
}

// Bit 0 is the topmost pixel.
void CControllerModel::DrawColumn(int row, int x, std::uint8_t value) {
  for (int i = 0; i < 8; ++i) PutPixel(x, row + i, (value >> i) & 1);
}

void CControllerModel::RedrawAll() {
  // Only whole bands of eight lines are drawn: height 30 shows 24 lines, and the rest keep the
  // background.
  const int bands = FGeometry.Height >> 3;
  for (int b = 0; b < bands; ++b) {
    // Taller displays than the RAM's 32 lines show the pages again.
    const int page = (b + FStartPage) & 3;
    for (int x = 0; x < FGeometry.Width; ++x) DrawColumn(8 * b, x, DisplayByte(page, x));
  }
  EndRedrawAll();
}

void CControllerModel::RedrawAtCursor(std::uint8_t value) {
  BeginOneByte();
  const int x = FColumn;
  if (x >= FGeometry.Width) return;
  const int shown = (FGeometry.Height >> 3) * 8;
  // The byte's lines show at every row that scrolls onto them: top, top + 32, ...
  for (int top = FPage * 8 - FStartLine; top < shown; top += 32) {
    const int first = std::max(top, 0), last = std::min(top + 8, shown) - 1;
    // The byte lies wholly above the display, as with top -8, but may show again 32 lines further
    // down.
    if (first > last) continue;
    for (int row = first; row <= last; ++row) PutPixel(x, row, (value >> (row - top)) & 1);
    AddLastRect(x, first, x, last);
  }
}

}  // namespace disp
