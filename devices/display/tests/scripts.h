// Command scripts for the display devices: what a program writes to the registers, as
// data, so that the tests and the picture tool drive the devices alike.
#pragma once

#include <QCryptographicHash>
#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "devices/display/displays.h"

namespace disptest {

enum CReg { rData, rInstr, rReset };
struct CStep {
  CReg Reg;
  std::uint8_t Value;
};
using CScript = std::vector<CStep>;

// The host writes a register and runs its hook.
inline void Write(dev::CResourceData* r, std::uint8_t v) {
  *static_cast<std::uint8_t*>(r->WriteValue) = v;
  if (r->AfterWrite) r->AfterWrite->AfterWrite(0, 0);
}
// The host reads a register after its hook.
inline std::uint8_t Read(dev::CResourceData* r) {
  if (r->BeforeRead) r->BeforeRead->BeforeRead(0, 0);
  return *static_cast<std::uint8_t*>(r->ReadValue);
}
inline dev::CResourceData* Register(disp::CDisplayBase& d, CReg reg) {
  return reg == rData ? d.DataRegister() : reg == rInstr ? d.InstrRegister() : d.ResetRegister();
}
inline void RunScript(disp::CDisplayBase& d, const CScript& script) {
  for (const CStep& s : script) Write(Register(d, s.Reg), s.Value);
}

// A 5 × 7 font of the letters the scripts write, one byte per column (bit 0 at the top),
// as the controller takes them; the graphic module's scripts turn them into rows.
inline const std::uint8_t* Letter(char c) {
  static const std::uint8_t T[] = {0x01, 0x01, 0x7F, 0x01, 0x01}, A[] = {0x7E, 0x09, 0x09, 0x09, 0x7E},
                            R[] = {0x7F, 0x09, 0x19, 0x29, 0x46}, L[] = {0x7F, 0x40, 0x40, 0x40, 0x40},
                            I[] = {0x00, 0x41, 0x7F, 0x41, 0x00}, N[] = {0x7F, 0x04, 0x08, 0x10, 0x7F},
                            Blank[] = {0, 0, 0, 0, 0};
  switch (c) {
    case 'T': return T;
    case 'A': return A;
    case 'R': return R;
    case 'L': return L;
    case 'I': return I;
    case 'N': return N;
    default: return Blank;
  }
}

// Graphic module: pointer to address a (two parameters, then 0x24).
inline void SetPointer(CScript& s, int a) {
  s.push_back({rData, std::uint8_t(a & 0xFF)});
  s.push_back({rData, std::uint8_t(a >> 8)});
  s.push_back({rInstr, 0x24});
}
// Graphic module: text at byte column col, pixel row row, one letter per byte (6 pixels
// wide letters fill bits 7..3 of a byte), bytesPerRow bytes per display row.
inline void GraphicText(CScript& s, const std::string& text, int col, int row, int bytesPerRow) {
  for (int y = 0; y < 7; ++y) {
    SetPointer(s, (row + y) * bytesPerRow + col);
    s.push_back({rInstr, 0xB0});
    for (char c : text) {
      std::uint8_t b = 0;
      for (int x = 0; x < 5; ++x)
        if ((Letter(c)[x] >> y) & 1) b |= std::uint8_t(0x80 >> x);
      s.push_back({rData, b});
    }
    s.push_back({rInstr, 0xB2});
  }
}
// Graphic module: a picture of a frame and a diagonal over w × h pixels (w a multiple of 8).
inline CScript GraphicPicture(int w, int h) {
  CScript s;
  SetPointer(s, 0);
  s.push_back({rInstr, 0xB0});
  for (int y = 0; y < h; ++y)
    for (int bx = 0; bx < w / 8; ++bx) {
      std::uint8_t b = 0;
      for (int i = 0; i < 8; ++i) {
        const int x = bx * 8 + i;
        const bool on = y == 0 || y == h - 1 || x == 0 || x == w - 1 || x == y * w / h || (x / 4 + y / 4) % 7 == 0;
        if (on) b |= std::uint8_t(0x80 >> i);
      }
      s.push_back({rData, b});
    }
  s.push_back({rInstr, 0xB2});
  return s;
}
// Controller: text on page p from column c.
inline void ControllerText(CScript& s, const std::string& text, int page, int column) {
  s.push_back({rInstr, std::uint8_t(0xB8 | page)});
  s.push_back({rInstr, std::uint8_t(column)});
  for (char c : text) {
    for (int x = 0; x < 5; ++x) s.push_back({rData, Letter(c)[x]});
    s.push_back({rData, 0});
  }
}
// Controller: a picture over the four pages: a wave and a frame.
inline CScript ControllerPicture() {
  CScript s;
  for (int p = 0; p < 4; ++p) {
    s.push_back({rInstr, std::uint8_t(0xB8 | p)});
    s.push_back({rInstr, 0x00});
    for (int x = 0; x < 80; ++x) {
      std::uint32_t column = 0;
      const int y = 16 + (x % 32 < 16 ? x % 16 - 8 : 8 - x % 16);
      column |= 1u << y;
      if (x == 0 || x == 79) column = 0xFFFFFFFFu;
      column |= 0x80000001u;
      s.push_back({rData, std::uint8_t(column >> (8 * p))});
    }
  }
  return s;
}

// One picture the tests freeze: a device type, its geometry and what the program writes.
struct CPictureCase {
  const char* Name;
  bool Graphic;
  disp::CGeometry Geometry;
  CScript Script;
};

inline CScript Concat(std::initializer_list<CScript> parts) {
  CScript all;
  for (const CScript& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline std::vector<CPictureCase> PictureCases() {
  CScript graphicText;
  GraphicText(graphicText, "TARLIN", 2, 4, 16);
  GraphicText(graphicText, "LINT", 9, 50, 16);
  const CScript graphicPicture = GraphicPicture(128, 64);
  // The graphic home moved 8 rows down: the top rows come from further into the RAM.
  CScript home;
  SetPointer(home, 8 * 16);
  home.back() = {rInstr, 0x42};
  // Single pixels and bytes: set bits, clear one, store with the pointer going back.
  CScript bits;
  SetPointer(bits, 32 * 8 + 3);
  for (std::uint8_t c : {0xF8, 0xFA, 0xFC, 0xFE, 0xFF, 0xF3}) bits.push_back({rInstr, c});
  SetPointer(bits, 40 * 8 + 4);
  bits.push_back({rData, 0xAA});
  bits.push_back({rInstr, 0xC2});
  bits.push_back({rInstr, 0xC2});
  bits.push_back({rData, 0x18});
  bits.push_back({rInstr, 0xC0});
  CScript controllerText;
  ControllerText(controllerText, "TARLIN", 0, 2);
  ControllerText(controllerText, "LINT", 2, 40);
  const CScript controllerPicture = ControllerPicture();
  const CScript all = Concat({controllerPicture, controllerText});
  const disp::CGeometry pg{128, 64, 1, false, false}, sed{80, 32, 3, false, false};
  return {
      {"graphic_text", true, pg, graphicText},
      {"graphic_picture", true, pg, graphicPicture},
      {"graphic_picture_reverse", true, {128, 64, 1, true, false}, graphicPicture},
      {"graphic_picture_turn", true, {128, 64, 1, false, true}, graphicPicture},
      {"graphic_picture_grain2_turn_reverse", true, {128, 64, 2, true, true}, graphicPicture},
      {"graphic_home", true, pg, Concat({graphicPicture, graphicText, home})},
      {"graphic_bits", true, {64, 64, 2, false, false}, bits},
      {"controller_text", false, sed, controllerText},
      {"controller_picture", false, sed, all},
      {"controller_picture_grain1", false, {80, 32, 1, false, false}, all},
      {"controller_picture_reverse", false, {80, 32, 2, true, false}, all},
      {"controller_picture_turn", false, {80, 32, 2, false, true}, all},
      {"controller_start_line_3", false, sed, Concat({all, {{rInstr, 0xC3}}})},
      {"controller_start_line_13", false, sed, Concat({all, {{rInstr, 0xCD}}})},
  };
}

// Makes the case's device (owned by the caller: Release it), sets its geometry and runs the script.
inline disp::CDisplayBase* MakeCase(const CPictureCase& c) {
  disp::CDisplayBase* d = c.Graphic ? static_cast<disp::CDisplayBase*>(new disp::CGraphicDisplay("LCD"))
                                    : new disp::CControllerDisplay("LCD");
  const disp::CGeometry& g = c.Geometry;
  d->Model().SetGeometry(g.Width, g.Height, g.Turn, g.Reverse, g.Grain);
  RunScript(*d, c.Script);
  return d;
}

// A short hash of a picture's pixels (row by row, without line padding).
inline std::string PictureHash(const QImage& image) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 4));
  return h.result().toHex().left(16).toStdString();
}

}  // namespace disptest
