// The middle of the main window: the four docks for tool windows along its edges and the
// document area in what they leave free.
#pragma once

#include <QPointer>

#include "gui/widget.h"

namespace controls {
class CFlatDock;
}

class CDockSite : public gui::CWidget {
  Q_OBJECT
 public:
  explicit CDockSite(QWidget* parent);
  // The document area, placed in the room the docks leave.
  void SetArea(QWidget* area);
  // A dock read with a desktop or made afresh joins the site and follows its edge.
  void Adopt(controls::CFlatDock* dock);
  std::vector<controls::CFlatDock*> Docks() const;
  void SetDocksVisible(bool visible);
  void PlaceArea();

 protected:
  void Resized() override { PlaceArea(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FArea;
};

// The docks of the main window, by name and edge, in the order a clear frees them.
struct CDockPlace {
  const char* Name;
  gui::CAlign Align;
};
const std::vector<CDockPlace>& DockPlaces();
