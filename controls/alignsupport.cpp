/*
 * Arranges the child widgets of a dock or a group container and sizes the container around them.
 * In a dock each window carries a path of letters e, w, n and s: the path without its last letter
 * names the parent window, the last letter the side of it. A dock run collects the children, edits
 * their paths, turns paths into positions and writes both back to the widgets. The child last in
 * the container's list is the one being moved, inserted or removed. Groups have no paths and are
 * packed by distance. One shared flag keeps runs from nesting.
 */
#include "controls/alignsupport.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

#include "gui/widget.h"

namespace controls {

using gui::CAlign;
using gui::CWidget;

namespace {

// Moving or resizing a widget can deliver Qt events that ask for a layout again; this flag makes
// such a nested request return at once.
bool Running = false;

// Held for one layout run; released however the run ends.
class CLayoutGuard {
 public:
  // FActive reads Running before the body sets it, so a guard created during a run is inactive and
  // its destructor leaves the flag to the outer one.
  CLayoutGuard() : FActive(!Running) { Running = true; }
  ~CLayoutGuard() {
    if (FActive) Running = false;
  }
  bool Active() const { return FActive; }

 private:
  bool FActive;
};

CAlign AlignOf(const QWidget* w) {
  auto* c = qobject_cast<const CWidget*>(w);
  return c ? c->Align() : CAlign::alNone;
}

QPoint ClientOrigin(const QWidget* container) { return container->contentsRect().topLeft(); }

// Children that are windows of their own, such as dialogs, have a Qt parent but take no room in
// it, so they are left out.
std::vector<QWidget*> Children(QWidget* container) {
  std::vector<QWidget*> result;
  for (QObject* o : container->children())
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) result.push_back(static_cast<QWidget*>(o));
  return result;
}

// Positions are taken relative to the contents rectangle, so the arithmetic on them is free of the
// container's margins.
std::vector<CToolWindowInfo> Collect(QWidget* container, bool forInsert) {
  std::vector<CToolWindowInfo> result;
  std::vector<QWidget*> children = Children(container);
  QPoint origin = ClientOrigin(container);
  for (size_t i = 0; i < children.size(); ++i) {
    QWidget* c = children[i];
    bool last = i + 1 == children.size();
    // Hidden children take no part, except the last one: callers treat the final entry as the
    // window they act on. When it would be the sole entry it is kept only for an insertion.
    if (c->isHidden() && !(last && (!result.empty() || forInsert))) continue;
    CToolWindowInfo info;
    info.Control = c;
    info.Width = c->width();
    info.Height = c->height();
    info.SetPos(c->x() - origin.x(), c->y() - origin.y());
    if (auto* d = dynamic_cast<IDockable*>(c)) {
      info.Path = d->GetDockPath();
      info.Saved = d->GetSaveDockPath();
    }
    result.push_back(info);
  }
  return result;
}

// Any other alignment, including that of a widget that is no CWidget, counts as horizontal.
bool IsVertical(const QWidget* dock) {
  CAlign a = AlignOf(dock);
  return a == CAlign::alLeft || a == CAlign::alRight;
}

// Sides in falling order of preference, used to break ties; DefaultLetter is the first of each
// row.
const char* Preference(bool vertical) { return vertical ? "snew" : "ewsn"; }
int Rank(char letter, bool vertical) {
  const char* p = Preference(vertical);
  for (int i = 0; i < 4; ++i)
    if (p[i] == letter) return i;
  return 4;
}
char DefaultLetter(bool vertical) { return vertical ? 's' : 'e'; }

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Sets the thickness of the dock and leaves its length alone. The margins are added because resize
// takes the outer size; a size of 0 leaves just the margins.
void SizeDockTo(QWidget* dock, bool vertical, int size) {
  QMargins m = dock->contentsMargins();
  if (vertical)
    dock->resize(size + m.left() + m.right(), dock->height());
  else
    dock->resize(dock->width(), size + m.top() + m.bottom());
}

// Handles no window and one window; true when nothing further is to be done.
bool DockTrivial(QWidget* dock, std::vector<CToolWindowInfo>& windows) {
  bool vertical = IsVertical(dock);
  if (windows.empty()) {
    SizeDockTo(dock, vertical, 0);
    return true;
  }
  if (windows.size() == 1) {
    QWidget* c = windows[0].Control;
    QPoint origin = ClientOrigin(dock);
    c->move(origin);
    if (auto* d = dynamic_cast<IDockable*>(c)) {
      // A lone window is the root, so its path must be empty whatever it was before.
      d->SetDockPath("");
      d->SetMoved(false);
    }
    SizeDockTo(dock, vertical, vertical ? c->width() : c->height());
    return true;
  }
  return false;
}

// The box around the windows: left, top, right and bottom.
void Bounds(const std::vector<CToolWindowInfo>& windows, int& l, int& t, int& r, int& b) {
  // The extreme start values are overwritten by the first window; an empty list would leave them
  // in place, so callers handle that case earlier.
  l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
  for (const auto& w : windows) {
    l = std::min(l, w.Left);
    t = std::min(t, w.Top);
    r = std::max(r, w.Right);
    b = std::max(b, w.Bottom);
  }
}

// Shifts the whole layout so that its box starts at the dock's client origin: with lefts of -40
// and 60, l is -40 and the windows land at 0 and 100. The paths go back to the windows, and
// clearing the moved mark keeps the next AlignDock from attaching the window again.
void ApplyDock(QWidget* dock, std::vector<CToolWindowInfo>& windows) {
  int l, t, r, b;
  Bounds(windows, l, t, r, b);
  bool vertical = IsVertical(dock);
  SizeDockTo(dock, vertical, vertical ? r - l : b - t);
  QPoint origin = ClientOrigin(dock);
  for (auto& w : windows) {
    w.Control->setGeometry(w.Left - l + origin.x(), w.Top - t + origin.y(), w.Width, w.Height);
    if (auto* d = dynamic_cast<IDockable*>(w.Control)) {
      d->SetDockPath(w.Path);
      d->SetMoved(false);
    }
  }
}

}  // namespace

