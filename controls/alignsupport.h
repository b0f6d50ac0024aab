// Two layout engines that arrange the windowed children of a container without gaps and
// size the container to them: the group packing (children keep their sizes and are packed
// edge to edge, nearest first) and the dock layout (each docked window has a dock path of
// the letters n, s, e, w that says on which side of which other window it hangs).
// Both share one re-entrance guard: while either runs, further requests return at once.
#pragma once

#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

namespace controls {

// What the dock layout needs of a docked window.
class IDockable {
 public:
  virtual std::string GetDockPath() const = 0;
  virtual void SetDockPath(const std::string& path) = 0;
  virtual std::string GetSaveDockPath() const = 0;
  virtual bool Moved() const = 0;
  virtual void SetMoved(bool moved) = 0;

 protected:
  ~IDockable() = default;
};

struct CToolWindowInfo {
  QWidget* Control = nullptr;
  int Left = 0, Top = 0, Right = 0, Bottom = 0, Width = 0, Height = 0;
  std::string Path;
  std::string Saved;
  void SetPos(int left, int top) {
    Left = left;
    Top = top;
    Right = left + Width;
    Bottom = top + Height;
  }
};

bool LayoutRunning();
// The client area of w becomes width × height.
void SetClientSizeOf(QWidget* w, int width, int height);

void AlignGroup(QWidget* container);

void AlignDock(QWidget* dock);
void AlignLoadedDock(QWidget* dock);
void RemoveFromDock(QWidget* dock);
void InsertIntoDock(QWidget* dock);

// The dock-path operations on records (vertical: a dock at the left or right edge).
namespace DockPaths {
void PlaceByPaths(std::vector<CToolWindowInfo>& windows);
void Attach(std::vector<CToolWindowInfo>& windows, size_t s, size_t p, char side);
// Where a dropped window attaches: the window index and the side.
void ChooseAttach(const std::vector<CToolWindowInfo>& windows, size_t s, bool vertical, size_t& p, char& side);
void Detach(std::vector<CToolWindowInfo>& windows, size_t s, bool vertical);
void InsertBySavedPath(std::vector<CToolWindowInfo>& windows, size_t s, bool vertical);
char Opposite(char letter);
}  // namespace DockPaths

}  // namespace controls
