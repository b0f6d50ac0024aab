// Where a window of the document area opens: wholly inside the part of the area the user
// sees, in the first free place or, when none is free, in a cascade.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QMdiArea;
class QWidget;

// The place of a window of the given size inside view: the first position (rows from the
// top, each from the left, on a grid of step pixels) where it covers none of the others;
// without one, the cascade position of the index-th window. A window larger than the view
// is cut to it.
QRect FreePlace(QSize size, const QRect& view, const std::vector<QRect>& others, int step, int index);

// From now on every window of the area shown for the first time while the area is visible,
// and lying outside what the area shows, is moved (and cut, when it is larger) into a free
// place there. Windows that already lie wholly inside keep their place.
void KeepNewWindowsInView(QMdiArea* area);

// The window of the area (its sub-window) keeps the place a stored desktop gave it: the
// layout is the user's, even where a smaller main window shows only part of it.
void KeepStoredPlace(QWidget* window);
