// Checks that no source file includes a header of a higher layer (or of a peer unit of its
// own layer), by the layer table of the source tree.
//   layercheck <source-root> <layer-table>
// Prints one line per finding and exits with 1 when there are any, 2 on a bad table.
#include <cstdio>
#include <exception>

#include "tools/dev/layercheck/layercheck.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: layercheck <source-root> <layer-table>\n");
    return 2;
  }
  try {
    const auto findings = layers::CheckLayers(argv[1], layers::ReadLayerTable(argv[2]));
    for (const auto& f : findings) std::printf("%s\n", f.ToString().c_str());
    if (!findings.empty()) {
      std::printf("%zu include(s) break the layers of %s\n", findings.size(), argv[2]);
      return 1;
    }
    std::printf("every include keeps to the layers of %s\n", argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "layercheck: %s\n", e.what());
    return 2;
  }
}