bool LayoutRunning() { return Running; }

// Applies the difference between wanted and present client size to the outer size: a widget 110
// wide with 100 of contents, asked for 150, becomes 160.
void SetClientSizeOf(QWidget* w, int width, int height) {
  QRect c = w->contentsRect();
  w->resize(w->width() + width - c.width(), w->height() + height - c.height());
}

namespace DockPaths {

char Opposite(char letter) {
  switch (letter) {
    case 'e': return 'w';
    case 'w': return 'e';
    case 'n': return 's';
    case 's': return 'n';
  }
  return letter;
}

static void PlaceBeside(CToolWindowInfo& w, const CToolWindowInfo& parent, char side) {
  switch (side) {
    case 'e': w.SetPos(parent.Right, parent.Top); break;
    case 'w': w.SetPos(parent.Left - w.Width, parent.Top); break;
    case 'n': w.SetPos(parent.Left, parent.Top - w.Height); break;
    case 's': w.SetPos(parent.Left, parent.Bottom); break;
  }
}

// Turns paths into positions. The root, and a window whose parent path is not in the list, keep
// the position they came with.
void PlaceByPaths(std::vector<CToolWindowInfo>& windows) {
  if (windows.empty()) return;
  // A prefix common to every path is no part of the layout.
  size_t common = windows[0].Path.size();
  for (auto& w : windows) {
    size_t k = 0;
    while (k < common && k < w.Path.size() && w.Path[k] == windows[0].Path[k]) ++k;
    common = k;
  }
  size_t longest = 0;
  for (auto& w : windows) {
    // With the common part gone, "e", "ee" and "en" become "", "e" and "n", so the first is the
    // root again.
    w.Path.erase(0, common);
    longest = std::max(longest, w.Path.size());
  }
  // Going by path length places a parent before its children, which read its edges.
  for (size_t level = 1; level <= longest; ++level)
    for (auto& w : windows) {
      if (w.Path.size() != level) continue;
      std::string parentPath = w.Path.substr(0, level - 1);
      for (auto& p : windows)
        if (&p != &w && p.Path == parentPath) {
          PlaceBeside(w, p, w.Path.back());
          break;
        }
    }
}

// Puts window s on the given side of window p and pushes whatever is already there one place
// further. The old path of s is overwritten, so its children must have been given to another
// window by Detach first.
void Attach(std::vector<CToolWindowInfo>& windows, size_t s, size_t p, char side) {
  const std::string& pp = windows[p].Path;
  std::string path;
  // Attaching on the side that faces the parent of p means slipping in between. With p at "e" and
  // side 'w', s takes "e" and p moves to "ee".
  if (!pp.empty() && pp.back() == Opposite(side)) {
    path = pp;
    side = Opposite(side);
  } else {
    path = pp + side;
  }
  // The whole subtree moves along: when s takes "e", a former "e" becomes "ee" and "en" becomes
  // "een".
  for (size_t i = 0; i < windows.size(); ++i)
    if (i != s && StartsWith(windows[i].Path, path)) windows[i].Path.insert(path.size(), 1, side);
  windows[s].Path = path;
}

// Finds the window and side nearest to where s now lies; p stays s when there is no other window.
void ChooseAttach(const std::vector<CToolWindowInfo>& windows, size_t s, bool vertical, size_t& p, char& side) {
  const CToolWindowInfo& S = windows[s];
  long best = LONG_MAX;
  p = s;
  side = DefaultLetter(vertical);
  for (size_t i = 0; i < windows.size(); ++i) {
    if (i == s) continue;
    const CToolWindowInfo& W = windows[i];
    const char sides[] = {'e', 'w', 'n', 's'};
    for (char d : sides) {
      // The distance s would have to travel to sit on that side, horizontal plus vertical. With
      // S.Left 100, W.Right 90 and equal tops, 'e' costs 10.
      long dist = 0;
      switch (d) {
        case 'e': dist = std::labs(S.Left - W.Right) + std::labs(S.Top - W.Top); break;
        case 'w': dist = std::labs(S.Right - W.Left) + std::labs(S.Top - W.Top); break;
        case 'n': dist = std::labs(S.Left - W.Left) + std::labs(S.Bottom - W.Top); break;
        case 's': dist = std::labs(S.Left - W.Left) + std::labs(S.Top - W.Bottom); break;
      }
      // On equal distance the side preferred by the dock's direction wins; with the same side too,
      // the earlier window stays chosen.
      if (dist < best || (dist == best && Rank(d, vertical) < Rank(side, vertical))) {
        best = dist;
        p = i;
        side = d;
      }
    }
  }
}

// Takes s out of the tree by letting one direct child inherit its path, the one whose side ranks
// first. Without a child nothing changes. The path of s itself is left as it was, so the caller
// has to overwrite it or drop the entry.
void Detach(std::vector<CToolWindowInfo>& windows, size_t s, bool vertical) {
  const std::string sp = windows[s].Path;
  size_t c = windows.size();
  for (size_t i = 0; i < windows.size(); ++i)
    if (i != s && windows[i].Path.size() == sp.size() + 1 && StartsWith(windows[i].Path, sp) &&
        (c == windows.size() || Rank(windows[i].Path.back(), vertical) < Rank(windows[c].Path.back(), vertical)))
      c = i;
  if (c == windows.size()) return;
  const std::string cp = windows[c].Path;
  char cl = cp.back();
  char last = sp.empty() ? 0 : sp.back();
  char e, d;
  if (cl == 'n' || cl == 's') {
    e = last == 'e' ? 'e' : 'w';
    d = last == 'e' ? 'w' : 'e';
  } else {
    e = last == 'n' ? 's' : 'n';
    d = last == 'n' ? 'n' : 's';
  }
  // e and d are the two opposite directions across the heir's own side; re and rd become the
  // longest unbroken runs of each right after the heir's path.
  size_t re = 0, rd = 0;
  for (auto& w : windows) {
    if (w.Path.size() <= cp.size() || !StartsWith(w.Path, cp)) continue;
    size_t k = cp.size(), n = 0;
    while (k + n < w.Path.size() && w.Path[k + n] == e) ++n;
    re = std::max(re, n);
    n = 0;
    while (k + n < w.Path.size() && w.Path[k + n] == d) ++n;
    rd = std::max(rd, n);
  }
  // Windows on side d of s move outwards to make room for the heir's row. Take a vertical dock
  // with s at "", children "s" and "e", and "sw" beside the heir "s": e is 'w', d is 'e', re is 1
  // and rd 0, so "e" becomes "ee".
  if (re + rd > 0) {
    std::string prefix = sp + d;
    for (size_t i = 0; i < windows.size(); ++i)
      if (i != s && StartsWith(windows[i].Path, prefix)) windows[i].Path.insert(prefix.size(), re + rd, d);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    std::string& path = windows[i].Path;
    if (i == s || !StartsWith(path, cp)) continue;
    // Dropping the heir's letter lifts its subtree to the place of s. Leading e letters are then
    // counted from the far end instead: in the example "s" becomes "" and then "e", while "sw"
    // becomes "w" and then "", so the outermost window of the row takes over the path of s.
    path.erase(sp.size(), 1);
    if (re > 0) {
      size_t removed = 0;
      while (sp.size() < path.size() && path[sp.size()] == e) {
        path.erase(sp.size(), 1);
        ++removed;
      }
      if (re > removed) path.insert(sp.size(), re - removed, d);
    }
  }
}

// Finds a place for s from the path it had when saved, compared with the saved paths of the
// windows present. Three attempts follow, from the closest relation to the loosest.
void InsertBySavedPath(std::vector<CToolWindowInfo>& windows, size_t s, bool vertical) {
  const std::string saved = windows[s].Saved;
  const size_t n = windows.size();
  // 1. A window with the same saved path.
  size_t match = n;
  for (size_t i = 0; i < n; ++i)
    if (i != s && windows[i].Saved == saved && (match == n || windows[i].Path.size() < windows[match].Path.size()))
      match = i;
  if (match != n) {
    Attach(windows, s, match, saved.empty() ? DefaultLetter(vertical) : saved.back());
    return;
  }
  // 2. The window sharing the longest prefix, then a walk in the direction of the next letter.
  if (!saved.empty()) {
    size_t anchor = n, prefix = 0;
    for (size_t i = 0; i < n; ++i) {
      // Only shorter saved paths qualify, which guarantees that saved[prefix] below exists.
      if (i == s || windows[i].Saved.size() >= saved.size()) continue;
      size_t k = 0;
      while (k < windows[i].Saved.size() && windows[i].Saved[k] == saved[k]) ++k;
      if (anchor == n || k > prefix || (k == prefix && windows[i].Path.size() < windows[anchor].Path.size())) {
        anchor = i;
        prefix = k;
      }
    }
    if (anchor != n) {
      char x = saved[prefix];
      size_t a = anchor;
      // Each step follows a path one letter longer, so the walk ends at the latest behind the
      // outermost window.
      for (;;) {
        std::string next = windows[a].Path + x;
        size_t w = n;
        for (size_t i = 0; i < n; ++i)
          if (i != s && windows[i].Path == next) w = i;
        if (w == n) break;
        const std::string& ws = windows[w].Saved;
        // This window was saved further out on the same branch, so s belongs before it. With saved
        // "e" and a window at "e" that was saved as "ee", y is 'e': that window moves to "ee" and
        // s takes "e".
        if (ws.size() > prefix + 1 && ws.compare(0, prefix + 1, saved, 0, prefix + 1) == 0) {
          std::string path = windows[w].Path;
          char y = ws[prefix + 1];
          for (size_t i = 0; i < n; ++i) {
            if (i == s || !StartsWith(windows[i].Path, path)) continue;
            // A subtree on the side opposite to y stays where it is and so becomes attached to s.
            if (windows[i].Path.size() > path.size() && windows[i].Path[path.size()] == Opposite(y)) continue;
            windows[i].Path.insert(path.size(), 1, y);
          }
          windows[s].Path = path;
          return;
        }
        a = w;
      }
      Attach(windows, s, a, x);
      return;
    }
  }
  // 3. On the root.
  size_t root = n;
  for (size_t i = 0; i < n; ++i)
    if (i != s && windows[i].Path.empty()) {
      root = i;
      break;
    }
  // No window has an empty path, so the one with the shortest path stands in for the root.
  if (root == n) {
    for (size_t i = 0; i < n; ++i)
      if (i != s && (root == n || windows[i].Path.size() < windows[root].Path.size())) root = i;
    if (root == n) return;
  }
  // An empty saved path means s was the root itself. If the present root was saved as "e", it lay
  // east of s, so s now goes to its west.
  char side;
  if (!saved.empty())
    side = saved.front();
  else if (!windows[root].Saved.empty())
    side = Opposite(windows[root].Saved.front());
  else
    side = DefaultLetter(vertical);  // no letter to go by: the dock's usual direction
  Attach(windows, s, root, side);
}

}  // namespace DockPaths

