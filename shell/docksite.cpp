/*
 * Lays out the middle of the main window: the docks are aligned to their edges first, and the
 * document area then gets the rectangle left over. Adopting a dock, switching the docks'
 * visibility and a dock's own resize, move, show or hide all end in PlaceArea, which works the
 * rectangle out again from the full client area.
 */
#include "shell/docksite.h"

#include <QEvent>

#include "controls/toolwindows.h"

using controls::CFlatDock;

using gui::CAlign;
using gui::CWidget;

const std::vector<CDockPlace>& DockPlaces() {
  static const std::vector<CDockPlace> places = {{"TopDock", CAlign::alTop},
                                                 {"BottomDock", CAlign::alBottom},
                                                 {"LeftDock", CAlign::alLeft},
                                                 {"RightDock", CAlign::alRight}};
  return places;
}

CDockSite::CDockSite(QWidget* parent) : CWidget(parent) {}

void CDockSite::SetArea(QWidget* area) {
  FArea = area;
  area->setParent(this);
  PlaceArea();
}

void CDockSite::Adopt(CFlatDock* dock) {
  if (dock->parentWidget() != this) dock->setParent(this);
  dock->installEventFilter(this);
  dock->show();
  AlignChildren();
  PlaceArea();
}

std::vector<CFlatDock*> CDockSite::Docks() const {
  std::vector<CFlatDock*> docks;
  for (QObject* c : children())
    if (auto* d = qobject_cast<CFlatDock*>(c)) docks.push_back(d);
  return docks;
}

void CDockSite::SetDocksVisible(bool visible) {
  for (CFlatDock* d : Docks()) d->setVisible(visible);
  AlignChildren();
  PlaceArea();
}

void CDockSite::PlaceArea() {
  if (!FArea) return;
  QRect r = ClientRect();
  for (CFlatDock* d : Docks()) {
    // A hidden dock still has its last geometry, and counting it would leave an empty strip along
    // its edge.
    if (d->isHidden()) continue;
    const QRect g = d->geometry();
    switch (d->Align()) {
      // A top dock 30 pixels high at y = 0 has bottom() 29, so the area starts at 30; max keeps
      // the innermost edge when several docks share a side.
      case CAlign::alTop: r.setTop(std::max(r.top(), g.bottom() + 1)); break;
      case CAlign::alBottom: r.setBottom(std::min(r.bottom(), g.top() - 1)); break;
      case CAlign::alLeft: r.setLeft(std::max(r.left(), g.right() + 1)); break;
      case CAlign::alRight: r.setRight(std::min(r.right(), g.left() - 1)); break;
      default: break;
    }
  }
  FArea->setGeometry(r);
}

bool CDockSite::eventFilter(QObject* watched, QEvent* event) {
  // A dock that grows or shrinks with its windows gives its room to the area or takes it.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide ||
      event->type() == QEvent::Move)
    PlaceArea();
  return CWidget::eventFilter(watched, event);
}
