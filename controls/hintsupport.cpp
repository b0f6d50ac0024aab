/*
 * Remembers one point hint at a time in file-level state: showing a hint replaces the stored
 * control, position and rectangle, while hiding drops the control but leaves the rectangle as it
 * was. Apart from that, it formats raw data of a given bit count in several radices;
 * GetHintWidthInfo has to run first, because GetHintValue takes its field widths and the bit count
 * from that result.
 */
#include "controls/hintsupport.h"

#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <vector>

#include "core/formats.h"

using core::BitsToSyms;
using core::CanConvert;
using core::WriteBin;
using core::WriteDec;
using core::WriteHex;
using core::WriteHintChr;
using core::WriteSym;

namespace controls {

namespace {
// A QPointer turns null when the widget is destroyed, so PointHintControl never returns a dangling
// pointer.
QPointer<QWidget> HintControl;
QPoint HintPos;
QRect HintRect;
}  // namespace

void ShowHintInPoint(QWidget* control, const QPoint& clientPoint, const QRect& rect, const QString& text) {
  HintPos = control->mapToGlobal(clientPoint);
  // The rectangle is in the control's own coordinates, as showText expects; Qt hides the tip once
  // the mouse leaves it.
  HintRect = rect.intersected(control->contentsRect());
  HintControl = control;
  control->setToolTip(text);
  // A hidden control still gets the text as its tool tip and is remembered, but nothing pops up.
  if (control->isVisible()) QToolTip::showText(HintPos, text, control, HintRect, 100000);
}

void HideHint(QWidget* control) {
  control->setToolTip(QString());
  // A hint that belongs to another control stays on screen.
  if (HintControl == control) {
    HintControl = nullptr;
    QToolTip::hideText();
  }
}

QWidget* PointHintControl() { return HintControl; }
QRect PointHintRect() { return HintRect; }

void GetHintWidthInfo(unsigned bits, CHintWidthInfo* info) {
  info->bits = int(bits);
  info->dec = BitsToSyms(int(bits), 10, false, false);
  info->sgn = BitsToSyms(int(bits), 10, true, false);
  // Four bits per digit, rounded up: 10 bits give (10 + 3) / 4 = 3 digits, and in the same way (10
  // + 7) / 8 = 2 characters below.
  info->hex = (int(bits) + 3) / 4;
  info->flt = BitsToSyms(int(bits), 10, true, true);
  info->chr = (int(bits) + 7) / 8;
}

std::string GetHintValue(const void* data, const CHintWidthInfo& info, int mask, bool oneLine) {
  std::string result;
  auto add = [&](const char* prefix, int width, auto write) {
    if (width <= 0) return;
    // The field starts as blanks, so positions the writer leaves untouched show as spaces.
    std::vector<char> field(size_t(width), ' ');
    write(field.data(), width);
    if (!result.empty()) result += oneLine ? ", " : "\n";
    result += prefix;
    result.append(field.data(), field.size());
  };
  const int bits = info.bits;
  if ((mask & 1) && CanConvert(bits, 10, false))
    add("dec: ", info.dec, [&](char* f, int w) { WriteDec(f, w, data, bits); });
  if ((mask & 2) && CanConvert(bits, 10, false))
    add("sgn: ", info.sgn, [&](char* f, int w) { WriteSym(f, w, data, bits, 10, true, false); });
  if ((mask & 8) && CanConvert(bits, 10, true))
    add("flt: ", info.flt, [&](char* f, int w) { WriteSym(f, w, data, bits, 10, true, true); });
  if ((mask & 4) && CanConvert(bits, 16, false))
    add("hex: ", info.hex, [&](char* f, int w) { WriteHex(f, w, data, bits); });
  if ((mask & 16) && CanConvert(bits, 256, false))
    add("str: ", info.chr, [&](char* f, int w) { WriteHintChr(f, w, data, bits); });
  if ((mask & 32) && CanConvert(bits, 2, false))
    add("bin: ", bits, [&](char* f, int w) { WriteBin(f, w, data, bits); });
  return result;
}

void ConnectPoint(const QRect& r, CConnectPos pos, QPoint* p) {
  switch (pos) {
    case CConnectPos::cpLeftTop: *p = QPoint(r.left(), r.top()); break;
    // QRect::right() is left + width - 1, so one is added to reach the outer edge: left 10 and
    // width 5 give right() 14 and a point at 15.
    case CConnectPos::cpRightTop: *p = QPoint(r.right() + 1, r.top()); break;
    case CConnectPos::cpLeftBottom: *p = QPoint(r.left(), r.bottom() + 1); break;
    // cpNone leaves the caller's point unchanged.
    default: break;
  }
}

}  // namespace controls
