// Drawing routines shared by the flat controls: the flat and sunken frames, the frame of a
// dock, the glyph buttons of tool-window captions, text in cells, polylines, measuring,
// word wrapping and shortening a text to a width.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

#include "gui/canvas.h"

class QWidget;

namespace controls {

// Sunken: a sunken outer edge (r shrinks by one), then a button-face ring inside it.
void DrawSunkenFrame(gui::CCanvas& canvas, QRect& r);
// Flat: a button-face ring, r shrinks by one, a second ring.
void DrawFlatFrame(gui::CCanvas& canvas, QRect& r);
// The two frames over a whole widget rectangle.
void DrawSunkenBorder(gui::CCanvas& canvas, const QWidget* control);
void DrawFlatBorder(gui::CCanvas& canvas, const QWidget* control);
// One button-face ring around the dock's rectangle.
void DrawDockFrame(gui::CCanvas& canvas, const QWidget* dock);

// Caption-button glyphs: 'u' dock, 't' undock, 'r' close.
// Cells of size × size; horizontal: ending at r's right edge and centred vertically;
// vertical: running down from r's top and centred horizontally.
void DrawGlyphButtons(gui::CCanvas& canvas, const QRect& r, const char* glyphs, const QColor& color, bool horizontal,
                      int size, int count);

void DrawOpaqueText(gui::CCanvas& canvas, int x, int y, const QString& text, const QFont& font, const QColor& color,
                    const QColor& background);
void DrawTextOnFill(gui::CCanvas& canvas, int x, int y, int width, int height, const QString& text, const QFont& font,
                    const QColor& color, const QColor& fill);
struct CLinePoint {
  int X, Y;
  bool Draw;  // a line to here; otherwise a move
};
void DrawLines(gui::CCanvas& canvas, const CLinePoint* points, int count, const QColor& color);

QSize MeasureText(const QFont& font, const QString& text);
// The extent of each of the first count characters.
std::vector<QSize> MeasureChars(const QFont& font, const QString& text, int count);
// How many leading characters of text fit in width.
int FitCount(const QFontMetrics& fm, const QString& text, int width);

// Breaks a text into lines of at most width pixels at blanks (a blank at a break is dropped);
// a word longer than the line is cut. Always makes progress: when not even one character
// fits, one character goes on the line.
QString WrapText(const QFontMetrics& fm, const QString& text, int width, const QString& lineBreak);
std::string WrapText(const QFont& font, const std::string& text, int width, const std::string& lineBreak);

// The text when it fits; otherwise the longest prefix that fits with "..." after it; empty
// when not even that fits or the width is negative.
QString ShortenText(const QFontMetrics& fm, const QString& text, int maxWidth);

}  // namespace controls
