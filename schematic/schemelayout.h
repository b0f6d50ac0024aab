// What a window draws of one scheme level: the corpora placed in it as boxes with their contacts, the
// ports of the level (the inner sides of its owner's contacts) and, for every contact, its net as a
// label. Everything is in grid units; the window only scales and paints.
#pragma once

#include "schematic/scheme.h"

#include <string>
#include <vector>

namespace schematic {

struct CLayoutPin {
  std::string name, net;
  int x = 0, y = 0;       // where the contact meets its box's edge
  bool leftSide = true;   // inputs on the left, outputs on the right
  bool inverted = false;  // drawn with a small circle
  int width = 1;
};

struct CLayoutBox {
  CSchCorpus* corpus = nullptr;
  std::string title, caption;  // caption: the texts put on the corpus
  TRect rect;
  bool element = false;  // a library element; the others can be opened
  std::vector<CLayoutPin> pins;
};

struct CLayoutPort {
  std::string name, net;
  int x = 0, y = 0, direction = 0, width = 1;
};

struct CSchemeLayout {
  std::vector<CLayoutBox> boxes;
  std::vector<CLayoutPort> ports;
  TRect extent;  // covers every box and port
};

CSchemeLayout LayOut(CSchCorpus& owner);
// The label of a net as drawn: long lists are shortened to `room` characters with "..." at the end.
std::string NetLabel(const std::string& net, size_t room);

}  // namespace schematic
