/*
 * Computes the drawing positions for one scheme level: LayOut turns each placed corpus into a box
 * with pins and each scheme contact into a port, growing a common extent through Cover.
 */
#include "schematic/schemelayout.h"

#include "schematic/library.h"

#include <algorithm>

namespace schematic {

namespace {
// The first rectangle replaces the extent instead of joining it; otherwise the default rectangle
// would count as drawn.
void Cover(TRect& r, int x0, int y0, int x1, int y1, bool& first) {
  if (first) {
    r = {x0, y0, x1, y1};
    first = false;
    return;
  }
  r.left = std::min(r.left, x0), r.top = std::min(r.top, y0);
  r.right = std::max(r.right, x1), r.bottom = std::max(r.bottom, y1);
}
}  // namespace

// With room 8, "D_A,D_B,D_C" becomes "D_A,D...". A room below 4 returns the text whole.
std::string NetLabel(const std::string& net, size_t room) {
  if (net.size() <= room || room < 4) return net;
  return net.substr(0, room - 3) + "...";
}

CSchemeLayout LayOut(CSchCorpus& owner) {
  CSchemeLayout l;
  bool first = true;
  for (auto& c : owner.scheme->corpora) {
    CLayoutBox b;
    b.corpus = c.get();
    b.element = c->IsElement();
    b.title = c->name.empty() && b.element ? ElementShortName(c->libraryPath.c_str()) : c->name;
    for (auto& t : c->texts) b.caption += (b.caption.empty() ? "" : " ") + t->text;
    b.rect = c->rect;
    // A box is at least big enough for its title row and its contacts, one grid row each.
    int left = 0, right = 0;
    for (auto& k : c->contacts) (k->direction == 1 ? right : left)++;
    // Row 0 is the title, hence the added one: three left contacts in a box two high give a height
    // of 4, with pins on rows 1 to 3.
    int w = std::max(b.rect.right - b.rect.left, 2), h = std::max({b.rect.bottom - b.rect.top, left + 1, right + 1, 2});
    b.rect.right = b.rect.left + w, b.rect.bottom = b.rect.top + h;
    // Contacts stack down their side in the order they were added, one grid row each.
    int nextLeft = 1, nextRight = 1;
    for (auto& k : c->contacts) {
      CLayoutPin p;
      p.name = k->name, p.net = k->net, p.width = k->width;
      p.leftSide = k->direction != 1;
      p.inverted = k->signalType == 1 || k->signalType == 5;
      int row = p.leftSide ? nextLeft++ : nextRight++;
      p.x = p.leftSide ? b.rect.left : b.rect.right;
      p.y = b.rect.top + std::min(row, h - 1);
      b.pins.push_back(p);
    }
    Cover(l.extent, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, first);
    l.boxes.push_back(std::move(b));
  }
  for (auto& k : owner.scheme->contacts) {
    CLayoutPort p{k->name, k->net, k->x, k->y, k->direction, k->width};
    l.ports.push_back(p);
    // A port takes one unit on either side of its point and one below.
    Cover(l.extent, p.x - 1, p.y, p.x + 1, p.y + 1, first);
  }
  return l;
}

}  // namespace schematic