namespace {

// One layout pass over a dock's windows (with the one being inserted when inserting): with
// two or more, step changes their paths, then each is placed by its path.
void DockPass(QWidget* dock, bool inserting, const std::function<void(std::vector<CToolWindowInfo>&)>& step) {
  CLayoutGuard guard;
  if (!guard.Active()) return;
  auto windows = Collect(dock, inserting);
  // Past this point there are at least two windows, so a step may index the last one and compare
  // it with others.
  if (DockTrivial(dock, windows)) return;
  step(windows);
  DockPaths::PlaceByPaths(windows);
  ApplyDock(dock, windows);
}

}  // namespace

void AlignDock(QWidget* dock) {
  DockPass(dock, false, [dock](std::vector<CToolWindowInfo>& windows) {
    bool vertical = IsVertical(dock);
    size_t s = windows.size() - 1;
    auto* last = dynamic_cast<IDockable*>(windows[s].Control);
    // If the last window was not moved, the existing paths are simply laid out again.
    if (!last || !last->Moved()) return;
    int empties = 0;
    for (auto& w : windows) empties += w.Path.empty();
    // An empty path has two meanings: with no other empty path s is the root and must hand over
    // its place; with a second one s has no place in the tree yet, and detaching would take the
    // real root's children for its own.
    if (!windows[s].Path.empty() || empties == 1) DockPaths::Detach(windows, s, vertical);
    size_t p;
    char side;
    DockPaths::ChooseAttach(windows, s, vertical, p, side);
    if (p != s) DockPaths::Attach(windows, s, p, side);
  });
}

