// Point hints (a hint at a point a control chooses, valid while the mouse stays in a
// rectangle), value hint texts (one value in several radices) and ConnectPoint.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <string>

class QWidget;

namespace controls {

void ShowHintInPoint(QWidget* control, const QPoint& clientPoint, const QRect& rect, const QString& text);
void HideHint(QWidget* control);
QWidget* PointHintControl();
QRect PointHintRect();

struct CHintWidthInfo {
  int bits, dec, sgn, hex, flt, chr;
};
void GetHintWidthInfo(unsigned bits, CHintWidthInfo* info);
// Parts by mask bit: 1 dec, 2 sgn, 8 flt, 4 hex, 16 str, 32 bin, in that order; each only
// when the value can be shown in that radix. Separated by a line feed, or ", " on one line.
std::string GetHintValue(const void* data, const CHintWidthInfo& info, int mask, bool oneLine);

enum class CConnectPos : int { cpNone = 0, cpLeftTop = 1, cpRightTop = 2, cpLeftBottom = 3 };
void ConnectPoint(const QRect& r, CConnectPos pos, QPoint* p);

}  // namespace controls