// The empty step lays the windows out by the paths they already carry.
void AlignLoadedDock(QWidget* dock) {
  DockPass(dock, false, [](std::vector<CToolWindowInfo>&) {});
}

// The window leaving is the last child and still belongs to the dock. DockPass does not fit,
// because its check for zero or one window would count the leaving one.
void RemoveFromDock(QWidget* dock) {
  CLayoutGuard guard;
  if (!guard.Active()) return;
  auto windows = Collect(dock, false);
  if (windows.empty()) return;
  bool vertical = IsVertical(dock);
  // Detach has to come before pop_back, since it needs the path of the leaving window to find its
  // heir. That widget's own geometry and path are not touched.
  DockPaths::Detach(windows, windows.size() - 1, vertical);
  windows.pop_back();
  if (DockTrivial(dock, windows)) return;
  DockPaths::PlaceByPaths(windows);
  ApplyDock(dock, windows);
}

// The new window must already be the dock's last child; it is taken in even while hidden.
void InsertIntoDock(QWidget* dock) {
  DockPass(dock, true, [dock](std::vector<CToolWindowInfo>& windows) {
    DockPaths::InsertBySavedPath(windows, windows.size() - 1, IsVertical(dock));
  });
}

// Packs the children edge to edge without overlap, keeping each as near to its present position as
// the greedy choice below allows, then fits the container around them.
void AlignGroup(QWidget* container) {
  CLayoutGuard guard;
  if (!guard.Active()) return;
  auto windows = Collect(container, false);
  CAlign align = AlignOf(container);
  // An aligned container changes only its thickness; its other dimension is kept.
  auto sizeTo = [&](int w, int h) {
    QRect c = container->contentsRect();
    if (align == CAlign::alTop || align == CAlign::alBottom)
      SetClientSizeOf(container, c.width(), h);
    else if (align == CAlign::alLeft || align == CAlign::alRight)
      SetClientSizeOf(container, w, c.height());
    else
      SetClientSizeOf(container, w, h);
  };
  QPoint origin = ClientOrigin(container);
  if (windows.empty()) {
    sizeTo(0, 0);
    return;
  }
  if (windows.size() == 1) {
    windows[0].Control->move(origin);
    sizeTo(windows[0].Width, windows[0].Height);
    return;
  }
  // A child dropped onto another swaps places with it.
  CToolWindowInfo& last = windows.back();
  for (size_t i = 0; i + 1 < windows.size(); ++i) {
    CToolWindowInfo& o = windows[i];
    // The test uses the top left corner of the dropped child. Dropped at (30, 10) on a child at
    // (0, 0), it takes (0, 0) and the other gets (30, 10), from where the packing below moves it
    // to a free side.
    if (last.Left >= o.Left && last.Left < o.Right && last.Top >= o.Top && last.Top < o.Bottom) {
      int lastLeft = last.Left, lastTop = last.Top;
      last.SetPos(o.Left, o.Top);
      o.SetPos(lastLeft, lastTop);
      break;
    }
  }
  std::vector<bool> placed(windows.size(), false);
  // The child nearest to the client origin is the fixed start; the rest are packed around it.
  size_t first = 0;
  for (size_t i = 1; i < windows.size(); ++i)
    if (std::abs(windows[i].Left) + std::abs(windows[i].Top) <
        std::abs(windows[first].Left) + std::abs(windows[first].Top))
      first = i;
  placed[first] = true;
  // Strict comparisons let edges touch: spans 0 to 100 and 100 to 150 do not overlap.
  auto overlaps = [&](int l, int t, int w, int h) {
    for (size_t i = 0; i < windows.size(); ++i)
      if (placed[i] && l < windows[i].Right && windows[i].Left < l + w && t < windows[i].Bottom &&
          windows[i].Top < t + h)
        return true;
    return false;
  };
  // Each round places one child: of every unplaced child on every free side of every placed one,
  // the shortest move wins. Once placed, a child stays put and offers its own sides to later
  // rounds.
  for (size_t j = 1; j < windows.size(); ++j) {
    long best = LONG_MAX;
    size_t bestK = windows.size();
    int bestL = 0, bestT = 0;
    for (size_t k = 0; k < windows.size(); ++k) {
      if (placed[k]) continue;
      const CToolWindowInfo& K = windows[k];
      for (size_t pi = 0; pi < windows.size(); ++pi) {
        if (!placed[pi]) continue;
        const CToolWindowInfo& P = windows[pi];
        // Spots to the left, above, right and below P, each with the distance K would move; on a
        // tie the first one tried is kept.
        struct {
          int l, t;
          long d;
        } cands[4] = {
            {P.Left - K.Width, P.Top, std::labs(K.Right - P.Left) + std::labs(K.Top - P.Top)},
            {P.Left, P.Top - K.Height, std::labs(K.Left - P.Left) + std::labs(K.Bottom - P.Top)},
            {P.Right, P.Top, std::labs(K.Left - P.Right) + std::labs(K.Top - P.Top)},
            {P.Left, P.Bottom, std::labs(K.Left - P.Left) + std::labs(K.Top - P.Bottom)},
        };
        for (auto& c : cands)
          if (c.d < best && !overlaps(c.l, c.t, K.Width, K.Height)) {
            best = c.d;
            bestK = k;
            bestL = c.l;
            bestT = c.t;
          }
      }
    }
    if (bestK == windows.size()) {
      // Nowhere free beside a placed child (cannot happen with finite sizes): keep it.
      for (size_t k = 0; k < windows.size(); ++k)
        if (!placed[k]) {
          bestK = k;
          bestL = windows[k].Left;
          bestT = windows[k].Top;
          break;
        }
    }
    windows[bestK].SetPos(bestL, bestT);
    placed[bestK] = true;
  }
  int l, t, r, b;
  Bounds(windows, l, t, r, b);
  // Packing may have gone left of or above the start, so the box is shifted back to the client
  // origin.
  for (auto& w : windows) w.Control->move(w.Left - l + origin.x(), w.Top - t + origin.y());
  sizeTo(r - l, b - t);
}

}  // namespace controls
